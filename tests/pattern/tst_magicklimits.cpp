// What ImageMagick's resource limits let the pipeline make, checked against ImageMagick itself,
// and its errors in plain words.

#include <QImage>
#include <QPixmap>
#include <QTest>

#include <Magick++.h>

#include "configuration.h"
#include "magicklimits.h"
#include "patterntestsupport.h"

Q_DECLARE_METATYPE(CPatternLimit)

namespace {

using Limits = QList<TestSupport::CMagickLimits::Limit>;

const MagickCore::MagickSizeType MB = 1000 * 1000;

QImage gradient(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256));
    }
    return image;
}

// A fresh configuration whose photo is picture, at scale 100 with DMC and a limit of 10 colours
// (used or not).
void useAtFullScale(const QImage &picture, bool colourLimit)
{
    CConfiguration::reset();
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(picture));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::set(CFG_USE_MAX_COLORS, colourLimit);
    CConfiguration::set(CFG_MAX_COLORS, 10);
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
}

} // namespace

class TestMagickLimits : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void limitAgreesWithImageMagick_data();
    void limitAgreesWithImageMagick();
    void largestFittingScale();
    void noReductionAheadBeyondLimits();
    void plainWords_data();
    void plainWords();
};

void TestMagickLimits::limitAgreesWithImageMagick_data()
{
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<bool>("colourLimit");
    QTest::addColumn<CPatternLimit>("expected");
    // false: the limit is only asked, the pipeline not run.
    QTest::addColumn<bool>("run");

    // A pattern of 400 x 300: a pixel cache holds 0.96 MB, 1.2 MB with colour indexes.
    using MagickCore::AreaResource;
    using MagickCore::DiskResource;
    using MagickCore::HeightResource;
    using MagickCore::MemoryResource;
    using MagickCore::WidthResource;
    QTest::newRow("within the limits") << Limits() << true << CPatternLimit::None << true;
    QTest::newRow("wider than the width limit")
        << Limits { { WidthResource, 300 } } << true << CPatternLimit::Width << true;
    QTest::newRow("taller than the height limit")
        << Limits { { HeightResource, 200 } } << true << CPatternLimit::Height << true;
    QTest::newRow("in memory, no disk")
        << Limits { { MemoryResource, 8 * MB }, { DiskResource, 1 } } << true << CPatternLimit::None << true;
    QTest::newRow("beyond memory, no disk") << Limits { { MemoryResource, 3 * MB / 2 }, { DiskResource, 1 } }
                                            << true << CPatternLimit::Storage << true;
    QTest::newRow("beyond the area limit, on disk")
        << Limits { { AreaResource, 1000 }, { DiskResource, 10 * MB } } << true << CPatternLimit::None
        << true;
    QTest::newRow("beyond the area limit and the disk")
        << Limits { { AreaResource, 1000 }, { DiskResource, 2 * MB } } << true << CPatternLimit::Storage
        << true;
    QTest::newRow("two caches on disk without the colour limit")
        << Limits { { MemoryResource, 1 }, { DiskResource, 5 * MB / 2 } } << false << CPatternLimit::None
        << true;
    // ImageMagick reports this failure by a pixel row it cannot give.
    QTest::newRow("two caches with colour indexes beyond the disk")
        << Limits { { MemoryResource, 1 }, { DiskResource, 16 * MB / 5 } } << true << CPatternLimit::Storage
        << true;
    QTest::newRow("three caches beyond the disk with the colour limit") << Limits { { MemoryResource, 1 },
        { DiskResource, 5 * MB / 2 } } << true << CPatternLimit::Storage << true;
}

