#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

// Reading the user's photo file. The format is recognised from the contents (BMP, JPEG or PNG,
// whatever the file's name); one decoder decides about each file and decodes it once, and the
// picture's size as that decoder will honour it is checked against a pixel cap before any pixel
// is decoded. JPEG files are decoded with libjpeg, which tells missing or damaged data; BMP and
// PNG files with Qt's readers, after their pixel data and chunk lengths have been found whole.

// The largest picture the wizard opens, in pixels (100 megapixels, such as 12000 x 8000).
constexpr qint64 MAX_PHOTO_PIXELS = 100'000'000;

struct CPhotoFile
{
    enum Status { Loaded, Unreadable, TooLarge };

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
CPhotoFile readPhotoFile(const QString &fileName, qint64 maxPixels = MAX_PHOTO_PIXELS);
// Reads the contents of a BMP, JPEG or PNG file. TooLarge, with nothing decoded, when the size the
// decoder honours exceeds maxPixels, whatever else is wrong with the data; Unreadable when that
// size cannot be told, or the data is missing, damaged or of another format. Pixels that a
// run-length coded BMP skips are black.
CPhotoFile readPhotoData(const QByteArray &data, qint64 maxPixels = MAX_PHOTO_PIXELS);
