#include "photoformats.h"

#include <climits>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, whose configuration says which messages exist.
#include <jerror.h>

using namespace PhotoFormats;

namespace {

// A JPEG sample costs at most 26 bits of code and magnitude in a sequential scan (an 8-bit picture),
// a little over 3 bytes; real files at the highest quality take about 1.
constexpr qint64 JPEG_FILE_BYTES_PER_SAMPLE = 4;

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

// Whether a JPEG marker starts a frame, whose header gives the picture's size.
bool isJpegFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

CPhotoFile PhotoFormats::readJpeg(const QByteArray &data, qint64 maxPixels)
{
    CPhotoFile result;
    result.status = decodeJpeg(data, maxPixels, &result.image, &result.declaredSize);
    return result;
}

qint64 PhotoFormats::jpegBytesNeeded(const QByteArray &data, const ReadMore &have, qint64 maxPixels)
{
    // The markers up to the frame header, stepping over stray bytes as libjpeg does; the decoder
    // judges the file itself.
    const auto reach = [&](qint64 count) {
        return count <= data.size()
            || (have(qMin(qMax(count, 2 * data.size()), FILE_SLACK_BYTES)) && count <= data.size());
    };
    QSize declared;
    qint64 samples = 0;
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
            samples = frame[9];
        } else {
            pos += 2 + (bytes(data)[pos + 2] << 8 | bytes(data)[pos + 3]);
        }
    }
    if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPixels)
        return FILE_SLACK_BYTES; // enough for libjpeg to read the headers
    return JPEG_FILE_BYTES_PER_SAMPLE * samples * declared.width() * declared.height() + FILE_SLACK_BYTES;
}
