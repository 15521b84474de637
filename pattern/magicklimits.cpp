#include "magicklimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <climits>
#include <new>

#include "pipeline.h"

namespace {

using MagickCore::MagickSizeType;

// Bytes per pixel of a pixel cache: colour and opacity, plus a colour index once the image has a
// colour map.
const MagickSizeType DIRECT_BYTES = sizeof(MagickCore::PixelPacket);
const MagickSizeType MAPPED_BYTES = sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);

// What the program may hold beside a render, in bytes a stitch of the pattern it was made for:
// the pattern image shown (it stays until the new one is complete), the sample of an earlier
// pattern size (it stays until the new sample is made), and the colour reduction made ahead on
// its worker (a copy of a sample with its old and new caches while it takes colour indexes,
// counted as a render's, beside the result of an earlier request not yet dropped).
const MagickSizeType HELD_BYTES = DIRECT_BYTES + DIRECT_BYTES + 2 * MAPPED_BYTES + MAPPED_BYTES;

// ImageMagick's limits and the room its disk offers, asked once per answer.
struct CRoom
{
    MagickSizeType area;
    MagickSizeType memory;
    MagickSizeType disk;
};

CRoom currentRoom()
{
    return { MagickCore::GetMagickResourceLimit(MagickCore::AreaResource),
        MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource), magickDiskRoom() };
}

// The bytes of pixel caches a render of a pattern of the given stitches holds at its peak: the
// sample, and the copy that becomes the new pattern image. With the colour limit, the colour
// reduction gives the copy colour indexes and the mapping takes them away again; ImageMagick fills
// a new cache before it frees the old one, and at the peak both are as large as caches with
// colour indexes (28 bytes a stitch in all, as measured). Without it, the copy shares the
// sample's pixels until the mapping writes them; before that the mapping holds small images of
// the distinct values (as many as the stitches, at most the mapping's band of
// MOST_DISTINCT_VALUES) that take colour indexes.
MagickSizeType renderBytes(MagickSizeType stitches, bool colourLimit)
{
    if (colourLimit)
        return stitches * (DIRECT_BYTES + 2 * MAPPED_BYTES);
    return qMax(stitches * 2 * DIRECT_BYTES,
        stitches * DIRECT_BYTES
            + qMin(stitches, MagickSizeType(MOST_DISTINCT_VALUES)) * (DIRECT_BYTES + MAPPED_BYTES));
}

// ImageMagick grants a request only below its limit; a thirty-second more is left for the small
// images made meanwhile (the palette, the sampling positions, the list of colours).
MagickSizeType withMargin(MagickSizeType bytes)
{
    return bytes + bytes / 32;
}

// The largest pattern (in stitches) that a room of the given bytes takes: a render without the
// colour limit (the render that needs the least) beside all the program may hold for a pattern of
// that size.
MagickSizeType largestPattern(MagickSizeType room)
{
    MagickSizeType low = 0;
    MagickSizeType high = room / (2 * DIRECT_BYTES + HELD_BYTES) + 1;
    while (low + 1 < high) {
        const MagickSizeType middle = low + (high - low) / 2;
        if (withMargin(renderBytes(middle, false) + middle * HELD_BYTES) < room)
            low = middle;
        else
            high = middle;
    }
    return low;
}

// Whether the pixel caches of a render fit beside all the program may hold.
//
// One answer for one size: what ImageMagick holds at the moment depends on the route the user
// took (which pattern is shown, whether a reduction runs ahead), so it is not asked. Whatever the
// program holds was made for a pattern that was accepted, and so is no larger than the largest
// pattern any setting accepts. That pattern's share (HELD_BYTES a stitch) is set aside first;
// the render gets the rest. A size accepted once is then accepted again, every smaller size
// too, and an accepted render fits beside whatever is held.
//
// The caches fit all in memory (each of an area below the area limit) or all on disk; ImageMagick
// moves a cache between memory and disk as it changes it, so only either bound is safe. The disk
// room counts the program's own caches as room (see magickDiskRoom), so it does not shrink as the
// program holds more.
bool cachesFit(MagickSizeType stitches, bool colourLimit, const CRoom &room)
{
    // Beyond every room on its own (and beyond any overflow below).
    if (stitches > qMax(room.memory, room.disk) / (DIRECT_BYTES + 2 * MAPPED_BYTES))
        return false;
    const MagickSizeType inMemory
        = room.area > 0 ? qMin(room.area - 1, largestPattern(room.memory)) : MagickSizeType(0);
    const MagickSizeType largest = qMax(inMemory, largestPattern(room.disk));
    const MagickSizeType needed = withMargin(renderBytes(stitches, colourLimit) + largest * HELD_BYTES);
    return (stitches < room.area && needed < room.memory) || needed < room.disk;
}

MagickSizeType stitchesOf(const QSize &size)
{
    return size.isEmpty() ? 0 : MagickSizeType(size.width()) * MagickSizeType(size.height());
}

CPatternLimit patternLimit(const QSize &size, bool colourLimit, const CRoom &room)
{
    const CPatternLimit side = pictureSizeLimit(size);
    if (side != CPatternLimit::None)
        return side;
    return cachesFit(stitchesOf(size), colourLimit, room) ? CPatternLimit::None : CPatternLimit::Storage;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CMagickLimits", text);
}

