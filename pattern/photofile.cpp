#include "photofile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <climits>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <functional>

#include <jpeglib.h>
// After jpeglib.h, whose configuration says which messages exist.
#include <jerror.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decoded pictures may take more than Qt's default 256 MB: a picture at the pixel cap needs up to
// 800 MB with 16-bit channels.
constexpr int IMAGE_ALLOCATION_LIMIT_MB = 1024;

// No BMP or PNG picture needs more than 8 bytes a pixel in its file (16-bit RGBA, uncompressed),
// and 8 bytes a row (a filter byte, padding to whole words, an end-of-line code).
constexpr qint64 FILE_BYTES_PER_PIXEL = 8;
constexpr qint64 FILE_BYTES_PER_ROW = 8;
// A JPEG sample costs at most 26 bits of code and magnitude in a sequential scan (an 8-bit picture),
// a little over 3 bytes; real files at the highest quality take about 1.
constexpr qint64 JPEG_FILE_BYTES_PER_SAMPLE = 4;
// Room for a file's metadata (colour profiles, text, thumbnails) beside the bytes of its picture.
constexpr qint64 FILE_SLACK_BYTES = 64 << 20;
// The first bytes of a file, which tell a BMP's or a PNG's size.
constexpr qint64 FILE_HEAD_BYTES = 64 << 10;

// A progressive JPEG may need hundreds of scans, but each scan is a pass over the whole picture;
// libjpeg-turbo's own API for untrusted files refuses more than this.
constexpr int MAX_JPEG_SCANS = 500;
// libjpeg decodes every block of every component a scan names, however little data the scan
// carries: a scan without data (legal with arithmetic coding, and a few bytes of end-of-band runs
// with Huffman coding) still costs some 20-50 ns a block. The scans of a file together may visit
// 20 times the blocks of its picture: libjpeg's own progression, which most encoders use, visits
// 6 times (5.3 for 4:2:0 colour) and other encoders' about 10 at most, while 20 passes without
// data over a picture at the pixel cap take about 2 s. A picture of a quarter megapixel (4096
// blocks of one component) may take all its scans.
constexpr qint64 JPEG_PASSES_PER_PICTURE = 20;
constexpr qint64 JPEG_SMALL_PICTURE_BLOCKS = 4096;
// libjpeg's tables and row buffers beside the coefficients of a progressive picture, in bytes.
constexpr qint64 JPEG_WORKING_BYTES = 32 << 20;

// What libpng would allocate for one metadata chunk at most by its own default, here for all
// compressed metadata of a file together: each chunk inflated costs a few times its size again.
constexpr qint64 PNG_METADATA_INFLATED_LIMIT = 8'000'000;

// Run-length coded BMP pixels that no code reaches: an index that no palette of fewer than 256
// colours uses, shown black.
constexpr uint BMP_SKIPPED_INDEX = 255;

quint32 littleEndian32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 littleEndian16(const uchar *p)
{
    return quint16(p[0] | p[1] << 8);
}

quint32 bigEndian32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}

// JPEG ---------------------------------------------------------------------------------------------

struct JpegDecoder
{
    jpeg_error_mgr manager; // first, so that the library's pointer to it points to the decoder
    std::jmp_buf failed;
};

[[noreturn]] void jpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegDecoder *>(info->err)->failed, 1);
}

// Warnings are level -1; higher levels are trace messages. A warning that pixel data is lost or
// damaged ends the decoding; a missing end marker, extraneous bytes before a marker or unknown
// metadata do not.
void jpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER: // "Corrupt JPEG data: premature end of data segment"
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: jpegError(info);
    case JWRN_JPEG_EOF:
        // The file ended and the source gave a made-up end marker. A Huffman decoder reads a few
        // bytes ahead, and says by JWRN_HIT_MARKER when it needed bits that were not there. An
        // arithmetic decoder reads only what it needs, but takes the end of a scan's data for
        // zeros that the encoder left out: asked for data within a scan, it could be decoding a
        // cut file as zeros, and even a whole file that only lacks its end marker does ask
        // within its last scan. So an arithmetic file must end with a marker after its last scan.
        if (decompress->arith_code && decompress->input_iMCU_row < decompress->total_iMCU_rows)
            jpegError(info);
        break;
    default: break;
    }
}

