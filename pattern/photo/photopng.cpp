#include "photoformats.h"

#include <QIODevice>

#include <climits>
#include <cstring>
#include <vector>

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
    if (pieces.pieces.empty())
        return {};
    // An end chunk without data: its length, type and checksum.
    static const QByteArray madeEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    CPiecesDevice kept(data, std::move(pieces.pieces), pieces.madeEnd ? madeEnd : QByteArray());
    kept.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return readWithQt(data, "png", maxPixels, progress, nullptr, nullptr, &kept);
}
