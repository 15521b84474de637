#include "photofile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <climits>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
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

// A file's bytes are mapped into memory rather than copied there: what is not read costs nothing,
// and what is read stays in the page cache, which the kernel may take back, rather than in the
// program's own memory (a JPEG of 1.6 GB of padding before its scan would otherwise hold all of it).
// A file that another program cuts short while it is mapped loses the pages beyond its new end
// from the mapping, and reading there raises SIGBUS. While a file is mapped here, such a signal at
// an address within the mapping has a page of zeros put in the lost page's place: the read goes
// on, from zeros, and the file is then refused as "Cannot load image.". One file is so guarded at
// a time; another thread's file meanwhile is read, not mapped. Any other SIGBUS goes to the
// handler that was there before (the default ends the program, as without this one).
std::atomic<char *> guardedStart { nullptr };
std::atomic<qint64> guardedSize { 0 };
std::atomic<bool> guardedFileCut { false };
struct sigaction earlierBusAction = {};
quintptr pageSize = 0;

void onBusError(int signal, siginfo_t *info, void *context)
{
    char *const start = guardedStart.load();
    auto *const address = static_cast<char *>(info->si_addr);
    if (start && address >= start && address < start + guardedSize.load()) {
        void *page = reinterpret_cast<void *>(quintptr(address) & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            guardedFileCut = true;
            return;
        }
    }
    if ((earlierBusAction.sa_flags & SA_SIGINFO) != 0 && earlierBusAction.sa_sigaction) {
        earlierBusAction.sa_sigaction(signal, info, context);
    } else if (earlierBusAction.sa_handler != SIG_DFL && earlierBusAction.sa_handler != SIG_IGN) {
        earlierBusAction.sa_handler(signal);
    } else {
        // The faulting read runs again, and the default action ends the program.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

// Maps the file's first size bytes, guarded as above; null when the file cannot be mapped or
// another file is guarded.
class CGuardedMapping
{
public:
    CGuardedMapping(QFile &file, qint64 size)
        : file(file)
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            pageSize = quintptr(sysconf(_SC_PAGESIZE));
            struct sigaction action = {};
            action.sa_sigaction = onBusError;
            action.sa_flags = SA_SIGINFO;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, &earlierBusAction);
        });
        char *none = nullptr;
        if (size <= 0 || !guardedStart.compare_exchange_strong(none, reinterpret_cast<char *>(1)))
            return;
        start = reinterpret_cast<char *>(file.map(0, size));
        if (!start) {
            guardedStart = nullptr;
            return;
        }
        ::madvise(start, size_t(size), MADV_SEQUENTIAL);
        guardedFileCut = false;
        guardedSize = size;
        guardedStart = start;
    }
    ~CGuardedMapping()
    {
        if (!start)
            return;
        guardedStart = nullptr;
        guardedSize = 0;
        file.unmap(reinterpret_cast<uchar *>(start));
    }
    CGuardedMapping(const CGuardedMapping &) = delete;
    CGuardedMapping &operator=(const CGuardedMapping &) = delete;

    const char *bytes() const { return start; }
    // True when a page of the mapping was lost: the file was cut short while it was read.
    bool fileCut() const { return guardedFileCut; }

private:
    QFile &file;
    char *start = nullptr;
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
    // opened, whatever links led there: only a regular file has an end. Mapped (above), or read
    // where it cannot be.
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
    const CGuardedMapping mapping(file, fileSize);
    QByteArray data;
    // Makes data the file's first `count` bytes or the whole file, whichever is shorter.
    const auto have = [&](qint64 count) {
        count = qMin(count, fileSize);
        if (count > data.size() && mapping.bytes()) {
            data = QByteArray::fromRawData(mapping.bytes(), count);
        } else if (count > data.size()) {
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
    CPhotoFile photo = readPhotoData(data, maxPixels, progress);
    if (mapping.fileCut())
        return {};
    return photo;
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
