#pragma once

#include <QtGlobal>

#include <Magick++.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Reduces the colours of pattern samples (reduceSampleColors) on a worker thread, so that a render
// can pick up a reduction that ran while the Pattern page waited for its timer. One job runs at a
// time; a request that has not started yet gives way to a newer one, and only the result of the
// newest request or take is kept. Jobs and results are named by the sample's key (a number that
// changes whenever the sample does) and the colour limit. All members are called from one thread;
// the worker thread starts with the first request. The worker copies the sample's pixels itself,
// so a request costs the calling thread next to nothing at any size. At most one job's pixels are
// held at a time: a request for another key drops a finished result.
class CQuantizeAhead final
{
public:
    CQuantizeAhead() = default;
    // Waits for a running job to end.
    ~CQuantizeAhead();
    Q_DISABLE_COPY_MOVE(CQuantizeAhead)

    // Starts reducing sample to colors colours, unless the same is already running or done; then
    // that job or result is the one wanted again. The caller goes on using the sample freely, but
    // must not write into its pixels (it never does: the pipeline writes into copies).
    void request(quint64 sampleKey, int colors, const Magick::Image &sample);
    // Hands over the reduced sample for the key (a result is taken once), waiting while that job
    // runs or is about to start; results and waiting requests for other keys are dropped. False
    // when that key was not asked for, gave way to a newer request, would have to wait behind an
    // older job (it is dropped then), failed (ImageMagick threw) or found no worker thread (none
    // could be started): result is then left alone, and the caller reduces the colours itself.
    bool take(quint64 sampleKey, int colors, Magick::Image *result);
    // Lets go of every job and result but those for the key (all of them for colors of 0 or
    // less): a waiting job or a finished result is dropped, a running job is waited for and its
    // result dropped. Afterwards the worker holds no pixels beyond the sample's of that key.
    void keepOnly(quint64 sampleKey, int colors);

private:
    friend class CQuantizeAheadProbe; // the tests watch the jobs through it

    struct Key
    {
        quint64 sample;
        int colors;
        bool operator==(const Key &other) const { return sample == other.sample && colors == other.colors; }
    };
    struct Job
    {
        Key key;
        // A copy of its own that still shares the caller's pixels; the worker makes them its own
        // before it reads them.
        Magick::Image sample;
    };
    struct Result
    {
        Key key;
        bool reduced;
        Magick::Image image;
    };

    void run();

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<Job> pending;
    std::optional<Key> runningKey;
    std::optional<Result> done;
    std::optional<Key> wanted; // of the newest request or take

    bool stopping = false;
    std::thread worker;
};
