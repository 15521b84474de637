#include "photoformats.h"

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

// Whether a JPEG marker starts a frame, whose header gives the picture's size.
bool isJpegFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A marker of a JPEG file and its segment, as libjpeg's marker reader meets them.
struct JpegSegment
{
    uchar marker;
    // Where the marker's code byte lies, after its 0xFF.
    qint64 pos;
    // The segment's length field; 0 for a marker without one (start, end and restart markers).
    int length;
};

// Walks the markers of a JPEG file from its start marker on, as libjpeg's marker reader finds
// them: bytes up to a 0xFF are skipped, then any 0xFF fill bytes; a 0 after them is a stuffed byte
// of entropy-coded data, and what follows a segment (a scan's entropy-coded data, or stray bytes)
// is skipped so up to the next marker. reach(n) tells whether the data holds its first n bytes,
// reading more of the file first where it can (which may move the data). visit(segment) is handed
// each marker whose segment lies whole within the data, and returns whether to go on. The walk
// ends after the end marker or a second start marker (an error to libjpeg), or where the data
// ends: libjpeg reads made-up end markers from there on, and finds no further segment.
template<typename Reach, typename Visit>
void walkJpegMarkers(const QByteArray &data, const Reach &reach, const Visit &visit)
{
    qint64 pos = 2;
    while (reach(pos + 1)) {
        const uchar *p = bytes(data);
        const auto *ff = static_cast<const uchar *>(std::memchr(p + pos, 0xFF, size_t(data.size() - pos)));
        if (!ff) {
            pos = data.size();
            continue;
        }
        pos = ff - p + 1;
        while (reach(pos + 1) && bytes(data)[pos] == 0xFF)
            ++pos;
        if (!reach(pos + 1))
            return;
        JpegSegment segment { bytes(data)[pos], pos, 0 };
        if (segment.marker == 0x00 || segment.marker == 0x01
            || (segment.marker >= 0xD0 && segment.marker <= 0xD7)) {
            ++pos; // a stuffed byte, or a marker without a segment that libjpeg passes over
            continue;
        }
        const bool ends = segment.marker == 0xD8 || segment.marker == 0xD9;
        if (!ends) {
            if (!reach(pos + 3))
                return;
            segment.length = bytes(data)[pos + 1] << 8 | bytes(data)[pos + 2];
            // libjpeg reads at least the two bytes of the length field.
            if (!reach(pos + 1 + qMax(2, segment.length)))
                return;
        }
        if (!visit(segment) || ends)
            return;
        pos += 1 + qMax(2, segment.length);
    }
}

// True when decoding the scans of the file costs a bounded multiple of its picture, and a
// sequential file scans each component once. Walks the markers from the start as libjpeg will
// read them, before any pass, for the frame that jpeg_read_header has read and checked: how many
// scans there are, and how many blocks they visit together. A scan visits the blocks of the
// components it names, whatever data it carries: an interleaved scan those of whole MCUs, which are
// counted for every scan and for the picture alike.
bool jpegScansBounded(const QByteArray &data, const jpeg_decompress_struct &info)
{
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
    bool bounded = true;
    const auto inData = [&data](qint64 count) { return count <= data.size(); };
    walkJpegMarkers(data, inData, [&](const JpegSegment &segment) {
        if (segment.marker != 0xDA) // anything but a start of scan
            return true;
        const uchar *p = bytes(data) + segment.pos;
        const int count = segment.length > 2 ? p[3] : 0;
        if (segment.length != 6 + 2 * count || count < 1 || count > MAX_COMPS_IN_SCAN
            || ++scans > MAX_JPEG_SCANS) {
            bounded = false;
            return false;
        }
        for (int i = 0; i < count; ++i) {
            // As libjpeg (2.1) looks a component up: the first of that identifier whose index is
            // not below the selector's place in the scan.
            const int id = p[4 + 2 * i];
            int c = i;
            while (c < info.num_components && info.comp_info[c].component_id != id)
                ++c;
            if (c == info.num_components) {
                bounded = false;
                return false;
            }
            ++timesScanned[c];
            visitedBlocks += componentBlocks[c];
        }
        bounded = visitedBlocks <= allowedBlocks;
        return bounded;
    });
    if (!bounded)
        return false;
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

} // namespace

CPhotoFile PhotoFormats::readJpeg(const QByteArray &data, qint64 maxPixels)
{
    CPhotoFile result;
    result.status = decodeJpeg(data, maxPixels, &result.image, &result.declaredSize);
    return result;
}

qint64 PhotoFormats::jpegBytesNeeded(const QByteArray &data, const ReadMore &have, qint64 maxPixels)
{
    // The markers up to the frame header; the decoder judges the file itself.
    const auto reach = [&](qint64 count) {
        return count <= data.size()
            || (have(qMin(qMax(count, 2 * data.size()), FILE_SLACK_BYTES)) && count <= data.size());
    };
    QSize declared;
    qint64 samples = 0;
    walkJpegMarkers(data, reach, [&](const JpegSegment &segment) {
        if (segment.marker == 0xDA || segment.marker == 0xD9) // a scan or the end before any frame
            return false;
        if (!isJpegFrameMarker(segment.marker))
            return true;
        if (segment.length >= 8) {
            const uchar *frame = bytes(data) + segment.pos;
            declared = QSize(frame[6] << 8 | frame[7], frame[4] << 8 | frame[5]);
            samples = frame[8];
        }
        return false;
    });
    if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPixels)
        return FILE_SLACK_BYTES; // enough for libjpeg to read the headers
    return JPEG_FILE_BYTES_PER_SAMPLE * samples * declared.width() * declared.height() + FILE_SLACK_BYTES;
}
