#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QSize>
#include <QTest>

#include <Magick++.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "configuration.h"
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "imaging/imageconversion.h"
#include "imaging/pipeline.h"
#include "imaging/pixelcache.h"
#include "imaging/quantizeahead.h"
#include "patterntestsupport.h"
#include "testsupport.h"

namespace {

const QString SCHEME = QStringLiteral("Pipeline Test");
const QString GREY_SCHEME = QStringLiteral("Pipeline Test Grey");

const QRgb BLACK = qRgb(0, 0, 0);
const QRgb WHITE = qRgb(255, 255, 255);
const QRgb RED = qRgb(220, 20, 30);
const QRgb GREEN = qRgb(20, 150, 40);
const QRgb NAVY = qRgb(20, 30, 110);
const QRgb YELLOW = qRgb(250, 220, 40);
const QRgb GREY = qRgb(128, 128, 128);
const QRgb TRANSPARENT_WHITE = qRgba(255, 255, 255, 0);

// Colours of the fixtures under tests/data/pipeline.
const QRgb FIXTURE_RED = qRgb(200, 30, 40);
const QRgb FIXTURE_WHITE = qRgb(240, 240, 235);
const QRgb FIXTURE_BLUE = qRgb(10, 20, 120);
const QRgb FIXTURE_GREEN = qRgb(30, 160, 40);

QImage fixture(const QString &name)
{
    const QImage image(TestSupport::dataPath(QStringLiteral("pipeline/") + name));
    if (image.isNull())
        qFatal("missing fixture %s", qPrintable(name));
    return image;
}

QImage patternAsQImage()
{
    return toQImage(CConfiguration::patternImage(), RowProgress());
}

// The input with every opaque colour replaced as given and every other pixel transparent white.
QImage replaced(const QImage &input, const QMap<QRgb, QRgb> &replacement)
{
    QImage result(input.size(), QImage::Format_ARGB32);
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            const QRgb p = input.pixel(x, y);
            result.setPixel(x, y, qAlpha(p) == 255 ? replacement.value(p, BLACK) : TRANSPARENT_WHITE);
        }
    }
    return result;
}

// A 1-row Magick image of the given samples (red, green, blue, opacity per pixel), with opacity.
Magick::Image magickRow(const QList<std::array<quint16, 4>> &pixels)
{
    Magick::Image image(Magick::Geometry(size_t(pixels.size()), 1), Magick::Color(0, 0, 0, 65535));
    image.modifyImage();
    image.matte(true);
    MagickCore::PixelPacket *row = image.getPixels(0, 0, size_t(pixels.size()), 1);
    for (int i = 0; i < pixels.size(); ++i) {
        row[i].red = pixels[i][0];
        row[i].green = pixels[i][1];
        row[i].blue = pixels[i][2];
        row[i].opacity = pixels[i][3];
    }
    image.syncPixels();
    return image;
}

// A photo as the pipeline samples it at full size.
Magick::Image sampleOf(const QImage &picture)
{
    return samplePicture(picture, picture.size(), RowProgress());
}

// The colour reduction as Magick++ is asked for it in the plain way, without any shortcut.
Magick::Image quantizedPlainly(const Magick::Image &sample, int colors)
{
    Magick::Image image = sample;
    image.modifyImage();
    image.quantizeColorSpace(MagickCore::TransparentColorspace);
    image.quantizeColors(size_t(colors));
    image.quantizeDither(false);
    image.quantize(false);
    return image;
}

// A grey picture with gradients and fine noise, stored as RGB.
QImage greyPicture()
{
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int v = qBound(0, (x * 2 + y) + ((x * 7 + y * 13) % 11) - 5, 255);
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return picture;
}

} // namespace

using Samples = std::array<quint16, 4>;
Q_DECLARE_METATYPE(Samples)

class TestPipeline : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void init();

    void defaultScale_data();
    void defaultScale();
    void patternSize_data();
    void patternSize();

    void quantumValues();
    void toImageChannels_data();
    void toImageChannels();
    void toImageReadsEveryFormat_data();
    void toImageReadsEveryFormat();
    void toQImageChannels_data();
    void toQImageChannels();
    void earlierConversions();
    void toImageBeyondLimitThrows();

    void pipeline_data();
    void pipeline();
    void colourLimitOneGivesOneFloss();
    void sampleKeptForSourceAndSize();
    void samplePictureMatchesImageMagick_data();
    void samplePictureMatchesImageMagick();
    void sourcePictureKeptOnlyWhenSampled();
    void patternImageCopyKeepsItsPixels();
    void unknownSchemeKeepsPalette();
    void imageMagickErrorKeepsPatternImage_data();
    void imageMagickErrorKeepsPatternImage();
    void withoutInstance();

    void mappingAsImageMagickRemaps_data();
    void mappingAsImageMagickRemaps();
    void mappingInBands_data();
    void mappingInBands();
    void threadsNotStartedLeaveTheWorkToOthers_data();
    void threadsNotStartedLeaveTheWorkToOthers();
    void reductionAsImageMagickQuantizes_data();
    void reductionAsImageMagickQuantizes();
    void reductionAheadIsTheSameReduction();
    void reductionAheadOnlyForWhatWasAsked();
    void reductionAheadKeptWhenAskedAgain();
    void reductionAheadOnlyForItsSample();
};

void TestPipeline::initTestCase()
{
    CFlossScheme *scheme = CSchemeManager::createScheme(SCHEME);
    QVERIFY(scheme);
    const QList<QRgb> colours { BLACK, WHITE, RED, GREEN, NAVY, YELLOW };
    for (int i = 0; i < colours.size(); ++i)
        scheme->addFloss(new CFloss(QString::number(i + 1), QStringLiteral("colour"), QColor(colours[i])));
    CFlossScheme *grey = CSchemeManager::createScheme(GREY_SCHEME);
    QVERIFY(grey);
    grey->addFloss(new CFloss(QStringLiteral("G"), QStringLiteral("grey"), QColor(GREY)));
}

void TestPipeline::init()
{
    CConfiguration::reset();
    CConfiguration::set(CFG_FLOSS_SCHEME, SCHEME);
}

