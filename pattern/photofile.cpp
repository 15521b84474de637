#include "photofile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <Magick++.h>

#include <climits>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Decoded pictures may take more than Qt's default 256 MB: a picture at the pixel cap needs up to
// 800 MB with 16-bit channels.
constexpr int IMAGE_ALLOCATION_LIMIT_MB = 1024;

struct JpegJudge
{
    jpeg_error_mgr manager; // first, so that the library's pointer to it points to the judge
    std::jmp_buf failed;
    bool damaged;
};

[[noreturn]] void jpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegJudge *>(info->err)->failed, 1);
}

// Warnings are level -1; higher levels are trace messages.
void jpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto *judge = reinterpret_cast<JpegJudge *>(info->err);
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER: // "Corrupt JPEG data: premature end of data segment"
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: judge->damaged = true; break;
    default: // such as a missing end marker, extraneous bytes before a marker, unknown metadata
        break;
    }
}

// Kept apart from any C++ object with a destructor: jpegError leaves it by longjmp.
bool decodeJpeg(const unsigned char *data, unsigned long size)
{
    jpeg_decompress_struct info;
    JpegJudge judge;
    info.err = jpeg_std_error(&judge.manager);
    judge.manager.error_exit = jpegError;
    judge.manager.emit_message = jpegMessage;
    judge.damaged = false;
    if (setjmp(judge.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Every coefficient is still entropy-decoded, which is where damage shows; an eighth of the
    // size saves most of the inverse transform and all but a sliver of memory.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !judge.damaged;
}

bool looksLikeJpeg(const QByteArray &data)
{
    return data.startsWith("\xFF\xD8\xFF");
}

bool looksLikeBmp(const QByteArray &data)
{
    return data.startsWith("BM");
}

CPhotoFile readWith(QImageReader &reader, const QByteArray &data, qint64 maxPixels)
{
    CPhotoFile result;
    if (QImageReader::allocationLimit() < IMAGE_ALLOCATION_LIMIT_MB)
        QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB);

    // Qt's BMP reader gives a top-down picture a negative height. A reader that declares no size
    // is still held to the cap by the picture it decodes, within Qt's allocation limit.
    const QSize declared = reader.size();
    const qint64 width = qMin(qAbs(qint64(declared.width())), qint64(INT_MAX));
    const qint64 height = qMin(qAbs(qint64(declared.height())), qint64(INT_MAX));
    if (width * height > maxPixels) {
        result.status = CPhotoFile::TooLarge;
        result.declaredSize = QSize(int(width), int(height));
        return result;
    }

    // By content, not by the name the file was given.
    if (looksLikeJpeg(data) && !isIntactJpeg(data))
        return result;
    if (looksLikeBmp(data) && !isIntactBmp(data))
        return result;

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return result;
    if (qint64(image.width()) * image.height() > maxPixels) { // a reader that declared less
        result.status = CPhotoFile::TooLarge;
        result.declaredSize = image.size();
        return result;
    }
    result.status = CPhotoFile::Loaded;
    result.image = image;
    result.declaredSize = image.size();
    return result;
}

} // namespace

bool isIntactJpeg(const QByteArray &data)
{
    return decodeJpeg(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
}

bool isIntactBmp(const QByteArray &data)
{
    try {
        Magick::Image image;
        image.magick("BMP");
        image.quiet(false); // warnings throw too
        image.read(Magick::Blob(data.constData(), size_t(data.size())));
        return image.columns() > 0 && image.rows() > 0;
    } catch (const Magick::Exception &) {
        return false;
    }
}

CPhotoFile readPhotoFile(const QString &fileName, qint64 maxPixels)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size <= 0)
        return {};
    // Mapped, so the judges and Qt's reader look at the same bytes without a copy of a large file.
    const uchar *mapped = file.map(0, size);
    if (!mapped)
        return {};
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
    QImageReader reader(fileName);
    CPhotoFile result = readWith(reader, data, maxPixels);
    file.unmap(const_cast<uchar *>(mapped));
    return result;
}

CPhotoFile readPhotoData(const QByteArray &data, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readWith(reader, data, maxPixels);
}
