#pragma once

#include <Magick++.h>

// Rows of an image's pixels from ImageMagick's pixel cache. ImageMagick gives no pixels when its
// cache cannot be read or grown (its memory or disk limit reached, for instance), at times without
// raising an error of its own: these throw Magick::ErrorCache then, which the wizard's handlers
// report like any other ImageMagick error. Never null.
const MagickCore::PixelPacket *readPixels(
    const Magick::Image &image, ssize_t x, ssize_t y, size_t columns, size_t rows);
MagickCore::PixelPacket *writePixels(Magick::Image &image, ssize_t x, ssize_t y, size_t columns, size_t rows);