void TestPipeline::defaultScale_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("scale");

    QTest::newRow("4000 x 3000") << QSize(4000, 3000) << 10;
    QTest::newRow("1000 x 800") << QSize(1000, 800) << 20;
    QTest::newRow("1024 x 768") << QSize(1024, 768) << 19;
    QTest::newRow("640 x 480") << QSize(640, 480) << 31;
    QTest::newRow("250 x 100") << QSize(250, 100) << 80;
    QTest::newRow("portrait 480 x 640") << QSize(480, 640) << 31;
    QTest::newRow("200 x 150") << QSize(200, 150) << 100;
    QTest::newRow("100 x 100") << QSize(100, 100) << 150;
    QTest::newRow("1 x 1") << QSize(1, 1) << 199;
    QTest::newRow("null pixmap") << QSize() << 200;
}

void TestPipeline::defaultScale()
{
    QFETCH(QSize, imageSize);
    QFETCH(int, scale);

    QPixmap pixmap;
    if (imageSize.isValid()) {
        pixmap = QPixmap(imageSize);
        pixmap.fill(Qt::red);
    }
    CConfiguration::set(CFG_IMAGE, pixmap);
    CConfiguration::set(CFG_PATTERN_SCALE, 55);
    CConfiguration::computeDefaultScale();
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), scale);
}

void TestPipeline::patternSize_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QString>("geometry");
    QTest::addColumn<QSize>("patternSize");

    QTest::newRow("640 x 480 at 31") << QSize(640, 480) << 31 << QSize(198, 149) << QStringLiteral("198x149")
                                     << QSize(198, 149);
    QTest::newRow("fit keeps aspect ratio")
        << QSize(149, 450) << 1 << QSize(1, 5) << QStringLiteral("1x5") << QSize(1, 3);
    QTest::newRow("zero height") << QSize(5, 4) << 10 << QSize(1, 0) << QStringLiteral("1") << QSize(1, 1);
    QTest::newRow("zero box") << QSize(4, 4) << 10 << QSize(0, 0) << QString() << QSize(4, 4);
    QTest::newRow("enlarged") << QSize(3, 2) << 250 << QSize(8, 5) << QStringLiteral("8x5") << QSize(8, 5);
}

void TestPipeline::patternSize()
{
    QFETCH(QSize, imageSize);
    QFETCH(int, scale);
    QFETCH(QSize, box);
    QFETCH(QString, geometry);
    QFETCH(QSize, patternSize);

    QImage photo(imageSize, QImage::Format_RGB32);
    photo.fill(FIXTURE_RED);
    TestSupport::useAsPhoto(photo);
    CConfiguration::set(CFG_PATTERN_SCALE, scale);

    QCOMPARE(CConfiguration::get(CFG_PATTERN_SIZE).toSize(), box);
    QCOMPARE(QString::fromStdString(std::string(patternGeometry(box))), geometry);

    CConfiguration::scaleImage();
    Magick::Image pattern = CConfiguration::patternImage();
    QCOMPARE(QSize(int(pattern.columns()), int(pattern.rows())), patternSize);

    CConfiguration::convertToPatternColors();
    pattern = CConfiguration::patternImage();
    QCOMPARE(QSize(int(pattern.columns()), int(pattern.rows())), patternSize);
    // The source itself is never resized: at 100 % the sample has its size.
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    const Magick::Image whole = CConfiguration::sampledImage();
    QCOMPARE(QSize(int(whole.columns()), int(whole.rows())), imageSize);
}

void TestPipeline::quantumValues()
{
    // 257 × v, except for these values, which give one less.
    const QList<int> oneLess { 33, 37, 41, 45, 49, 53, 57, 61, 66, 74, 82, 90, 98, 106, 114, 122, 132, 148,
        164, 180, 196, 212, 228, 244 };
    for (int v = 0; v < 256; ++v) {
        const int expected = 257 * v - (oneLess.contains(v) ? 1 : 0);
        QVERIFY2(toQuantum(v) == expected, qPrintable(QStringLiteral("value %1").arg(v)));
    }
}

void TestPipeline::toImageChannels_data()
{
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<QRgb>("back");

    QTest::newRow("opaque white") << qRgba(255, 255, 255, 255) << Samples { 65535, 65535, 65535, 0 }
                                  << qRgba(255, 255, 255, 255);
    QTest::newRow("opaque black") << qRgba(0, 0, 0, 255) << Samples { 0, 0, 0, 0 } << qRgba(0, 0, 0, 255);
    QTest::newRow("33, 37 and 244 lose one")
        << qRgba(33, 37, 244, 255) << Samples { 8480, 9508, 62707, 0 } << qRgba(32, 36, 243, 255);
    QTest::newRow("128 stays") << qRgba(128, 1, 254, 255) << Samples { 32896, 257, 65278, 0 }
                               << qRgba(128, 1, 254, 255);
    QTest::newRow("alpha 0") << qRgba(10, 20, 30, 0) << Samples { 2570, 5140, 7710, 65535 }
                             << TRANSPARENT_WHITE;
    QTest::newRow("alpha 254") << qRgba(10, 20, 30, 254) << Samples { 2570, 5140, 7710, 257 }
                               << TRANSPARENT_WHITE;
}

void TestPipeline::toImageChannels()
{
    QFETCH(QRgb, pixel);
    QFETCH(Samples, samples);
    QFETCH(QRgb, back);

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 255));
    image.setPixel(2, 1, pixel);

    const Magick::Image converted = toImage(image, RowProgress());
    QCOMPARE(converted.columns(), size_t(3));
    QCOMPARE(converted.rows(), size_t(2));
    QVERIFY(converted.matte());
    const MagickCore::PixelPacket *p = converted.getConstPixels(2, 1, 1, 1);
    QCOMPARE((Samples { p->red, p->green, p->blue, p->opacity }), samples);

    const QImage roundTrip = toQImage(converted, RowProgress());
    QCOMPARE(roundTrip.format(), QImage::Format_ARGB32);
    QCOMPARE(roundTrip.pixel(2, 1), back);
    QCOMPARE(roundTrip.pixel(0, 0), qRgba(1, 2, 3, 255));
}

void TestPipeline::toImageReadsEveryFormat_data()
{
    QTest::addColumn<QImage::Format>("format");

    QTest::newRow("RGB32") << QImage::Format_RGB32;
    QTest::newRow("ARGB32") << QImage::Format_ARGB32;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGB888") << QImage::Format_RGB888;
    QTest::newRow("indexed") << QImage::Format_Indexed8;
    QTest::newRow("RGBA8888") << QImage::Format_RGBA8888;
}

