#include "photoformats.h"

#include <QBuffer>
#include <QImageReader>

#include <bitset>
#include <cstring>
#include <memory>

using namespace PhotoFormats;

namespace {

// Where a BMP's pixels are and how they are stored, read from its headers as Qt's BMP reader reads
// them.
struct BmpLayout
{
    qint64 width = 0;
    qint64 height = 0; // positive also for rows stored from the top
    // Rows stored from the top: Qt's reader decodes them as if from the bottom, then turns the
    // picture upside down.
    bool topDown = false;
    int bits = 0;
    quint32 compression = 0; // 1 and 2: run-length coded 8 and 4 bits a pixel
    // The palette: where it starts, its colours (none above 8 bits a pixel) and the bytes of each
    // (blue, green, red and, but for OS/2 1.x, a fourth).
    qint64 paletteStart = 0;
    int colours = 0;
    int colourBytes = 4;
    // Where Qt's reader starts on the pixels: the offset the file header gives, or else straight
    // after the headers, the bit masks and the palette.
    qint64 pixelStart = 0;
};

// False when the headers are cut or of a kind Qt's reader does not read. The file-size field of
// the header is not looked at: writers leave it 0 or wrong, and readers ignore it.
bool readBmpLayout(const QByteArray &data, BmpLayout *layout)
{
    const uchar *p = bytes(data);
    if (data.size() < 26)
        return false;
    const qint64 headerSize = littleEndian32(p + 14);
    qint64 colours = 0;
    qint64 masks = 0;
    if (headerSize == 12) { // OS/2 1.x
        layout->width = qint16(littleEndian16(p + 18));
        layout->height = qint16(littleEndian16(p + 20));
        layout->bits = littleEndian16(p + 24);
        layout->colourBytes = 3;
    } else if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
        if (data.size() < 54)
            return false;
        layout->width = qint32(littleEndian32(p + 18));
        const qint32 height = qint32(littleEndian32(p + 22));
        layout->height = qAbs(qint64(height));
        layout->topDown = height < 0;
        layout->bits = littleEndian16(p + 28);
        layout->compression = littleEndian32(p + 30);
        colours = littleEndian32(p + 46);
        if (headerSize == 40 && layout->compression == 3)
            masks = 12;
    } else {
        return false;
    }
    if (layout->width <= 0 || layout->height <= 0)
        return false;
    if (layout->bits <= 8) {
        if (colours == 0)
            colours = qint64(1) << layout->bits;
        if (colours > 256)
            return false;
    } else {
        colours = 0;
    }
    layout->colours = int(colours);
    layout->paletteStart = 14 + headerSize + masks;
    layout->pixelStart
        = qMax(qint64(littleEndian32(p + 10)), layout->paletteStart + colours * layout->colourBytes);
    return layout->pixelStart <= data.size();
}

// True when the pixel data of an uncompressed BMP is all in the file; false for any other.
bool bmpPixelDataWhole(const QByteArray &data)
{
    BmpLayout layout;
    if (!readBmpLayout(data, &layout) || (layout.compression != 0 && layout.compression != 3))
        return false;
    const qint64 rowBytes = (layout.width * layout.bits + 31) / 32 * 4; // rows of whole 32-bit words
    return rowBytes <= (data.size() - layout.pixelStart) / layout.height;
}

// Sets count bits from the first.
void setBits(quint64 *bits, qint64 first, qint64 count)
{
    for (qint64 end = first + count; first < end;) {
        const qint64 inWord = qMin(end - first, 64 - (first & 63));
        const quint64 ones = inWord == 64 ? ~quint64(0) : ((quint64(1) << inWord) - 1) << (first & 63);
        bits[size_t(first >> 6)] |= ones;
        first += inWord;
    }
}

// The first bit from `from` up to `to` that is set (or, with set false, clear); `to` for none.
qint64 findBit(const quint64 *bits, qint64 from, qint64 to, bool set)
{
    while (from < to) {
        const quint64 word = (set ? bits[size_t(from >> 6)] : ~bits[size_t(from >> 6)]) >> (from & 63);
        if (word != 0)
            return qMin(to, from + __builtin_ctzll(word));
        from = (from | 63) + 1;
    }
    return to;
}

// What the run-length codes of a BMP write, found by walking them as Qt's BMP reader does: it
// counts rows from the bottom, keeps its place within the 8-bit picture it decodes into (rows of
// whole 32-bit words, the top row first in memory), stops a run at the end of the bottom row only,
// and holds a move past the picture at its last row and column. A run that goes on past its row
// so goes on through the padding of the row and into the next row in memory, the one below on
// the picture: runs that go on past every row would rewrite the pixels below them again and again.
// No encoder writes a pixel twice, and the walk stops at the first code that does.
struct RunLengthWalk
{
    // True when every code lies within the data, up to the end-of-bitmap code, through all rows,
    // or, after a move past the last row, to the end of the data, and no code writes a pixel that
    // an earlier code wrote.
    bool whole = false;
    // True when the data ends between two codes, before the end-of-bitmap code and the last row's
    // end: whole only if the codes wrote every pixel.
    bool endsBetweenCodes = false;
    // A bit for each pixel of that picture (not its rows' padding), rows in the order of its
    // memory, set where a code writes.
    std::unique_ptr<quint64[]> written;
    // The palette indexes that the codes may write.
    std::bitset<256> indexes;
};

