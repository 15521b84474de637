/*
 * Both accessors pass Magick++'s pixel pointer through one null check, so callers can index the
 * result directly.
 */
#include "pixelcache.h"

namespace {

template<typename Pixels> Pixels *checked(Pixels *pixels)
{
    if (!pixels)
        throw Magick::ErrorCache(
            "ImageMagick could not provide the image's pixels; its memory or disk limit was "
            "probably reached");
    return pixels;
}

} // namespace

const MagickCore::PixelPacket *readPixels(
    const Magick::Image &image, ssize_t x, ssize_t y, size_t columns, size_t rows)
{
    return checked(image.getConstPixels(x, y, columns, rows));
}

MagickCore::PixelPacket *writePixels(Magick::Image &image, ssize_t x, ssize_t y, size_t columns, size_t rows)
{
    // After changing these pixels, call syncPixels() before requesting another region, or the
    // changes may be lost.
    return checked(image.getPixels(x, y, columns, rows));
}
