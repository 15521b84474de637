// Reading the user's photo file: the usual kinds of JPEG, BMP and PNG load, files with missing or
// damaged pixel data are refused, pictures above the pixel cap are refused before decoding, and
// hostile files (and things that are not files) cost little time and memory, each measured in a
// child process of its own. The fixtures come from tests/data/images/make_fixtures.py; the large
// files, sparse or written in pieces, small files of one feature each and JPEGs of scans without
// data are made here.

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

#include <Magick++.h>

#include "patterntestsupport.h"
#include "photo/photofile.h"
#include "testsupport.h"

class TestPhotoFile : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileFileCostsLittle_data();
    void hostileFileCostsLittle();
    void loads_data();
    void loads();
    void refusesDamagedFile_data();
    void refusesDamagedFile();
    void refusesPictureAboveCap_data();
    void refusesPictureAboveCap();
    void capCountsPixels();
    void topDownBmpReadAsBottomUp();
    void fileCutShortWhileOpened();

private:
    // Where the files made by the tests go.
    QTemporaryDir folder;
};

namespace {

// The sanitizers' build checks every access, and keeps a byte of its own for every 8 bytes of
// memory: its bounds on processor time and memory are wider.
#ifdef __SANITIZE_ADDRESS__
constexpr double SLOWDOWN = 3.0;
constexpr double SHADOW = 1.125;
#else
constexpr double SLOWDOWN = 1.0;
constexpr double SHADOW = 1.0;
#endif

// The processor time the calling thread has taken, in nanoseconds.
qint64 threadCpuNanoseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A BMP of width x height 24-bit pixels, its rows stored from the bottom or, with a negative
// height, from the top.
QByteArray plainBmp(int width, int height)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    const qint64 pixelBytes = qint64(stride) * qAbs(height);
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + pixelBytes) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(24) << quint32(0)
        << quint32(pixelBytes) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    data.append(QByteArray(pixelBytes, '\x5a'));
    return data;
}

QByteArray pngChunk(const char *type, const QByteArray &body)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(body.size());
    chunk.append(type, 4);
    chunk.append(body);
    const quint32 crc = quint32(crc32(crc32(0, reinterpret_cast<const Bytef *>(type), 4),
        reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    QDataStream tail(&chunk, QIODevice::Append);
    tail << crc;
    return chunk;
}

// A 1 x 1 black grey PNG, in two parts: up to its pixel data, and the end chunk.
QByteArray pngHead()
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << quint32(1) << quint32(1) << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    QByteArray pixels(2, '\0');
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(pixels).mid(4));
}

QByteArray pngEnd()
{
    return pngChunk("IEND", {});
}

// A 1 x 1 PNG with `count` compressed text chunks that inflate to 7.999 MB each, each under the
// limit libpng keeps for one chunk.
QByteArray pngOfCompressedTexts(int count)
{
    const QByteArray text
        = pngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(7'999'000, ' '), 9).mid(4));
    QByteArray png = pngHead();
    for (int i = 0; i < count; ++i)
        png += text;
    return png + pngEnd();
}

// One scan of a made JPEG: the indexes of its components, its spectral band and bit positions.
struct JpegScan
{
    QList<int> components;
    int ss;
    int se;
    int ah;
    int al;
};

// The scans that send a band of coefficients of the components bit by bit, from bit top down.
QList<JpegScan> bitByBit(const QList<int> &components, int ss, int se, int top)
{
    QList<JpegScan> scans { { components, ss, se, 0, top } };
    for (int bit = top; bit > 0; --bit)
        scans.append({ components, ss, se, bit, bit - 1 });
    return scans;
}

QByteArray jpegSegment(uchar marker, const QByteArray &body)
{
    QByteArray segment;
    QDataStream out(&segment, QIODevice::WriteOnly);
    out << quint8(0xFF) << quint8(marker) << quint16(body.size() + 2);
    return segment + body;
}

// An arithmetic-coded progressive JPEG of width x height pixels whose scans carry no data: the
// coder takes a scan's missing end for zeros, which decode as a flat grey picture. With subsampled,
// the first component has twice the others' samples both ways (4:2:0); else all have as many.
QByteArray arithmeticJpeg(
    int width, int height, int components, bool subsampled, const QList<JpegScan> &scans)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint8(8) << quint16(height) << quint16(width) << quint8(components);
    for (int c = 0; c < components; ++c)
        out << quint8(c + 1) << quint8(subsampled && c == 0 ? 0x22 : 0x11) << quint8(0);
    QByteArray jpeg = QByteArray("\xFF\xD8", 2)
        + jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1')) + jpegSegment(0xCA, frame);
    for (const JpegScan &scan : scans) {
        QByteArray header(1, char(scan.components.size()));
        for (const int c : scan.components)
            header += QByteArray(1, char(c + 1)) + QByteArray(1, '\0');
        header += QByteArray(1, char(scan.ss)) + QByteArray(1, char(scan.se))
            + QByteArray(1, char(scan.ah << 4 | scan.al));
        jpeg += jpegSegment(0xDA, header);
    }
    return jpeg + QByteArray("\xFF\xD9", 2);
}

// The scans of a made JPEG of the given components: their DC coefficients together and then each
// component's AC coefficients in one band, all sent bit by bit from bit top down.
QList<JpegScan> everyBitByBit(int components, int top)
{
    QList<int> all;
    for (int c = 0; c < components; ++c)
        all.append(c);
    QList<JpegScan> scans = bitByBit(all, 0, 0, top);
    for (int c = 0; c < components; ++c)
        scans += bitByBit({ c }, 1, 63, top);
    return scans;
}

// A PNG of the given header fields whose rows (each a filter byte, then its pixels) are compressed
// into image data chunks of at most idatBytes each, with chunks before and after them.
QByteArray pngFile(int width, int height, int depth, int colourType, const QByteArray &rows,
    const QList<QByteArray> &before = {}, const QList<QByteArray> &after = {}, int idatBytes = INT_MAX)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << quint32(width) << quint32(height) << quint8(depth) << quint8(colourType) << quint8(0) << quint8(0)
        << quint8(0);
    QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header);
    for (const QByteArray &chunk : before)
        png += chunk;
    const QByteArray stream = qCompress(rows).mid(4);
    for (qsizetype at = 0; at < stream.size(); at += idatBytes)
        png += pngChunk("IDAT", stream.mid(at, idatBytes));
    for (const QByteArray &chunk : after)
        png += chunk;
    return png + pngEnd();
}

// Rows of width x height pixels of `channels` bytes each, every byte telling its place.
QByteArray pngRows(int width, int height, int channels)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width * channels; ++x)
            rows += char(x * 11 + y * 23);
    }
    return rows;
}

// Metadata chunks of every kind that Qt's reader records but that change no pixel.
QList<QByteArray> pngMetadata()
{
    QByteArray profile = qCompress(QColorSpace(QColorSpace::SRgb).iccProfile()).mid(4);
    return { pngChunk("tEXt", QByteArray("Comment\0a photo", 15)),
        pngChunk("zTXt", QByteArray("Title\0\0", 7) + qCompress(QByteArray("a garden")).mid(4)),
        pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0<x:xmpmeta/>", 34)),
        pngChunk("eXIf", QByteArray("MM\0*\0\0\0\x08\0\0", 10)),
        pngChunk("iCCP", QByteArray("sRGB\0\0", 6) + profile),
        pngChunk("gAMA", QByteArray("\0\0\xB1\x8F", 4)), pngChunk("sRGB", QByteArray(1, '\0')),
        pngChunk("pHYs", QByteArray("\0\0\x0B\x13\0\0\x0B\x13\x01", 9)),
        pngChunk("oFFs", QByteArray("\0\0\0\x05\0\0\0\x07\0", 9)),
        pngChunk("tIME", QByteArray("\x07\xE6\x05\x11\x0C\x00\x00", 7)), pngChunk("prVt", "private") };
}

