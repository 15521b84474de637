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

// What decoding a JPEG costs beyond its picture, judged from what the file declares before the
// first pass over its data: each bound below gives one answer for one file, on any machine. The
// figures were measured with libjpeg-turbo 2.1.5 on the development machine (8 cores, shared with
// other work; the ranges are those of a quiet and a busy machine).
//
// Memory: a progressive file, or one whose components come in separate scans, keeps two bytes a
// coefficient of every component (128 bytes a block) until its last scan, beside the picture
// being made. Both together get at most what the dearest picture the wizard opens holds, a 16-bit
// one at the pixel cap: 8 bytes a pixel, with 32 MB of working room. A progressive file of 100
// megapixels so fits in grey (300 MB) and in 4:2:0 or 4:2:2 colour (700-800 MB); in 4:4:4 colour
// (10 bytes a pixel) up to 83.3 megapixels (9140 x 9140 is refused) and in CMYK (12 bytes) up to
// 69.4 (8360 x 8360 is refused). libjpeg counts the coefficients itself and, before any scan is
// read, refuses to take more than max_memory_to_use: this budget less the picture, with room for
// its tables and rows.
constexpr qint64 JPEG_MEMORY_BUDGET = 8 * MAX_PHOTO_PIXELS;
constexpr qint64 JPEG_WORKING_BYTES = 32 << 20;
//
// Work: a scan visits every block of the components it names (an interleaved scan the blocks of
// its whole MCUs), whatever data it carries, and a visit may cost more than its data shows.
// Measured over scans without data on a picture of 10000 x 10000: 5-8 ns a visit in a Huffman AC
// scan of end-of-band runs, 7-13 ns in an arithmetic AC scan and 15-28 ns in a DC scan; a scan
// that refines AC coefficients also reads each block up to the band's end, 14-30 ns a visit with
// Huffman coding and 21-57 ns with arithmetic coding. And arithmetic coding decides a run of zero
// coefficients one coefficient at a time, some 5 ns each, from almost no data: a scan of the band
// 1-63 that sets only the last coefficient of each block takes 306 ns a visit, from some 60 bytes
// for 16 megapixels. The work is a count of blocks and coefficients (and, for the progress below,
// of bytes and samples), each weighted by what it cost there, in units of what a picosecond of that
// machine's processor time did (JPEG_WORK_PER_CPU_SECOND): the same count for the same file
// everywhere. A visit is counted as 20,000, 5,000 more for every coefficient of the band of an
// arithmetic scan (all 64 in a sequential scan, which decodes them whatever its header says), and
// 500 more for every coefficient up to the band's end in a scan that refines AC coefficients.
constexpr qint64 JPEG_VISIT_WORK = 20'000;
constexpr qint64 JPEG_ARITHMETIC_COEFFICIENT_WORK = 5'000;
constexpr qint64 JPEG_REFINED_COEFFICIENT_WORK = 500;
constexpr qint64 JPEG_WORK_PER_CPU_SECOND = 1'000'000'000'000;
// The scans of a file together may count 2 s of work, or, if that is more, what libjpeg's own
// progression of the same picture would count (the one cjpeg, jpegtran, GIMP, ImageMagick and
// Pillow write): 2 DC scans and 4 AC scans of each component, as it gives grey and CMYK pictures
// and two fewer to the chroma of YCbCr ones (counted 0.3-0.9 s at the cap with Huffman coding;
// with arithmetic coding 1.8 s in grey, 2.7 s in 4:2:0 colour, up to 4.8 s in CMYK), so that a
// file written the usual way is not refused for its scans, whatever its size up to the cap. The
// 2 s take in the progressions of one coefficient a scan at the cap: 64 Huffman scans of a grey
// picture of 100 megapixels (2.0 s counted; opening one of 20 megapixels takes 0.7 s), or 66 of a
// 4:2:0 colour one of 96 (1.95 s).
constexpr qint64 JPEG_SCAN_WORK_BUDGET = 2 * JPEG_WORK_PER_CPU_SECOND;
//
// Beyond its visits, a scan costs with its data, which no header tells: a Huffman code gives at
// least a bit of a coefficient, but an arithmetic coder decides a coefficient's magnitude a bit
// at a time from as little as a fraction of a bit of data, so that a block of large coefficients
// costs 1.6 us at 1, 4.6 us at 512 and 9.6 us at 16383 (a grey file of 100 megapixels whose every
// AC coefficient is 512 is 12.7 MB and takes 9.3 s). That is a slow opening of a valid file, not
// unsafe input: the pixel cap bounds it (a coefficient has at most 15 bits; 9-45 s at the cap),
// and the user may stop it, as any opening, through the progress callback (libjpeg calls its
// progress monitor every row of MCUs and every call for rows). The progress is told from the
// same count: the scans (each as far as its rows have come), the bytes of the file read so far
// and the samples made, weighted by what they cost on a busy development machine (photos decode
// at 5-24 ns a byte with Huffman coding and 100-230 ns with arithmetic coding, 1-3 ns a sample).
constexpr qint64 JPEG_HUFFMAN_BYTE_WORK = 25'000;
constexpr qint64 JPEG_ARITHMETIC_BYTE_WORK = 50'000;
constexpr qint64 JPEG_SAMPLE_WORK = 3'000;
// Setting a scan up takes some 4 us; libjpeg-turbo's own API for untrusted files refuses more
// scans than this.
constexpr int MAX_JPEG_SCANS = 500;