// A progressive file holds every coefficient to its last bit only when its scans were all there:
// libjpeg marks with -1 a coefficient that no scan brought, and with the remaining bit shift one
// whose refinement scans are missing.
bool allCoefficientsComplete(const jpeg_decompress_struct &info)
{
    if (!info.progressive_mode)
        return true;
    for (int component = 0; component < info.num_components; ++component) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (info.coef_bits[component][k] != 0)
                return false;
        }
    }
    return true;
}

// Where libjpeg finds the next marker from pos on, as its marker reader does: bytes up to a 0xFF
// are skipped, then any 0xFF fill bytes; a 0 after them is a stuffed byte of entropy-coded data.
// Returns the position of the marker's code byte, or -1 at the end of the data.
qint64 nextJpegMarker(const QByteArray &data, qint64 pos)
{
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    while (pos < end) {
        const auto *ff = static_cast<const uchar *>(std::memchr(p + pos, 0xFF, size_t(end - pos)));
        if (!ff)
            return -1;
        pos = ff - p + 1;
        while (pos < end && p[pos] == 0xFF)
            ++pos;
        if (pos < end && p[pos] != 0)
            return pos;
        ++pos;
    }
    return -1;
}

// True when decoding the scans of the file costs a bounded multiple of its picture, and a
// sequential file scans each component once. Walks the markers from the start as libjpeg will
// read them, before any pass, for the frame that jpeg_read_header has read and checked: how many
// scans there are, and how many blocks they visit together. A scan visits the blocks of the
// components it names, whatever data it carries: an interleaved scan those of whole MCUs, which are
// counted for every scan and for the picture alike.
bool jpegScansBounded(const QByteArray &data, const jpeg_decompress_struct &info)
{
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    const qint64 mcuColumns
        = (info.image_width + 8 * info.max_h_samp_factor - 1) / (8 * info.max_h_samp_factor);
    const qint64 mcuRows
        = (info.image_height + 8 * info.max_v_samp_factor - 1) / (8 * info.max_v_samp_factor);
    qint64 componentBlocks[MAX_COMPONENTS] = {};
    qint64 pictureBlocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        componentBlocks[c]
            = mcuColumns * info.comp_info[c].h_samp_factor * mcuRows * info.comp_info[c].v_samp_factor;
        pictureBlocks += componentBlocks[c];
    }
    const qint64 allowedBlocks
        = qMax(JPEG_PASSES_PER_PICTURE * pictureBlocks, MAX_JPEG_SCANS * JPEG_SMALL_PICTURE_BLOCKS);

    int timesScanned[MAX_COMPONENTS] = {};
    int scans = 0;
    qint64 visitedBlocks = 0;
    for (qint64 pos = nextJpegMarker(data, 2); pos >= 0;) {
        const uchar marker = p[pos];
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length: restart markers
            pos = nextJpegMarker(data, pos + 1);
            continue;
        }
        // A segment cut off by the end of the file: libjpeg reads made-up end markers from there
        // on, and finds no further scan.
        const int length = end - pos < 3 ? INT_MAX : qMax(2, p[pos + 1] << 8 | p[pos + 2]);
        if (length > end - pos - 1)
            break;
        if (marker == 0xDA) { // start of scan: its components' selectors
            const int count = length > 2 ? p[pos + 3] : 0;
            if (length != 6 + 2 * count || count < 1 || count > MAX_COMPS_IN_SCAN || ++scans > MAX_JPEG_SCANS)
                return false;
            for (int i = 0; i < count; ++i) {
                // As libjpeg (2.1) looks a component up: the first of that identifier whose index
                // is not below the selector's place in the scan.
                const int id = p[pos + 4 + 2 * i];
                int c = i;
                while (c < info.num_components && info.comp_info[c].component_id != id)
                    ++c;
                if (c == info.num_components)
                    return false;
                ++timesScanned[c];
                visitedBlocks += componentBlocks[c];
            }
            if (visitedBlocks > allowedBlocks)
                return false;
        }
        // The scan's entropy-coded data, or what follows any other segment, up to the next marker.
        pos = nextJpegMarker(data, pos + 1 + length);
    }
    if (info.progressive_mode) // whether all coefficients came is libjpeg's to tell
        return true;
    // A sequential component scanned twice is decoded twice; one never scanned has no pixels.
    for (int c = 0; c < info.num_components; ++c) {
        if (timesScanned[c] != 1)
            return false;
    }
    return true;
}