// A PNG of the given header fields whose image data is the zlib stream given, in one chunk.
QByteArray pngOfStream(
    int width, int height, int depth, int colourType, const QByteArray &stream, int interlace = 0)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << quint32(width) << quint32(height) << quint8(depth) << quint8(colourType) << quint8(0) << quint8(0)
        << quint8(interlace);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", stream)
        + pngEnd();
}

// Bytes that look random, the same on every run.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 23);
    }
    return bytes;
}

// A zlib stream of data in one block of deflate's fixed codes, each byte a literal, as the
// simplest encoders write it (stb_image_write's have no other block): 8 or 9 bits a byte.
QByteArray fixedCodeStream(const QByteArray &data)
{
    QByteArray out("\x78\x01", 2);
    quint32 bits = 0;
    int count = 0;
    // Puts a number of n bits, its first bit the lowest, as deflate packs its bits.
    const auto put = [&](quint32 value, int n) {
        bits |= value << count;
        for (count += n; count >= 8; count -= 8, bits >>= 8)
            out += char(bits & 0xFF);
    };
    // A Huffman code, its first bit the highest.
    const auto putCode = [&](quint32 code, int n) {
        for (int i = n - 1; i >= 0; --i)
            put((code >> i) & 1, 1);
    };
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    for (const char byte : data) {
        const uchar value = uchar(byte);
        if (value < 144)
            putCode(0x30 + value, 8);
        else
            putCode(0x190 + value - 144, 9);
    }
    putCode(0, 7); // the end of the block
    if (count > 0)
        put(0, 8 - count);
    QDataStream tail(&out, QIODevice::Append);
    tail << quint32(adler32(
        adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    return out;
}

// The rows of an interlaced PNG of width x height pixels of `bits` each, pass by pass (each row a
// filter byte, then its pixels), every byte telling its place.
QByteArray interlacedRows(int width, int height, int bits)
{
    static const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
        { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    QByteArray rows;
    for (const auto &pass : passes) {
        const int columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const int lines = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        for (int y = 0; y < lines && columns > 0; ++y) {
            rows += '\0';
            for (int x = 0; x < (columns * bits + 7) / 8; ++x)
                rows += char(x * 29 + y * 7 + pass[0]);
        }
    }
    return rows;
}

// A BMP of width x height pixels (a negative height: its rows stored from the top) of `bits` each
// with the palette, and the pixel data or run-length codes (compression 1 and 2) given, straight
// after the palette or at the offset given.
QByteArray indexedBmp(int width, int height, int bits, quint32 compression, const QList<QRgb> &palette,
    const QByteArray &pixels, qint64 offset = -1)
{
    const quint32 start = quint32(offset >= 0 ? offset : 54 + 4 * palette.size());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 4 * palette.size() + pixels.size()) << quint32(0) << start;
    out << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(bits) << compression
        << quint32(pixels.size()) << qint32(2835) << qint32(2835) << quint32(palette.size()) << quint32(0);
    for (const QRgb colour : palette)
        out << quint8(qBlue(colour)) << quint8(qGreen(colour)) << quint8(qRed(colour)) << quint8(0);
    return data + pixels;
}

// 256 colours, none of them black.
QList<QRgb> coloursWithoutBlack()
{
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(200 - i % 100, (i * 13 + 5) % 256, (i * 7) % 256));
    return palette;
}

// The palette of the run-length coded fixtures: red, blue, then greys, none of them black.
QList<QRgb> sixteenColours()
{
    QList<QRgb> palette { qRgb(200, 30, 40), qRgb(10, 120, 250) };
    for (int i = 2; i < 16; ++i)
        palette.append(qRgb(i, i, i));
    return palette;
}

// The palette of 16 colours of the paletted PNGs, their transparency (alpha i * step of colour i)
// and their rows of 16 x 12 indexes.
QByteArray palettePng()
{
    QByteArray palette;
    for (int i = 0; i < 16; ++i) {
        palette += char(i * 16);
        palette += char(255 - i * 16);
        palette += char(i * 5);
    }
    return pngChunk("PLTE", palette);
}

QByteArray transparencyPng(int step)
{
    QByteArray alphas;
    for (int i = 0; i < 16; ++i)
        alphas += char(i * step);
    return pngChunk("tRNS", alphas);
}

QByteArray palettedRows()
{
    QByteArray rows;
    for (int y = 0; y < 12; ++y) {
        rows += '\0';
        for (int x = 0; x < 16; ++x)
            rows += char((x + y) % 16);
    }
    return rows;
}

// The contents of the small files that the tests make, by their row's name; empty for any other.
QByteArray madeContents(const QString &name)
{
    const auto is = [&name](const char *made) { return name == QLatin1String(made); };
    if (is("made: PNG of RGBA with metadata before and after its image data of several chunks"))
        return pngFile(16, 12, 8, 6, pngRows(16, 12, 4), pngMetadata(), pngMetadata(), 100);
    if (is("made: PNG with a palette and transparency, text on either side of the transparency")) {
        const QByteArray text = pngChunk("tEXt", QByteArray("Comment\0between", 15));
        return pngFile(16, 12, 8, 3, palettedRows(),
            { palettePng(), text, transparencyPng(17), text, pngChunk("bKGD", QByteArray(1, 3)) });
    }
    // libpng keeps the first transparency and warns about the second.
    if (is("made: PNG with a palette and two transparency chunks"))
        return pngFile(
            16, 12, 8, 3, palettedRows(), { palettePng(), transparencyPng(17), transparencyPng(3) });
    if (is("made: PNG of RGB, 16 x 12"))
        return pngFile(16, 12, 8, 2, pngRows(16, 12, 3));
    // libpng ends the image data at the first other chunk and warns about the later image data.
    if (is("made: PNG whose whole image data a text chunk and more image data follow")) {
        const QByteArray png = pngFile(16, 12, 8, 2, pngRows(16, 12, 3));
        return png.left(png.size() - 12) + pngChunk("tEXt", QByteArray("Comment\0after", 13))
            + pngChunk("IDAT", qCompress(QByteArray(16 * 12 * 3 + 12, '\x7f')).mid(4)) + pngEnd();
    }
    if (is("made: PNG whose end chunk lacks its checksum")) {
        const QByteArray png = pngFile(16, 12, 8, 2, pngRows(16, 12, 3));
        return png.left(png.size() - 4);
    }
    if (is("made: PNG whose file ends after its image data")) {
        const QByteArray png = pngFile(16, 12, 8, 2, pngRows(16, 12, 3));
        return png.left(png.size() - 12);
    }
    if (is("made: PNG whose file ends after its image data chunk, which holds half the compressed rows")) {
        const QByteArray stream = qCompress(pngRows(16, 12, 3)).mid(4);
        const QByteArray png = pngFile(16, 12, 8, 2, pngRows(16, 12, 3));
        return png.left(png.indexOf("IDAT") - 4) + pngChunk("IDAT", stream.left(stream.size() / 2));
    }
    if (is("made: PNG of 1 x 1 with 60 MB of text"))
        return pngFile(1, 1, 8, 0, QByteArray(2, '\0'),
            { pngChunk("tEXt", QByteArray("Comment", 8) + QByteArray(60'000'000, ' ')) });
    if (is("made: PNG of 1 x 1 with 60 MB of uncompressed international text after its image data"))
        return pngFile(1, 1, 8, 0, QByteArray(2, '\0'), {},
            { pngChunk(
                "iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + QByteArray(60'000'000, ' ')) });
    if (is("made: PNG of 1 x 1, 7.999 MB of compressed international text beside a 3 KB colour profile")) {
        // A profile of its own tone curve, which makes it 3 KB.
        QList<uint16_t> curve;
        for (int i = 0; i < 1300; ++i)
            curve.append(uint16_t(65535 * std::pow(i / 1299.0, 2.2)));
        const QByteArray profile = QColorSpace(QColorSpace::Primaries::AdobeRgb, curve).iccProfile();
        return pngFile(1, 1, 8, 2, QByteArray("\0\x10\x20\x30", 4),
            { pngChunk("iCCP", QByteArray("curve\0\0", 7) + qCompress(profile).mid(4)),
                pngChunk("iTXt",
                    QByteArray("XML:com.adobe.xmp\0\x01\0\0\0", 22)
                        + qCompress(QByteArray(7'999'000, ' '), 9).mid(4)) });
    }
    if (is("made: PNG whose image data a text chunk parts")) {
        const QByteArray stream = qCompress(pngRows(16, 12, 1)).mid(4);
        QByteArray png = pngFile(16, 12, 8, 0, pngRows(16, 12, 1));
        const qsizetype idat = png.indexOf("IDAT") - 4;
        const qsizetype half = stream.size() / 2;
        return png.left(idat) + pngChunk("IDAT", stream.left(half))
            + pngChunk("tEXt", QByteArray("Comment\0", 8)) + pngChunk("IDAT", stream.mid(half)) + pngEnd();
    }
    if (is("made: PNG of 1 x 1 whose stream carries 16 MB of zeros after its row"))
        return pngFile(1, 1, 8, 0, QByteArray((16 << 20) + 2, '\0'));
    if (is("made: PNG of 1 x 1 whose stream holds 1 MB of empty blocks before its row")) {
        // Byte-aligned stored blocks of no data after the stream's header, then the row's block.
        const QByteArray stream = qCompress(QByteArray(2, '\0')).mid(4);
        QByteArray empty;
        for (int i = 0; i < (1 << 20) / 5; ++i)
            empty += QByteArray("\0\0\0\xFF\xFF", 5);
        return pngOfStream(1, 1, 8, 0, stream.left(2) + empty + stream.mid(2));
    }
    if (is("made: PNG of 1000 x 1000 of noise, its stream in fixed codes only")) {
        QByteArray rows;
        const QByteArray pixels = noise(1000 * 1000 * 3);
        for (int y = 0; y < 1000; ++y)
            rows += '\0' + pixels.mid(y * 3000, 3000);
        return pngOfStream(1000, 1000, 8, 2, fixedCodeStream(rows));
    }
    if (is("made: interlaced PNG of 1-bit grey, 13 x 11"))
        return pngOfStream(13, 11, 1, 0, qCompress(interlacedRows(13, 11, 1)).mid(4), 1);
    if (is("made: interlaced PNG of RGB, 3 x 2"))
        return pngOfStream(3, 2, 8, 2, qCompress(interlacedRows(3, 2, 24)).mid(4), 1);
    if (is("made: PNG with a critical chunk libpng does not know"))
        return pngFile(16, 12, 8, 0, pngRows(16, 12, 1), { pngChunk("CrIt", "kept") });
    if (is("made: PNG with a chunk named in other than letters"))
        return pngFile(16, 12, 8, 0, pngRows(16, 12, 1), { pngChunk("t3Xt", "Comment") });
    if (is("made: 8-bit BMP whose pixel offset is 0, its last row missing"))
        return indexedBmp(16, 8, 8, 0, coloursWithoutBlack(), QByteArray(16 * 7, '\x21'), 0);
    if (is("made: RLE8 BMP whose pixel offset is 0, its codes straight after its palette")) {
        // Read as codes, the palette would start with 254 pixels as they are, beyond the file.
        QList<QRgb> palette = sixteenColours();
        palette[0] = qRgb(40, 254, 0);
        return indexedBmp(16, 4, 8, 1, palette,
            QByteArray("\x10\x01\0\0\x10\x02\0\0\x10\x03\0\0\x10\x04\0\0\0\x01", 18), 0);
    }
    // Every row coded in runs, the last without its end of line, and no end of bitmap.
    if (is("made: RLE8 BMP whose codes write every pixel, its last row without an end of line, no end of "
           "bitmap"))
        return indexedBmp(16, 4, 8, 1, sixteenColours(),
            QByteArray("\x10\x01\0\0\x08\x02\x08\x03\0\0\x10\x04\0\0\x0c\x05\x04\x06", 18));
    if (is("made: RLE8 BMP whose codes end between two codes, its last row written in part"))
        return indexedBmp(16, 4, 8, 1, sixteenColours(),
            QByteArray("\x10\x01\0\0\x08\x02\x08\x03\0\0\x10\x04\0\0\x0c\x05", 16));
    if (is("made: RLE8 BMP cut inside a move, after a move past its last row"))
        return indexedBmp(300, 200, 8, 1, sixteenColours(), QByteArray("\x04\x01\0\x02\0\xFF\0\x02\x05", 9));
    if (is("made: RLE8 BMP of 300 x 200 stored from the top, a move to its last row, 4 pixels coded, then "
           "its end"))
        return indexedBmp(300, -200, 8, 1, sixteenColours(), QByteArray("\0\x02\0\xC7\x04\x01\0\x01", 8));
    // Each row's run ends two pixels into the padding of its row (13 pixels, 16 bytes a row).
    if (is("made: RLE8 BMP of 13 x 4 whose runs go into the padding of each row"))
        return indexedBmp(13, 4, 8, 1, sixteenColours(),
            QByteArray("\x0f\x01\0\0\x0f\x02\0\0\x0f\x03\0\0\x0f\x04\0\x01", 16));
    // Qt's reader ends a run only at the bottom row's end: each row's runs go on into the rows
    // below it and write them again.
    if (is("made: RLE8 BMP of 16 x 8 whose runs go on past each row")) {
        QByteArray codes;
        for (int row = 0; row < 8; ++row)
            codes += QByteArray("\xff\x01\xff\x02\xff\x03\0\0", 8);
        return indexedBmp(16, 8, 8, 1, sixteenColours(), codes + QByteArray("\0\x01", 2));
    }
    if (is("made: RLE8 BMP of 1 x 100,000,000, 1 pixel coded, then its end"))
        return indexedBmp(1, 100'000'000, 8, 1, sixteenColours(), QByteArray("\x01\x01\0\x01", 4));
    if (is("made: RLE8 BMP of 10000 x 10000, 256 colours, 4 pixels coded, then its end"))
        return indexedBmp(10000, 10000, 8, 1, coloursWithoutBlack(), QByteArray("\x04\x01\0\x01", 4));
    if (is("made: RLE8 BMP of 10000 x 10000, 256 colours none black, every index coded, then its end")) {
        QByteArray codes;
        for (int run = 0; run < 4; ++run) {
            codes += QByteArray("\0\x40", 2);
            for (int i = 0; i < 64; ++i)
                codes += char(run * 64 + i);
        }
        return indexedBmp(10000, 10000, 8, 1, coloursWithoutBlack(), codes + QByteArray("\0\x01", 2));
    }
    return {};
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// head, then `gap` bytes of zeros that take no room on the disk, then tail.
bool writeSparseFile(const QString &path, const QByteArray &head, qint64 gap, const QByteArray &tail)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.seek(head.size() + gap)
        && file.write(tail) == tail.size();
}

// The files that the tests make rather than read from the fixtures, by their row's name (those
// of madeContents and larger ones, sparse or written in pieces, and things that are not files);
// the path of a fixture for any other name.
QString testFile(const QString &name, const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + QString::number(qHash(name)) + QStringLiteral(".jpg");
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return path;
    if (const QByteArray contents = madeContents(name); !contents.isEmpty())
        writeFile(path, contents);
    else if (name == QLatin1String("made: PNG of 40 compressed texts of 7.999 MB"))
        writeFile(path, pngOfCompressedTexts(40));
    else if (name == QLatin1String("made: PNG of 200 compressed texts of 7.999 MB"))
        writeFile(path, pngOfCompressedTexts(200));
    else if (name == QLatin1String("made: PNG of 1 x 1 with 856 MB of zeros before its end chunk"))
        writeSparseFile(path, pngHead(), 856 << 20, pngEnd());
    else if (name == QLatin1String("made: PNG of 1 x 1 padded with empty chunks to 400 MB")) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pngHead());
        QByteArray padding;
        const QByteArray empty = pngChunk("paDd", {});
        while (padding.size() < (1 << 20))
            padding += empty;
        for (int i = 0; i < 400; ++i)
            file.write(padding);
        file.write(pngEnd());
    } else if (name == QLatin1String("made: JPEG followed by 800 MB of zeros")) {
        QFile jpeg(TestSupport::imagesPath(QStringLiteral("jpeg-baseline.jpg")));
        jpeg.open(QIODevice::ReadOnly);
        writeSparseFile(path, jpeg.readAll(), 800 << 20, QByteArray(1, '\0'));
    } else if (name
        == QLatin1String("made: arithmetic progressive JPEG of 655 bytes, 10000 x 10000 CMYK, 50 scans")) {
        writeFile(path, arithmeticJpeg(10000, 10000, 4, false, everyBitByBit(4, 9)));
    } else if (name
        == QLatin1String(
            "made: arithmetic progressive JPEG of 532 bytes, 10000 x 10000 of 3 components, 40 scans")) {
        writeFile(path, arithmeticJpeg(10000, 10000, 3, false, everyBitByBit(3, 9)));
    } else if (name
        == QLatin1String("made: arithmetic progressive JPEG, 10000 x 10000 of 3 components, 4 scans")) {
        writeFile(path, arithmeticJpeg(10000, 10000, 3, false, everyBitByBit(3, 0)));
    } else if (name
        == QLatin1String("made: arithmetic progressive JPEG, 10000 x 10000 at 4:2:0, its grey sent twice")) {
        QList<JpegScan> scans = bitByBit({ 0, 1, 2 }, 0, 0, 0);
        scans += bitByBit({ 0 }, 1, 63, 13) + bitByBit({ 0 }, 1, 63, 13);
        scans += bitByBit({ 1 }, 1, 63, 0) + bitByBit({ 2 }, 1, 63, 0);
        writeFile(path, arithmeticJpeg(10000, 10000, 3, true, scans));
    } else if (name
        == QLatin1String("made: arithmetic sequential JPEG, 10000 x 10000 grey, every AC coefficient 512")) {
        writeFile(path, TestSupport::arithmeticJpegOfCoefficients(10000, 10000, 512));
    } else if (name == QLatin1String("made: BMP of 15000 x 15000 pixels of 32 bits")) {
        QByteArray header = plainBmp(1, 1).left(54);
        QDataStream out(&header, QIODevice::ReadWrite);
        out.setByteOrder(QDataStream::LittleEndian);
        out.device()->seek(18);
        out << qint32(15000) << qint32(15000) << quint16(1) << quint16(32);
        writeSparseFile(path, header, 15000LL * 15000 * 4 - 1, QByteArray(1, '\0'));
    } else if (name == QLatin1String("made: FIFO named .jpg"))
        mkfifo(QFile::encodeName(path).constData(), 0600);
    else if (name == QLatin1String("made: link to /dev/zero named .jpg"))
        QFile::link(QStringLiteral("/dev/zero"), path);
    else if (name == QLatin1String("made: link to /dev/urandom named .jpg"))
        QFile::link(QStringLiteral("/dev/urandom"), path);
    else
        return TestSupport::imagesPath(name);
    return path;
}

// Empty when the bottom row of the picture starts with the colours coded and every other pixel is
// black; else the first pixel that is not. Reads 8-bit and 32-bit pictures as they are, each row
// first compared whole with a black one: converting a large picture, or looking at each of its
// pixels, would cost more than reading it.
QString codedOnBlack(const QImage &image, const QList<QRgb> &coded)
{
    const bool indexed = image.format() == QImage::Format_Indexed8;
    if (!indexed && image.depth() != 32)
        return QStringLiteral("format %1").arg(int(image.format()));
    const QList<QRgb> table = image.colorTable();
    const QRgb opaque = image.hasAlphaChannel() ? 0 : 0xff000000;
    QByteArray blackRow;
    const int rowBytes = image.width() * image.depth() / 8;
    if (!indexed)
        blackRow = QByteArray(
            reinterpret_cast<const char *>(QList<QRgb>(image.width(), qRgb(0, 0, 0)).constData()), rowBytes);
    else if (table.contains(qRgb(0, 0, 0)))
        blackRow = QByteArray(rowBytes, char(table.indexOf(qRgb(0, 0, 0))));
    // Rows without padding are compared many at a time (a picture of 1 x 100,000,000 has as many).
    const int rowsAtOnce = image.bytesPerLine() == rowBytes ? qMax(1, (1 << 16) / rowBytes) : 1;
    const QByteArray blackRows = blackRow.repeated(rowsAtOnce);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        const bool bottom = y == image.height() - 1;
        if (rowsAtOnce > 1 && !blackRow.isEmpty() && y + rowsAtOnce < image.height()
            && std::memcmp(line, blackRows.constData(), size_t(blackRows.size())) == 0) {
            y += rowsAtOnce - 1;
            continue;
        }
        if (!bottom && !blackRow.isEmpty() && std::memcmp(line, blackRow.constData(), size_t(rowBytes)) == 0)
            continue;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour
                = indexed ? table.value(line[x], 0) : (reinterpret_cast<const QRgb *>(line)[x] | opaque);
            const QRgb expected = bottom && x < coded.size() ? coded[x] : qRgb(0, 0, 0);
            if (colour != expected)
                return QStringLiteral("pixel (%1, %2) is #%3, expected #%4")
                    .arg(x)
                    .arg(y)
                    .arg(colour, 8, 16, QLatin1Char('0'))
                    .arg(expected, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

void TestPhotoFile::initTestCase()
{
    QVERIFY(folder.isValid());
}

void TestPhotoFile::cleanupTestCase()
{
    folder.remove();
}

void TestPhotoFile::hostileFileCostsLittle_data()
{
    QTest::addColumn<QString>("file"); // a fixture, or one made here (see testFile)
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("declaredSize"); // compared when not empty
    // Run-length coded BMPs, when not empty: the colours of the bottom row's first pixels, the only
    // ones coded; all others were skipped by the codes and must be black.
    QTest::addColumn<QList<QRgb>>("coded");
    QTest::addColumn<double>("seconds"); // processor time at most
    QTest::addColumn<double>("megabytes"); // rise of the resident size at most
    // Whether the sanitizers' build takes longer: not where the time goes to libjpeg, which is not
    // built with them.
    QTest::addColumn<bool>("slowedBySanitizers");
    // The progress value from which the progress callback asks to stop; -1: no callback.
    QTest::addColumn<int>("cancelAt");
    // Whether the picture is also converted to the 32-bit format it is shown in, in place where Qt
    // can, as the Image page has it converted; counted in the memory.
    QTest::addColumn<bool>("asShown");

    const int loaded = CPhotoFile::Loaded;
    const int unreadable = CPhotoFile::Unreadable;
    const int tooLarge = CPhotoFile::TooLarge;
    const int cancelled = CPhotoFile::Cancelled;
    const auto row = [](const char *name, const QString &file, int status, QSize size = {},
                         double seconds = 0.5, double megabytes = 64, const QList<QRgb> &coded = {},
                         bool slowed = true, int cancelAt = -1, bool shown = false) {
        QTest::newRow(name) << file << status << size << coded << seconds << megabytes << slowed << cancelAt
                            << shown;
    };
    const auto made = [&row](const char *name, int status, QSize size, double seconds, double megabytes,
                          const QList<QRgb> &coded = {}, bool shown = false) {
        row(name, QString::fromLatin1(name), status, size, seconds, megabytes, coded, true, -1, shown);
    };

    row("BMP of 2 x 2, then a second frame of 10300 x 10300", QStringLiteral("bomb-bmp-second-frame.bmp"),
        loaded, QSize(2, 2));
    row("BMP of 10300 x 10300 behind a 56-byte header", QStringLiteral("bomb-bmp-v3-header.bmp"), unreadable);
    row("PNG text chunk of 0x7FFFFFFF bytes", QStringLiteral("bomb-png-text-chunk.png"), unreadable);
    row("PNG compressed text of 20 MB", QStringLiteral("bomb-png-compressed-text.png"), loaded,
        QSize(16, 16));
    row("icon of 16 x 16 wrapping an 11000 x 11000 PNG, named .png",
        QStringLiteral("bomb-icon-named-png.png"), unreadable);
    row("progressive JPEG of 10000 x 10000, 10 components", QStringLiteral("bomb-jpeg-10-components.jpg"),
        unreadable);
    row("progressive JPEG of 4000 x 4000, 1000 empty scans", QStringLiteral("bomb-jpeg-empty-scans.jpg"),
        unreadable);
    row("progressive JPEG of 694 scans", QStringLiteral("jpeg-694-scans.jpg"), unreadable);
    // Scans that carry no data still cost a pass over the blocks they name: counted before the
    // first pass.
    row("arithmetic progressive JPEG, 10000 x 10000 grey, 499 scans without data",
        QStringLiteral("bomb-jpeg-arithmetic-499-scans.jpg"), unreadable, {}, 2.0, 300);
    row("arithmetic progressive JPEG, 10000 x 10000 of 4 components, 499 scans without data",
        QStringLiteral("bomb-jpeg-arithmetic-499-scans-4-components.jpg"), unreadable, {}, 2.0, 300);
    row("arithmetic sequential JPEG, 10000 x 10000, 3 components scanned again and again",
        QStringLiteral("bomb-jpeg-arithmetic-sequential-rescans.jpg"), unreadable, {}, 2.0, 300);
    row("arithmetic progressive JPEG, 10000 x 10000 grey, 520 scans",
        QStringLiteral("bomb-jpeg-arithmetic-520-scans.jpg"), unreadable, {}, 2.0, 300);
    row("Huffman progressive JPEG, 10000 x 10000 grey, 499 scans of end-of-band runs",
        QStringLiteral("bomb-jpeg-end-of-band-runs.jpg"), unreadable, {}, 2.0, 300);
    // A JPEG of several scans is judged before its first scan is decoded: by what it holds, its
    // coefficients beside its picture (1200 MB, 1000 MB, 1000 MB), and by what its scans cost (the
    // last, whose 300 MB of coefficients and picture of 400 MB may be held: 16 s counted).
    made("made: arithmetic progressive JPEG of 655 bytes, 10000 x 10000 CMYK, 50 scans", unreadable, {}, 0.5,
        64);
    made("made: arithmetic progressive JPEG of 532 bytes, 10000 x 10000 of 3 components, 40 scans",
        unreadable, {}, 0.5, 64);
    made(
        "made: arithmetic progressive JPEG, 10000 x 10000 of 3 components, 4 scans", unreadable, {}, 0.5, 64);
    made("made: arithmetic progressive JPEG, 10000 x 10000 at 4:2:0, its grey sent twice", unreadable, {},
        0.5, 64);
    // What the magnitude of arithmetic-coded coefficients costs no header tells: a valid file that
    // takes 9-20 s to open, which the user may stop. Stopped at its first report, it costs its
    // picture's memory and little time.
    row("made: arithmetic sequential JPEG, 10000 x 10000 grey, every AC coefficient 512, cancelled",
        QStringLiteral("made: arithmetic sequential JPEG, 10000 x 10000 grey, every AC coefficient 512"),
        cancelled, QSize(10000, 10000), 0.5, 300, {}, false, 1);
    // Stopped halfway, each kind of reader: libjpeg in its passes over the scans and in its rows,
    // Qt's readers when their device ends.
    row("progressive JPEG of 2000 x 1500 at 4:4:4, 66 scans, cancelled halfway",
        QStringLiteral("jpeg-66-scans-444.jpg"), cancelled, QSize(2000, 1500), 0.5, 64, {}, true, 500);
    row("baseline JPEG, cancelled halfway", QStringLiteral("jpeg-baseline.jpg"), cancelled, QSize(48, 32),
        0.5, 64, {}, true, 500);
    row("PNG, cancelled halfway", QStringLiteral("photo-300x200.png"), cancelled, QSize(300, 200), 0.5, 64,
        {}, true, 500);
    row("BMP of 24 bits, cancelled halfway", QStringLiteral("bmp-24bit.bmp"), cancelled, {}, 0.5, 64, {},
        true, 500);
    row("RLE8 BMP, cancelled halfway", QStringLiteral("bmp-rle8.bmp"), cancelled, {}, 0.5, 64, {}, true, 500);

    // Metadata, compressed or not, is never handed to libpng: it costs no more than its reading.
    row("PNG of three compressed texts of 4 MB", QStringLiteral("png-compressed-text-12mb-together.png"),
        loaded, QSize(16, 16));
    made("made: PNG of 40 compressed texts of 7.999 MB", loaded, QSize(1, 1), 1.0, 64);
    made("made: PNG of 200 compressed texts of 7.999 MB", loaded, QSize(1, 1), 1.0, 64);
    made("made: PNG of 1 x 1 with 60 MB of text", loaded, QSize(1, 1), 0.5, 100);
    made("made: PNG of 1 x 1 with 60 MB of uncompressed international text after its image data", loaded,
        QSize(1, 1), 0.5, 100);
    made("made: PNG of 1 x 1, 7.999 MB of compressed international text beside a 3 KB colour profile", loaded,
        QSize(1, 1), 0.5, 64);
    // No more of a file is read than its declared picture can need: 64 MB of metadata room here,
    // which takes a second or two on a busy machine. A picture whose image data came whole before
    // then loads.
    made("made: PNG of 1 x 1 with 856 MB of zeros before its end chunk", unreadable, {}, 4.0, 300);
    made("made: PNG of 1 x 1 padded with empty chunks to 400 MB", loaded, QSize(1, 1), 4.0, 300);
    // Compressed image data may not inflate beyond the rows the header declares, nor take more
    // bytes than those rows can (a stream of 1 MB can carry 1 GB; a 1 x 1 PNG of 60 MB, millions
    // of empty blocks): each is judged as it is inflated, without the picture being decoded.
    made("made: PNG of 1 x 1 whose stream carries 16 MB of zeros after its row", unreadable, {}, 0.5, 64);
    made(
        "made: PNG of 1 x 1 whose stream holds 1 MB of empty blocks before its row", unreadable, {}, 0.5, 64);
    made("made: JPEG followed by 800 MB of zeros", loaded, QSize(48, 32), 4.0, 300);
    // The size is judged before anything else.
    made("made: BMP of 15000 x 15000 pixels of 32 bits", tooLarge, QSize(15000, 15000), 0.5, 64);
    row("BMP of 15000 x 15000, pixels cut", QStringLiteral("bmp-above-cap-cut.bmp"), tooLarge,
        QSize(15000, 15000));
    row("PNG of 15000 x 15000, pixels cut", QStringLiteral("png-above-cap-cut.png"), tooLarge,
        QSize(15000, 15000));
    // Not files: refused at once.
    made("made: FIFO named .jpg", unreadable, {}, 0.5, 64);
    made("made: link to /dev/zero named .jpg", unreadable, {}, 0.5, 64);
    made("made: link to /dev/urandom named .jpg", unreadable, {}, 0.5, 64);
    // Pixels that run-length codes skip show black, never what the memory held before, at the cost
    // of one decoding of the picture.
    const QList<QRgb> blue(4, qRgb(10, 120, 250));
    row("RLE8 BMP of 300 x 200, 4 pixels coded, then its end", QStringLiteral("bmp-rle8-early-end.bmp"),
        loaded, QSize(300, 200), 0.5, 64, blue);
    row("RLE8 BMP of 300 x 200, 256 colours, 4 pixels coded, then its end",
        QStringLiteral("bmp-rle8-256-colours-early-end.bmp"), loaded, QSize(300, 200), 0.5, 64, blue);
    row("RLE4 BMP of 300 x 200, 6 pixels coded, then a move past its last row",
        QStringLiteral("bmp-rle4-move-past-end.bmp"), loaded, QSize(300, 200), 0.5, 64,
        QList<QRgb>(6, qRgb(10, 120, 250)));
    made("made: RLE8 BMP of 300 x 200 stored from the top, a move to its last row, 4 pixels coded, then its "
         "end",
        loaded, QSize(300, 200), 0.5, 64, blue);
    made("made: RLE8 BMP of 10000 x 10000, 256 colours, 4 pixels coded, then its end", loaded,
        QSize(10000, 10000), 1.0, 160, QList<QRgb>(4, coloursWithoutBlack().at(1)));
    // No palette entry is left for the skipped pixels: the picture takes 4 bytes a pixel, and no
    // more; most of its time goes to the kernel's clearing of that memory.
    made("made: RLE8 BMP of 10000 x 10000, 256 colours none black, every index coded, then its end", loaded,
        QSize(10000, 10000), 2.0, 440, coloursWithoutBlack());
    // No code may write a pixel that an earlier one wrote.
    made("made: RLE8 BMP of 16 x 8 whose runs go on past each row", unreadable, {}, 0.5, 64);
    // Rows of one pixel take 4 bytes each at 8 bits: the picture is made at 32 bits straight away,
    // not at 8 bits and then converted beside it (800 MB). The time goes to its 100 million rows
    // (0.3 s in the release build).
    made("made: RLE8 BMP of 1 x 100,000,000, 1 pixel coded, then its end", loaded, QSize(1, 100'000'000), 4.0,
        440, { qRgb(10, 120, 250) }, true);
}

// Each file is refused, or gives its picture, within a small fraction of what its declared pixels
// (or its size on the disk) would cost. Each is read in a child process of its own, after a larger
// picture has been read and freed there, so that the memory it is given holds old pixels.
void TestPhotoFile::hostileFileCostsLittle()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QSize, declaredSize);
    QFETCH(QList<QRgb>, coded);
    QFETCH(double, seconds);
    QFETCH(double, megabytes);
    QFETCH(bool, slowedBySanitizers);
    QFETCH(int, cancelAt);
    QFETCH(bool, asShown);

    const QString path = testFile(file, folder.path());
    QVERIFY2(QFileInfo(path).isSymLink() || QFileInfo::exists(path), qPrintable(path));
    const TestSupport::ChildCost cost = TestSupport::measureInChild([&]() -> QString {
        // Twice: the allocator serves the second from its heap, once the first was freed.
        for (int i = 0; i < 2; ++i) {
            QImage used = readPhotoData(plainBmp(640, 480)).image;
            used.fill(0x7f3a5c11);
        }
        int lastValue = 0;
        bool growing = true;
        PhotoProgress progress;
        if (cancelAt >= 0)
            progress = [&](int value) {
                growing = growing && value > lastValue && value <= PHOTO_PROGRESS_MAXIMUM;
                lastValue = value;
                return value < cancelAt;
            };
        CPhotoFile photo = readPhotoFile(path, MAX_PHOTO_PIXELS, progress);
        if (asShown)
            photo.image = std::move(photo.image).convertToFormat(QImage::Format_RGB32);
        if (int(photo.status) != status)
            return QStringLiteral("status %1, expected %2").arg(int(photo.status)).arg(status);
        if (!growing || (cancelAt >= 0 && lastValue < cancelAt))
            return QStringLiteral("progress went to %1, not growing through %2").arg(lastValue).arg(cancelAt);
        if (photo.image.isNull() != (status != CPhotoFile::Loaded))
            return QStringLiteral("picture null: %1").arg(photo.image.isNull());
        if (!declaredSize.isEmpty() && photo.declaredSize != declaredSize)
            return QStringLiteral("declared %1 x %2")
                .arg(photo.declaredSize.width())
                .arg(photo.declaredSize.height());
        if (!coded.isEmpty())
            return codedOnBlack(photo.image, coded);
        return {};
    });
    QVERIFY2(cost.failure.isEmpty(), qPrintable(cost.failure));
    QVERIFY2(cost.cpuSeconds < seconds * (slowedBySanitizers ? SLOWDOWN : 1.0),
        qPrintable(QStringLiteral("%1 s").arg(cost.cpuSeconds)));
    QVERIFY2(
        cost.peakMegabytes < megabytes * SHADOW, qPrintable(QStringLiteral("%1 MB").arg(cost.peakMegabytes)));
}

void TestPhotoFile::loads_data()
{
    QTest::addColumn<QString>("file");
    // The file (a fixture or one made here) whose pixels it must give, as Qt reads it; empty for the
    // file itself.
    QTest::addColumn<QString>("samePixelsAs");
    // Whether the progress callback reports slow progress: the decoding thread takes 2.5 s of
    // processor time at its first report. The answer does not depend on the time taken.
    QTest::addColumn<bool>("slowProgress");

    QTest::newRow("JPEG baseline") << QStringLiteral("jpeg-baseline.jpg") << QString() << false;
    QTest::newRow("JPEG progressive") << QStringLiteral("jpeg-progressive.jpg") << QString() << false;
    QTest::newRow("JPEG restart markers") << QStringLiteral("jpeg-restart-markers.jpg") << QString() << false;
    QTest::newRow("JPEG CMYK") << QStringLiteral("jpeg-cmyk.jpg") << QString() << false;
    QTest::newRow("JPEG greyscale") << QStringLiteral("jpeg-greyscale.jpg") << QString() << false;
    QTest::newRow("JPEG stray bytes between segments")
        << QStringLiteral("jpeg-stray-bytes.jpg") << QStringLiteral("jpeg-baseline.jpg") << false;
    QTest::newRow("JPEG without end marker")
        << QStringLiteral("jpeg-no-end-marker.jpg") << QStringLiteral("jpeg-baseline.jpg") << false;
    QTest::newRow("JPEG progressive 2000 x 2000, 12 passes without data")
        << QStringLiteral("jpeg-arithmetic-12-passes.jpg") << QString() << false;
    QTest::newRow("JPEG arithmetic sequential")
        << QStringLiteral("jpeg-arithmetic.jpg") << QString() << false;
    QTest::newRow("JPEG arithmetic progressive")
        << QStringLiteral("jpeg-arithmetic-progressive.jpg") << QString() << false;
    QTest::newRow("JPEG sequential, one scan for each component")
        << QStringLiteral("jpeg-scan-per-component.jpg") << QString() << false;
    QTest::newRow("JPEG baseline, its three components of one identifier")
        << QStringLiteral("jpeg-same-component-ids.jpg") << QString() << false;
    QTest::newRow("JPEG baseline, its scan header's spectral selection and bit positions all 0")
        << QStringLiteral("jpeg-scan-header-zeros.jpg") << QStringLiteral("jpeg-baseline.jpg") << false;
    // Many scans over a picture of some megapixels, each costing little.
    QTest::newRow("JPEG progressive grey 3000 x 2000, 27 scans: 9 bands in 3 bit levels")
        << QStringLiteral("jpeg-27-scans-grey.jpg") << QString() << false;
    QTest::newRow("JPEG progressive grey 2000 x 1500, 64 scans of one coefficient each")
        << QStringLiteral("jpeg-64-scans-grey.jpg") << QString() << false;
    QTest::newRow("JPEG progressive 2000 x 1500 at 4:2:0, 66 scans")
        << QStringLiteral("jpeg-66-scans-420.jpg") << QString() << false;
    QTest::newRow("JPEG progressive 2000 x 1500 at 4:4:4, 66 scans")
        << QStringLiteral("jpeg-66-scans-444.jpg") << QString() << false;
    QTest::newRow("JPEG arithmetic progressive 2000 x 2000, 190 scans of one coefficient each")
        << QStringLiteral("jpeg-arithmetic-64-passes.jpg") << QString() << false;
    QTest::newRow("BMP 1 bit") << QStringLiteral("bmp-1bit.bmp") << QString() << false;
    QTest::newRow("BMP 4 bits") << QStringLiteral("bmp-4bit.bmp") << QString() << false;
    QTest::newRow("BMP 4 bits run-length coded") << QStringLiteral("bmp-rle4.bmp") << QString() << false;
    QTest::newRow("BMP 8 bits") << QStringLiteral("bmp-8bit.bmp") << QString() << false;
    QTest::newRow("BMP 8 bits run-length coded") << QStringLiteral("bmp-rle8.bmp") << QString() << false;
    QTest::newRow("BMP 16 bits 565") << QStringLiteral("bmp-rgb565.bmp") << QString() << false;
    QTest::newRow("BMP 24 bits") << QStringLiteral("bmp-24bit.bmp") << QString() << false;
    QTest::newRow("BMP 24 bits top-down")
        << QStringLiteral("bmp-top-down.bmp") << QStringLiteral("bmp-24bit.bmp") << false;
    QTest::newRow("BMP 32 bits with alpha") << QStringLiteral("bmp-32bit-alpha.bmp") << QString() << false;
    QTest::newRow("BMP OS/2 header") << QStringLiteral("bmp-os2.bmp") << QStringLiteral("bmp-24bit.bmp")
                                     << false;
    QTest::newRow("JPEG progressive of 442 scans")
        << QStringLiteral("jpeg-442-scans.jpg") << QString() << false;
    QTest::newRow("BMP with file-size field 0")
        << QStringLiteral("bmp-size-field-0.bmp") << QStringLiteral("bmp-24bit.bmp") << false;
    QTest::newRow("BMP with file-size field beyond the file")
        << QStringLiteral("bmp-size-field-large.bmp") << QStringLiteral("bmp-24bit.bmp") << false;
    QTest::newRow("BMP with two bytes after its pixels")
        << QStringLiteral("bmp-trailing-bytes.bmp") << QStringLiteral("bmp-24bit.bmp") << false;
    QTest::newRow("BMP followed by a second frame")
        << QStringLiteral("bomb-bmp-second-frame.bmp") << QStringLiteral("bmp-2x2.bmp") << false;
    QTest::newRow("PNG") << QStringLiteral("photo-300x200.png") << QString() << false;
    QTest::newRow("PNG with alpha") << QStringLiteral("photo-alpha-160x120.png") << QString() << false;
    // The metadata chunks are skipped, the image data read across them; the transparency is kept.
    const auto made
        = [](const char *name) { QTest::newRow(name) << QString::fromLatin1(name) << QString() << false; };
    made("made: PNG of RGBA with metadata before and after its image data of several chunks");
    made("made: PNG with a palette and transparency, text on either side of the transparency");
    // The codes start where Qt's reader starts on them, after the palette.
    made("made: RLE8 BMP whose pixel offset is 0, its codes straight after its palette");
    // Read as libpng uses them: the first transparency, the first run of image data.
    made("made: PNG with a palette and two transparency chunks");
    made("made: PNG whose whole image data a text chunk and more image data follow");
    // Whole image data proves the pixels complete without the end chunk.
    made("made: PNG whose end chunk lacks its checksum");
    QTest::newRow("made: PNG whose file ends after its image data")
        << QStringLiteral("made: PNG whose file ends after its image data")
        << QStringLiteral("made: PNG of RGB, 16 x 12") << false;
    made("made: RLE8 BMP whose codes write every pixel, its last row without an end of line, no end of "
         "bitmap");
    const auto slow = [](const char *name, const char *file) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString() << true;
    };
    slow("JPEG baseline, progress slow", "jpeg-baseline.jpg");
    slow("JPEG arithmetic progressive, progress slow", "jpeg-arithmetic-progressive.jpg");
    slow("PNG, progress slow", "photo-300x200.png");
    slow("BMP 8 bits run-length coded, progress slow", "bmp-rle8.bmp");
    // Runs into the padding of a row write no pixel twice.
    made("made: RLE8 BMP of 13 x 4 whose runs go into the padding of each row");
    // The compressed image data may take what the rows it carries can: deflate's fixed codes take
    // more bytes than the rows of noise; an interlaced picture has rows of each of seven passes.
    made("made: PNG of 1000 x 1000 of noise, its stream in fixed codes only");
    made("made: interlaced PNG of 1-bit grey, 13 x 11");
    made("made: interlaced PNG of RGB, 3 x 2");
}

void TestPhotoFile::loads()
{
    QFETCH(QString, file);
    QFETCH(QString, samePixelsAs);
    QFETCH(bool, slowProgress);

    const QString path = testFile(file, folder.path());
    const QImage expected(samePixelsAs.isEmpty() ? path : testFile(samePixelsAs, folder.path()));
    QVERIFY(!expected.isNull());

    PhotoProgress progress;
    int reports = 0;
    if (slowProgress)
        progress = [&reports](int) {
            if (reports++ == 0) {
                const qint64 end = threadCpuNanoseconds() + 2'500'000'000;
                while (threadCpuNanoseconds() < end) { }
            }
            return true;
        };
    const CPhotoFile photo = readPhotoFile(path, MAX_PHOTO_PIXELS, progress);
    QCOMPARE(photo.status, CPhotoFile::Loaded);
    QVERIFY(!slowProgress || reports > 1);
    QCOMPARE(photo.declaredSize, expected.size());
    PELMARO_COMPARE_IMAGES(
        photo.image.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));

    QFile data(path);
    QVERIFY(data.open(QIODevice::ReadOnly));
    const CPhotoFile fromData = readPhotoData(data.readAll());
    QCOMPARE(fromData.status, CPhotoFile::Loaded);
    PELMARO_COMPARE_IMAGES(fromData.image, photo.image);
}