struct JpegDecoder
{
    jpeg_error_mgr manager; // first, so that the library's pointer to it points to the decoder
    std::jmp_buf failed;
    jpeg_progress_mgr progress;
    // Told how far the decoding has come; never null.
    CDecodingProgress *decoding = nullptr;
    // The work the file's scans count, scanWork[k] for its first k scans; work: all of it, with
    // its bytes and samples.
    qint64 scanWork[MAX_JPEG_SCANS + 1] = {};
    int scans = 0;
    qint64 work = 0;
    qint64 byteWork = 0;
    qint64 dataBytes = 0;
};

[[noreturn]] void jpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegDecoder *>(info->err)->failed, 1);
}

// Called by libjpeg every row of MCUs it reads and every call for rows: tells the decoding's
// progress by the count above, and ends the decoding, as an error does, once it is to stop.
void jpegProgress(j_common_ptr info)
{
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    const JpegDecoder &decoder = *reinterpret_cast<JpegDecoder *>(info->err);
    const int scan = qBound(1, decompress->input_scan_number, qMax(1, decoder.scans));
    const qint64 scanWork = decoder.scanWork[scan - 1]
        + (decoder.scanWork[scan] - decoder.scanWork[scan - 1]) * decompress->input_iMCU_row
            / qMax<JDIMENSION>(1, decompress->total_iMCU_rows);
    const qint64 bytesRead = decoder.dataBytes - qint64(decompress->src->bytes_in_buffer);
    const qint64 samples
        = qint64(decompress->output_scanline) * decompress->output_width * decompress->num_components;
    if (!decoder.decoding->advance(
            scanWork + bytesRead * decoder.byteWork + samples * JPEG_SAMPLE_WORK, decoder.work))
        jpegError(info);
}

// Warnings are level -1; higher levels are trace messages. libjpeg warns and goes on where the
// data is not as it should be (jerror.h); whether pixels are lost depends on the warning.
// Lost, and the decoding ends: entropy-coded data that ended before its scan did or holds a code
// that means nothing (JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE), data skipped up
// to a restart marker (JWRN_MUST_RESYNC), and a scan whose coefficients do not follow on from the
// earlier scans (JWRN_BOGUS_PROGRESSION).
// Not lost: a sequential scan header whose spectral selection and bit positions are not 0-63 and
// 0 (JWRN_NOT_SEQUENTIAL: libjpeg decodes the scan whole all the same, and keeps it a warning on
// purpose, for the baseline files that carry zeros there), bytes before a marker that no segment
// or scan needed (JWRN_EXTRANEOUS_DATA), metadata it does not know (JWRN_ADOBE_XFORM, whose
// colours it guesses as Qt does, JWRN_JFIF_MAJOR, JWRN_BOGUS_ICC), and the end of the file where
// no data was missing (JWRN_JPEG_EOF, below).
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

// What a scan of the given components (indexes into the frame's) costs by the count above, in
// units of work, for a frame whose header jpeg_read_header has read and checked. ss, se and ah are
// the scan header's spectral selection and bit position, which a sequential frame ignores.
qint64 jpegScanCost(
    const jpeg_decompress_struct &info, const int *components, int count, int ss, int se, int ah)
{
    qint64 blocks = 0;
    if (count == 1) { // the component's own blocks
        const jpeg_component_info &component = info.comp_info[components[0]];
        blocks = qint64(component.width_in_blocks) * component.height_in_blocks;
    } else { // whole MCUs
        const qint64 mcus
            = qint64((info.image_width + 8 * info.max_h_samp_factor - 1) / (8 * info.max_h_samp_factor))
            * ((info.image_height + 8 * info.max_v_samp_factor - 1) / (8 * info.max_v_samp_factor));
        for (int i = 0; i < count; ++i)
            blocks += mcus * info.comp_info[components[i]].h_samp_factor
                * info.comp_info[components[i]].v_samp_factor;
    }
    const int end = qMin(se, DCTSIZE2 - 1);
    const int band = info.progressive_mode ? qMax(0, end - ss + 1) : DCTSIZE2;
    qint64 visit = JPEG_VISIT_WORK;
    if (info.arith_code)
        visit += JPEG_ARITHMETIC_COEFFICIENT_WORK * band;
    if (info.progressive_mode && ss > 0 && ah > 0)
        visit += JPEG_REFINED_COEFFICIENT_WORK * end;
    return blocks * visit;
}