void TestPipeline::toImageReadsEveryFormat()
{
    QFETCH(QImage::Format, format);

    // Every pixel as QImage::pixel reads it, whatever the scan-line layout.
    QImage source(17, 5, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 15, y * 60, 255 - x * 7, (x * 37 + y * 11) % 256));
    }
    const QImage image = source.convertToFormat(format);
    QCOMPARE(image.format(), format);

    const Magick::Image converted = toImage(image, RowProgress());
    for (int y = 0; y < image.height(); ++y) {
        const MagickCore::PixelPacket *row = converted.getConstPixels(0, y, size_t(image.width()), 1);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const Samples expected { toQuantum(qRed(p)), toQuantum(qGreen(p)), toQuantum(qBlue(p)),
                toQuantum(255 - qAlpha(p)) };
            const Samples actual { row[x].red, row[x].green, row[x].blue, row[x].opacity };
            QVERIFY2(actual == expected, qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestPipeline::toQImageChannels_data()
{
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<QRgb>("pixel");

    QTest::newRow("opaque 65535") << Samples { 65535, 65535, 65535, 0 } << qRgba(255, 255, 255, 255);
    QTest::newRow("8480 rounds down to 32") << Samples { 8480, 256, 257, 0 } << qRgba(32, 0, 1, 255);
    QTest::newRow("opacity 1") << Samples { 100, 200, 300, 1 } << TRANSPARENT_WHITE;
    QTest::newRow("fully transparent") << Samples { 0, 0, 0, 65535 } << TRANSPARENT_WHITE;
}

void TestPipeline::toQImageChannels()
{
    QFETCH(Samples, samples);
    QFETCH(QRgb, pixel);

    const QImage image = toQImage(magickRow({ Samples { 0, 0, 0, 0 }, samples }), RowProgress());
    QCOMPARE(image.size(), QSize(2, 1));
    QCOMPARE(image.pixel(1, 0), pixel);
    QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 0, 255));
}

void TestPipeline::earlierConversions()
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(33, 128, 255, 255));
    image.setPixel(1, 0, qRgba(10, 20, 30, 0));

    const std::unique_ptr<Magick::Image> noAlpha(toNewImage(image));
    QVERIFY(!noAlpha->matte());
    const MagickCore::PixelPacket *p = noAlpha->getConstPixels(0, 0, 2, 1);
    QCOMPARE((Samples { p[0].red, p[0].green, p[0].blue, 0 }), (Samples { 8480, 32896, 65535, 0 }));
    QCOMPARE((Samples { p[1].red, p[1].green, p[1].blue, 0 }), (Samples { 2570, 5140, 7710, 0 }));

    const std::unique_ptr<Magick::Image> withAlpha(toNewImageWithAlpha(image));
    QVERIFY(withAlpha->matte());
    PELMARO_COMPARE_IMAGES(
        toQImage(*withAlpha, RowProgress()), toQImage(toImage(image, RowProgress()), RowProgress()));

    // 32768 × 255 / 65535 = 127.5 and 8480 × 255 / 65535 = 32.99 are truncated.
    const Magick::Image samples
        = magickRow({ Samples { 8480, 32768, 65535, 0 }, Samples { 65535, 0, 32768, 40000 } });
    const std::unique_ptr<QImage> plain(toNewQImage(samples));
    QCOMPARE(plain->format(), QImage::Format_RGB32);
    QCOMPARE(plain->pixel(0, 0), qRgb(32, 127, 255));
    QCOMPARE(plain->pixel(1, 0), qRgb(255, 0, 127)); // opacity ignored

    const std::unique_ptr<QImage> fromView(toNewQImageFromView(samples));
    QCOMPARE(fromView->format(), QImage::Format_RGB32);
    QCOMPARE(fromView->pixel(0, 0), qRgb(32, 127, 255));
    QCOMPARE(fromView->pixel(1, 0), qRgb(255, 255, 255)); // any opacity: white

    const std::unique_ptr<Magick::Image> empty(toNewImage(QImage()));
    QCOMPARE(empty->columns(), size_t(0));
    QVERIFY(toQImage(Magick::Image(), RowProgress()).isNull());
}

void TestPipeline::toImageBeyondLimitThrows()
{
    QImage wide(101, 2, QImage::Format_RGB32);
    wide.fill(FIXTURE_RED);
    {
        const TestSupport::CMagickWidthLimit widthLimit(100);
        QVERIFY_THROWS_EXCEPTION(Magick::Exception, toImage(wide, RowProgress()));
    }

    QCOMPARE(toImage(wide, RowProgress()).columns(), size_t(101));
}

void TestPipeline::pipeline_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<bool>("useMaxColors");
    QTest::addColumn<QImage>("expected");

    const QImage one = fixture(QStringLiteral("onecolor.png"));
    const QImage two = fixture(QStringLiteral("twocolors.png"));
    const QImage transparent = fixture(QStringLiteral("transparent.png"));
    const QMap<QRgb, QRgb> nearest { { FIXTURE_RED, RED }, { FIXTURE_WHITE, WHITE }, { FIXTURE_BLUE, NAVY },
        { FIXTURE_GREEN, GREEN } };

    QTest::newRow("one colour, limit 10") << QStringLiteral("onecolor.png") << true << replaced(one, nearest);
    QTest::newRow("one colour, limit off")
        << QStringLiteral("onecolor.png") << false << replaced(one, nearest);
    QTest::newRow("two colours, limit 10")
        << QStringLiteral("twocolors.png") << true << replaced(two, nearest);
    QTest::newRow("two colours, limit off")
        << QStringLiteral("twocolors.png") << false << replaced(two, nearest);
    QTest::newRow("transparent pixels, limit 10")
        << QStringLiteral("transparent.png") << true << replaced(transparent, nearest);
    QTest::newRow("transparent pixels, limit off")
        << QStringLiteral("transparent.png") << false << replaced(transparent, nearest);
}

