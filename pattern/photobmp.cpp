#include "photoformats.h"

#include <QBuffer>
#include <QImageReader>

using namespace PhotoFormats;

namespace {

// Run-length coded BMP pixels that no code reaches: an index that no palette of fewer than 256
// colours uses, shown black.
constexpr uint BMP_SKIPPED_INDEX = 255;

// True when a run-length coded pixel array starting at pos runs to its end-of-bitmap code, or
// through all its rows, within the data.
bool runLengthDataWhole(const QByteArray &data, qint64 pos, qint64 rows, bool fourBits)
{
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    qint64 row = 0;
    while (pos + 2 <= end) {
        const uchar count = p[pos];
        const uchar code = p[pos + 1];
        pos += 2;
        if (count > 0) // a run of one value
            continue;
        if (code == 0) { // end of line
            if (++row >= rows)
                return true;
        } else if (code == 1) { // end of bitmap: the rest is skipped
            return true;
        } else if (code == 2) { // move right and down
            if (pos + 2 > end)
                return false;
            row += p[pos + 1];
            pos += 2;
            if (row >= rows)
                return true;
        } else { // that many pixels as they are, padded to a whole number of 16-bit words
            const qint64 length = fourBits ? (code + 1) / 2 : code;
            pos += (length + 1) & ~qint64(1);
            if (pos > end)
                return false;
        }
    }
    return false;
}

// True when the BMP's pixel data is all in the file. The file-size field of the header is not
// looked at: writers leave it 0 or wrong, and readers ignore it.
bool bmpPixelDataWhole(const QByteArray &data)
{
    const uchar *p = bytes(data);
    if (data.size() < 26)
        return false;
    const qint64 headerSize = littleEndian32(p + 14);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (headerSize == 12) { // OS/2 1.x
        width = littleEndian16(p + 18);
        height = littleEndian16(p + 20);
        bits = littleEndian16(p + 24);
    } else if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
        if (data.size() < 54)
            return false;
        width = qint32(littleEndian32(p + 18));
        height = qAbs(qint64(qint32(littleEndian32(p + 22)))); // top-down rows have it negative
        bits = littleEndian16(p + 28);
        compression = littleEndian32(p + 30);
    } else {
        return false;
    }
    if (width <= 0 || height <= 0)
        return false;
    // Qt reads the pixels from the offset the header gives, or straight after the headers.
    const qint64 start = qMax(qint64(littleEndian32(p + 10)), 14 + headerSize);
    if (start > data.size())
        return false;
    switch (compression) {
    case 0: // uncompressed
    case 3: // uncompressed with bit masks
        return (width * bits + 31) / 32 * 4 <= (data.size() - start) / height; // rows of whole 32-bit words
    case 1: return bits == 8 && runLengthDataWhole(data, start, height, false);
    case 2: return bits == 4 && runLengthDataWhole(data, start, height, true);
    default: return false;
    }
}

// The compression a BMP's header gives: 1 and 2 for run-length coded 8 and 4 bits a pixel.
quint32 bmpCompression(const QByteArray &data)
{
    if (data.size() < 34 || littleEndian32(bytes(data) + 14) < 40)
        return 0;
    return littleEndian32(bytes(data) + 30);
}

// Pixels that a run-length code skips (an early end of the bitmap, a move past the last row) are
// left as Qt's BMP reader finds them in the picture it is handed, so it is handed one filled with
// BMP_SKIPPED_INDEX, which is then shown black. With a palette of all 256 colours that index is
// one of them: the file is then decoded a second time over zeros, and the pixels that differ are
// the skipped ones. Null when Qt's reader did not decode into the picture it was handed.
QImage readRunLengthBmp(QBuffer *buffer, const QSize &size)
{
    const auto decode = [buffer, &size](uint fill) {
        QImage image(size, QImage::Format_Indexed8);
        if (image.isNull())
            return QImage();
        image.fill(fill);
        const uchar *pixels = image.constBits();
        buffer->seek(0);
        QImageReader reader(buffer, "bmp");
        if (!reader.read(&image) || image.constBits() != pixels || image.format() != QImage::Format_Indexed8)
            return QImage();
        return image;
    };
    QImage image = decode(BMP_SKIPPED_INDEX);
    if (image.isNull())
        return {};
    const int colours = image.colorCount();
    if (colours < 256) {
        // Indexes beyond the palette, the skipped pixels' among them, show black.
        image.setColorCount(256);
        for (int i = colours; i < 256; ++i)
            image.setColor(i, qRgb(0, 0, 0));
        return image;
    }
    const QImage overZeros = decode(0);
    if (overZeros.isNull())
        return {};
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    if (result.isNull())
        return {};
    for (int y = 0; y < size.height(); ++y) {
        const uchar *first = image.constScanLine(y);
        const uchar *second = overZeros.constScanLine(y);
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            if (first[x] != second[x])
                row[x] = qRgb(0, 0, 0);
        }
    }
    return result;
}

} // namespace

QSize PhotoFormats::bmpDeclaredSize(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QSize declared = QImageReader(&buffer, "bmp").size();
    declared.setHeight(qAbs(declared.height()));
    return declared;
}

CPhotoFile PhotoFormats::readBmp(const QByteArray &data, qint64 maxPixels)
{
    const quint32 compression = bmpCompression(data);
    return readWithQt(data, "bmp", maxPixels, bmpPixelDataWhole,
        compression == 1 || compression == 2 ? readRunLengthBmp : nullptr);
}