// Qt's reading of Adobe's inverted CMYK, in place on a row of four bytes a pixel.
void cmykToRgb32(uchar *row, JDIMENSION width)
{
    auto *out = reinterpret_cast<QRgb *>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const uchar *in = row + 4 * x;
        const int k = in[3];
        out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
}

// Decodes the whole file into *image, or leaves it null. Kept apart from any C++ object with a
// destructor: jpegError leaves it by longjmp.
CPhotoFile::Status decodeJpeg(const QByteArray &data, qint64 maxPixels, QImage *image, QSize *declared)
{
    jpeg_decompress_struct info;
    JpegDecoder decoder;
    info.err = jpeg_std_error(&decoder.manager);
    decoder.manager.error_exit = jpegError;
    decoder.manager.emit_message = jpegMessage;
    if (setjmp(decoder.failed)) {
        jpeg_destroy_decompress(&info);
        *image = QImage();
        return CPhotoFile::Unreadable;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes(data), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);

    *declared = QSize(int(info.image_width), int(info.image_height));
    const qint64 pixels = qint64(info.image_width) * info.image_height;
    if (pixels > maxPixels) {
        jpeg_destroy_decompress(&info);
        return CPhotoFile::TooLarge;
    }
    QImage::Format format = QImage::Format_RGB32;
    switch (info.num_components) {
    case 1:
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case 3:
        // Straight into QImage's 0xAARRGGBB words.
        info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        break;
    case 4: info.out_color_space = JCS_CMYK; break;
    default: jpegError(reinterpret_cast<j_common_ptr>(&info)); // as Qt, which shows no other kind
    }
    if (!jpegScansBounded(data, info))
        jpegError(reinterpret_cast<j_common_ptr>(&info));
    // A progressive picture keeps two bytes a coefficient of every component until its last scan;
    // beyond what the declared picture needs that way, libjpeg refuses to allocate.
    info.mem->max_memory_to_use
        = long(2 * info.num_components * (info.image_width + 64) * qint64(info.image_height + 64)
            + JPEG_WORKING_BYTES);

    // Reads every scan of a progressive file before the first row comes out.
    jpeg_start_decompress(&info);
    if (!allCoefficientsComplete(info))
        jpegError(reinterpret_cast<j_common_ptr>(&info));

    *image = QImage(int(info.output_width), int(info.output_height), format);
    if (image->isNull())
        jpegError(reinterpret_cast<j_common_ptr>(&info));
    JSAMPROW rows[8];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = qMin<JDIMENSION>(8, info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = image->scanLine(int(first + i));
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
        if (info.out_color_space == JCS_CMYK) {
            for (JDIMENSION i = 0; i < read; ++i)
                cmykToRgb32(rows[i], info.output_width);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return CPhotoFile::Loaded;
}

CPhotoFile readJpeg(const QByteArray &data, qint64 maxPixels)
{
    CPhotoFile result;
    result.status = decodeJpeg(data, maxPixels, &result.image, &result.declaredSize);
    return result;
}

// BMP ----------------------------------------------------------------------------------------------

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

// PNG ----------------------------------------------------------------------------------------------

// What the zlib stream inflates to, counted up to a little beyond limit bytes. A broken stream is
// libpng's to report; it costs no more than what came out before the break.
qint64 inflatedSize(const uchar *compressed, qint64 size, qint64 limit)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return limit + 1;
    stream.next_in = const_cast<Bytef *>(compressed);
    stream.avail_in = uInt(size);
    Bytef scratch[64 * 1024];
    qint64 total = 0;
    int status = Z_OK;
    while (status == Z_OK && total <= limit) {
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        status = inflate(&stream, Z_NO_FLUSH);
        total += qint64(sizeof scratch - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return total;
}

// The compressed part of a zTXt, iTXt or iCCP chunk, or null for none.
const uchar *compressedText(const char *type, const uchar *body, const uchar *end)
{
    const auto *keywordEnd = static_cast<const uchar *>(std::memchr(body, 0, size_t(end - body)));
    if (!keywordEnd)
        return nullptr;
    if (std::memcmp(type, "iTXt", 4) != 0) // keyword, 0, method, data
        return keywordEnd + 2 <= end ? keywordEnd + 2 : nullptr;
    // keyword, 0, compressed flag, method, language, 0, translated keyword, 0, text
    if (keywordEnd + 3 > end || keywordEnd[1] != 1)
        return nullptr;
    const uchar *language = keywordEnd + 3;
    const auto *languageEnd = static_cast<const uchar *>(std::memchr(language, 0, size_t(end - language)));
    if (!languageEnd)
        return nullptr;
    const uchar *translated = languageEnd + 1;
    const auto *translatedEnd
        = static_cast<const uchar *>(std::memchr(translated, 0, size_t(end - translated)));
    return translatedEnd ? translatedEnd + 1 : nullptr;
}

// A chunk's type as a big-endian number.
constexpr quint32 pngChunkKind(const char (&type)[5])
{
    return quint32(uchar(type[0])) << 24 | quint32(uchar(type[1])) << 16 | quint32(uchar(type[2])) << 8
        | quint32(uchar(type[3]));
}

// True when every chunk lies within the data and the compressed metadata of all chunks together
// inflates to no more than libpng's usual limit for one. libpng allocates a chunk's declared
// length before it reads the chunk, and Qt's PNG reader gives no way to set libpng's own limits.
bool pngChunksSound(const QByteArray &data)
{
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    qint64 pos = 8;
    qint64 inflated = 0;
    while (pos + 12 <= end) {
        const qint64 length = bigEndian32(p + pos);
        const char *type = data.constData() + pos + 4;
        const quint32 kind = bigEndian32(p + pos + 4);
        if (length > end - pos - 12)
            return false;
        const uchar *body = p + pos + 8;
        if (kind == pngChunkKind("zTXt") || kind == pngChunkKind("iTXt") || kind == pngChunkKind("iCCP")) {
            if (const uchar *compressed = compressedText(type, body, body + length)) {
                inflated += inflatedSize(
                    compressed, body + length - compressed, PNG_METADATA_INFLATED_LIMIT - inflated);
                if (inflated > PNG_METADATA_INFLATED_LIMIT)
                    return false;
            }
        }
        if (kind == pngChunkKind("IEND"))
            return true;
        pos += 12 + length;
    }
    return pos == end;
}

// The size a PNG's header chunk declares, which libpng honours; empty when there is none.
QSize pngDeclaredSize(const QByteArray &data)
{
    if (data.size() < 24 || std::memcmp(data.constData() + 12, "IHDR", 4) != 0)
        return {};
    const quint32 width = bigEndian32(bytes(data) + 16);
    const quint32 height = bigEndian32(bytes(data) + 20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return {};
    return QSize(int(width), int(height));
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

// BMP and PNG: Qt's reader of that format alone, whatever other format the data may also pass for.
// The size is judged first, then whether the data is whole (when whole is given), then the pixels
// are decoded.
CPhotoFile readWithQt(
    const QByteArray &data, const char *format, qint64 maxPixels, bool (*whole)(const QByteArray &) = nullptr)
{
    CPhotoFile result;
    if (QImageReader::allocationLimit() < IMAGE_ALLOCATION_LIMIT_MB)
        QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);

    // What the reader will decode; a size it cannot tell is a file it cannot read. Qt's BMP reader
    // gives a top-down picture a negative height.
    const QSize declared = reader.size();
    if (declared.width() <= 0 || declared.height() == 0)
        return result;
    const qint64 height = qAbs(qint64(declared.height()));
    result.declaredSize = QSize(declared.width(), int(qMin<qint64>(height, INT_MAX)));
    if (declared.width() * height > maxPixels) {
        result.status = CPhotoFile::TooLarge;
        return result;
    }
    if (whole && !whole(data))
        return result;
    QImage image;
    const quint32 compression = qstrcmp(format, "bmp") == 0 ? bmpCompression(data) : 0;
    if (compression == 1 || compression == 2)
        image = readRunLengthBmp(&buffer, result.declaredSize);
    else if (!reader.read(&image))
        return result;
    if (image.size() != result.declaredSize)
        return result;
    result.status = CPhotoFile::Loaded;
    result.image = std::move(image);
    return result;
}

// Files --------------------------------------------------------------------------------------------

// Whether a JPEG marker starts a frame, whose header gives the picture's size.
bool isJpegFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// How many bytes of a file its declared picture can need, from the first bytes of the file; have(n)
// reads more of the file so that data holds its first n bytes (or all of a shorter file).
// A picture above the cap, or one whose size cannot be told, needs no more than its headers.
qint64 photoBytesNeeded(const QByteArray &data, const std::function<bool(qint64)> &have, qint64 maxPixels)
{
    QSize declared;
    qint64 bytesPerPixel = FILE_BYTES_PER_PIXEL;
    qint64 bytesPerRow = FILE_BYTES_PER_ROW;
    if (data.startsWith("\xFF\xD8")) {
        // The markers up to the frame header, stepping over stray bytes as libjpeg does; the
        // decoder judges the file itself.
        const auto reach = [&](qint64 count) {
            return count <= data.size()
                || (have(qMin(qMax(count, 2 * data.size()), FILE_SLACK_BYTES)) && count <= data.size());
        };
        qint64 pos = 2;
        while (declared.isEmpty() && pos < FILE_SLACK_BYTES && reach(pos + 2)) {
            const auto *p = bytes(data);
            if (p[pos] != 0xFF) {
                const auto *next
                    = static_cast<const uchar *>(std::memchr(p + pos, 0xFF, size_t(data.size() - pos)));
                pos = next ? next - p : data.size();
                continue;
            }
            const uchar marker = p[pos + 1];
            if (marker == 0xFF) {
                ++pos;
            } else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                pos += 2;
            } else if (marker == 0xD9 || marker == 0xDA || !reach(pos + 10)) {
                break;
            } else if (isJpegFrameMarker(marker)) {
                const auto *frame = bytes(data) + pos; // again: reach may have moved the data
                declared = QSize(frame[7] << 8 | frame[8], frame[5] << 8 | frame[6]);
                bytesPerPixel = JPEG_FILE_BYTES_PER_SAMPLE * frame[9];
                bytesPerRow = 0;
            } else {
                pos += 2 + (bytes(data)[pos + 2] << 8 | bytes(data)[pos + 3]);
            }
        }
        if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPixels)
            return FILE_SLACK_BYTES; // enough for libjpeg to read the headers
    } else if (data.startsWith("BM")) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        declared = QImageReader(&buffer, "bmp").size();
        declared.setHeight(qAbs(declared.height()));
    } else if (data.startsWith("\x89PNG\r\n\x1A\n")) {
        declared = pngDeclaredSize(data);
    }
    if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPixels)
        return data.size();
    return bytesPerPixel * declared.width() * declared.height() + bytesPerRow * declared.height()
        + FILE_SLACK_BYTES;
}

