#pragma once

#include <QImage>
#include <QSize>

#include <Magick++.h>

#include "imageconversion.h"

// Helpers of the image-to-pattern pipeline (CConfiguration's pipeline members).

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
