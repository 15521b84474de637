#include "pipeline.h"
#include "configuration.h"
#include "flossscheme.h"
#include "schememanager.h"

#include <QtGlobal>

#include <cmath>

Magick::Geometry patternGeometry(const QSize &box)
{
    Magick::Geometry geometry(size_t(qMax(0, box.width())), size_t(qMax(0, box.height())), 0, 0);
    geometry.percent(false);
    geometry.aspect(false);
    geometry.greater(false);
    geometry.less(false);
    return geometry;
}

namespace {

// Gives every pixel of mapped the opacity it has in sampled (same size): only red, green and blue
// come from the palette. ImageMagick's mapping weighs colours by their opacity and would turn a
// partly transparent pixel into an opaque one, often black.
void keepOpacity(Magick::Image &mapped, const Magick::Image &sampled)
{
    if (!sampled.matte())
        return;
    const size_t columns = mapped.columns();
    const size_t rows = mapped.rows();
    bool differs = false;
    for (size_t y = 0; y < rows && !differs; ++y) {
        const MagickCore::PixelPacket *in = sampled.getConstPixels(0, ssize_t(y), columns, 1);
        const MagickCore::PixelPacket *out = mapped.getConstPixels(0, ssize_t(y), columns, 1);
        for (size_t x = 0; x < columns && !differs; ++x)
            differs = out[x].opacity != in[x].opacity;
    }
    if (!differs)
        return;

    // Direct pixels, so that no colour map can restore the mapped opacities later.
    mapped.classType(MagickCore::DirectClass);
    for (size_t y = 0; y < rows; ++y) {
        const MagickCore::PixelPacket *in = sampled.getConstPixels(0, ssize_t(y), columns, 1);
        MagickCore::PixelPacket *out = mapped.getPixels(0, ssize_t(y), columns, 1);
        for (size_t x = 0; x < columns; ++x)
            out[x].opacity = in[x].opacity;
        mapped.syncPixels();
    }
}

} // namespace

Magick::Image samplePattern(const Magick::Image &source, const QSize &box)
{
    // Point sampling copies source pixels, so no new colours appear.
    Magick::Image sampled = source;
    sampled.sample(patternGeometry(box));
    return sampled;
}

int defaultPatternScale(int largerSide)
{
    const double a = largerSide;
    if (a > 200.0)
        return qMax(10, int(std::trunc(100.0 - ((a - 200.0) / a) * 100.0)));
    if (a == 200.0)
        return 100;
    return qMin(250, int(std::trunc(((200.0 - a) / 200.0) * 100.0 + 100.0)));
}

void CConfiguration::setSourceImage(const Magick::Image &image)
{
    if (instance)
        instance->source = image;
}

Magick::Image CConfiguration::sourceImage()
{
    return instance ? instance->source : Magick::Image();
}

Magick::Image CConfiguration::patternImage()
{
    return instance ? instance->working : Magick::Image();
}

void CConfiguration::scaleImage()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // working changes only when the sample succeeds.
    c->working = samplePattern(c->source, get(CFG_PATTERN_SIZE).toSize());
}

void CConfiguration::loadSchemePalette()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // An unknown title keeps the previous palette.
    if (CFlossScheme *scheme = CSchemeManager::findScheme(c->flossScheme))
        c->palette = *scheme->paletteImage();
}

void CConfiguration::convertToPatternColors()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // The steps run on a local image that replaces working once complete, so after an ImageMagick
    // error working still holds the last complete pattern image.
    const Magick::Image sampled = samplePattern(c->source, get(CFG_PATTERN_SIZE).toSize());
    loadSchemePalette();
    Magick::Image result = sampled;
    result.modifyImage();
    if (c->useMaxColors) {
        result.quantizeColorSpace(MagickCore::TransparentColorspace);
        result.quantizeColors(size_t(qMax(0, c->maxColors)));
        result.quantizeDither(false);
        result.quantize(false);
    }
    result.map(c->palette, false);
    keepOpacity(result, sampled);
    result.modifyImage();
    c->working = result;
}

void CConfiguration::computeDefaultScale()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    const int larger = c->image.isNull() ? 0 : qMax(c->image.width(), c->image.height());
    c->patternScale = defaultPatternScale(larger);
}
