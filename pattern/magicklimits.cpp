#include "magicklimits.h"

#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {

using MagickCore::MagickSizeType;

// Bytes per pixel of a pixel cache: colour and opacity, plus a colour index once the image has a
// colour map.
const MagickSizeType DIRECT_BYTES = sizeof(MagickCore::PixelPacket);
const MagickSizeType MAPPED_BYTES = sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);

MagickSizeType resourceLimit(MagickCore::ResourceType type)
{
    return MagickCore::GetMagickResourceLimit(type);
}

// What is left of a limit beside what ImageMagick holds already.
MagickSizeType room(MagickCore::ResourceType type)
{
    const MagickSizeType limit = resourceLimit(type);
    const MagickSizeType used = MagickCore::GetMagickResource(type);
    return used < limit ? limit - used : 0;
}

// The disk space left for new pixel caches: what ImageMagick's disk limit leaves, and no more than
// its folder for temporary files holds (without a policy, the limit is unbounded).
MagickSizeType diskRoom()
{
    QString folder = qEnvironmentVariable("MAGICK_TMPDIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QStorageInfo storage(folder);
    const MagickSizeType left = room(MagickCore::DiskResource);
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return left;
    return qMin(left, MagickSizeType(storage.bytesAvailable()));
}

// True when new pixel caches of the given bytes in all fit beside what ImageMagick holds already:
// all in memory (each of an area below the area limit), or else all on disk, since ImageMagick
// moves a cache between memory and disk as it changes it. ImageMagick grants a request only below
// its limit; a thirty-second more is left for the small images made meanwhile (the palette, the
// sampling positions, the list of colours).
bool cachesFit(MagickSizeType pixels, MagickSizeType bytes)
{
    const MagickSizeType needed = bytes + bytes / 32;
    return (pixels < resourceLimit(MagickCore::AreaResource) && needed < room(MagickCore::MemoryResource))
        || needed < diskRoom();
}

MagickSizeType pixelsOf(const QSize &size)
{
    return size.isEmpty() ? 0 : MagickSizeType(size.width()) * MagickSizeType(size.height());
}

} // namespace

CPatternLimit patternSizeLimit(const QSize &size, bool colourLimit)
{
    if (MagickSizeType(qMax(0, size.width())) > resourceLimit(MagickCore::WidthResource))
        return CPatternLimit::Width;
    if (MagickSizeType(qMax(0, size.height())) > resourceLimit(MagickCore::HeightResource))
        return CPatternLimit::Height;

    // A render holds the sample and its working copy, 8 bytes a stitch each. The colour reduction
    // gives the copy colour indexes (10 bytes) and takes them away again, and ImageMagick holds
    // the old cache of the copy until the new one is filled: up to 36 bytes a stitch at once.
    const MagickSizeType pixels = pixelsOf(size);
    const MagickSizeType bytesPerStitch
        = colourLimit ? 2 * DIRECT_BYTES + 2 * MAPPED_BYTES : 2 * DIRECT_BYTES;
    return cachesFit(pixels, pixels * bytesPerStitch) ? CPatternLimit::None : CPatternLimit::Storage;
}

QSize patternSizeAt(const QSize &picture, int scale)
{
    // QSize's scalar operators round each side after each step, half away from zero.
    return (picture * double(scale)) / 100.0;
}

int largestFittingScale(const QSize &picture, int maximumScale, bool colourLimit)
{
    for (int scale = maximumScale; scale > 0; --scale) {
        if (patternSizeLimit(patternSizeAt(picture, scale), colourLimit) == CPatternLimit::None)
            return scale;
    }
    return 0;
}

QString plainMagickError(const std::exception &error)
{
    QString text = QString::fromLocal8Bit(error.what());
    // Magick++ puts the program's name in front.
    const QString client = QString::fromLocal8Bit(MagickCore::GetClientName());
    if (!client.isEmpty() && text.startsWith(client + QLatin1String(": ")))
        text.remove(0, client.size() + 2);
    // The place in ImageMagick's sources: " @ error/cache.c/ReadPixelCachePixels/5164".
    text.remove(QRegularExpression(QStringLiteral(" @ [a-z]+/[^ )]*")));
    // Quoted names (`/tmp/magick-...'), often of ImageMagick's own temporary files.
    text.remove(QRegularExpression(QStringLiteral("\\s*`[^']*'")));
    // An empty description in brackets is left when only a name was quoted.
    text.remove(QStringLiteral(" ()"));
    return text.simplified();
}