void TestMagickLimits::limitAgreesWithImageMagick()
{
    QFETCH(Limits, limits);
    QFETCH(bool, colourLimit);
    QFETCH(CPatternLimit, expected);
    QFETCH(bool, run);

    const QSize size(400, 300);
    const QImage picture = gradient(size);
    useAtFullScale(picture, colourLimit);
    // The scheme's palette is made before the limits are lowered, as the wizard's first render does.
    CConfiguration::loadSchemePalette();

    const TestSupport::CMagickLimits lowered(limits);
    QCOMPARE(patternSizeLimit(size, colourLimit), expected);
    if (!run)
        return;

    // ImageMagick makes the pattern exactly when no limit was found.
    QString error;
    try {
        CConfiguration::setSourcePicture(picture, RowProgress());
        CConfiguration::convertToPatternColors();
    } catch (const Magick::Exception &exception) {
        error = plainMagickError(exception);
    }
    QVERIFY2(error.isEmpty() == (expected == CPatternLimit::None), qPrintable(error));
}

void TestMagickLimits::largestFittingScale()
{
    // 300 x 200 at scale s is 3s x 2s stitches: below 20000 pixels up to scale 57, in memory only.
    const TestSupport::CMagickLimits lowered(
        { { MagickCore::AreaResource, 20000 }, { MagickCore::DiskResource, 1 } });
    QCOMPARE(patternSizeAt(QSize(300, 200), 57), QSize(171, 114));
    QCOMPARE(::largestFittingScale(QSize(300, 200), 250, true), 57);
    QCOMPARE(::largestFittingScale(QSize(300, 200), 40, true), 40);
    // Nothing fits a picture wider than the width limit at every scale.
    const TestSupport::CMagickLimits narrow({ { MagickCore::WidthResource, 1 } });
    QCOMPARE(::largestFittingScale(QSize(300, 200), 250, true), 0);
}

// The reduction ahead, started by the Pattern page's timer before any render, asks the limits as
// the render does: beyond them it starts no job that would fill memory or disk.
void TestMagickLimits::noReductionAheadBeyondLimits()
{
    const QSize size(400, 300);
    const QImage picture = gradient(size);
    useAtFullScale(picture, false);
    // Made without the colour limit, the pattern fits the limits below; with it, it does not.
    CConfiguration::setSourcePicture(picture, RowProgress());
    CConfiguration::convertToPatternColors();
    CConfiguration::set(CFG_USE_MAX_COLORS, true);

    {
        const TestSupport::CMagickLimits lowered(
            { { MagickCore::MemoryResource, 1 }, { MagickCore::DiskResource, 5 * MB / 2 } });
        QCOMPARE(patternSizeLimit(size, true), CPatternLimit::Storage);
        CConfiguration::reduceColorsAhead();
        QVERIFY(!CQuantizeAheadProbe::reducingAhead());
    }
    CConfiguration::reduceColorsAhead();
    QVERIFY(CQuantizeAheadProbe::reducingAhead());
}

void TestMagickLimits::plainWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expected");

    QTest::newRow("width limit") << 0 << QStringLiteral("width or height exceeds limit");
    QTest::newRow("file name quoted")
        << 1 << QStringLiteral("unable to open image: No such file or directory");
}

void TestMagickLimits::plainWords()
{
    QFETCH(int, error);
    QFETCH(QString, expected);

    QString raw;
    QString plain;
    try {
        if (error == 0) {
            const TestSupport::CMagickLimits narrow({ { MagickCore::WidthResource, 10 } });
            Magick::Image image(Magick::Geometry(20, 1), Magick::Color(0, 0, 0));
            image.modifyImage();
        } else {
            Magick::Image image;
            image.read("/nonexistent-folder/photo.png");
        }
    } catch (const Magick::Exception &exception) {
        raw = QString::fromLocal8Bit(exception.what());
        plain = plainMagickError(exception);
    }
    // The raw text names ImageMagick's source file; the plain one does not.
    QVERIFY2(raw.contains(QLatin1String(".c/")), qPrintable(raw));
    QCOMPARE(plain, expected);
}

QTEST_MAIN(TestMagickLimits)
#include "tst_magicklimits.moc"