void TestPipeline::pipeline()
{
    QFETCH(QString, fixtureName);
    QFETCH(bool, useMaxColors);
    QFETCH(QImage, expected);

    TestSupport::useAsPhoto(fixture(fixtureName));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::set(CFG_USE_MAX_COLORS, useMaxColors);
    CConfiguration::set(CFG_MAX_COLORS, 10);
    CConfiguration::convertToPatternColors();

    PELMARO_COMPARE_IMAGES(patternAsQImage(), expected);
}

void TestPipeline::colourLimitOneGivesOneFloss()
{
    TestSupport::useAsPhoto(fixture(QStringLiteral("twocolors.png")));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::set(CFG_USE_MAX_COLORS, true);
    CConfiguration::set(CFG_MAX_COLORS, 1);
    CConfiguration::convertToPatternColors();

    const QImage pattern = patternAsQImage();
    const QRgb first = pattern.pixel(0, 0);
    const QList<QRgb> flosses { BLACK, WHITE, RED, GREEN, NAVY, YELLOW };
    QVERIFY2(flosses.contains(first), qPrintable(QString::number(first, 16)));
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x)
            QCOMPARE(pattern.pixel(x, y), first);
    }
}

void TestPipeline::sampleKeptForSourceAndSize()
{
    const QImage two = fixture(QStringLiteral("twocolors.png"));
    TestSupport::useAsPhoto(two);
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    const Magick::Image first = CConfiguration::sampledImage();
    QCOMPARE(first.columns(), size_t(two.width()));

    // The same source and size: the same sample, not a new one.
    CConfiguration::set(CFG_USE_MAX_COLORS, false);
    CConfiguration::convertToPatternColors();
    QCOMPARE(CConfiguration::sampledImage().constImage(), first.constImage());
    PELMARO_COMPARE_IMAGES(patternAsQImage(),
        replaced(two,
            { { FIXTURE_RED, RED }, { FIXTURE_WHITE, WHITE }, { FIXTURE_BLUE, NAVY },
                { FIXTURE_GREEN, GREEN } }));

    // A new size samples again.
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(3));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(two.width()));

    // A new source of the same size is sampled anew: the pattern shows the new picture.
    QImage grey(two.size(), QImage::Format_RGB32);
    grey.fill(GREY);
    TestSupport::useAsPhoto(grey);
    CConfiguration::convertToPatternColors();
    PELMARO_COMPARE_IMAGES(toQImage(CConfiguration::sampledImage(), RowProgress()), grey);
}

namespace {

// A picture whose neighbouring pixels all differ, with varying alpha in the formats that have it.
QImage distinctPicture(const QSize &size, QImage::Format format)
{
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y,
                qRgba((x * 7 + y) & 255, (y * 13 + x / 256) & 255, (x ^ y) & 255, (x * 3 + y * 5) & 255));
    }
    return picture.convertToFormat(format);
}

// An opaque picture in which no two pixels have the same colour (up to 16.7 million pixels), in
// an order without runs or gradients.
QImage opaqueDistinctPicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | ((quint32(y * size.width() + x) * 2654435761u) & 0xffffffu);
    }
    return picture;
}

// The first difference between two Magick images (size, class, colour space, opacity flag, colour
// map, a pixel or a colour index), or nothing.
QString magickDifference(const Magick::Image &expected, const Magick::Image &actual)
{
    const MagickCore::Image *e = expected.constImage();
    const MagickCore::Image *a = actual.constImage();
    if (e->columns != a->columns || e->rows != a->rows)
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(a->columns)
            .arg(a->rows)
            .arg(e->columns)
            .arg(e->rows);
    if (e->matte != a->matte)
        return QStringLiteral("opacity flag differs");
    if (e->storage_class != a->storage_class || e->colorspace != a->colorspace)
        return QStringLiteral("class %1, colour space %2; expected %3, %4")
            .arg(a->storage_class)
            .arg(a->colorspace)
            .arg(e->storage_class)
            .arg(e->colorspace);
    const auto same = [](const MagickCore::PixelPacket &p, const MagickCore::PixelPacket &q) {
        return p.red == q.red && p.green == q.green && p.blue == q.blue && p.opacity == q.opacity;
    };
    if (e->storage_class == MagickCore::PseudoClass) {
        if (e->colors != a->colors)
            return QStringLiteral("%1 colours, expected %2").arg(a->colors).arg(e->colors);
        for (size_t i = 0; i < e->colors; ++i) {
            if (!same(e->colormap[i], a->colormap[i]))
                return QStringLiteral("colour map entry %1 differs").arg(i);
        }
    }
    for (size_t y = 0; y < e->rows; ++y) {
        // The expected row is copied first: two images that share a pixel cache also share the
        // view the next read replaces.
        const MagickCore::PixelPacket *ep = expected.getConstPixels(0, ssize_t(y), e->columns, 1);
        const MagickCore::IndexPacket *ei = expected.getConstIndexes();
        const std::vector<MagickCore::PixelPacket> row(ep, ep + e->columns);
        const std::vector<MagickCore::IndexPacket> indexes(ei, ei ? ei + e->columns : ei);
        const MagickCore::PixelPacket *ap = actual.getConstPixels(0, ssize_t(y), a->columns, 1);
        const MagickCore::IndexPacket *ai = actual.getConstIndexes();
        if (indexes.empty() != (ai == nullptr))
            return QStringLiteral("colour indexes in only one image");
        for (size_t x = 0; x < e->columns; ++x) {
            if (!same(row[x], ap[x]) || (ai && indexes[x] != ai[x]))
                return QStringLiteral("pixel %1, %2 differs").arg(x).arg(y);
        }
    }
    return QString();
}

} // namespace

void TestPipeline::samplePictureMatchesImageMagick_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");

    QTest::newRow("997 x 613 RGB32") << QSize(997, 613) << QImage::Format_RGB32;
    QTest::newRow("613 x 997 ARGB32") << QSize(613, 997) << QImage::Format_ARGB32;
    QTest::newRow("1 x 257 premultiplied") << QSize(1, 257) << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("4099 x 3 RGB888") << QSize(4099, 3) << QImage::Format_RGB888;
    QTest::newRow("3 x 2 RGB32") << QSize(3, 2) << QImage::Format_RGB32;
}

