#include "photofile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <climits>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "photoformats.h"

using namespace PhotoFormats;

namespace {

// Decoded pictures may take more than Qt's default 256 MB: a picture at the pixel cap needs up to
// 800 MB with 16-bit channels.
constexpr int IMAGE_ALLOCATION_LIMIT_MB = 1024;

// No BMP or PNG picture needs more than 8 bytes a pixel in its file (16-bit RGBA, uncompressed),
// and 8 bytes a row (a filter byte, padding to whole words, an end-of-line code).
constexpr qint64 FILE_BYTES_PER_PIXEL = 8;
constexpr qint64 FILE_BYTES_PER_ROW = 8;
// The first bytes of a file, which tell a BMP's or a PNG's size.
constexpr qint64 FILE_HEAD_BYTES = 64 << 10;

// How many bytes of a file its declared picture can need, from the first bytes of the file; have(n)
// reads more of the file so that data holds its first n bytes (or all of a shorter file).
// A picture above the cap, or one whose size cannot be told, needs no more than its headers.
qint64 photoBytesNeeded(const QByteArray &data, const ReadMore &have, qint64 maxPixels)
{
    if (data.startsWith("\xFF\xD8"))
        return jpegBytesNeeded(data, have, maxPixels);
    QSize declared;
    if (data.startsWith("BM"))
        declared = bmpDeclaredSize(data);
    else if (data.startsWith("\x89PNG\r\n\x1A\n"))
        declared = pngDeclaredSize(data);
    if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPixels)
        return data.size();
    return FILE_BYTES_PER_PIXEL * declared.width() * declared.height()
        + FILE_BYTES_PER_ROW * declared.height() + FILE_SLACK_BYTES;
}

// The file's data for Qt's reader (or a decoder's own), telling the progress, once it is watched,
// how much of the data the reader has taken, and ending as a cut file would once it is stopped.
class CProgressBuffer final : public QBuffer
{
public:
    CDecodingProgress *progress = nullptr;

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        // Unbuffered, as every QBuffer: pos() is where this read starts.
        if (progress && progress->cancelled())
            return 0;
        const qint64 read = QBuffer::readData(out, maxSize);
        if (progress && !progress->advance(pos() + qMax<qint64>(read, 0), size()))
            return 0;
        return read;
    }
};

// Another device, open for reading, read through as CProgressBuffer reads its data.
class CProgressDevice final : public QIODevice
{
public:
    explicit CProgressDevice(QIODevice *source)
        : source(source)
    { }

    CDecodingProgress *progress = nullptr;

    bool isSequential() const override { return false; }
    qint64 size() const override { return source->size(); }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        // Opened unbuffered: pos() is where this read starts.
        if ((progress && progress->cancelled()) || !source->seek(pos()))
            return 0;
        const qint64 read = source->read(out, maxSize);
        if (progress && !progress->advance(pos() + qMax<qint64>(read, 0), size()))
            return 0;
        return read;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *source;
};

} // namespace

void PhotoFormats::adviseLargePages(char *start, qint64 size)
{
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(start) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(start) + quintptr(size)) & ~(page - 1);
    if (end > first + (2u << 20))
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

CPhotoFile PhotoFormats::readWithQt(const QByteArray &data, const char *format, qint64 maxPixels,
    const PhotoProgress &progress, bool (*whole)(const QByteArray &),
    QImage (*decode)(QBuffer *, const QSize &), QIODevice *device)
{
    CPhotoFile result;
    if (QImageReader::allocationLimit() < IMAGE_ALLOCATION_LIMIT_MB)
        QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB);
    CProgressBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    CProgressDevice throughDevice(device);
    if (device)
        throughDevice.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(device ? static_cast<QIODevice *>(&throughDevice) : &buffer, format);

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
    // Told from here on: the size is judged without it.
    CDecodingProgress decoding(progress);
    buffer.progress = &decoding;
    throughDevice.progress = &decoding;
    QImage image;
    bool read = true;
    if (decode)
        image = decode(&buffer, result.declaredSize);
    else
        read = reader.read(&image);
    // A reader may give what it read of a device that ended: no picture then.
    if (decoding.cancelled()) {
        result.status = CPhotoFile::Cancelled;
        return result;
    }
    if (!read || image.size() != result.declaredSize)
        return result;
    result.status = CPhotoFile::Loaded;
    result.image = std::move(image);
    return result;
}

CPhotoFile readPhotoFile(const QString &fileName, qint64 maxPixels, const PhotoProgress &progress)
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
    return readPhotoData(data, maxPixels, progress);
}

CPhotoFile readPhotoData(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress)
{
    // By content, as Qt's readers recognise these formats, and not by the name the file was given.
    if (data.startsWith("\xFF\xD8"))
        return readJpeg(data, maxPixels, progress);
    if (data.startsWith("BM"))
        return readBmp(data, maxPixels, progress);
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return readPng(data, maxPixels, progress);
    return {};
}
