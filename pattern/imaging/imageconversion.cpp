#include "imageconversion.h"
#include "pixelcache.h"

#include <QColor>
#include <QDebug>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

using QuantumTable = std::array<quint16, 256>;

// toQuantum for every 8-bit value, built once.
const QuantumTable &quantumTable()
{
    static const QuantumTable table = [] {
        QuantumTable t {};
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = toQuantum(v);
        return t;
    }();
    return table;
}

// The image itself when its scan lines hold QRgb values as QImage::pixel returns them (RGB32 and
// the two ARGB32 formats), else a copy converted to ARGB32.
QImage rgbScanLines(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return image;
    default: return image.convertToFormat(QImage::Format_ARGB32);
    }
}

// The QRgb of one scan-line value as QImage::pixel reads it in that format: RGB32 with alpha
// 255; the two ARGB32 formats as stored (QImage::pixel does not unpremultiply).
template<QImage::Format F> inline QRgb readRgb(QRgb p)
{
    if constexpr (F == QImage::Format_RGB32)
        return p | 0xff000000u;
    else
        return p;
}

// One scan-line value as a 16-bit pixel; without opacity the pixel is opaque.
template<QImage::Format F, bool WithOpacity>
inline void writePixel(MagickCore::PixelPacket &out, QRgb value, const QuantumTable &q)
{
    const QRgb p = readRgb<F>(value);
    out.red = q[qRed(p)];
    out.green = q[qGreen(p)];
    out.blue = q[qBlue(p)];
    out.opacity = WithOpacity ? q[255 - qAlpha(p)] : 0;
}

template<QImage::Format F, bool WithOpacity>
void writeRowsAs(Magick::Image &target, const QImage &source, const RowProgress &progress)
{
    const QuantumTable &q = quantumTable();
    const int width = source.width();
    const int height = source.height();
    for (int y = 0; y < height; ++y) {
        if (progress)
            progress(y * width);
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        MagickCore::PixelPacket *out = writePixels(target, 0, y, size_t(width), 1);
        for (int x = 0; x < width; ++x)
            writePixel<F, WithOpacity>(out[x], in[x], q);
        target.syncPixels();
    }
}

template<bool WithOpacity>
void writeRowsWith(Magick::Image &target, const QImage &source, const RowProgress &progress)
{
    if (source.format() == QImage::Format_RGB32)
        writeRowsAs<QImage::Format_RGB32, WithOpacity>(target, source, progress);
    else
        writeRowsAs<QImage::Format_ARGB32, WithOpacity>(target, source, progress);
}

// Writes every row of image into the cache of target (same size), one row per getPixels /
// syncPixels pair. With withOpacity false every pixel is made opaque.
void writeRows(Magick::Image &target, const QImage &image, bool withOpacity, const RowProgress &progress)
{
    const QImage source = rgbScanLines(image);
    if (withOpacity)
        writeRowsWith<true>(target, source, progress);
    else
        writeRowsWith<false>(target, source, progress);
}

// Writes the pixels of source at the given columns and rows into target (columns.size() ×
// rows.size()) as writeRowsAs with opacity does.
template<QImage::Format F>
void writePixelsAtAs(Magick::Image &target, const QImage &source, const std::vector<int> &columns,
    const std::vector<int> &rows, const RowProgress &progress)
{
    const QuantumTable &q = quantumTable();
    const int width = source.width();
    for (size_t j = 0; j < rows.size(); ++j) {
        if (progress)
            progress(rows[j] * width);
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(rows[j]));
        MagickCore::PixelPacket *out = writePixels(target, 0, ssize_t(j), columns.size(), 1);
        for (size_t i = 0; i < columns.size(); ++i)
            writePixel<F, true>(out[i], in[columns[i]], q);
        target.syncPixels();
    }
}

// Asks the kernel to back a large in-memory pixel cache with huge pages before it is first
// written: first-touch page faults otherwise cost more than the conversion itself. Advisory only;
// caches in mapped or disk files are left alone.
void adviseHugePages(Magick::Image &image)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t hugePage = uintptr_t(2) << 20;
    const size_t columns = image.columns();
    const size_t rows = image.rows();
    if (columns * rows * sizeof(MagickCore::PixelPacket) < 4 * hugePage
        || MagickCore::GetImagePixelCacheType(image.constImage()) != MagickCore::MemoryCache)
        return;
    // The whole image of a memory cache is one block, returned without a copy.
    const MagickCore::PixelPacket *pixels = image.getPixels(0, 0, columns, rows);
    if (!pixels)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(pixels) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(pixels + columns * rows) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(image);
#endif
}