// Sampling the picture gives exactly what converting it whole and sampling that gives, for boxes
// that shrink, keep and enlarge either side, odd ones among them.
void TestPipeline::samplePictureMatchesImageMagick()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    const QImage picture = distinctPicture(size, format);
    const Magick::Image whole = toImage(picture, RowProgress());

    QList<QSize> boxes { QSize(0, 0), QSize(1, 0), QSize(0, 1), QSize(1, 1), size, size - QSize(1, 0),
        size + QSize(0, 1), size * 2 + QSize(1, 3), QSize(size.width() / 3, size.height() / 7) };
    for (int w = 1; w <= 97; w += 3)
        boxes.append(QSize(w, (w * 37) % 101 + 1));
    for (const QSize &box : boxes) {
        const Magick::Image expected = samplePattern(whole, box);
        QList<int> values;
        const Magick::Image actual
            = samplePicture(picture, box, [&values](int value) { values.append(value); });
        const QString difference = magickDifference(expected, actual);
        QVERIFY2(difference.isEmpty(),
            qPrintable(QStringLiteral("box %1 x %2: %3").arg(box.width()).arg(box.height()).arg(difference)));
        // One progress value per sampled row: the first pixel of the picture row it comes from.
        QCOMPARE(values.size(), int(actual.rows()));
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(values.first() >= 0 && values.last() <= (size.height() - 1) * size.width());
        QCOMPARE(values.last() % size.width(), 0);
    }

    // Through the configuration: sampled at once, and again for a new size.
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(picture));
    CConfiguration::set(CFG_PATTERN_SCALE, 37);
    CConfiguration::setSourcePicture(picture, RowProgress());
    QVERIFY(CConfiguration::hasSource());
    QVERIFY(magickDifference(
        samplePattern(whole, CConfiguration::get(CFG_PATTERN_SIZE).toSize()), CConfiguration::sampledImage())
                .isEmpty());
    CConfiguration::set(CFG_PATTERN_SCALE, 160);
    QVERIFY(magickDifference(
        samplePattern(whole, CConfiguration::get(CFG_PATTERN_SIZE).toSize()), CConfiguration::sampledImage())
                .isEmpty());
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    QVERIFY(magickDifference(whole, CConfiguration::sampledImage()).isEmpty());
}

// A picture ImageMagick refuses fails as its whole conversion would, and the previous source stays.
void TestPipeline::sourcePictureKeptOnlyWhenSampled()
{
    QVERIFY(!CConfiguration::hasSource());
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(FIXTURE_RED);
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(small));
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    CConfiguration::setSourcePicture(small, RowProgress());
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(10));

    QImage wide(300, 2, QImage::Format_RGB32);
    wide.fill(FIXTURE_BLUE);
    {
        const TestSupport::CMagickWidthLimit widthLimit(200);
        QVERIFY_THROWS_EXCEPTION(Magick::Exception, CConfiguration::setSourcePicture(wide, RowProgress()));
    }
    CConfiguration::convertToPatternColors();
    QCOMPARE(CConfiguration::patternImage().columns(), size_t(10));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(20));
}

void TestPipeline::patternImageCopyKeepsItsPixels()
{
    TestSupport::useAsPhoto(fixture(QStringLiteral("twocolors.png")));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::convertToPatternColors();
    const Magick::Image before = CConfiguration::patternImage();
    const QImage beforePixels = toQImage(before, RowProgress());

    CConfiguration::set(CFG_FLOSS_SCHEME, GREY_SCHEME);
    CConfiguration::convertToPatternColors();
    QImage grey(6, 4, QImage::Format_ARGB32);
    grey.fill(GREY);
    PELMARO_COMPARE_IMAGES(patternAsQImage(), grey);

    PELMARO_COMPARE_IMAGES(toQImage(before, RowProgress()), beforePixels);
    QCOMPARE(beforePixels.pixel(0, 0), WHITE);
}

void TestPipeline::unknownSchemeKeepsPalette()
{
    TestSupport::useAsPhoto(fixture(QStringLiteral("onecolor.png")));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::set(CFG_FLOSS_SCHEME, GREY_SCHEME);
    CConfiguration::convertToPatternColors();

    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("pipeline test grey")); // titles are case-sensitive
    CConfiguration::convertToPatternColors();
    QCOMPARE(patternAsQImage().pixel(0, 0), GREY);
}

void TestPipeline::imageMagickErrorKeepsPatternImage_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("partlyTransparent");

    // Scale 90 fails in the sampling, scale 100 (same size, no new pixels) later in the mapping.
    // A render that no room can hold keeps the pattern shown where it is.
    QTest::newRow("sampling fails") << 90 << false;
    QTest::newRow("mapping fails") << 100 << false;
    QTest::newRow("partly transparent pattern kept") << 100 << true;
}

void TestPipeline::imageMagickErrorKeepsPatternImage()
{
    QFETCH(int, scale);
    QFETCH(bool, partlyTransparent);

    QImage photo(300, 2, QImage::Format_ARGB32);
    photo.fill(FIXTURE_RED);
    if (partlyTransparent) {
        for (int x = 0; x < photo.width(); x += 3)
            photo.setPixel(x, 0, qRgba(200, 30, 40, x % 256));
    }
    TestSupport::useAsPhoto(photo);
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    CConfiguration::convertToPatternColors();
    QCOMPARE(CConfiguration::patternImage().columns(), size_t(150));
    // Every sample of the pattern, 16 bits a channel.
    const auto samples = [] {
        const Magick::Image image = CConfiguration::patternImage();
        const MagickCore::PixelPacket *pixels = readPixels(image, 0, 0, image.columns(), image.rows());
        QList<quint16> all;
        for (size_t i = 0; i < image.columns() * image.rows(); ++i)
            all << pixels[i].red << pixels[i].green << pixels[i].blue << pixels[i].opacity;
        return all;
    };
    const QList<quint16> before = samples();

    {
        // A pattern wider than ImageMagick's width limit fails for real.
        const TestSupport::CMagickWidthLimit widthLimit(200);
        CConfiguration::set(CFG_PATTERN_SCALE, scale);
        QVERIFY_THROWS_EXCEPTION(Magick::Exception, CConfiguration::convertToPatternColors());
    }

    const Magick::Image pattern = CConfiguration::patternImage();
    QCOMPARE(pattern.columns(), size_t(150));
    QCOMPARE(samples(), before);
    if (!partlyTransparent) {
        QImage red(150, 1, QImage::Format_ARGB32);
        red.fill(RED);
        PELMARO_COMPARE_IMAGES(patternAsQImage().copy(0, 0, 150, 1), red);
    }
}