bool unlimited(MagickSizeType limit)
{
    return limit >= MagickResourceInfinity;
}

QString bytesText(MagickSizeType bytes)
{
    return QLocale().formattedDataSize(qint64(qMin(bytes, MagickSizeType(LLONG_MAX))), 1);
}

// The kinds of Magick++ exception (errors and warnings alike) that the sentences tell apart.
template<typename Error, typename Warning> bool isKind(const std::exception &error)
{
    return dynamic_cast<const Error *>(&error) || dynamic_cast<const Warning *>(&error);
}

QString sideLimitsText()
{
    const MagickSizeType width = MagickCore::GetMagickResourceLimit(MagickCore::WidthResource);
    const MagickSizeType height = MagickCore::GetMagickResourceLimit(MagickCore::HeightResource);
    if (unlimited(width) && unlimited(height))
        return tr("An image was larger than ImageMagick takes.");
    return tr("An image was wider or taller than ImageMagick takes on this computer: at most %1 pixels "
              "across and %2 pixels down, a setting of ImageMagick here.")
        .arg(unlimited(width) ? tr("any number of") : QString::number(width))
        .arg(unlimited(height) ? tr("any number of") : QString::number(height));
}

QString storageText()
{
    const MagickSizeType memory = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
    const MagickSizeType disk = MagickCore::GetMagickResourceLimit(MagickCore::DiskResource);
    const QString folder = QDir::toNativeSeparators(magickTemporaryFolder());
    QString text = tr("ImageMagick ran out of room for the images' pixels.");
    if (!unlimited(memory) || !unlimited(disk)) {
        text += QLatin1Char(' ');
        text += tr("On this computer it may use %1 of memory and %2 of disk, a setting of ImageMagick here.")
                    .arg(unlimited(memory) ? tr("any amount") : bytesText(memory))
                    .arg(unlimited(disk) ? tr("any amount") : bytesText(disk));
    }
    const QStorageInfo storage(magickTemporaryFolder());
    text += QLatin1Char(' ');
    if (storage.isValid() && storage.bytesAvailable() >= 0)
        text += tr("Its folder for temporary files, %1, has %2 free.")
                    .arg(folder, bytesText(MagickSizeType(storage.bytesAvailable())));
    else
        text += tr("Its folder for temporary files is %1.").arg(folder);
    return text;
}

} // namespace

CPatternLimit pictureSizeLimit(const QSize &size)
{
    if (MagickSizeType(qMax(0, size.width())) > MagickCore::GetMagickResourceLimit(MagickCore::WidthResource))
        return CPatternLimit::Width;
    if (MagickSizeType(qMax(0, size.height()))
        > MagickCore::GetMagickResourceLimit(MagickCore::HeightResource))
        return CPatternLimit::Height;
    return CPatternLimit::None;
}

CPatternLimit patternSizeLimit(const QSize &size, bool colourLimit)
{
    return patternLimit(size, colourLimit, currentRoom());
}

QSize patternSizeAt(const QSize &picture, int scale)
{
    // QSize's scalar operators round each side after each step, half away from zero.
    return (picture * double(scale)) / 100.0;
}

int largestFittingScale(const QSize &picture, int maximumScale, bool colourLimit)
{
    const CRoom room = currentRoom();
    for (int scale = maximumScale; scale > 0; --scale) {
        if (patternLimit(patternSizeAt(picture, scale), colourLimit, room) == CPatternLimit::None)
            return scale;
    }
    return 0;
}

QString magickTemporaryFolder()
{
    // ImageMagick's own choice, made anew for every file: a file name template in the folder, or
    // a bare template (a file in the current folder) when the folder chosen does not exist.
    char path[MagickPathExtent] = {};
    MagickCore::GetPathTemplate(path);
    return QFileInfo(QString::fromLocal8Bit(path)).absolutePath();
}

MagickSizeType magickDiskRoom()
{
    // The program's own caches are counted as room: they are in ImageMagick's disk use (their
    // lengths; a cache is written whole as it is made), and the free space is what they left. So
    // the room stays the same whatever the program holds, and changes only with the limit and with
    // other programs' use of that disk.
    const MagickSizeType limit = MagickCore::GetMagickResourceLimit(MagickCore::DiskResource);
    const QStorageInfo storage(magickTemporaryFolder());
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return limit;
    const MagickSizeType own = MagickCore::GetMagickResource(MagickCore::DiskResource);
    return qMin(limit, MagickSizeType(storage.bytesAvailable()) + own);
}

QString plainMagickError(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return tr("There was not enough memory.");
    // ImageMagick's width and height limits are the image errors the pipeline can meet.
    if (isKind<Magick::ErrorImage, Magick::WarningImage>(error))
        return sideLimitsText();
    if (isKind<Magick::ErrorCache, Magick::WarningCache>(error)
        || isKind<Magick::ErrorResourceLimit, Magick::WarningResourceLimit>(error))
        return storageText();
    if (isKind<Magick::ErrorFileOpen, Magick::WarningFileOpen>(error)
        || isKind<Magick::ErrorBlob, Magick::WarningBlob>(error))
        return tr("ImageMagick could not open or write a file it needed.");
    return tr("ImageMagick reported an unexpected error.");
}
