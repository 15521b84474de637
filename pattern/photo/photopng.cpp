#include "photoformats.h"

#include <QIODevice>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

using namespace PhotoFormats;

namespace {

// A chunk's type as a big-endian number.
constexpr quint32 pngChunkKind(const char (&type)[5])
{
    return quint32(uchar(type[0])) << 24 | quint32(uchar(type[1])) << 16 | quint32(uchar(type[2])) << 8
        | quint32(uchar(type[3]));
}

// True for the chunks handed to Qt's reader: the critical ones (an upper-case first letter) and the
// transparency, the one ancillary chunk that changes the pixels Qt gives. The other ancillary
// chunks are metadata that the program does not use: text (tEXt, zTXt, iTXt), EXIF (eXIf), the
// time, the physical size and offset, suggested palettes, and the colour space (iCCP, sRGB, gAMA,
// cHRM), which Qt only records in QImage::colorSpace() and applies to no pixel. libpng would read
// and keep each of them whole, and Qt copies text several times over, so that a file of a little
// text costs as much as a large picture; they are skipped unread instead.
bool pngChunkKept(quint32 kind)
{
    return (kind & 0x20000000) == 0 || kind == pngChunkKind("tRNS");
}

// True when a chunk type is four ASCII letters, as libpng requires of every chunk.
bool pngChunkTypeValid(const uchar *type)
{
    for (int i = 0; i < 4; ++i) {
        const uchar letter = type[i] & ~0x20;
        if (letter < 'A' || letter > 'Z')
            return false;
    }
    return true;
}

// Of the kept chunks, those that a file gives once: a bit for each; 0 for the image data, which
// may come in many chunks, and for the end, after which nothing is read; -1 for a critical chunk
// that libpng does not know (it refuses the file).
int pngChunkOnce(quint32 kind)
{
    switch (kind) {
    case pngChunkKind("IHDR"): return 1;
    case pngChunkKind("PLTE"): return 2;
    case pngChunkKind("tRNS"): return 4;
    case pngChunkKind("IDAT"):
    case pngChunkKind("IEND"): return 0;
    default: return -1;
    }
}

// A run of bytes of the file.
struct Piece
{
    qint64 start;
    qint64 size;
};

// The parts of a PNG file that Qt's reader is handed: the signature and the kept chunks, in the
// file's order up to the end chunk, each run of consecutive kept chunks one piece, as libpng would
// use them. Of the image data, only the first run of chunks is handed over: libpng ends the image
// data at the first other chunk and passes over later image data with a warning. Of the
// transparency, only the first chunk: libpng keeps it and warns about the others. A file that ends
// without its end chunk, or inside a chunk, after its image data has started is handed over up to
// its last whole chunk with an end chunk made for it (madeEnd): libpng then reads the picture as
// it reads the same file whole, and refuses it unless the compressed image data came to its end,
// which the format closes with a checksum of the pixels. Qt's reader, for one, reads a file whose
// end chunk lacks its checksum. Empty when the chunks are not sound: a chunk that runs past the
// data before any image data, or that is not named in letters, a file that does not start with its
// header chunk, a critical chunk that libpng does not know, or a second header or palette.
struct KeptPng
{
    std::vector<Piece> pieces;
    bool madeEnd = false;
    // The data of the image data chunks handed over, in order.
    std::vector<Piece> imageData;
};

KeptPng keptPngPieces(const QByteArray &data)
{
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    KeptPng kept;
    std::vector<Piece> &pieces = kept.pieces;
    pieces.push_back({ 0, 8 });
    qint64 pos = 8;
    quint32 previous = 0;
    bool imageData = false;
    bool imageDataEnded = false;
    int seen = 0; // a bit for each of the header, the palette and the transparency once given
    while (pos < end) {
        const qint64 length = pos + 8 <= end ? qint64(bigEndian32(p + pos)) : -1;
        if (length < 0 || length > end - pos - 12) { // the data ends inside this chunk
            if (!imageData)
                return {};
            kept.madeEnd = true;
            return kept;
        }
        const quint32 kind = bigEndian32(p + pos + 4);
        if (!pngChunkTypeValid(p + pos + 4))
            return {};
        if (pos == 8 && kind != pngChunkKind("IHDR"))
            return {};
        if (kind == pngChunkKind("IDAT")) {
            imageDataEnded = imageDataEnded || (imageData && previous != kind);
            imageData = true;
        }
        const int once = pngChunkKept(kind) ? pngChunkOnce(kind) : 0;
        if (once < 0)
            return {};
        // libpng refuses a second header or palette, and passes over a second transparency.
        const bool again = (seen & once) != 0;
        if (again && kind != pngChunkKind("tRNS"))
            return {};
        seen |= once;
        if (pngChunkKept(kind) && !again && !(kind == pngChunkKind("IDAT") && imageDataEnded)) {
            if (kind == pngChunkKind("IDAT"))
                kept.imageData.push_back({ pos + 8, length });
            if (pieces.back().start + pieces.back().size == pos)
                pieces.back().size += 12 + length;
            else
                pieces.push_back({ pos, 12 + length });
        }
        previous = kind;
        pos += 12 + length;
        if (kind == pngChunkKind("IEND"))
            return kept;
    }
    if (!imageData)
        return {};
    kept.madeEnd = true;
    return kept;
}

// What the compressed image data may take beyond the filtered rows it carries. A deflate encoder
// that cannot shrink the rows stores them in blocks of 5 bytes of header, or codes them with its
// fixed codes at no more than 9 bits a byte (stb_image_write, for one, knows no other); one that
// flushes its stream at each row adds an empty block of at most 6 bytes a row; and a stream has a
// header and a checksum.
constexpr qint64 PNG_STREAM_BYTES_PER_ROW = 8;
constexpr qint64 PNG_STREAM_SLACK_BYTES = 64 << 10;

// The bytes of the filtered rows a PNG's header declares: a filter byte and the pixels of each
// row, of each of the seven passes of an interlaced picture (a pass without columns has no rows);
// *rows is given their count. -1 for a header libpng refuses: bit depth, colour type or interlace
// method that the format does not have.
qint64 pngFilteredBytes(const QByteArray &data, qint64 *rows)
{
    const QSize size = pngDeclaredSize(data);
    const uchar *header = bytes(data) + 16;
    const int depth = header[8];
    const int colourType = header[9];
    const int interlace = header[12];
    int channels = 0;
    bool depthValid = depth == 8 || depth == 16;
    switch (colourType) {
    case 0:
        channels = 1;
        depthValid = depthValid || depth == 1 || depth == 2 || depth == 4;
        break;
    case 2: channels = 3; break;
    case 3:
        channels = 1;
        depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return -1;
    }
    if (size.isEmpty() || !depthValid || interlace > 1)
        return -1;
    const qint64 bitsPerPixel = qint64(depth) * channels;
    // Where each pass starts and how far apart its pixels lie, across and down.
    static const int adam7[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
        { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    static const int whole[1][4] = { { 0, 0, 1, 1 } };
    qint64 total = 0;
    *rows = 0;
    for (int pass = 0; pass < (interlace ? 7 : 1); ++pass) {
        const int *grid = interlace ? adam7[pass] : whole[0];
        const qint64 width = size.width() > grid[0] ? (size.width() - grid[0] + grid[2] - 1) / grid[2] : 0;
        const qint64 height = size.height() > grid[1] ? (size.height() - grid[1] + grid[3] - 1) / grid[3] : 0;
        if (width == 0)
            continue;
        *rows += height;
        total += height * (1 + (width * bitsPerPixel + 7) / 8);
    }
    return total;
}

// True when the compressed image data holds no more than the rows the header declares: its bytes
// no more than those rows can take (above), and its stream inflating to no more than the rows
// before it ends. libpng reads a stream to its end after the last row and passes over what it
// inflates beyond, at any cost: a stream of a few megabytes can carry gigabytes. Inflated here
// into a small buffer and counted, up to where the stream ends, fails or has given more than the
// rows; whether the data is whole and sound is left to libpng, which reads the rows again.
bool pngImageDataBounded(const QByteArray &data, const std::vector<Piece> &imageData)
{
    qint64 rows = 0;
    const qint64 filtered = pngFilteredBytes(data, &rows);
    if (filtered < 0)
        return false;
    qint64 compressed = 0;
    for (const Piece &piece : imageData)
        compressed += piece.size;
    if (compressed > filtered + filtered / 8 + PNG_STREAM_BYTES_PER_ROW * rows + PNG_STREAM_SLACK_BYTES)
        return false;

    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    constexpr qint64 outBytes = 64 << 10;
    const std::unique_ptr<uchar[]> out(new uchar[outBytes]);
    qint64 inflated = 0;
    bool going = true;
    for (size_t i = 0; going && i < imageData.size(); ++i) {
        const Piece &piece = imageData[i];
        qint64 at = 0;
        while (going && at < piece.size) {
            stream.next_in = const_cast<Bytef *>(bytes(data) + piece.start + at);
            stream.avail_in = uInt(qMin<qint64>(piece.size - at, 1 << 30));
            // One byte beyond the rows tells a stream that carries more.
            stream.next_out = out.get();
            stream.avail_out = uInt(qMin(outBytes, filtered + 1 - inflated));
            const uInt given = stream.avail_in;
            const int status = inflate(&stream, Z_NO_FLUSH);
            const qint64 made = stream.next_out - out.get();
            at += given - stream.avail_in;
            inflated += made;
            if (inflated > filtered) {
                inflateEnd(&stream);
                return false;
            }
            // On at the stream's end, a fault in it, or where it cannot go on.
            going = status == Z_OK || (status == Z_BUF_ERROR && (made > 0 || stream.avail_in < given));
        }
    }
    inflateEnd(&stream);
    return true;
}

// The pieces of a file's bytes one after another, read where they lie in the file's data, and then
// the bytes of tail, for Qt's reader to read as one file without a copy of the pixel data.
class CPiecesDevice final : public QIODevice
{
public:
    CPiecesDevice(const QByteArray &data, std::vector<Piece> pieces, const QByteArray &tail)
        : data(data)
        , pieces(std::move(pieces))
        , tail(tail)
    {
        for (const Piece &piece : this->pieces)
            total += piece.size;
        total += tail.size();
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return total; }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        // Opened unbuffered: pos() is where this read starts.
        qint64 at = pos();
        qint64 done = 0;
        qint64 pieceStart = 0;
        for (const Piece &piece : pieces) {
            if (done == maxSize)
                break;
            if (at < pieceStart + piece.size) {
                const qint64 count = qMin(pieceStart + piece.size - at, maxSize - done);
                std::memcpy(out + done, data.constData() + piece.start + (at - pieceStart), size_t(count));
                done += count;
                at += count;
            }
            pieceStart += piece.size;
        }
        if (done < maxSize && at >= pieceStart && at < total) {
            const qint64 count = qMin(total - at, maxSize - done);
            std::memcpy(out + done, tail.constData() + (at - pieceStart), size_t(count));
            done += count;
        }
        return done;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray data;
    const std::vector<Piece> pieces;
    const QByteArray tail;
    qint64 total = 0;
};

} // namespace

// The size a PNG's header chunk declares, which libpng honours; empty when there is none.
QSize PhotoFormats::pngDeclaredSize(const QByteArray &data)
{
    if (data.size() < 24 || std::memcmp(data.constData() + 12, "IHDR", 4) != 0)
        return {};
    const quint32 width = bigEndian32(bytes(data) + 16);
    const quint32 height = bigEndian32(bytes(data) + 20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return {};
    return QSize(int(width), int(height));
}

CPhotoFile PhotoFormats::readPng(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress)
{
    // libpng reads every chunk before the pixels when it is asked the size: the header is read
    // here, before the chunks are judged.
    const QSize declared = pngDeclaredSize(data);
    if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels) {
        CPhotoFile result;
        result.status = CPhotoFile::TooLarge;
        result.declaredSize = declared;
        return result;
    }
    KeptPng pieces = keptPngPieces(data);
    if (pieces.pieces.empty() || !pngImageDataBounded(data, pieces.imageData))
        return {};
    // An end chunk without data: its length, type and checksum.
    static const QByteArray madeEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    CPiecesDevice kept(data, std::move(pieces.pieces), pieces.madeEnd ? madeEnd : QByteArray());
    kept.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return readWithQt(data, "png", maxPixels, progress, nullptr, nullptr, &kept);
}
