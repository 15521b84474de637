#include "magicklimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <climits>
#include <initializer_list>
#include <new>
#include <optional>

#include "pipeline.h"

namespace {

using MagickCore::MagickSizeType;

// Bytes per pixel of a pixel cache: colour and opacity, plus a colour index once the image has a
// colour map.
const MagickSizeType DIRECT_BYTES = sizeof(MagickCore::PixelPacket);
const MagickSizeType MAPPED_BYTES = sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);

// The mapping's small images of distinct values: each value a pixel, with a colour index while it
// is mapped (both caches at once). A band holds at most MOST_DISTINCT_VALUES values and a row more;
// a sixty-fourth more stands for rows of up to 32768 stitches.
const MagickSizeType BAND_VALUES = MOST_DISTINCT_VALUES + MOST_DISTINCT_VALUES / 64;
const MagickSizeType BAND_BYTES = DIRECT_BYTES + MAPPED_BYTES;

// ImageMagick's limits and the room its disk offers, asked once per answer.
struct CRoom
{
    MagickSizeType area;
    MagickSizeType memory;
    MagickSizeType disk;
    MagickSizeType values; // the most distinct values a sample holds: the picture's pixels
};

CRoom currentRoom(const QSize &picture)
{
    const MagickSizeType pixels = picture.isEmpty()
        ? BAND_VALUES
        : MagickSizeType(picture.width()) * MagickSizeType(picture.height());
    return { MagickCore::GetMagickResourceLimit(MagickCore::AreaResource),
        MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource), magickDiskRoom(), pixels };
}

// Where a pixel cache is.
enum class CPlace { Memory, Disk };

// ImageMagick's memory and disk while a render is followed, cache by cache, as ImageMagick 6.9.11
// places them (OpenPixelCache): a new cache goes into memory when its area is below the area limit
// and the memory in use stays below the memory limit, else onto the disk when the disk in use
// stays below the disk room, else it fails. A cache whose class or colour space changes is made
// anew beside the old one, which goes once the pixels are copied; a cache on disk is made anew on
// the disk only. A small part of each (a 256th, and 64 KB) is left for the small images made
// meanwhile: the palettes, the sampling positions, the list of colours.
class CPools
{
public:
    explicit CPools(const CRoom &room)
        : area(room.area)
        , memoryRoom(room.memory - qMin(room.memory, reserve(room.memory)))
        , diskRoom(room.disk - qMin(room.disk, reserve(room.disk)))
    { }

    // A cache of bytes and area (pixels) put where ImageMagick puts it; false when it fits nowhere.
    bool open(MagickSizeType bytes, MagickSizeType pixels, CPlace *place)
    {
        if (put(bytes, pixels, CPlace::Memory)) {
            *place = CPlace::Memory;
            return true;
        }
        *place = CPlace::Disk;
        return put(bytes, pixels, CPlace::Disk);
    }
    // A cache of bytes and area put at place; false when it cannot be there.
    bool put(MagickSizeType bytes, MagickSizeType pixels, CPlace place)
    {
        MagickSizeType &used = place == CPlace::Memory ? memory : disk;
        const MagickSizeType room = place == CPlace::Memory ? memoryRoom : diskRoom;
        if ((place == CPlace::Memory && pixels >= area) || bytes >= room - qMin(room, used))
            return false;
        used += bytes;
        return true;
    }
    // The cache at *place, of oldBytes, made anew with newBytes.
    bool change(CPlace *place, MagickSizeType oldBytes, MagickSizeType newBytes, MagickSizeType pixels)
    {
        const CPlace old = *place;
        const bool made = old == CPlace::Memory ? open(newBytes, pixels, place) : put(newBytes, pixels, old);
        if (made)
            close(old, oldBytes);
        return made;
    }
    void close(CPlace place, MagickSizeType bytes) { (place == CPlace::Memory ? memory : disk) -= bytes; }

private:
    static MagickSizeType reserve(MagickSizeType room) { return room / 256 + 64 * 1024; }

    MagickSizeType area;
    MagickSizeType memoryRoom;
    MagickSizeType diskRoom;
    MagickSizeType memory = 0;
    MagickSizeType disk = 0;
};

// What is held when a render starts: the pattern shown (a cache without colour indexes, of
// shownStitches, at shownPlace; none when it was let go, else it stays until the new one is
// complete) and the sample of the pattern's size at samplePlace (made by the render, or kept from
// an earlier render of that size). Nothing else: the sample of another size and the colour reductions made
// ahead for other samples or limits are released first (the configuration's sampledImage and
// convertToPatternColors).
struct CHeld
{
    MagickSizeType shownStitches;
    CPlace shownPlace;
    CPlace samplePlace;
};

// The ways a render makes its caches.
enum class CRender {
    Mapped, // no colour limit: a copy of the sample is mapped
    ReducedBeside, // a copy of the sample is reduced (so does the reduction made ahead), then mapped
    ReducedInPlace // the sample itself is reduced and mapped, then made again
};

// The result of following a render from a start.
enum class CFollowed {
    Fits,
    Fails,
    Unreachable // the start cannot be: the pattern shown and the sample do not fit there together
};