void TestPhotoFile::refusesDamagedFile_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("JPEG with three quarters of its scan cut out") << QStringLiteral("jpeg-scan-cut.jpg");
    QTest::newRow("JPEG cut short") << QStringLiteral("truncated.jpg");
    QTest::newRow("JPEG cut short, a stray byte after its start marker")
        << QStringLiteral("jpeg-ff-d8-00-cut.jpg");
    QTest::newRow("progressive JPEG cut after scan 1 of 10")
        << QStringLiteral("jpeg-progressive-1-of-10-scans.jpg");
    QTest::newRow("progressive JPEG cut after scan 3 of 10")
        << QStringLiteral("jpeg-progressive-3-of-10-scans.jpg");
    QTest::newRow("progressive JPEG cut after scan 3 of 10, no end marker")
        << QStringLiteral("jpeg-progressive-3-of-10-scans-no-end-marker.jpg");
    QTest::newRow("progressive JPEG cut after scan 5 of 10")
        << QStringLiteral("jpeg-progressive-5-of-10-scans.jpg");
    QTest::newRow("BMP header size 13, no pixel data") << QStringLiteral("bmp-header-size-13.bmp");
    QTest::newRow("BMP run-length coded, size field 0, cut short") << QStringLiteral("bmp-rle8-cut.bmp");
    QTest::newRow("BMP cut short") << QStringLiteral("truncated.bmp");
    QTest::newRow("54-byte BMP of 2147483647 x 2147483647") << QStringLiteral("bmp-header-only-huge.bmp");
    QTest::newRow("PNG cut short") << QStringLiteral("truncated.png");
    QTest::newRow("empty file") << QStringLiteral("empty.png");
    QTest::newRow("text file") << QStringLiteral("notanimage.png");
    QTest::newRow("icon named .png") << QStringLiteral("icon-named-png.png");
    // What libpng refuses, or would read only in part, stays refused with the metadata skipped.
    QTest::newRow("made: PNG whose image data a text chunk parts")
        << QStringLiteral("made: PNG whose image data a text chunk parts");
    QTest::newRow("made: PNG with a critical chunk libpng does not know")
        << QStringLiteral("made: PNG with a critical chunk libpng does not know");
    QTest::newRow("made: PNG with a chunk named in other than letters")
        << QStringLiteral("made: PNG with a chunk named in other than letters");
    // Without its end chunk a file is read up to there, and must hold its image data whole.
    QTest::newRow(
        "made: PNG whose file ends after its image data chunk, which holds half the compressed rows")
        << QStringLiteral(
               "made: PNG whose file ends after its image data chunk, which holds half the compressed "
               "rows");
    // Qt's reader starts on the pixels after the palette, whatever offset the header gives.
    QTest::newRow("made: 8-bit BMP whose pixel offset is 0, its last row missing")
        << QStringLiteral("made: 8-bit BMP whose pixel offset is 0, its last row missing");
    // Codes that end before the end-of-bitmap code must have written every pixel.
    QTest::newRow("made: RLE8 BMP whose codes end between two codes, its last row written in part")
        << QStringLiteral("made: RLE8 BMP whose codes end between two codes, its last row written in part");
    // Qt's reader would take the bytes of a cut move from beyond the data.
    QTest::newRow("made: RLE8 BMP cut inside a move, after a move past its last row")
        << QStringLiteral("made: RLE8 BMP cut inside a move, after a move past its last row");
    // Arithmetic decoding fills what is missing with zeros, without a word: the end of the file
    // inside a scan is lost data. The decoder asks for more data within the last scan even where
    // only the end marker is missing, so such a file cannot be told from a cut one.
    QTest::newRow("arithmetic JPEG cut in half") << QStringLiteral("jpeg-arithmetic-cut-in-half.jpg");
    QTest::newRow("arithmetic JPEG whole but for its end marker")
        << QStringLiteral("jpeg-arithmetic-no-end-marker.jpg");
    QTest::newRow("arithmetic progressive JPEG cut inside its last scan")
        << QStringLiteral("jpeg-arithmetic-progressive-last-scan-cut.jpg");
    // A sequential file must scan every component once.
    QTest::newRow("JPEG of one scan a component, cut after the first")
        << QStringLiteral("jpeg-scan-per-component-cut-after-1.jpg");
    QTest::newRow("JPEG of one scan a component, cut after the first, no end marker")
        << QStringLiteral("jpeg-scan-per-component-cut-after-1-no-end-marker.jpg");
    QTest::newRow("JPEG scanning a component twice") << QStringLiteral("jpeg-component-scanned-twice.jpg");
}