RunLengthWalk walkRunLengthCodes(const QByteArray &data, const BmpLayout &layout)
{
    RunLengthWalk walk;
    const bool fourBits = layout.compression == 2;
    const qint64 width = layout.width;
    const qint64 height = layout.height;
    const qint64 stride = (width + 3) & ~qint64(3);
    const qint64 writable = (height - 1) * stride + width; // runs stop at the bottom row's end
    const qint64 words = (height * width + 63) / 64;
    walk.written.reset(new quint64[size_t(words)]);
    adviseLargePages(reinterpret_cast<char *>(walk.written.get()), words * 8);
    std::memset(walk.written.get(), 0, size_t(words * 8));
    if (fourBits)
        walk.indexes = 0xFFFF;
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    qint64 pos = layout.pixelStart;
    qint64 x = 0;
    qint64 y = 0;
    bool movedPastEnd = false;
    bool rewrites = false;
    // Writes up to count pixels where the reader stands, through as many rows in memory as they
    // reach; how many it wrote. Sets rewrites where one was written before.
    const auto write = [&](qint64 count) {
        qint64 at = (height - 1 - y) * stride + x;
        count = qMin(count, writable - at);
        x += count;
        for (const qint64 stop = at + count; at < stop && !rewrites;) {
            const qint64 row = at / stride;
            const qint64 column = at % stride;
            const qint64 inRow = qMin(stop - at, stride - column);
            if (column < width) {
                const qint64 first = row * width + column;
                const qint64 pixels = qMin(inRow, width - column);
                rewrites = findBit(walk.written.get(), first, first + pixels, true) < first + pixels;
                setBits(walk.written.get(), first, pixels);
            }
            at += inRow;
        }
        return count;
    };
    while (y < height && !rewrites) {
        if (end - pos < 2) {
            walk.whole = pos == end && movedPastEnd;
            walk.endsBetweenCodes = pos == end;
            return walk;
        }
        const uchar count = p[pos];
        const uchar code = p[pos + 1];
        pos += 2;
        if (count > 0) { // a run of one value
            if (write(count) > 0 && !fourBits)
                walk.indexes.set(code);
        } else if (code == 0) { // end of line
            x = 0;
            ++y;
        } else if (code == 1) { // end of bitmap: the rest is skipped
            walk.whole = true;
            return walk;
        } else if (code == 2) { // move right and up
            if (end - pos < 2)
                return walk;
            x = qMin(x + p[pos], width - 1);
            y += p[pos + 1];
            pos += 2;
            movedPastEnd = movedPastEnd || y >= height;
            y = qMin(y, height - 1);
        } else { // that many pixels as they are, padded to a whole number of 16-bit words
            const qint64 written = write(code);
            const qint64 stored = fourBits ? (written + 1) / 2 : written;
            if (end - pos < ((stored + 1) & ~qint64(1)))
                return walk;
            for (qint64 i = 0; i < stored && !fourBits; ++i)
                walk.indexes.set(p[pos + i]);
            pos += (stored + 1) & ~qint64(1);
        }
    }
    walk.whole = !rewrites;
    return walk;
}

// True when one of the palette's colours is black.
bool paletteHasBlack(const QByteArray &data, const BmpLayout &layout)
{
    for (int i = 0; i < layout.colours; ++i) {
        const uchar *colour = bytes(data) + layout.paletteStart + qint64(i) * layout.colourBytes;
        if (colour[0] == 0 && colour[1] == 0 && colour[2] == 0)
            return true;
    }
    return false;
}

// An index of the picture's palette that shows black, where no code writes another colour: one
// already black, else one that no code writes, made black. -1 when all 256 are other colours and
// written.
int blackIndex(QImage &image, const std::bitset<256> &written)
{
    for (int i = 0; i < image.colorCount(); ++i) {
        if (image.color(i) == qRgb(0, 0, 0))
            return i;
    }
    for (int i = 0; i < 256; ++i) {
        if (!written[size_t(i)]) {
            image.setColor(i, qRgb(0, 0, 0));
            return i;
        }
    }
    return -1;
}

