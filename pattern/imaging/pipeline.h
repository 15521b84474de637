#pragma once

#include <QImage>
#include <QSize>

#include <Magick++.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "imageconversion.h"

// The steps of the image-to-pattern pipeline (sampling, colour reduction, mapping onto a scheme's
// flosses). The configuration runs them on its source and keeps their results.

// The geometry the pattern image is sampled to: box width × height in stitches, no offsets and
// no flags. A zero side is left out of its text form ("x5", "1", or empty for 0 × 0).
Magick::Geometry patternGeometry(const QSize &box);

// The source point-sampled into the box (see patternGeometry); ImageMagick keeps the aspect ratio,
// so a side that does not limit the fit may come out smaller. Magick++ exceptions pass through.
Magick::Image samplePattern(const Magick::Image &source, const QSize &box);

// The same image as samplePattern(toImage(picture, progress), box), pixel for pixel, without
// converting the pixels the sample leaves out: the positions are the ones ImageMagick's sampling
// takes. The row callback gets source row × picture width before each sampled row. Magick++
// exceptions pass through.
Magick::Image samplePicture(const QImage &picture, const QSize &box, const RowProgress &progress);

// Reduces the colours of a pattern sample to at most colors (0: no limit), as the colour limit
// does: ImageMagick's quantization without dithering, in the "transparent" colour space so that
// opacity counts. Works in place on image (copied first when its pixels are shared). Magick++
// exceptions pass through.
void reduceSampleColors(Magick::Image &image, int colors);

// The pattern scale in percent that makes an image whose larger side is largerSide pixels
// about 200 stitches across that side (10 at least); 200 for 0.
int defaultPatternScale(int largerSide);

// The most distinct pixel values mapOntoPalette gathers before it maps them and writes them back,
// so that its table stays small (about 80 MB) whatever the image.
const size_t MOST_DISTINCT_VALUES = size_t(1) << 21;

// Maps image (in place) onto the palette image without dithering, pixel for pixel as
// Magick::Image::map(palette, false) does, searching each distinct value once, on the mapping's
// threads. The rows are taken in bands that hold at most mostDistinct distinct values (more by at
// most a row's). Magick++ exceptions pass through.
void mapOntoPalette(
    Magick::Image &image, const Magick::Image &palette, size_t mostDistinct = MOST_DISTINCT_VALUES);

// Gives every pixel of mapped the opacity it has in sampled (same size): only red, green and blue
// come from the palette. ImageMagick's mapping weighs colours by their opacity and would turn a
// partly transparent pixel into an opaque one, often black.
void keepOpacity(Magick::Image &mapped, const Magick::Image &sampled);

// Runs work(0) on the calling thread and work(1) to work(count - 1) on threads of their own, and
// returns once every one has returned. The threads only help: where one cannot be started (no
// thread or no memory to be had), the calls that run do without it, so work must take its tasks
// from a queue it shares (each call taking tasks until none are left). work must not throw.
template<typename Work> void runOnThreads(size_t count, const Work &work)
{
    std::vector<std::thread> threads;
    // Every thread started is joined, on every path.
    struct CJoinAll
    {
        std::vector<std::thread> &threads;
        ~CJoinAll()
        {
            for (std::thread &thread : threads)
                thread.join();
        }
    } joinAll { threads };
    try {
        threads.reserve(count > 1 ? count - 1 : 0);
        for (size_t t = 1; t < count; ++t)
            threads.emplace_back(work, t);
    } catch (...) {
        // No more threads to be had: the ones running take the remaining tasks.
    }
    work(0);
}