// Follows the caches of a render of a pattern of the given stitches, as measured with
// ImageMagick's resource accounting. A colour reduction gives its image the colour space the
// colours are reduced in, then colour indexes, then the sample's colour space back (a new cache
// each time: beside a kept sample, 28 bytes a stitch at the peak), and the mapping takes the
// indexes away again. Reduced in place, the sample is made again beside the new pattern before the
// pattern shown goes. Without the colour limit, the mapping gathers a band of distinct values
// (small images of them) before the copy of the sample is made, and again beside it when there is
// more than one band.
CFollowed followRender(const CRoom &room, MagickSizeType stitches, CRender way, const CHeld &held)
{
    CPools pools(room);
    CPlace sample = held.samplePlace;
    if ((held.shownStitches > 0
            && !pools.put(held.shownStitches * DIRECT_BYTES, held.shownStitches, held.shownPlace))
        || !pools.put(stitches * DIRECT_BYTES, stitches, sample))
        return CFollowed::Unreachable;
    const MagickSizeType direct = stitches * DIRECT_BYTES;
    const MagickSizeType mapped = stitches * MAPPED_BYTES;
    // The reduction's steps after its image took the colour space the colours are reduced in.
    const auto reduceFrom = [&pools, stitches, direct, mapped](CPlace *image) {
        return pools.change(image, direct, mapped, stitches) && pools.change(image, mapped, mapped, stitches)
            && pools.change(image, mapped, direct, stitches);
    };
    CPlace copy;
    bool fits = false;
    switch (way) {
    case CRender::ReducedBeside:
        // The copy is made as it takes the colour space of the reduction.
        fits = pools.open(direct, stitches, &copy) && reduceFrom(&copy);
        break;
    case CRender::ReducedInPlace:
        fits = pools.change(&sample, direct, direct, stitches) && reduceFrom(&sample)
            && pools.open(direct, stitches, &copy);
        break;
    case CRender::Mapped: {
        const MagickSizeType values = qMin(qMin(stitches, room.values), BAND_VALUES);
        CPlace band;
        fits = pools.open(values * BAND_BYTES, values, &band);
        if (fits) {
            pools.close(band, values * BAND_BYTES);
            fits = pools.open(direct, stitches, &copy)
                && (stitches <= MOST_DISTINCT_VALUES || pools.open(values * BAND_BYTES, values, &band));
        }
        break;
    }
    }
    return fits ? CFollowed::Fits : CFollowed::Fails;
}

// Where ImageMagick puts a new sample of stitches beside a pattern shown of held (0: none) at
// shownPlace; none when it fits nowhere.
std::optional<CPlace> samplePlaceBeside(
    const CRoom &room, MagickSizeType stitches, MagickSizeType held, CPlace shownPlace)
{
    CPools pools(room);
    CPlace place;
    if ((held > 0 && !pools.put(held * DIRECT_BYTES, held, shownPlace))
        || !pools.open(stitches * DIRECT_BYTES, stitches, &place))
        return std::nullopt;
    return place;
}

// Whether one of ways fits from a start.
bool fitsFrom(
    const CRoom &room, MagickSizeType stitches, std::initializer_list<CRender> ways, const CHeld &held)
{
    // No pattern has more stitches than memory and disk hold (nor than 2^58, so that no byte count
    // below overflows).
    const MagickSizeType most
        = qMin(room.memory / DIRECT_BYTES + room.disk / DIRECT_BYTES, MagickSizeType(1) << 58);
    if (stitches > most || held.shownStitches > most)
        return false;
    for (const CRender way : ways) {
        if (followRender(room, stitches, way, held) == CFollowed::Fits)
            return true;
    }
    return false;
}

// Whether a render with or without the colour limit fits from a start by the first of its ways
// that fits there: a colour-limited sample is reduced beside the sample when that fits, else in its
// own pixels.
bool renderFitsFrom(const CRoom &room, MagickSizeType stitches, bool colourLimit, const CHeld &held)
{
    return colourLimit ? fitsFrom(room, stitches, { CRender::ReducedBeside, CRender::ReducedInPlace }, held)
                       : fitsFrom(room, stitches, { CRender::Mapped }, held);
}

MagickSizeType stitchesOf(const QSize &size)
{
    return size.isEmpty() ? 0 : MagickSizeType(size.width()) * MagickSizeType(size.height());
}

// Whether the pixel caches of a render fit, ImageMagick holding nothing else.
//
// One answer for one size: before a render the program lets go of the sample of another size and
// of the reductions made ahead for other samples or limits, and of the pattern shown unless the
// sample goes beside it where it goes alone and the render fits beside it where it is (it is made
// again from its settings if the render fails). So the sample is made where ImageMagick puts it
// with nothing else held, and the render takes the first of its ways that fits. No start depends on the room
// then: with more disk every cache goes where it went before, so a size accepted is accepted again with more
// room.
bool cachesFit(MagickSizeType stitches, bool colourLimit, const CRoom &room)
{
    const std::optional<CPlace> sample = samplePlaceBeside(room, stitches, 0, CPlace::Memory);
    return sample && renderFitsFrom(room, stitches, colourLimit, { 0, CPlace::Memory, *sample });
}

