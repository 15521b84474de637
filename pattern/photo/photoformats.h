#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

#include "photofile.h"

class QBuffer;
class QIODevice;

// The readers of the three photo formats behind readPhotoData and readPhotoFile, one file each
// (photojpeg.cpp, photobmp.cpp, photopng.cpp), and what they share. Not for use elsewhere.
namespace PhotoFormats {

// Room for a file's metadata (colour profiles, text, thumbnails) beside the bytes of its picture.
constexpr qint64 FILE_SLACK_BYTES = 64 << 20;

inline quint32 littleEndian32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint16 littleEndian16(const uchar *p)
{
    return quint16(p[0] | p[1] << 8);
}

inline quint32 bigEndian32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

inline const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}

// A large buffer that is about to be filled (the file's bytes, a picture) is better served by the
// kernel in large pages: a page fault for every 4 KB of a few hundred megabytes costs as much as
// the decoding. Only advice; nothing changes where the kernel does not take it.
void adviseLargePages(char *start, qint64 size);

// How far a decoding has come, handed on to the caller's PhotoProgress each time its value grows.
class CDecodingProgress
{
public:
    // progress: may be empty; referred to, not copied.
    explicit CDecodingProgress(const PhotoProgress &progress)
        : progress(progress)
    { }

    // Tells the callback that `done` of `total` (in any unit) is decoded, when that makes the value
    // grow. False once the callback has asked to stop, then and at every later call.
    bool advance(qint64 done, qint64 total)
    {
        if (stopped || !progress || total <= 0)
            return !stopped;
        const int value = int(qBound<qint64>(0, done, total) * PHOTO_PROGRESS_MAXIMUM / total);
        if (value > reported) {
            reported = value;
            stopped = !progress(value);
        }
        return !stopped;
    }

    bool cancelled() const { return stopped; }

private:
    const PhotoProgress &progress;
    int reported = 0;
    bool stopped = false;
};

// Reads more of the file so that the data holds its first n bytes (or all of a shorter file);
// false when it holds fewer.
using ReadMore = std::function<bool(qint64)>;

// BMP and PNG: Qt's reader of that format alone, whatever other format the data may also pass for.
// The size is judged first, then whether the data is whole (when whole is given), then the pixels
// are decoded, by decode when given (handed the data's device and the declared size; a null
// picture for none) or else by the reader. The reader reads device, open for reading, in place of
// the data when it is given (PNG: the data without the chunks the program skips). The progress is
// that of the bytes read from the device the reader (or decode) is handed, which ends, as a cut
// file would, once the callback asks to stop: the result is then Cancelled.
CPhotoFile readWithQt(const QByteArray &data, const char *format, qint64 maxPixels,
    const PhotoProgress &progress, bool (*whole)(const QByteArray &) = nullptr,
    QImage (*decode)(QBuffer *, const QSize &) = nullptr, QIODevice *device = nullptr);

// JPEG (photojpeg.cpp). jpegBytesNeeded: how many bytes of the file the picture its frame header
// declares can need, reading more through have as it walks the markers; the headers alone
// (FILE_SLACK_BYTES) for a picture above the cap or one whose size cannot be told.
CPhotoFile readJpeg(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress);
qint64 jpegBytesNeeded(const QByteArray &data, const ReadMore &have, qint64 maxPixels);

// BMP (photobmp.cpp). The size Qt's BMP reader reports, with the height of top-down rows made
// positive; empty when it cannot tell.
CPhotoFile readBmp(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress);
QSize bmpDeclaredSize(const QByteArray &data);

// PNG (photopng.cpp). The size the header chunk declares, which libpng honours; empty when there is
// none.
CPhotoFile readPng(const QByteArray &data, qint64 maxPixels, const PhotoProgress &progress);
QSize pngDeclaredSize(const QByteArray &data);

} // namespace PhotoFormats
