#include "magicklimits.h"

#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>

#include <vector>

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

// The disk space ImageMagick may take for pixel caches: its disk limit, and no more than its
// folder for temporary files holds (without a policy, the limit is unbounded).
MagickSizeType diskSpace()
{
    QString folder = qEnvironmentVariable("MAGICK_TMPDIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QStorageInfo storage(folder);
    const MagickSizeType limit = resourceLimit(MagickCore::DiskResource);
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return limit;
    return qMin(limit, MagickSizeType(storage.bytesAvailable()));
}

// Places caches of the given pixel counts and bytes per pixel one after another, as ImageMagick
// opens them; false when one fits nowhere. ImageMagick grants a request only below its limit.
bool cachesFit(const std::vector<std::pair<MagickSizeType, MagickSizeType>> &caches)
{
    const MagickSizeType area = resourceLimit(MagickCore::AreaResource);
    const MagickSizeType memory = resourceLimit(MagickCore::MemoryResource);
    const MagickSizeType disk = diskSpace();
    MagickSizeType inMemory = 0;
    MagickSizeType onDisk = 0;
    for (const auto &[pixels, bytesPerPixel] : caches) {
        if (pixels == 0)
            continue;
        const MagickSizeType bytes = pixels * bytesPerPixel;
        if (pixels < area && inMemory < memory && bytes < memory - inMemory)
            inMemory += bytes;
        else if (onDisk < disk && bytes < disk - onDisk)
            onDisk += bytes;
        else
            return false;
    }
    return true;
}

MagickSizeType pixelsOf(const QSize &size)
{
    return size.isEmpty() ? 0 : MagickSizeType(size.width()) * MagickSizeType(size.height());
}

} // namespace

CPatternLimit patternSizeLimit(const QSize &size, bool colourLimit, const QSize &heldSize)
{
    if (MagickSizeType(qMax(0, size.width())) > resourceLimit(MagickCore::WidthResource))
        return CPatternLimit::Width;
    if (MagickSizeType(qMax(0, size.height())) > resourceLimit(MagickCore::HeightResource))
        return CPatternLimit::Height;

    // A render holds, beside the pattern image shown, the sample and its working copy. With the
    // colour limit the copy takes colour indexes, and ImageMagick holds two caches of that kind
    // at once while it reduces the colours.
    const MagickSizeType pixels = pixelsOf(size);
    std::vector<std::pair<MagickSizeType, MagickSizeType>> caches
        = { { pixelsOf(heldSize), DIRECT_BYTES }, { pixels, DIRECT_BYTES } };
    if (colourLimit) {
        caches.push_back({ pixels, MAPPED_BYTES });
        caches.push_back({ pixels, MAPPED_BYTES });
    } else {
        caches.push_back({ pixels, DIRECT_BYTES });
    }
    return cachesFit(caches) ? CPatternLimit::None : CPatternLimit::Storage;
}

QSize patternSizeAt(const QSize &picture, int scale)
{
    // QSize's scalar operators round each side after each step, half away from zero.
    return (picture * double(scale)) / 100.0;
}

int largestFittingScale(const QSize &picture, int maximumScale, bool colourLimit, const QSize &heldSize)
{
    for (int scale = maximumScale; scale > 0; --scale) {
        if (patternSizeLimit(patternSizeAt(picture, scale), colourLimit, heldSize) == CPatternLimit::None)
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