// A run-length coded BMP decoded once by Qt's BMP reader, its codes first walked as that reader
// walks them: null when they are not whole. Codes whose data ends between two codes are whole when
// they wrote every pixel: Qt's reader then ends the picture there. Qt's reader leaves the pixels
// that no code reaches (an early end of the bitmap, a move past them) as the memory held them;
// they are made black through a palette entry that shows black, kept or made. A palette of 256
// colours, none black, whose every index the codes write leaves no entry for them: the picture is
// then decoded into the start of the memory of a 32-bit picture and spread out there, so that it
// costs no more than that picture; so is a picture whose 8-bit rows, padded to whole words, would
// take more than a byte a pixel of the cap.
QImage readRunLengthBmp(QBuffer *buffer, const QSize &size)
{
    const QByteArray data = buffer->data();
    BmpLayout layout;
    if (!readBmpLayout(data, &layout) || layout.width != size.width() || layout.height != size.height())
        return {};
    const RunLengthWalk walk = walkRunLengthCodes(data, layout);
    if (!walk.whole && !walk.endsBetweenCodes)
        return {};

    // Calls paint(row, from, to) for each run of pixels of a row of the picture that no code wrote.
    const qint64 stride = (layout.width + 3) & ~qint64(3); // of the 8-bit picture
    const auto forEachSkipped = [&](const auto &paint) {
        for (int row = 0; row < size.height(); ++row) {
            const qint64 rowStart = row * qint64(size.width());
            const qint64 rowEnd = rowStart + size.width();
            const int shown = layout.topDown ? size.height() - 1 - row : row;
            for (qint64 at = findBit(walk.written.get(), rowStart, rowEnd, false); at < rowEnd;) {
                const qint64 next = findBit(walk.written.get(), at, rowEnd, true);
                paint(shown, at - rowStart, next - rowStart);
                at = findBit(walk.written.get(), next, rowEnd, false);
            }
        }
    };
    const qint64 area = qint64(size.width()) * size.height();
    const bool skipped = findBit(walk.written.get(), 0, area, false) < area;
    if (!walk.whole && skipped)
        return {};
    // The 8-bit rows take whole 32-bit words: a narrow picture (1 x 100,000,000 takes 400 MB) may
    // cost more that way than an 8-bit picture at the cap. Such a picture is decoded into the
    // memory of the 32-bit picture it is shown as, and spread there.
    const bool spread = stride * size.height() > MAX_PHOTO_PIXELS
        || (skipped && walk.indexes.all() && layout.colours == 256 && !paletteHasBlack(data, layout));

    // Decoded into a picture made here, which the reader takes as it is.
    QImage image(size, spread ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    adviseLargePages(reinterpret_cast<char *>(image.bits()), image.sizeInBytes());
    QImage indexed = spread
        ? QImage(image.bits(), size.width(), size.height(), stride, QImage::Format_Indexed8)
        : std::move(image);
    const uchar *pixels = indexed.constBits();
    buffer->seek(0);
    QImageReader reader(buffer, "bmp");
    if (!reader.read(&indexed) || indexed.constBits() != pixels || indexed.format() != QImage::Format_Indexed8
        || indexed.bytesPerLine() != stride)
        return {};
    // Indexes beyond a shorter palette show black, whatever format the picture is converted to.
    const int colours = indexed.colorCount();
    if (colours < 256) {
        indexed.setColorCount(256);
        for (int i = colours; i < 256; ++i)
            indexed.setColor(i, qRgb(0, 0, 0));
    }

    if (!spread) {
        if (!skipped)
            return indexed;
        const int black = blackIndex(indexed, walk.indexes);
        if (black < 0)
            return {};
        forEachSkipped([&indexed, black](int row, qint64 from, qint64 to) {
            std::memset(indexed.scanLine(row) + from, black, size_t(to - from));
        });
        return indexed;
    }

    // From the last pixel to the first, each 32-bit pixel lies at or after its 8-bit one, beyond
    // every 8-bit pixel still to be read. Of the pixels that no code wrote, which the reader left
    // as the memory held them, only the place is read: they are made black.
    const QList<QRgb> table = indexed.colorTable();
    const QRgb *palette = table.constData();
    indexed = QImage();
    uchar *memory = image.bits();
    const qint64 bytesPerLine = image.bytesPerLine();
    const quint64 *written = walk.written.get();
    for (qint64 row = size.height() - 1; row >= 0; --row) {
        const uchar *from = memory + row * stride;
        auto *to = reinterpret_cast<QRgb *>(memory + row * bytesPerLine);
        const qint64 rowBits = (layout.topDown ? size.height() - 1 - row : row) * qint64(size.width());
        for (qint64 x = size.width() - 1; x >= 0; --x) {
            const qint64 bit = rowBits + x;
            to[x] = (written[bit >> 6] >> (bit & 63)) & 1 ? palette[from[x]] : qRgb(0, 0, 0);
        }
    }
    return image;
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

CPhotoFile PhotoFormats::readBmp(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress)
{
    // Run-length codes are judged whole as they are walked, on the way to their decoding.
    BmpLayout layout;
    if (readBmpLayout(data, &layout) && (layout.compression == 1 || layout.compression == 2))
        return readWithQt(data, "bmp", maxPixels, progress, nullptr, readRunLengthBmp);
    return readWithQt(data, "bmp", maxPixels, progress, bmpPixelDataWhole);
}
