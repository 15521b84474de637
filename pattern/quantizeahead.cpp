#include "quantizeahead.h"

#include "pipeline.h"

#include <exception>

CQuantizeAhead::~CQuantizeAhead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
}

void CQuantizeAhead::request(quint64 sampleKey, int colors, const Magick::Image &sample)
{
    const Key key { sampleKey, colors };
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if ((runningKey && *runningKey == key) || (done && done->key == key && done->reduced)
            || (pending && pending->key == key))
            return;
    }
    // The worker gets pixels of its own: two threads may not read through one ImageMagick pixel
    // cache. modifyImage shares the cache until the first write, so asking for writable pixels
    // here makes the copy's pixels its own before the worker starts.
    Magick::Image copy = sample;
    try {
        copy.modifyImage();
        copy.getPixels(0, 0, copy.columns(), copy.rows());
    } catch (const std::exception &) {
        // No job: the render reduces the colours itself and reports the error.
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pending = Job { key, copy };
        wanted = key;
    }
    copy = Magick::Image();
    if (!worker.joinable())
        worker = std::thread(&CQuantizeAhead::run, this);
    changed.notify_all();
}

bool CQuantizeAhead::take(quint64 sampleKey, int colors, Magick::Image *result)
{
    const Key key { sampleKey, colors };
    std::unique_lock<std::mutex> lock(mutex);
    // What the caller asks for now is all that is wanted: other results would only hold memory.
    wanted = key;
    // Waiting behind an older job takes longer than reducing now, beside it.
    if (pending && (!(pending->key == key) || runningKey))
        pending.reset();
    changed.wait(lock,
        [this, &key] { return !(pending && pending->key == key) && !(runningKey && *runningKey == key); });
    const bool found = done && done->key == key && done->reduced;
    // Handed over, not kept: the caller gets the only reference and writes without a copy.
    if (found)
        *result = done->image;
    done.reset();
    return found;
}

bool CQuantizeAhead::busy() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return pending || runningKey;
}

bool CQuantizeAhead::running() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return runningKey.has_value();
}

bool CQuantizeAhead::holdsResult() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return done.has_value();
}

void CQuantizeAhead::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || pending; });
        if (stopping)
            return;
        Job job = *pending;
        pending.reset();
        runningKey = job.key;
        lock.unlock();

        // The only other reference to the copy went with pending.
        Result result { job.key, false, Magick::Image() };
        try {
            reduceSampleColors(job.sample, job.key.colors);
            result.image = job.sample;
            result.reduced = true;
        } catch (const std::exception &) {
            // The caller's own reduction meets the same error and reports it.
        }
        job.sample = Magick::Image();

        lock.lock();
        runningKey.reset();
        if (wanted && *wanted == result.key)
            done = result;
        else
            done.reset();
        result.image = Magick::Image();
        changed.notify_all();
    }
}
