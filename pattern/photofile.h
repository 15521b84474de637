#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

// Reading the user's photo file: the picture's declared size is checked against a pixel cap
// before anything is decoded, and JPEG and BMP files are judged by a full decoder (libjpeg,
// ImageMagick) first, because Qt's readers show a file with missing or broken pixel data as a
// complete picture.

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

// Reads a BMP, JPEG or PNG file (any format Qt reads; the format is recognised from the file).
// TooLarge, with nothing decoded, when the declared size exceeds maxPixels.
CPhotoFile readPhotoFile(const QString &fileName, qint64 maxPixels = MAX_PHOTO_PIXELS);
// The same for the contents of a file; the format is recognised from the data alone.
CPhotoFile readPhotoData(const QByteArray &data, qint64 maxPixels = MAX_PHOTO_PIXELS);

// True when libjpeg decodes the whole JPEG without an error or a warning that pixel data is missing
// or damaged. A missing end marker and stray bytes between segments are no such warning.
bool isIntactJpeg(const QByteArray &data);
// True when ImageMagick's BMP reader reads the whole BMP without error or warning.
bool isIntactBmp(const QByteArray &data);
