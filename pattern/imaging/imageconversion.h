#pragma once

#include <QImage>
#include <QtGlobal>

#include <Magick++.h>

#include <functional>
#include <vector>

// Conversions between the images the interface shows (QImage, 8-bit channels) and the images
// ImageMagick works on (Magick::Image, 16-bit samples, opacity 0 = opaque, 65535 = transparent).
//
// This library has no widgets, so the conversions that show progress take a row callback
// instead of a QProgressDialog. It is called once before each row with the progress value
// row × width; it may process events, and may be empty. The overloads with a QProgressDialog
// (imageprogress.h in the widget library) process pending events and advance the dialog there.
using RowProgress = std::function<void(int value)>;

// The 16-bit sample of an 8-bit channel value v: trunc((v × (1 / 255.0)) × 65535) in double
// arithmetic, which is 257 × v for most values and 257 × v − 1 for 24 of them.
quint16 toQuantum(int v);

// The image with an opacity channel (opacity = q(255 − alpha)); empty for a null image.
Magick::Image toImage(const QImage &image, const RowProgress &progress);
// The pixels of toImage(image) at the given columns and rows only (indexes into the image, each
// within it): pixel (i, j) of the result is pixel (columns[i], rows[j]) of toImage's result. The
// row callback gets rows[j] × image width before row j. Empty for a null image or no positions.
Magick::Image toImageAt(const QImage &image, const std::vector<int> &columns, const std::vector<int> &rows,
    const RowProgress &progress);
// ARGB32. Pixels with any opacity become transparent white; the others take sample / 257 with
// alpha 255. A null image for an empty one.
QImage toQImage(const Magick::Image &image, const RowProgress &progress);

// The earlier conversions. Each returns a new object that the caller owns and deletes.
// Red, green and blue as toQuantum, no opacity channel.
Magick::Image *toNewImage(const QImage &image);
// As toImage, opacity included.
Magick::Image *toNewImageWithAlpha(const QImage &image);
// RGB32, each sample s as trunc((s / 65535.0) × 255); opacity ignored.
QImage *toNewQImage(const Magick::Image &image);
// RGB32, opaque pixels as toQImage, every pixel with opacity white.
QImage *toNewQImageFromView(const Magick::Image &image);