// A large buffer that the file is about to be read into is better served by the kernel in large
// pages: a page fault for every 4 KB of a file of a few hundred megabytes costs as much as the
// decoding. Only advice; nothing changes where the kernel does not take it.
void adviseLargePages(char *start, qint64 size)
{
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(start) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(start) + quintptr(size)) & ~(page - 1);
    if (end > first + (2u << 20))
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

} // namespace

CPhotoFile readPhotoFile(const QString &fileName, qint64 maxPixels)
{
    // Opened without waiting for a writer (a FIFO would wait for ever), then judged by what was
    // opened, whatever links led there: only a regular file has an end. Read, not mapped: another
    // program may cut the file short while it is read.
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat status = {};
    QFile file;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(
            descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {};
    }
    const qint64 fileSize = status.st_size;
    QByteArray data;
    // Makes data the file's first `count` bytes or the whole file, whichever is shorter.
    const auto have = [&](qint64 count) {
        count = qMin(count, fileSize);
        if (count > data.size()) {
            const qint64 start = data.size();
            data.resize(count);
            adviseLargePages(data.data() + start, count - start);
            const qint64 read = file.read(data.data() + start, count - start);
            data.resize(start + qMax<qint64>(read, 0));
        }
        return data.size() >= count;
    };
    have(FILE_HEAD_BYTES);
    have(photoBytesNeeded(data, have, maxPixels));
    return readPhotoData(data, maxPixels);
}

CPhotoFile readPhotoData(const QByteArray &data, qint64 maxPixels)
{
    // By content, as Qt's readers recognise these formats, and not by the name the file was given.
    if (data.startsWith("\xFF\xD8"))
        return readJpeg(data, maxPixels);
    if (data.startsWith("BM"))
        return readWithQt(data, "bmp", maxPixels, bmpPixelDataWhole);
    if (data.startsWith("\x89PNG\r\n\x1A\n")) {
        // libpng reads every chunk before the pixels when it is asked the size: the header is
        // read here, before the chunks are judged.
        const QSize declared = pngDeclaredSize(data);
        if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels) {
            CPhotoFile result;
            result.status = CPhotoFile::TooLarge;
            result.declaredSize = declared;
            return result;
        }
        return pngChunksSound(data) ? readWithQt(data, "png", maxPixels) : CPhotoFile();
    }
    return {};
}
