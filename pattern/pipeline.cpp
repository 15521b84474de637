#include "pipeline.h"
#include "configuration.h"
#include "flossscheme.h"
#include "quantizeahead.h"
#include "schememanager.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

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

quint64 pixelKey(const MagickCore::PixelPacket &p)
{
    return quint64(p.red) | (quint64(p.green) << 16) | (quint64(p.blue) << 32) | (quint64(p.opacity) << 48);
}

// Maps image onto palette without dithering, as Magick::Image::map does, but runs ImageMagick's
// nearest-colour search once per distinct pixel value instead of once per run of equal pixels:
// the distinct values go through map() as a small image cropped from image (so with its
// options, opacity channel and colour space), and every pixel takes its value's result. A
// reduced pattern image has only a few distinct values, while the search costs as much as the
// rest of a render. Images with many distinct values are mapped as they are.
void mapOntoPalette(Magick::Image &image, const Magick::Image &palette)
{
    const size_t columns = image.columns();
    const size_t rows = image.rows();
    const size_t pixels = columns * rows;
    // Beyond this many distinct values the lookup table would cost more than it saves.
    const size_t mostDistinct = std::min(pixels / 4, size_t(1) << 16);
    std::unordered_map<quint64, size_t> distinct;
    std::vector<MagickCore::PixelPacket> values;
    for (size_t y = 0; y < rows && values.size() <= mostDistinct; ++y) {
        const MagickCore::PixelPacket *row = image.getConstPixels(0, ssize_t(y), columns, 1);
        for (size_t x = 0; x < columns; ++x) {
            const quint64 key = pixelKey(row[x]);
            // Runs of equal pixels are common: look each run up once.
            if (x > 0 && key == pixelKey(row[x - 1]))
                continue;
            if (distinct.try_emplace(key, values.size()).second)
                values.push_back(row[x]);
        }
    }
    if (pixels == 0 || values.size() > mostDistinct) {
        image.map(palette, false);
        return;
    }

    const size_t width = std::min(values.size(), columns);
    const size_t height = (values.size() + width - 1) / width;
    Magick::Image colours = image;
    colours.crop(Magick::Geometry(width, height, 0, 0));
    colours.classType(MagickCore::DirectClass);
    for (size_t y = 0; y < height; ++y) {
        MagickCore::PixelPacket *row = colours.getPixels(0, ssize_t(y), width, 1);
        for (size_t x = 0; x < width; ++x) {
            const size_t i = y * width + x;
            row[x] = values[i < values.size() ? i : 0];
        }
        colours.syncPixels();
    }
    colours.map(palette, false);
    std::vector<MagickCore::PixelPacket> mapped(values.size());
    for (size_t y = 0; y < height; ++y) {
        const MagickCore::PixelPacket *row = colours.getConstPixels(0, ssize_t(y), width, 1);
        for (size_t x = 0; x < width && y * width + x < values.size(); ++x)
            mapped[y * width + x] = row[x];
    }

    image.modifyImage();
    image.classType(MagickCore::DirectClass);
    for (size_t y = 0; y < rows; ++y) {
        MagickCore::PixelPacket *row = image.getPixels(0, ssize_t(y), columns, 1);
        quint64 runKey = 0;
        MagickCore::PixelPacket runValue {};
        for (size_t x = 0; x < columns; ++x) {
            const quint64 key = pixelKey(row[x]);
            if (x == 0 || key != runKey) {
                runKey = key;
                runValue = mapped[distinct.find(key)->second];
            }
            row[x] = runValue;
        }
        image.syncPixels();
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

namespace {

// The source positions ImageMagick's point sampling takes for each of to positions out of from:
// asked of ImageMagick itself, by sampling a line whose pixels hold their own index.
std::vector<int> samplePositions(size_t from, size_t to)
{
    Magick::Image line(Magick::Geometry(from, 1), Magick::Color(0, 0, 0));
    line.modifyImage();
    line.classType(MagickCore::DirectClass);
    MagickCore::PixelPacket *in = line.getPixels(0, 0, from, 1);
    for (size_t i = 0; i < from; ++i)
        in[i].red = MagickCore::Quantum(i);
    line.syncPixels();
    Magick::Geometry size(to, 1);
    size.aspect(true);
    line.sample(size);
    std::vector<int> positions(to);
    const MagickCore::PixelPacket *out = line.getConstPixels(0, 0, to, 1);
    for (size_t i = 0; i < to; ++i)
        positions[i] = int(out[i].red);
    return positions;
}

} // namespace

Magick::Image samplePicture(const QImage &picture, const QSize &box, const RowProgress &progress)
{
    const size_t width = size_t(qMax(0, picture.width()));
    const size_t height = size_t(qMax(0, picture.height()));
    // The sample's size as Magick::Image::sample reads the geometry.
    size_t columns = width;
    size_t rows = height;
    ssize_t x = 0;
    ssize_t y = 0;
    MagickCore::ParseMetaGeometry(std::string(patternGeometry(box)).c_str(), &x, &y, &columns, &rows);

    // What ImageMagick refuses (or an index cannot be held in a sample) takes the whole road, so
    // that it fails as it always did.
    const MagickCore::MagickSizeType widthLimit
        = MagickCore::GetMagickResourceLimit(MagickCore::WidthResource);
    const MagickCore::MagickSizeType heightLimit
        = MagickCore::GetMagickResourceLimit(MagickCore::HeightResource);
    const size_t largestIndex = size_t(1) << (8 * sizeof(MagickCore::Quantum));
    if (picture.isNull() || columns == 0 || rows == 0 || width > widthLimit || height > heightLimit
        || columns > widthLimit || rows > heightLimit || width > largestIndex || height > largestIndex)
        return samplePattern(toImage(picture, progress), box);

    std::vector<int> xs;
    std::vector<int> ys;
    if (columns == width && rows == height) {
        // ImageMagick copies the whole image.
        xs.resize(width);
        ys.resize(height);
        std::iota(xs.begin(), xs.end(), 0);
        std::iota(ys.begin(), ys.end(), 0);
    } else {
        xs = samplePositions(width, columns);
        ys = samplePositions(height, rows);
    }
    return toImageAt(picture, xs, ys, progress);
}

void reduceSampleColors(Magick::Image &image, int colors)
{
    image.modifyImage();
    // ImageMagick reduces colours in the colour space asked for and converts back afterwards. The
    // "transparent" space holds RGB values as they are, so for an sRGB image both conversions
    // rewrite every pixel with its own value: relabelling the image skips them, and the result is
    // the same in every pixel, index and colour map entry.
    const bool relabel = image.constImage()->colorspace == MagickCore::sRGBColorspace;
    if (relabel)
        MagickCore::SetImageColorspace(image.image(), MagickCore::TransparentColorspace);
    image.quantizeColorSpace(MagickCore::TransparentColorspace);
    image.quantizeColors(size_t(qMax(0, colors)));
    image.quantizeDither(false);
    image.quantize(false);
    if (relabel)
        MagickCore::SetImageColorspace(image.image(), MagickCore::sRGBColorspace);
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
    if (!instance)
        return;
    instance->source = image;
    instance->sourcePicture = QImage();
    instance->keepSample(Magick::Image(), QSize());
}

void CConfiguration::setSourcePicture(const QImage &picture, const RowProgress &progress)
{
    CConfiguration *c = instance;
    if (!c)
        return;
    const QSize box = get(CFG_PATTERN_SIZE).toSize();
    const Magick::Image sample = samplePicture(picture, box, progress);
    c->source = Magick::Image();
    c->sourcePicture = picture;
    c->keepSample(sample, box);
}

bool CConfiguration::hasSource()
{
    return instance && (!instance->sourcePicture.isNull() || instance->source.columns() > 0);
}

Magick::Image CConfiguration::sourceImage()
{
    if (!instance)
        return Magick::Image();
    if (!instance->sourcePicture.isNull())
        return toImage(instance->sourcePicture, RowProgress());
    return instance->source;
}

Magick::Image CConfiguration::patternImage()
{
    return instance ? instance->working : Magick::Image();
}

Magick::Image CConfiguration::sampledImage()
{
    CConfiguration *c = instance;
    if (!c)
        return Magick::Image();
    const QSize box = get(CFG_PATTERN_SIZE).toSize();
    if (!c->sampledBox.isValid() || c->sampledBox != box) {
        // The cache changes only when the sample succeeds.
        c->keepSample(c->sourcePicture.isNull() ? samplePattern(c->source, box)
                                                : samplePicture(c->sourcePicture, box, RowProgress()),
            box);
    }
    return c->sampled;
}

void CConfiguration::scaleImage()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // working changes only when the sample succeeds.
    c->working = sampledImage();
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
    const Magick::Image sampled = sampledImage();
    loadSchemePalette();
    Magick::Image result = sampled;
    if (c->useMaxColors && !(c->ahead && c->ahead->take(c->sampledKey, c->maxColors, &result)))
        reduceSampleColors(result, c->maxColors);
    // The mapping writes into the pixels: the sample stays as it is.
    result.modifyImage();
    mapOntoPalette(result, c->palette);
    keepOpacity(result, sampled);
    result.modifyImage();
    c->working = result;
}

void CConfiguration::reduceColorsAhead()
{
    CConfiguration *c = instance;
    if (!c || !c->useMaxColors || c->sampledKey == 0 || c->sampled.columns() == 0
        || c->sampledBox != get(CFG_PATTERN_SIZE).toSize())
        return;
    if (!c->ahead) {
        c->ahead = std::make_unique<CQuantizeAhead>();
        // ImageMagick shuts down with the program's statics, after the application object: the
        // worker thread must have ended by then.
        static bool stopsWithApplication = false;
        if (!stopsWithApplication) {
            qAddPostRoutine([] {
                if (instance)
                    instance->ahead.reset();
            });
            stopsWithApplication = true;
        }
    }
    c->ahead->request(c->sampledKey, c->maxColors, c->sampled);
}

void CConfiguration::keepSample(const Magick::Image &sample, const QSize &box)
{
    // Keys are never reused, so no reduction of an earlier sample is taken for this one.
    static quint64 lastKey = 0;
    sampled = sample;
    sampledBox = box;
    sampledKey = ++lastKey;
}

void CConfiguration::computeDefaultScale()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    const int larger = c->image.isNull() ? 0 : qMax(c->image.width(), c->image.height());
    c->patternScale = defaultPatternScale(larger);
}