// What libjpeg's own progression of the frame's picture costs by the same count: the DC
// coefficients of all components in two scans, then four AC scans of each component.
qint64 jpegUsualProgressionCost(const jpeg_decompress_struct &info)
{
    const int all[] = { 0, 1, 2, 3 };
    const int count = qMin(info.num_components, MAX_COMPS_IN_SCAN);
    qint64 cost = jpegScanCost(info, all, count, 0, 0, 0) + jpegScanCost(info, all, count, 0, 0, 1);
    for (int c = 0; c < info.num_components; ++c) {
        const int component[] = { c };
        cost += jpegScanCost(info, component, 1, 1, 5, 0) + jpegScanCost(info, component, 1, 6, 63, 0)
            + jpegScanCost(info, component, 1, 1, 63, 2) + jpegScanCost(info, component, 1, 1, 63, 1);
    }
    return cost;
}

// True when the file has at most MAX_JPEG_SCANS scans, decoding them costs no more than the budget
// above, and a sequential file scans each component once; the decoder's scans and scanWork then
// tell them. Walks the markers as libjpeg will read them, before any pass, for the frame that
// jpeg_read_header has read and checked.
bool jpegScansBounded(const QByteArray &data, const jpeg_decompress_struct &info, JpegDecoder *decoder)
{
    const qint64 allowed = qMax(JPEG_SCAN_WORK_BUDGET, jpegUsualProgressionCost(info));
    int timesScanned[MAX_COMPONENTS] = {};
    int scans = 0;
    qint64 cost = 0;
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
        int components[MAX_COMPS_IN_SCAN];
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
            components[i] = c;
        }
        const uchar *parameters = p + 4 + 2 * count; // Ss, Se, Ah and Al
        cost += jpegScanCost(info, components, count, parameters[0], parameters[1], parameters[2] >> 4);
        decoder->scanWork[scans] = cost;
        bounded = cost <= allowed;
        return bounded;
    });
    if (!bounded)
        return false;
    decoder->scans = scans;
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

// Decodes the whole file into *image, or leaves it null, telling decoding how far it has come.
// Kept apart from any C++ object with a destructor: jpegError leaves it by longjmp.
CPhotoFile::Status decodeJpeg(
    const QByteArray &data, qint64 maxPixels, CDecodingProgress *decoding, QImage *image, QSize *declared)
{
    jpeg_decompress_struct info;
    JpegDecoder decoder;
    decoder.decoding = decoding;
    info.err = jpeg_std_error(&decoder.manager);
    decoder.manager.error_exit = jpegError;
    decoder.manager.emit_message = jpegMessage;
    if (setjmp(decoder.failed)) {
        jpeg_destroy_decompress(&info);
        *image = QImage();
        return decoding->cancelled() ? CPhotoFile::Cancelled : CPhotoFile::Unreadable;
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
    if (!jpegScansBounded(data, info, &decoder))
        jpegError(reinterpret_cast<j_common_ptr>(&info));
    decoder.dataBytes = data.size();
    decoder.byteWork = info.arith_code ? JPEG_ARITHMETIC_BYTE_WORK : JPEG_HUFFMAN_BYTE_WORK;
    decoder.work = decoder.scanWork[decoder.scans] + decoder.dataBytes * decoder.byteWork
        + pixels * info.num_components * JPEG_SAMPLE_WORK;
    decoder.progress.progress_monitor = jpegProgress;
    info.progress = &decoder.progress;
    // The coefficients that a file of several scans keeps get what the budget leaves the picture.
    const qint64 pictureBytes = pixels * (info.num_components == 1 ? 1 : 4);
    info.mem->max_memory_to_use = long(JPEG_MEMORY_BUDGET - pictureBytes + JPEG_WORKING_BYTES);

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

CPhotoFile PhotoFormats::readJpeg(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress)
{
    CPhotoFile result;
    CDecodingProgress decoding(progress);
    result.status = decodeJpeg(data, maxPixels, &decoding, &result.image, &result.declaredSize);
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