void TestPhotoFile::refusesDamagedFile()
{
    QFETCH(QString, file);

    const CPhotoFile photo = readPhotoFile(testFile(file, folder.path()));
    QCOMPARE(photo.status, CPhotoFile::Unreadable);
    QVERIFY(photo.image.isNull());
}

void TestPhotoFile::refusesPictureAboveCap_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");

    QTest::newRow("64-byte RLE8 BMP") << QStringLiteral("bomb-16000x16000.bmp") << QSize(16000, 16000);
    QTest::newRow("156-byte greyscale JPEG") << QStringLiteral("bomb-16000x16000.jpg") << QSize(16000, 16000);
    QTest::newRow("33 KB 1-bit PNG") << QStringLiteral("bomb-16384x16384.png") << QSize(16384, 16384);
    QTest::newRow("PNG") << QStringLiteral("huge-dimensions.png") << QSize(20000, 20000);
}

void TestPhotoFile::refusesPictureAboveCap()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);

    const CPhotoFile photo = readPhotoFile(TestSupport::imagesPath(file));
    QCOMPARE(photo.status, CPhotoFile::TooLarge);
    QCOMPARE(photo.declaredSize, size);
    QVERIFY(photo.image.isNull());
}

void TestPhotoFile::capCountsPixels()
{
    // 48 x 32 = 1536 pixels: exactly at the cap opens, one pixel less refuses.
    const QString path = TestSupport::imagesPath(QStringLiteral("jpeg-baseline.jpg"));
    QCOMPARE(readPhotoFile(path, 1536).status, CPhotoFile::Loaded);
    const CPhotoFile refused = readPhotoFile(path, 1535);
    QCOMPARE(refused.status, CPhotoFile::TooLarge);
    QCOMPARE(refused.declaredSize, QSize(48, 32));
    QVERIFY(MAX_PHOTO_PIXELS >= 50'000'000);
}

