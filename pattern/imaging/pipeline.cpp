#include "pipeline.h"
#include "pixelcache.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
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

void keepOpacity(Magick::Image &mapped, const Magick::Image &sampled)
{
    if (!sampled.matte())
        return;
    const size_t columns = mapped.columns();
    const size_t rows = mapped.rows();
    bool differs = false;
    for (size_t y = 0; y < rows && !differs; ++y) {
        const MagickCore::PixelPacket *in = readPixels(sampled, 0, ssize_t(y), columns, 1);
        const MagickCore::PixelPacket *out = readPixels(mapped, 0, ssize_t(y), columns, 1);
        for (size_t x = 0; x < columns && !differs; ++x)
            differs = out[x].opacity != in[x].opacity;
    }
    if (!differs)
        return;

    // Direct pixels, so that no colour map can restore the mapped opacities later.
    mapped.classType(MagickCore::DirectClass);
    for (size_t y = 0; y < rows; ++y) {
        const MagickCore::PixelPacket *in = readPixels(sampled, 0, ssize_t(y), columns, 1);
        MagickCore::PixelPacket *out = writePixels(mapped, 0, ssize_t(y), columns, 1);
        for (size_t x = 0; x < columns; ++x)
            out[x].opacity = in[x].opacity;
        mapped.syncPixels();
    }
}

namespace {

quint64 pixelKey(const MagickCore::PixelPacket &p)
{
    return quint64(p.red) | (quint64(p.green) << 16) | (quint64(p.blue) << 32) | (quint64(p.opacity) << 48);
}

// The distinct pixel values of some rows, each with its index in order of appearance: an open
// addressing table, a few nanoseconds a lookup.
class CDistinctValues
{
public:
    CDistinctValues() { clear(); }

    void add(const MagickCore::PixelPacket &value)
    {
        const quint64 key = pixelKey(value);
        for (size_t i = slotOf(key);; i = (i + 1) & mask) {
            if (table[i].index == 0) {
                table[i] = { key, quint32(values.size() + 1) };
                values.push_back(value);
                if (values.size() * 2 > table.size())
                    grow();
                return;
            }
            if (table[i].key == key)
                return;
        }
    }
    // The index of a value added before.
    size_t indexOf(quint64 key) const
    {
        size_t i = slotOf(key);
        while (table[i].key != key || table[i].index == 0)
            i = (i + 1) & mask;
        return table[i].index - 1;
    }
    const std::vector<MagickCore::PixelPacket> &all() const { return values; }
    void clear()
    {
        table.assign(1024, Slot {});
        mask = table.size() - 1;
        shift = 64 - 10;
        values.clear();
    }

private:
    struct Slot
    {
        quint64 key;
        quint32 index; // the value's index + 1; 0 for an empty slot
    };

    size_t slotOf(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift); }
    void grow()
    {
        std::vector<Slot> old(table.size() * 2, Slot {});
        old.swap(table);
        mask = table.size() - 1;
        --shift;
        for (const Slot &slot : old) {
            if (slot.index == 0)
                continue;
            size_t i = slotOf(slot.key);
            while (table[i].index != 0)
                i = (i + 1) & mask;
            table[i] = slot;
        }
    }

    std::vector<Slot> table; // a power of two in size, at most half full
    size_t mask;
    int shift;
    std::vector<MagickCore::PixelPacket> values;
};

// One call of Magick::Image::map costs about as much as mapping thirty values (ImageMagick builds
// its colour tree of the palette, a few hundred kilobytes), and each value about 110,000
// instructions of nearest-colour search (some 5 to 15 microseconds): values are mapped in parts of
// at least this many, which keeps the calls' own cost below one percent. There are a couple of
// parts a thread, so that a thread that gets less of the processor (or slower values) is helped
// by the others.
const size_t FEWEST_VALUES_PER_PART = 4096;
const size_t PARTS_PER_THREAD = 2;
// ImageMagick 6.9.11 maps an image of up to about 1250 rows on one OpenMP thread, and takes more
// threads for more rows (two from about 1300 rows, eight for 8192): a part has at most 1024 rows,
// so that each map call runs on the mapping thread that makes it alone and the mapping's threads
// are all the threads there are.
const size_t MOST_ROWS_PER_PART = 1024;

// The mapping's threads: as many as ImageMagick may run (its thread limit, which the machine's
// ImageMagick policy may set), but no more than the processor runs at once.
size_t mappingThreads()
{
    const size_t processor = std::max<size_t>(std::thread::hardware_concurrency(), 1);
    const size_t imageMagick = size_t(std::max<MagickCore::MagickSizeType>(
        MagickCore::GetMagickResourceLimit(MagickCore::ThreadResource), 1));
    return std::min(processor, imageMagick);
}

