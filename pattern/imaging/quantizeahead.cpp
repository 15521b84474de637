#include "quantizeahead.h"

#include "pipeline.h"
#include "pixelcache.h"

#include <exception>
#include <system_error>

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
            || (pending && pending->key == key)) {
            // Back to a job or a result: it is what is wanted now, and a waiting job for another
            // key is not.
            wanted = key;
            if (pending && !(pending->key == key))
                pending.reset();
            if (done && !(done->key == key))
                done.reset();
            return;
        }
        // A result for another key would be held beside the new job's copy.
        done.reset();
    }
    if (!worker.joinable()) {
        try {
            worker = std::thread(&CQuantizeAhead::run, this);
        } catch (const std::system_error &) {
            // No job without a worker: the render reduces the colours itself.
            return;
        }
    }
    // Two threads may not read through one ImageMagick pixel cache: the worker gets an image of
    // its own (a new image structure that still shares the pixel cache, made here at once, without
    // copying pixels). Its first request for writable pixels, on the worker, copies the pixels
    // straight out of the shared cache, which ImageMagick does under the cache's lock and without
    // reading through it.
    Magick::Image copy = sample;
    try {
        copy.modifyImage();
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

void CQuantizeAhead::keepOnly(quint64 sampleKey, int colors)
{
    const std::optional<Key> kept = colors > 0 ? std::optional<Key>(Key { sampleKey, colors }) : std::nullopt;
    const auto other = [&kept](const Key &key) { return !(kept && *kept == key); };
    std::unique_lock<std::mutex> lock(mutex);
    wanted = kept;
    if (pending && other(pending->key))
        pending.reset();
    if (done && other(done->key))
        done.reset();
    // A running job cannot be stopped halfway; its result is dropped as it ends (it is not wanted).
    changed.wait(lock, [this, &other] { return !(runningKey && other(*runningKey)); });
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
            // The pixels become the copy's own here, before anything reads them (see request).
            writePixels(job.sample, 0, 0, job.sample.columns(), job.sample.rows());
            reduceSampleColors(job.sample, job.key.colors);
            result.image = job.sample;
            result.reduced = true;
        } catch (const std::exception &) {
            // The caller's own reduction meets the same error and reports it.
        }
        job.sample = Magick::Image();

        lock.lock();
        runningKey.reset();
        // A result is kept while it is wanted: the newest, or an older one the user went back to
        // while this job ran.
        if (wanted && *wanted == result.key)
            done = result;
        else if (done && !(wanted && done->key == *wanted))
            done.reset();
        result.image = Magick::Image();
        changed.notify_all();
    }
}