// An image of the size whose pixels are all written afterwards. It is allocated without
// the fill a solid-colour canvas would cost; the opacity channel is only flagged, not filled.
Magick::Image canvas(size_t columns, size_t rows, bool withOpacity)
{
    Magick::Image result;
    result.modifyImage();
    MagickCore::Image *raw = result.image();
    if (!MagickCore::SetImageExtent(raw, columns, rows))
        Magick::throwException(&raw->exception, result.quiet());
    raw->matte = withOpacity ? MagickCore::MagickTrue : MagickCore::MagickFalse;
    adviseHugePages(result);
    return result;
}

} // namespace

quint16 toQuantum(int v)
{
    const double d = 1.0 / 255.0;
    return quint16(std::trunc((double(v) * d) * 65535.0));
}

Magick::Image toImage(const QImage &image, const RowProgress &progress)
{
    if (image.isNull())
        return Magick::Image();
    Magick::Image result = canvas(size_t(image.width()), size_t(image.height()), true);
    writeRows(result, image, true, progress);
    return result;
}

Magick::Image toImageAt(const QImage &image, const std::vector<int> &columns, const std::vector<int> &rows,
    const RowProgress &progress)
{
    if (image.isNull() || columns.empty() || rows.empty())
        return Magick::Image();
    Magick::Image result = canvas(columns.size(), rows.size(), true);
    const QImage source = rgbScanLines(image);
    if (source.format() == QImage::Format_RGB32)
        writePixelsAtAs<QImage::Format_RGB32>(result, source, columns, rows, progress);
    else
        writePixelsAtAs<QImage::Format_ARGB32>(result, source, columns, rows, progress);
    return result;
}

QImage toQImage(const Magick::Image &image, const RowProgress &progress)
{
    const int columns = int(image.columns());
    const int rows = int(image.rows());
    if (columns == 0 || rows == 0)
        return QImage();

    QImage result(columns, rows, QImage::Format_ARGB32);
    // The view reads through a copy that shares the pixels; nothing is written back.
    Magick::Image shared = image;
    Magick::Pixels view(shared);
    const QRgb transparentWhite = QColor(255, 255, 255, 0).rgba();
    for (int y = 0; y < rows; ++y) {
        if (progress)
            progress(y * columns);
        const MagickCore::PixelPacket *in = view.getConst(0, y, size_t(columns), 1);
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            const MagickCore::PixelPacket &p = in[x];
            out[x] = p.opacity != 0 ? transparentWhite : qRgb(p.red / 257, p.green / 257, p.blue / 257);
        }
    }
    return result;
}

Magick::Image *toNewImage(const QImage &image)
{
    qDebug() << "toImage:" << image.width() << image.height();
    if (image.isNull())
        return new Magick::Image();
    auto *result = new Magick::Image(canvas(size_t(image.width()), size_t(image.height()), false));
    writeRows(*result, image, false, RowProgress());
    return result;
}

Magick::Image *toNewImageWithAlpha(const QImage &image)
{
    return new Magick::Image(toImage(image, RowProgress()));
}

QImage *toNewQImage(const Magick::Image &image)
{
    const int columns = int(image.columns());
    const int rows = int(image.rows());
    qDebug() << "toQImage:" << columns << rows;
    if (columns == 0 || rows == 0)
        return new QImage();

    // trunc((s / 65535) × 255) for every 16-bit sample.
    static const std::array<quint8, 65536> table = [] {
        std::array<quint8, 65536> t {};
        for (size_t s = 0; s < t.size(); ++s)
            t[s] = quint8(std::trunc((double(s) / 65535.0) * 255.0));
        return t;
    }();

    auto *result = new QImage(columns, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        const MagickCore::PixelPacket *in = readPixels(image, 0, y, size_t(columns), 1);
        QRgb *out = reinterpret_cast<QRgb *>(result->scanLine(y));
        for (int x = 0; x < columns; ++x)
            out[x] = qRgb(table[in[x].red], table[in[x].green], table[in[x].blue]);
    }
    return result;
}

QImage *toNewQImageFromView(const Magick::Image &image)
{
    const int columns = int(image.columns());
    const int rows = int(image.rows());
    qDebug() << "toQImage:" << columns << rows;
    if (columns == 0 || rows == 0)
        return new QImage();

    auto *result = new QImage(columns, rows, QImage::Format_RGB32);
    Magick::Image shared = image;
    Magick::Pixels view(shared);
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < rows; ++y) {
        const MagickCore::PixelPacket *in = view.getConst(0, y, size_t(columns), 1);
        QRgb *out = reinterpret_cast<QRgb *>(result->scanLine(y));
        for (int x = 0; x < columns; ++x) {
            const MagickCore::PixelPacket &p = in[x];
            out[x] = p.opacity != 0 ? white : qRgb(p.red / 257, p.green / 257, p.blue / 257);
        }
    }
    return result;
}