// values mapped onto palette as Magick::Image::map maps pixels of image: they go through map() as
// small images cropped from image (so with its options, opacity channel and colour space), in
// parts on several threads when there are many. Every part is an image of its own and
// every thread has a palette of its own, so that no two threads read through one pixel cache.
// Magick++ exceptions pass through.
std::vector<MagickCore::PixelPacket> mapValues(const Magick::Image &image,
    const std::vector<MagickCore::PixelPacket> &values, const Magick::Image &palette)
{
    const size_t most = mappingThreads();
    const size_t columns = image.columns();
    // Enough parts for the threads, and parts narrow images can hold in few rows.
    const size_t rowsPerPart = std::min(MOST_ROWS_PER_PART, image.rows());
    const size_t fewestParts = (values.size() + columns * rowsPerPart - 1) / (columns * rowsPerPart);
    const size_t parts = std::max(
        fewestParts, std::clamp<size_t>(values.size() / FEWEST_VALUES_PER_PART, 1, most * PARTS_PER_THREAD));
    const size_t threadCount = std::min(most, parts);
    struct Part
    {
        size_t first;
        size_t count;
        Magick::Image colours;
        std::exception_ptr error;
    };
    std::vector<Part> work(parts);
    for (size_t p = 0; p < parts; ++p) {
        Part &part = work[p];
        part.first = values.size() * p / parts;
        part.count = values.size() * (p + 1) / parts - part.first;
        const size_t width = std::min(part.count, columns);
        const size_t height = (part.count + width - 1) / width;
        part.colours = image;
        part.colours.crop(Magick::Geometry(width, height, 0, 0));
        part.colours.classType(MagickCore::DirectClass);
        for (size_t y = 0; y < height; ++y) {
            MagickCore::PixelPacket *row = writePixels(part.colours, 0, ssize_t(y), width, 1);
            for (size_t x = 0; x < width; ++x) {
                const size_t i = y * width + x;
                row[x] = values[part.first + (i < part.count ? i : 0)];
            }
            part.colours.syncPixels();
        }
    }
    std::vector<Magick::Image> palettes(threadCount, palette);
    for (size_t t = 1; t < threadCount; ++t) {
        palettes[t].modifyImage();
        writePixels(palettes[t], 0, 0, palette.columns(), palette.rows());
    }

    std::atomic<size_t> next { 0 };
    runOnThreads(threadCount, [&work, &next, &palettes, parts](size_t thread) {
        for (size_t p = next++; p < parts; p = next++) {
            try {
                work[p].colours.map(palettes[thread], false);
            } catch (...) {
                work[p].error = std::current_exception();
            }
        }
    });

    std::vector<MagickCore::PixelPacket> mapped(values.size());
    for (const Part &part : work) {
        if (part.error)
            std::rethrow_exception(part.error);
        const size_t width = part.colours.columns();
        for (size_t y = 0; y * width < part.count; ++y) {
            const MagickCore::PixelPacket *row = readPixels(part.colours, 0, ssize_t(y), width, 1);
            for (size_t x = 0; x < width && y * width + x < part.count; ++x)
                mapped[part.first + y * width + x] = row[x];
        }
    }
    return mapped;
}

} // namespace

// Maps image onto palette without dithering, as Magick::Image::map does, but runs ImageMagick's
// nearest-colour search once per distinct pixel value instead of once per run of equal pixels:
// every pixel takes its value's result. The search costs microseconds a value and the lookup
// nanoseconds a pixel, so this saves time whenever the values are fewer than the runs by more
// than a few in a thousand pixels; with the searches spread over threads it saves even when
// every run is a new value.
void mapOntoPalette(Magick::Image &image, const Magick::Image &palette, size_t mostDistinct)
{
    const size_t columns = image.columns();
    const size_t rows = image.rows();
    if (columns == 0 || rows == 0) {
        image.map(palette, false);
        return;
    }

    CDistinctValues distinct;
    size_t bandStart = 0;
    for (size_t y = 0; y < rows; ++y) {
        const MagickCore::PixelPacket *row = readPixels(image, 0, ssize_t(y), columns, 1);
        for (size_t x = 0; x < columns; ++x) {
            // Runs of equal pixels are common: look each run up once.
            if (x == 0 || pixelKey(row[x]) != pixelKey(row[x - 1]))
                distinct.add(row[x]);
        }
        if (distinct.all().size() < mostDistinct && y + 1 < rows)
            continue;

        const std::vector<MagickCore::PixelPacket> mapped = mapValues(image, distinct.all(), palette);
        image.modifyImage();
        image.classType(MagickCore::DirectClass);
        for (size_t band = bandStart; band <= y; ++band) {
            MagickCore::PixelPacket *pixels = writePixels(image, 0, ssize_t(band), columns, 1);
            quint64 runKey = 0;
            MagickCore::PixelPacket runValue {};
            for (size_t x = 0; x < columns; ++x) {
                const quint64 key = pixelKey(pixels[x]);
                if (x == 0 || key != runKey) {
                    runKey = key;
                    runValue = mapped[distinct.indexOf(key)];
                }
                pixels[x] = runValue;
            }
            image.syncPixels();
        }
        distinct.clear();
        bandStart = y + 1;
    }
}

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
    MagickCore::PixelPacket *in = writePixels(line, 0, 0, from, 1);
    for (size_t i = 0; i < from; ++i)
        in[i].red = MagickCore::Quantum(i);
    line.syncPixels();
    Magick::Geometry size(to, 1);
    size.aspect(true);
    line.sample(size);
    std::vector<int> positions(to);
    const MagickCore::PixelPacket *out = readPixels(line, 0, 0, to, 1);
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
