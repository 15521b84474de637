#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

// Reading the user's photo file. The format is recognised from the contents (BMP, JPEG or PNG,
// whatever the file's name); one decoder decides about each file and decodes it once, and the
// picture's size as that decoder will honour it is checked against a pixel cap before any pixel
// is decoded. JPEG files are decoded with libjpeg, which tells missing or damaged data; BMP and
// PNG files with Qt's readers, after their pixel data and chunk lengths have been found whole.

// The largest picture the wizard opens, in pixels (100 megapixels, such as 12000 x 8000).
constexpr qint64 MAX_PHOTO_PIXELS = 100'000'000;

// The largest value a PhotoProgress is handed: the whole picture decoded.
constexpr int PHOTO_PROGRESS_MAXIMUM = 1000;

// Told how far the decoding of a photo has come, from 1 to PHOTO_PROGRESS_MAXIMUM, each time that
// value grows: for a JPEG from libjpeg's passes and rows (weighed by what each is counted to cost),
// for a BMP or PNG from the bytes Qt's reader has taken. It may process events. Returning false
// stops the decoding at its next row or read, and the result is Cancelled. This library has no
// widgets: the caller's callback advances its dialog, as the conversions' RowProgress does.
using PhotoProgress = std::function<bool(int value)>;

struct CPhotoFile
{
    // Cancelled: the progress callback asked to stop, whatever the rest of the file holds; no
    // picture.
    enum Status { Loaded, Unreadable, TooLarge, Cancelled };

    Status status = Unreadable;
    // Loaded: the picture, never null.
    QImage image;
    // Loaded: the picture's size; TooLarge: the size the file declares.
    QSize declaredSize;
};

// Reads a BMP, JPEG or PNG file, mapped into memory (or read where it cannot be mapped), as
// readPhotoData does; a file cut short while it is read is Unreadable. Anything but a regular
// file (after links are followed) is Unreadable at once, without waiting; of a file, no more is
// read than the picture its header declares can need (TooLarge pictures: their headers alone), so
// that bytes after or between its parts cost nothing.
CPhotoFile readPhotoFile(
    const QString &fileName, qint64 maxPixels = MAX_PHOTO_PIXELS, const PhotoProgress &progress = {});
// Reads the contents of a BMP, JPEG or PNG file. TooLarge, with nothing decoded, when the size the
// decoder honours exceeds maxPixels, whatever else is wrong with the data; Unreadable when that
// size cannot be told, or the data is missing, damaged or of another format. Pixels that a
// run-length coded BMP skips are black. The progress callback, when given, is told how far the
// decoding has come and may stop it (Cancelled); the size is judged before it is first called.
CPhotoFile readPhotoData(
    const QByteArray &data, qint64 maxPixels = MAX_PHOTO_PIXELS, const PhotoProgress &progress = {});