void TestPipeline::withoutInstance()
{
    delete CConfiguration::instance;
    CConfiguration::instance = nullptr;

    CConfiguration::setSourceImage(Magick::Image(Magick::Geometry(2, 2), Magick::Color(0, 0, 0)));
    CConfiguration::scaleImage();
    CConfiguration::loadSchemePalette();
    CConfiguration::convertToPatternColors();
    CConfiguration::computeDefaultScale();
    QVERIFY(!CConfiguration::hasSource());
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(0));
    QCOMPARE(CConfiguration::patternImage().columns(), size_t(0));

    QVERIFY(CConfiguration::create());
}

void TestPipeline::mappingAsImageMagickRemaps_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("colors");
    QTest::addColumn<bool>("threads");

    const QImage photo(TestSupport::imagesPath(QStringLiteral("photo-300x200.jpg")));
    const QImage alpha(TestSupport::imagesPath(QStringLiteral("photo-alpha-160x120.png")));
    // Every pixel a value of its own: as many searches as pixels, spread over threads. Opaque, so
    // that every pixel is compared.
    const QImage distinct = opaqueDistinctPicture(QSize(300, 200));
    QTest::newRow("jpeg photo, limit off") << photo << 0 << true;
    QTest::newRow("jpeg photo, 10 colours") << photo << 10 << true;
    QTest::newRow("png with alpha, limit off") << alpha << 0 << true;
    QTest::newRow("png with alpha, 64 colours") << alpha << 64 << true;
    QTest::newRow("all values distinct, limit off") << distinct << 0 << true;
    QTest::newRow("all values distinct, no threads to be had") << distinct << 0 << false;
    QTest::newRow("distinct values, partly transparent")
        << distinctPicture(QSize(300, 200), QImage::Format_ARGB32) << 0 << true;
}

// The pattern image is what ImageMagick's own remap of the (reduced) sample gives, opacity aside:
// every pixel that is not opaque in the sample is transparent.
void TestPipeline::mappingAsImageMagickRemaps()
{
    QFETCH(QImage, picture);
    QFETCH(int, colors);
    QFETCH(bool, threads);

    TestSupport::freshPattern(picture, SCHEME, colors);
    Magick::Image remapped = CConfiguration::sampledImage();
    if (colors > 0)
        reduceSampleColors(remapped, colors);
    remapped.modifyImage();
    remapped.map(*CSchemeManager::findScheme(SCHEME)->paletteImage(), false);
    QImage expected = toQImage(remapped, RowProgress());
    const QImage sample = toQImage(CConfiguration::sampledImage(), RowProgress());
    int blanked = 0;
    for (int y = 0; y < sample.height(); ++y) {
        for (int x = 0; x < sample.width(); ++x) {
            if (qAlpha(sample.pixel(x, y)) != 255) {
                expected.setPixel(x, y, TRANSPARENT_WHITE);
                ++blanked;
            }
        }
    }
    // An opaque picture has every pixel compared.
    if (!picture.hasAlphaChannel())
        QCOMPARE(blanked, 0);

    if (!threads) {
        const TestSupport::CNoNewThreads noThreads;
        CConfiguration::convertToPatternColors();
    }
    PELMARO_COMPARE_IMAGES(patternAsQImage(), expected);
}

void TestPipeline::mappingInBands_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("mostDistinct");

    const QImage distinct = opaqueDistinctPicture(QSize(300, 200));
    const QImage photo(TestSupport::imagesPath(QStringLiteral("photo-300x200.jpg")));
    // 300 values a row.
    QTest::newRow("distinct, a band a row") << distinct << 1;
    QTest::newRow("distinct, bands of four rows") << distinct << 1000;
    QTest::newRow("distinct, two bands") << distinct << 30000;
    QTest::newRow("distinct, one band") << distinct << 60000;
    // Values that come back in later bands.
    QTest::newRow("photo, bands of a few rows") << photo << 500;
    QTest::newRow("narrow and tall, a band a row") << opaqueDistinctPicture(QSize(3, 3000)) << 2;
}

// However many distinct values a band may hold, every pixel is what ImageMagick's own remap gives.
void TestPipeline::mappingInBands()
{
    QFETCH(QImage, picture);
    QFETCH(int, mostDistinct);

    const Magick::Image palette = *CSchemeManager::findScheme(SCHEME)->paletteImage();
    const Magick::Image image = toImage(picture, RowProgress());
    const QImage original = toQImage(image, RowProgress());
    Magick::Image expected = image;
    expected.modifyImage();
    expected.map(palette, false);
    Magick::Image actual = image;
    actual.modifyImage();
    mapOntoPalette(actual, palette, size_t(mostDistinct));

    PELMARO_COMPARE_IMAGES(toQImage(actual, RowProgress()), toQImage(expected, RowProgress()));
    // The image mapped is a copy: the original keeps its pixels.
    PELMARO_COMPARE_IMAGES(toQImage(image, RowProgress()), original);
}

namespace {

// What went wrong when a thread was to be started.
enum class ThreadFailure { None, NoMemory, NoThread };

// A piece of work for runOnThreads that fails to be copied into the thread that should start at
// a given place: its copy constructor throws as starting a thread throws when nothing is left.
// Each call takes tasks from the shared queue and counts them.
struct CFailingWork
{
    std::atomic<int> *next;
    std::vector<std::atomic<int>> *done;
    std::atomic<int> *threadsRun;
    int failAt; // the copy (1, 2 ...) that fails; 0: none
    ThreadFailure failure;
    std::shared_ptr<std::atomic<int>> copies = std::make_shared<std::atomic<int>>(0);
    bool original = true;

