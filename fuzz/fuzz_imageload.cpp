// The Image page's load path up to the pattern image: the photo file is read as the page reads it
// (pixel cap, decoder judgement, Qt's reader), then converted as Next converts it and mapped onto
// the DMC floss colours. A refused file gives no picture; a picture read keeps to the cap and its
// declared size, and every pixel of the pattern image is a floss colour or transparent white.

#include "fuzzsupport.h"

#include "configuration.h"
#include "floss.h"
#include "flossscheme.h"
#include "imageconversion.h"
#include "photofile.h"
#include "schememanager.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QSet>

#include <Magick++.h>

namespace {

// Far below the wizard's cap (128 x 128 pixels), so that each input stays quick; the cap itself is
// tested the same at any size.
constexpr qint64 FUZZ_MAX_PIXELS = 1 << 14;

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
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::thread(1);
    CConfiguration::create();
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
    for (const CFloss *floss : CSchemeManager::findScheme(QStringLiteral("DMC"))->flosses())
        flossColors().insert(floss->color().rgb());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CPhotoFile photo = readPhotoData(FuzzSupport::bytes(data, size), FUZZ_MAX_PIXELS);
    if (photo.status != CPhotoFile::Loaded) {
        FUZZ_CHECK(photo.image.isNull());
        if (photo.status == CPhotoFile::TooLarge)
            FUZZ_CHECK(qint64(photo.declaredSize.width()) * photo.declaredSize.height() > FUZZ_MAX_PIXELS);
        return 0;
    }
    FUZZ_CHECK(!photo.image.isNull());
    FUZZ_CHECK(photo.image.size() == photo.declaredSize);
    FUZZ_CHECK(qint64(photo.image.width()) * photo.image.height() <= FUZZ_MAX_PIXELS);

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
        CConfiguration::setSourceImage(toImage(photo.image, {}));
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
