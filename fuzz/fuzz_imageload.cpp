// The Image page's load path up to the pattern image: the photo file is read as the page reads it
// (by content, the program's own pixel cap before any decoding, one decoder per format), then a
// small picture is converted as Next converts the page's photo (sampled to the pattern size, then
// mapped onto the DMC floss colours). A refused file gives no picture; a picture read keeps to the cap and
// its declared size, and every pixel of the pattern image is a floss colour or transparent white.
//
// Run it under the memory that opening a file may cost: scripts/fuzz gives it -rss_limit_mb=800
// and -malloc_limit_mb=800 (a 16-bit picture at the cap takes 763 MiB), -timeout=10 (a file that
// costs many seconds is a finding), and the dictionary fuzz_imageload.dict of the formats' markers
// and chunk names.

#include "fuzzsupport.h"

#include "configuration.h"
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "imaging/imageconversion.h"
#include "photo/photofile.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QSet>

#include <Magick++.h>

namespace {

// Pictures up to 128 x 128 pixels go on to the pattern image; larger ones would only make each
// input slow.
constexpr qint64 CONVERTED_MAX_PIXELS = 1 << 14;

QSet<QRgb> &flossColors()
{
    static QSet<QRgb> colors;
    return colors;
}

QSet<QString> &convertedPictures()
{
    static QSet<QString> pictures;
    return pictures;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize<QGuiApplication>(argc, argv);
    CConfiguration::create();
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
    for (const CFloss *floss : CSchemeManager::findScheme(QStringLiteral("DMC"))->flosses())
        flossColors().insert(floss->color().rgb());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CPhotoFile photo = readPhotoData(FuzzSupport::bytes(data, size));
    if (photo.status != CPhotoFile::Loaded) {
        FUZZ_CHECK(photo.image.isNull());
        if (photo.status == CPhotoFile::TooLarge)
            FUZZ_CHECK(qint64(photo.declaredSize.width()) * photo.declaredSize.height() > MAX_PHOTO_PIXELS);
        return 0;
    }
    FUZZ_CHECK(!photo.image.isNull());
    FUZZ_CHECK(photo.image.size() == photo.declaredSize);
    FUZZ_CHECK(qint64(photo.image.width()) * photo.image.height() <= MAX_PHOTO_PIXELS);
    if (qint64(photo.image.width()) * photo.image.height() > CONVERTED_MAX_PIXELS)
        return 0;

    // The conversion depends on the decoded picture alone: one already converted checks nothing new
    // (mutations of metadata and trailing bytes give the same picture again and again).
    const QByteArrayView pixels(photo.image.constBits(), photo.image.sizeInBytes());
    const QString picture
        = QStringLiteral("%1 %2 %3 %4")
              .arg(photo.image.width())
              .arg(photo.image.height())
              .arg(int(photo.image.format()))
              .arg(QString::fromLatin1(QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex()));
    if (convertedPictures().contains(picture))
        return 0;
    if (convertedPictures().size() < 1000000)
        convertedPictures().insert(picture);

    CConfiguration::set(CFG_IMAGE, QVariant(photo.image));
    CConfiguration::computeDefaultScale();
    try {
        CConfiguration::setSourcePicture(photo.image, {});
        CConfiguration::convertToPatternColors();
    } catch (const Magick::Exception &error) {
        std::fprintf(stderr, "conversion failed: %s\n", error.what());
        std::abort();
    }
    const QImage pattern = toQImage(CConfiguration::patternImage(), {});
    const QSize box = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
    FUZZ_CHECK(pattern.width() <= qMax(1, box.width()) && pattern.height() <= qMax(1, box.height()));
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x) {
            const QRgb pixel = pattern.pixel(x, y);
            FUZZ_CHECK(
                pixel == qRgba(255, 255, 255, 0) || (qAlpha(pixel) == 255 && flossColors().contains(pixel)));
        }
    }
    return 0;
}