// Opening costs about what Qt's own reading of the file costs, whichever way the rows are stored.
void TestPhotoFile::topDownBmpReadAsBottomUp()
{
    // The same pixels whichever way the rows are stored; how fast each way reads is the bench's
    // open_topdown_bmp_9mp_vs_qt_ratio.
    for (const int height : { 3000, -3000 }) {
        const QString path = folder.filePath(QStringLiteral("%1.bmp").arg(height));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plainBmp(3000, height));
        file.close();
        const CPhotoFile photo = readPhotoFile(path);
        QCOMPARE(photo.status, CPhotoFile::Loaded);
        QCOMPARE(photo.image.size(), QSize(3000, 3000));
        QCOMPARE(photo.image.pixel(2999, 2999), qRgb(0x5a, 0x5a, 0x5a));
        QCOMPARE(photo.image.pixel(0, 0), qRgb(0x5a, 0x5a, 0x5a));
    }
}

// The file's bytes are mapped: a file that another program cuts short while it is read loses the
// pages beyond its new end, whose reading would end the program. It is refused instead, or, cut
// after its reading, loads.
void TestPhotoFile::fileCutShortWhileOpened()
{
    const QString path = folder.filePath(QStringLiteral("cut-while-read.bmp"));
    const TestSupport::ChildCost cost = TestSupport::measureInChild([&]() -> QString {
        // A BMP of 9000 x 9000 pixels, its 243 MB of pixel data a hole in the file that reads as
        // zeros: Qt's reader takes a good part of a second over it.
        if (!writeSparseFile(path, plainBmp(9000, 9000).left(54), 9000LL * 9000 * 3 - 1, QByteArray(1, '\0')))
            return QStringLiteral("not written");
        std::thread cutter([&path] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::truncate(QFile::encodeName(path).constData(), 1 << 20);
        });
        const CPhotoFile photo = readPhotoFile(path);
        cutter.join();
        if (photo.status == CPhotoFile::Loaded)
            return photo.image.size() == QSize(9000, 9000) ? QString() : QStringLiteral("loaded in part");
        return photo.status == CPhotoFile::Unreadable ? QString() : QStringLiteral("too large");
    });
    QVERIFY2(cost.failure.isEmpty(), qPrintable(cost.failure));
}

QTEST_GUILESS_MAIN(TestPhotoFile)
#include "tst_photofile.moc"