// Where the pixels of image are; none for an image without pixels.
std::optional<CPlace> placeOf(const Magick::Image &image)
{
    if (image.columns() == 0 || image.rows() == 0)
        return std::nullopt;
    const MagickCore::CacheType type = MagickCore::GetImagePixelCacheType(image.constImage());
    if (type == MagickCore::UndefinedCache)
        return std::nullopt;
    return type == MagickCore::MemoryCache ? CPlace::Memory : CPlace::Disk;
}

MagickSizeType stitchesOf(const Magick::Image &image)
{
    return MagickSizeType(image.columns()) * MagickSizeType(image.rows());
}

// A render of a pattern of size as it would start from the images ImageMagick holds now: the
// pattern shown (empty when let go) and the sample (empty when not made yet: it is made beside
// the pattern shown).
struct CStartNow
{
    CRoom room;
    MagickSizeType stitches;
    CHeld held;
};

// None when the size passes a side limit or the sample fits nowhere.
std::optional<CStartNow> startNow(
    const QSize &size, const QSize &picture, const Magick::Image &shown, const Magick::Image &sample)
{
    if (pictureSizeLimit(size) != CPatternLimit::None)
        return std::nullopt;
    const CRoom room = currentRoom(picture);
    const MagickSizeType stitches = stitchesOf(size);
    const std::optional<CPlace> shownPlace = placeOf(shown);
    const MagickSizeType held = shownPlace ? stitchesOf(shown) : 0;
    const CPlace at = shownPlace.value_or(CPlace::Memory);
    std::optional<CPlace> samplePlace = placeOf(sample);
    if (!samplePlace)
        samplePlace = samplePlaceBeside(room, stitches, held, at);
    if (!samplePlace)
        return std::nullopt;
    return CStartNow { room, stitches, { held, at, *samplePlace } };
}

} // namespace

bool renderFitsBesideShown(const QSize &size, bool colourLimit, const QSize &picture,
    const Magick::Image &shown, const Magick::Image &sample)
{
    const std::optional<CStartNow> start = startNow(size, picture, shown, sample);
    return start && renderFitsFrom(start->room, start->stitches, colourLimit, start->held);
}

bool sampleGoesWhereAlone(const QSize &size, const QSize &picture, const Magick::Image &shown)
{
    const std::optional<CPlace> shownPlace = placeOf(shown);
    if (!shownPlace || pictureSizeLimit(size) != CPatternLimit::None)
        return true;
    const CRoom room = currentRoom(picture);
    const MagickSizeType stitches = stitchesOf(size);
    const std::optional<CPlace> alone = samplePlaceBeside(room, stitches, 0, CPlace::Memory);
    return !alone || samplePlaceBeside(room, stitches, stitchesOf(shown), *shownPlace) == alone;
}

bool reductionBesideSample(const Magick::Image &sample, const Magick::Image &shown, const QSize &picture)
{
    const QSize size(int(sample.columns()), int(sample.rows()));
    const std::optional<CStartNow> start = startNow(size, picture, shown, sample);
    return start && cachesFit(start->stitches, true, start->room)
        && fitsFrom(start->room, start->stitches, { CRender::ReducedBeside }, start->held);
}

namespace {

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

CPatternLimit patternSizeLimit(const QSize &size, bool colourLimit, const QSize &picture)
{
    return patternLimit(size, colourLimit, currentRoom(picture));
}

QSize patternSizeAt(const QSize &picture, int scale)
{
    // QSize's scalar operators round each side after each step, half away from zero.
    return (picture * double(scale)) / 100.0;
}

int largestFittingScale(const QSize &picture, int maximumScale, bool colourLimit)
{
    const CRoom room = currentRoom(picture);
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

namespace {

// The free space of ImageMagick's folder for temporary files together with the program's own
// caches there; none when the folder's disk cannot tell.
std::optional<MagickSizeType> folderRoom()
{
    const QStorageInfo storage(magickTemporaryFolder());
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return std::nullopt;
    return MagickSizeType(storage.bytesAvailable()) + MagickCore::GetMagickResource(MagickCore::DiskResource);
}

} // namespace

bool magickDiskRoomIsFreeSpace()
{
    const std::optional<MagickSizeType> folder = folderRoom();
    return folder && *folder < MagickCore::GetMagickResourceLimit(MagickCore::DiskResource);
}

MagickSizeType magickDiskRoom()
{
    // The program's own caches are counted as room: they are in ImageMagick's disk use (their
    // lengths; a cache is written whole as it is made), and the free space is what they left. So
    // the room stays the same whatever the program holds, and changes only with the limit and with
    // other programs' use of that disk.
    const MagickSizeType limit = MagickCore::GetMagickResourceLimit(MagickCore::DiskResource);
    const std::optional<MagickSizeType> folder = folderRoom();
    return folder ? qMin(limit, *folder) : limit;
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