    CFailingWork(std::atomic<int> *next, std::vector<std::atomic<int>> *done, std::atomic<int> *threadsRun,
        int failAt, ThreadFailure failure)
        : next(next)
        , done(done)
        , threadsRun(threadsRun)
        , failAt(failAt)
        , failure(failure)
    { }
    CFailingWork(const CFailingWork &other)
        : next(other.next)
        , done(other.done)
        , threadsRun(other.threadsRun)
        , failAt(other.failAt)
        , failure(other.failure)
        , copies(other.copies)
        , original(false)
    {
        // Only copies of the caller's object are threads about to start.
        if (!other.original || ++*copies < failAt)
            return;
        if (failure == ThreadFailure::NoMemory)
            throw std::bad_alloc();
        if (failure == ThreadFailure::NoThread)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    CFailingWork &operator=(const CFailingWork &) = delete;

    void operator()(size_t) const
    {
        ++*threadsRun;
        for (int task = (*next)++; task < int(done->size()); task = (*next)++) {
            ++(*done)[size_t(task)];
            // Slow enough that the threads started share the tasks.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(ThreadFailure)

void TestPipeline::threadsNotStartedLeaveTheWorkToOthers_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<ThreadFailure>("failure");
    QTest::addColumn<bool>("noNewThreads");
    QTest::addColumn<int>("threadsRun");

    // Six threads asked for: the calling thread and five new ones.
    QTest::newRow("all started") << 0 << ThreadFailure::None << false << 6;
    QTest::newRow("no memory for the first") << 1 << ThreadFailure::NoMemory << false << 1;
    QTest::newRow("no memory for the third") << 3 << ThreadFailure::NoMemory << false << 3;
    QTest::newRow("no thread for the fifth") << 5 << ThreadFailure::NoThread << false << 5;
    QTest::newRow("no threads in the process") << 0 << ThreadFailure::None << true << 1;
}

// Every thread that started is joined and the ones that run do all the work, whatever keeps the
// others from starting; nothing escapes (an exception would leave a started thread joinable, and
// its destruction would end the program).
void TestPipeline::threadsNotStartedLeaveTheWorkToOthers()
{
    QFETCH(int, failAt);
    QFETCH(ThreadFailure, failure);
    QFETCH(bool, noNewThreads);
    QFETCH(int, threadsRun);

    std::atomic<int> next { 0 };
    std::vector<std::atomic<int>> done(2000);
    std::atomic<int> run { 0 };
    const CFailingWork work(&next, &done, &run, failAt, failure);
    {
        std::unique_ptr<TestSupport::CNoNewThreads> noThreads;
        if (noNewThreads)
            noThreads = std::make_unique<TestSupport::CNoNewThreads>();
        runOnThreads(6, work);
    }

    QCOMPARE(run.load(), threadsRun);
    for (size_t task = 0; task < done.size(); ++task)
        QVERIFY2(
            done[task] == 1, qPrintable(QStringLiteral("task %1 done %2 times").arg(task).arg(done[task])));
}

void TestPipeline::reductionAsImageMagickQuantizes_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("colors");

    const QList<int> limits { 1, 2, 10, 64, 256 };
    const QList<QPair<const char *, QString>> pictures {
        { "jpeg photo", QStringLiteral("images/photo-300x200.jpg") },
        { "png with alpha", QStringLiteral("images/photo-alpha-160x120.png") },
        { "bmp photo", QStringLiteral("images/photo-96x64.bmp") },
        { "grey", QString() },
    };
    for (const auto &picture : pictures) {
        for (const int colors : limits)
            QTest::addRow("%s, %d colours", picture.first, colors) << picture.second << colors;
    }
}

void TestPipeline::reductionAsImageMagickQuantizes()
{
    QFETCH(QString, picture);
    QFETCH(int, colors);

    const QImage photo = picture.isEmpty() ? greyPicture() : QImage(TestSupport::dataPath(picture));
    QVERIFY(!photo.isNull());
    const Magick::Image sample = sampleOf(photo);

    Magick::Image reduced = sample;
    reduceSampleColors(reduced, colors);
    const QString diff = magickDifference(quantizedPlainly(sample, colors), reduced);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The sample itself is left alone.
    const QString sampleDiff = magickDifference(sampleOf(photo), sample);
    QVERIFY2(sampleDiff.isEmpty(), qPrintable(sampleDiff));
}

void TestPipeline::reductionAheadIsTheSameReduction()
{
    const QImage photo(TestSupport::imagesPath(QStringLiteral("photo-300x200.jpg")));
    const Magick::Image sample = sampleOf(photo);
    CQuantizeAhead ahead;

    // Each limit in turn, asked of an idle worker and taken while it may still be running.
    for (const int colors : { 10, 3, 40 }) {
        ahead.request(7, colors, sample);
        Magick::Image reduced;
        QVERIFY(ahead.take(7, colors, &reduced));
        const QString diff = magickDifference(quantizedPlainly(sample, colors), reduced);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1 colours: %2").arg(colors).arg(diff)));
    }

    // Requests in quick succession, as a spin box gives them: the newest is done and kept, the
    // others gave way to it, and a take for them leaves the image it is given alone.
    for (int colors = 2; colors <= 12; ++colors)
        ahead.request(8, colors, sample);
    QTRY_VERIFY(!CQuantizeAheadProbe::busy(ahead));
    Magick::Image reduced;
    QVERIFY(ahead.take(8, 12, &reduced));
    QVERIFY(magickDifference(quantizedPlainly(sample, 12), reduced).isEmpty());
    for (int colors = 2; colors <= 12; colors += 5) {
        ahead.request(8, colors - 1, sample);
        ahead.request(8, colors, sample);
        QTRY_VERIFY(!CQuantizeAheadProbe::busy(ahead));
        Magick::Image untouched = reduced;
        QVERIFY(!ahead.take(8, colors - 1, &untouched));
        QCOMPARE(untouched.constImage(), reduced.constImage());
    }

    // The caller's sample was not touched by the worker.
    QVERIFY(magickDifference(sampleOf(photo), sample).isEmpty());
}

void TestPipeline::reductionAheadOnlyForWhatWasAsked()
{
    const QImage photo(TestSupport::imagesPath(QStringLiteral("photo-300x200.jpg")));
    const Magick::Image sample = sampleOf(photo);
    Magick::Image untouched(Magick::Geometry(1, 1), Magick::Color(0, 0, 0));
    const MagickCore::Image *original = untouched.constImage();

    CQuantizeAhead ahead;
    // Nothing asked yet: no result, and no waiting.
    QVERIFY(!ahead.take(1, 10, &untouched));
    ahead.request(1, 10, sample);
    Magick::Image reduced;
    QVERIFY(ahead.take(1, 10, &reduced));
    // Handed over once.
    QVERIFY(!ahead.take(1, 10, &untouched));

    // A finished result is kept until it is taken.
    ahead.request(5, 12, sample);
    QTRY_VERIFY(!CQuantizeAheadProbe::busy(ahead));
    QVERIFY(CQuantizeAheadProbe::holdsResult(ahead));
    QVERIFY(ahead.take(5, 12, &reduced));
    QVERIFY(!CQuantizeAheadProbe::holdsResult(ahead));

    // Taking another sample or another limit gives up what was asked before, whether it was
    // waiting or running: nothing is kept for it. The running job is a long one (a large noisy
    // sample at many colours), so that it is seen running.
    const Magick::Image large = sampleOf(distinctPicture(QSize(1000, 750), QImage::Format_RGB32));
    // Another sample, then another limit.
    for (const auto &[otherSample, otherColors] :
        { std::pair<quint64, int>(9, 200), std::pair<quint64, int>(8, 10) }) {
        ahead.request(8, 200, large);
        QTRY_VERIFY(CQuantizeAheadProbe::running(ahead));
        QVERIFY(!ahead.take(otherSample, otherColors, &untouched));
        QTRY_VERIFY_WITH_TIMEOUT(!CQuantizeAheadProbe::busy(ahead), 60000);
        QVERIFY(!CQuantizeAheadProbe::holdsResult(ahead));
        ahead.request(5, 10, sample);
        QVERIFY(!ahead.take(otherSample, otherColors, &untouched));
        QTRY_VERIFY(!CQuantizeAheadProbe::busy(ahead));
        QVERIFY(!CQuantizeAheadProbe::holdsResult(ahead));
    }
    QCOMPARE(untouched.constImage(), original);

    {
        // A sample ImageMagick refuses to copy gives no result; the caller's own reduction reports it.
        const TestSupport::CMagickWidthLimit widthLimit(100);
        ahead.request(3, 10, sample);
        QVERIFY(!ahead.take(3, 10, &untouched));
        QCOMPARE(untouched.constImage(), original);
    }

    {
        // Without a worker thread there is no job, and nothing to wait for.
        {
            const TestSupport::CNoNewThreads noThreads;
            CQuantizeAhead alone;
            alone.request(2, 10, sample);
            QVERIFY(!alone.take(2, 10, &untouched));
        }
        QCOMPARE(untouched.constImage(), original);
    }

    // Destroyed with a job running: it waits for the job and ends cleanly.
    auto busy = std::make_unique<CQuantizeAhead>();
    busy->request(4, 200, sample);
    busy.reset();
}

// Going back to a limit whose reduction is done or running, while another job runs or waits: that
// reduction is kept, and the other is given up.
void TestPipeline::reductionAheadKeptWhenAskedAgain()
{
    // A large noisy sample at many colours takes long enough to be seen running.
    const Magick::Image large = sampleOf(distinctPicture(QSize(1000, 750), QImage::Format_RGB32));
    CQuantizeAhead ahead;

    // Limit 10 done, 200 running, back to 10.
    ahead.request(1, 10, large);
    QTRY_VERIFY(!CQuantizeAheadProbe::busy(ahead));
    ahead.request(1, 200, large);
    QTRY_VERIFY(CQuantizeAheadProbe::running(ahead));
    ahead.request(1, 10, large);
    QTRY_VERIFY_WITH_TIMEOUT(!CQuantizeAheadProbe::busy(ahead), 60000);
    Magick::Image reduced;
    QVERIFY(ahead.take(1, 10, &reduced));
    QVERIFY(magickDifference(quantizedPlainly(large, 10), reduced).isEmpty());

    // 200 running, 10 waiting, back to 200: the waiting job is given up.
    ahead.request(2, 200, large);
    QTRY_VERIFY(CQuantizeAheadProbe::running(ahead));
    ahead.request(2, 10, large);
    ahead.request(2, 200, large);
    QTRY_VERIFY_WITH_TIMEOUT(!CQuantizeAheadProbe::busy(ahead), 60000);
    QVERIFY(ahead.take(2, 200, &reduced));
    QVERIFY(magickDifference(quantizedPlainly(large, 200), reduced).isEmpty());
}

void TestPipeline::reductionAheadOnlyForItsSample()
{
    const QImage photo(TestSupport::imagesPath(QStringLiteral("photo-300x200.jpg")));
    QImage grey(photo.size(), QImage::Format_RGB32);
    grey.fill(GREY);
    const QImage greyTen = TestSupport::freshPattern(grey, SCHEME, 10);
    const QImage tenGrey = TestSupport::freshPattern(photo, GREY_SCHEME, 10);
    const QImage twelve = TestSupport::freshPattern(photo, SCHEME, 12);
    const QImage ten = TestSupport::freshPattern(photo, SCHEME, 10);

    // Scheme and limit changes, reduced ahead or not, give what a fresh start gives.
    CConfiguration::set(CFG_FLOSS_SCHEME, GREY_SCHEME);
    CConfiguration::convertToPatternColors();
    PELMARO_COMPARE_IMAGES(patternAsQImage(), tenGrey);
    CConfiguration::set(CFG_FLOSS_SCHEME, SCHEME);
    CConfiguration::set(CFG_MAX_COLORS, 12);
    CConfiguration::reduceColorsAhead();
    QVERIFY(CQuantizeAheadProbe::reducingAhead());
    CConfiguration::convertToPatternColors();
    PELMARO_COMPARE_IMAGES(patternAsQImage(), twelve);
    CConfiguration::set(CFG_MAX_COLORS, 10);
    CConfiguration::convertToPatternColors();
    PELMARO_COMPARE_IMAGES(patternAsQImage(), ten);

    // A new picture of the same size, with the same limit: its own reduction, not the one made
    // ahead for the picture before.
    CConfiguration::reduceColorsAhead();
    QVERIFY(CQuantizeAheadProbe::reducingAhead());
    TestSupport::useAsPhoto(grey);
    CConfiguration::reduceColorsAhead(); // nothing sampled yet: no job
    CConfiguration::convertToPatternColors();
    PELMARO_COMPARE_IMAGES(patternAsQImage(), greyTen);
}

QTEST_MAIN(TestPipeline)
#include "tst_pipeline.moc"
