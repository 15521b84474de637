// What ImageMagick's resource limits let the pipeline make, checked against ImageMagick itself,
// and its errors in plain words.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <Magick++.h>

#include "configuration.h"
#include "imaging/magicklimits.h"
#include "imaging/pixelcache.h"
#include "patterntestsupport.h"
#include "testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <new>

Q_DECLARE_METATYPE(CPatternLimit)

namespace {

using Limits = QList<TestSupport::CMagickLimits::Limit>;

const MagickCore::MagickSizeType MB = 1000 * 1000;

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

// Set in a child process: it reports the folders of ImageMagick's temporary files and ends.
const char REPORT_FOLDERS[] = "PELMARO_TEST_REPORT_MAGICK_FOLDERS";

// Whether a pattern of the scale renders (the size check bypassed) after one of scale 10 with the
// same colour limit was shown.
bool rendersAfterSmallPattern(int scale, bool colourLimit)
{
    CConfiguration::set(CFG_USE_MAX_COLORS, colourLimit);
    CConfiguration::set(CFG_MAX_COLORS, 10);
    try {
        for (const int step : { 10, scale }) {
            CConfiguration::set(CFG_PATTERN_SCALE, step);
            CConfiguration::sampledImage();
            CConfiguration::convertToPatternColors();
        }
    } catch (const Magick::Exception &) {
        return false;
    }
    return true;
}

// Set in a child process: it renders a pattern of the photo of oneAnswerWhateverTheRoute ("scale
// colourLimit", then ImageMagick's limits as "resource value" pairs), and ends with 0 when it rendered.
const char RENDER_ONCE[] = "PELMARO_TEST_RENDER_ONCE";

const QSize ROUTE_PHOTO(300, 200);

// The photo of oneAnswerWhateverTheRoute made the pattern at scale 10 with the colour limit, as the
// wizard makes the first pattern.
void startRoute(const QImage &picture)
{
    useAtFullScale(picture, true);
    CConfiguration::set(CFG_PATTERN_SCALE, 10);
    CConfiguration::loadSchemePalette();
    CConfiguration::setSourcePicture(picture, RowProgress());
    CConfiguration::convertToPatternColors();
}

// What the child of rendersInChild ends with: 0 when the pattern rendered, RENDER_REFUSED when
// ImageMagick refused it; anything else (a crash, a timeout, an error outside the render) is no
// answer.
const int RENDER_REFUSED = 3;

// rendersAfterSmallPattern in a child process that starts as oneAnswerWhateverTheRoute and lowers
// ImageMagick's limits to limits: a render that ImageMagick fails may leave part of its caches
// counted as in use, which would lower the room of every later render here. The child's exit
// code, or -1 when it did not end by itself.
int rendersInChild(int scale, bool colourLimit, const Limits &limits)
{
    QStringList values { QString::number(scale), QString::number(int(colourLimit)) };
    for (const TestSupport::CMagickLimits::Limit &limit : limits)
        values << QString::number(int(limit.first)) << QString::number(limit.second);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RENDER_ONCE), values.join(QLatin1Char(' ')));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// The folder of a disk cache ImageMagick makes now, found among the files the process has open or
// mapped into memory (ImageMagick maps a disk cache when it can, and closes the file then).
// The ImageMagick cache files this process has open or mapped.
QStringList openCacheFiles()
{
    QStringList files;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::Files | QDir::System))
        files << descriptor.symLinkTarget();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray &line : maps.readAll().split('\n'))
            files << QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    }
    QStringList caches;
    for (const QString &name : files) {
        if (QFileInfo(name).fileName().startsWith(QLatin1String("magick-")))
            caches << QFileInfo(name).absoluteFilePath();
    }
    return caches;
}

// The folder of a disk cache ImageMagick makes now. Files the process had open before do not
// count: a child inherits the test process's open cache files.
QString diskCacheFolder()
{
    const QStringList before = openCacheFiles();
    const TestSupport::CMagickLimits onDisk({ { MagickCore::AreaResource, 1 } });
    Magick::Image image(Magick::Geometry(64, 64), Magick::Color(0, 0, 0));
    writePixels(image, 0, 0, 64, 64);
    image.syncPixels();
    for (const QString &name : openCacheFiles()) {
        if (!before.contains(name))
            return QFileInfo(name).absolutePath();
    }
    return QString();
}

// Whether every scale of the picture from 1 to 250 is accepted, with and without the colour
// limit (scales 1..250, then 251..500).
QList<bool> acceptedScales(const QSize &picture)
{
    QList<bool> accepted;
    for (const bool colourLimit : { true, false }) {
        for (int scale = 1; scale <= 250; ++scale)
            accepted << (patternSizeLimit(patternSizeAt(picture, scale), colourLimit, picture)
                == CPatternLimit::None);
    }
    return accepted;
}

// The photo of the rows on the pattern shown when ImageMagick's room changes: 400 x 300 is
// 120,000 stitches, under 1 MB at scale 100, 6 MB at scale 250.
const QSize SHOWN_PHOTO(400, 300);

using TestSupport::onDisk;

// The configuration's pattern as a picture; a null image when there is none.
QImage shownPattern()
{
    const Magick::Image pattern = CConfiguration::patternImage();
    return pattern.columns() == 0 ? QImage() : toQImage(pattern, RowProgress());
}

// The anonymous memory of this process (RssAnon) in megabytes of 2^20 bytes; -1 when unknown.
double anonymousMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

class TestMagickLimits : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

public:
    // Before the test starts: in a child process asked for it, prints the folder the size check
    // inspects and the folder of a disk cache ImageMagick makes, one a line, and ends.
    static void initMain();

private slots:
    void limitAgreesWithImageMagick_data();
    void limitAgreesWithImageMagick();
    void largestFittingScale();
    void noReductionAheadBeyondLimits();
    void oneAnswerWhateverTheRoute_data();
    void oneAnswerWhateverTheRoute();
    void shownPatternStaysWhenTheRoomShrinks();
    void shownPatternOnDiskStaysOutOfMemory();
    void failedRenderMakesTheShownPatternAgain_data();
    void failedRenderMakesTheShownPatternAgain();
    void temporaryFolder_data();
    void temporaryFolder();
    void ownDiskCachesLeaveTheRoom();
    void pictureSides();
    void plainWords_data();
    void plainWords();
};

void TestMagickLimits::initMain()
{
    if (qEnvironmentVariableIsSet(RENDER_ONCE)) {
        const QStringList values = qEnvironmentVariable(RENDER_ONCE).split(QLatin1Char(' '));
        int argc = 1;
        char name[] = "tst_magicklimits";
        char *argv[] = { name, nullptr };
        const QGuiApplication application(argc, argv);
        setUpImageMagick(nullptr);
        startRoute(TestSupport::gradient(ROUTE_PHOTO));
        Limits limits;
        for (int i = 2; i + 1 < values.size(); i += 2)
            limits.append({ MagickCore::ResourceType(values.at(i).toInt()), values.at(i + 1).toULongLong() });
        bool rendered = false;
        {
            const TestSupport::CMagickLimits lowered(limits);
            rendered = rendersAfterSmallPattern(values.value(0).toInt(), values.value(1).toInt() != 0);
        }
        shutDownImageMagick();
        std::exit(rendered ? 0 : RENDER_REFUSED);
    }
    if (!qEnvironmentVariableIsSet(REPORT_FOLDERS))
        return;
    setUpImageMagick(nullptr);
    std::printf("%s\n%s\n", qPrintable(magickTemporaryFolder()), qPrintable(diskCacheFolder()));
    std::fflush(stdout);
    shutDownImageMagick();
    std::exit(0);
}

void TestMagickLimits::limitAgreesWithImageMagick_data()
{
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<bool>("colourLimit");
    QTest::addColumn<CPatternLimit>("expected");

    // A pattern of 400 x 300 stitches. The check follows the render's caches, with nothing else
    // held (the pattern shown is set aside when the render does not fit beside it): with the colour
    // limit (its sample reduced in place at this size) the pattern fits from about 2.5 MB; without
    // it, whose mapping holds small images of up to 120,000 distinct values beside the sample, from
    // about 3.2 MB, or in 1.5 MB of memory and 2.5 MB of disk together.
    using MagickCore::AreaResource;
    using MagickCore::DiskResource;
    using MagickCore::HeightResource;
    using MagickCore::MemoryResource;
    using MagickCore::WidthResource;
    QTest::newRow("within the limits") << Limits() << true << CPatternLimit::None;
    QTest::newRow("wider than the width limit")
        << Limits { { WidthResource, 300 } } << true << CPatternLimit::Width;
    QTest::newRow("taller than the height limit")
        << Limits { { HeightResource, 200 } } << true << CPatternLimit::Height;
    QTest::newRow("in memory, no disk")
        << Limits { { MemoryResource, 4 * MB }, { DiskResource, 1 } } << true << CPatternLimit::None;
    QTest::newRow("beyond memory, no disk")
        << Limits { { MemoryResource, 2 * MB }, { DiskResource, 1 } } << true << CPatternLimit::Storage;
    QTest::newRow("in more memory without the colour limit")
        << Limits { { MemoryResource, 4 * MB }, { DiskResource, 1 } } << false << CPatternLimit::None;
    QTest::newRow("beyond memory without the colour limit")
        << Limits { { MemoryResource, 3 * MB }, { DiskResource, 1 } } << false << CPatternLimit::Storage;
    QTest::newRow("beyond the area limit, on disk")
        << Limits { { AreaResource, 1000 }, { DiskResource, 3 * MB } } << true << CPatternLimit::None;
    QTest::newRow("beyond the area limit and the disk")
        << Limits { { AreaResource, 1000 }, { DiskResource, 2 * MB } } << true << CPatternLimit::Storage;
    QTest::newRow("on disk without the colour limit")
        << Limits { { MemoryResource, 1 }, { DiskResource, 4 * MB } } << false << CPatternLimit::None;
    QTest::newRow("beyond memory and disk without the colour limit")
        << Limits { { MemoryResource, 1 }, { DiskResource, 3 * MB } } << false << CPatternLimit::Storage;
    QTest::newRow("in memory and on disk together without the colour limit")
        << Limits { { MemoryResource, 3 * MB / 2 }, { DiskResource, 5 * MB / 2 } } << false
        << CPatternLimit::None;
    QTest::newRow("beyond memory and disk together without the colour limit")
        << Limits { { MemoryResource, 3 * MB / 2 }, { DiskResource, 3 * MB / 2 } } << false
        << CPatternLimit::Storage;
}

void TestMagickLimits::limitAgreesWithImageMagick()
{
    QFETCH(Limits, limits);
    QFETCH(bool, colourLimit);
    QFETCH(CPatternLimit, expected);

    const QSize size(400, 300);
    const QImage picture = TestSupport::gradient(size);
    useAtFullScale(picture, colourLimit);
    // The scheme's palette is made before the limits are lowered, as the wizard's first render does.
    CConfiguration::loadSchemePalette();

    const TestSupport::CMagickLimits lowered(limits);
    QCOMPARE(patternSizeLimit(size, colourLimit), expected);
    // A refusal for room sets aside what the program may hold beside the render; here it holds
    // nothing, so ImageMagick might still make the pattern.
    if (expected == CPatternLimit::Storage)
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
    const QImage picture = TestSupport::gradient(size);
    useAtFullScale(picture, false);
    // Made without the colour limit, the pattern fits the limits below; with it, it does not.
    CConfiguration::setSourcePicture(picture, RowProgress());
    CConfiguration::convertToPatternColors();
    CConfiguration::set(CFG_USE_MAX_COLORS, true);

    {
        const TestSupport::CMagickLimits lowered(
            { { MagickCore::MemoryResource, 1 }, { MagickCore::DiskResource, 2 * MB } });
        QCOMPARE(patternSizeLimit(size, true), CPatternLimit::Storage);
        CConfiguration::reduceColorsAhead();
        QVERIFY(!CQuantizeAheadProbe::reducingAhead());
    }
    CConfiguration::reduceColorsAhead();
    QVERIFY(CQuantizeAheadProbe::reducingAhead());
}

void TestMagickLimits::oneAnswerWhateverTheRoute_data()
{
    QTest::addColumn<Limits>("limits");

    // 300 x 200 at scale s is 3s x 2s stitches: a few megabytes hold patterns up to about scale
    // 200, so the routes below meet the limit often.
    QTest::newRow("in memory") << Limits { { MagickCore::MemoryResource, 6 * MB },
        { MagickCore::DiskResource, 1 } };
    QTest::newRow("on disk") << Limits { { MagickCore::AreaResource, 1 },
        { MagickCore::DiskResource, 6 * MB } };
    // ImageMagick puts a cache on disk when memory has no room for it.
    QTest::newRow("little memory, more disk")
        << Limits { { MagickCore::MemoryResource, 1 * MB }, { MagickCore::DiskResource, 5 * MB } };
}

// Whether a size is accepted depends on the size and the colour limit only: after renders of
// other sizes (the pattern shown, the sample and reductions ahead all held) every scale gets the
// answer it got at first, every scale below an accepted one is accepted, and every accepted
// render is made, the largest that fits among them. The largest scale accepted is at least 80 %
// of the largest that renders after a small pattern.
void TestMagickLimits::oneAnswerWhateverTheRoute()
{
    QFETCH(Limits, limits);

    const QSize size = ROUTE_PHOTO;
    const QImage picture = TestSupport::gradient(size);
    startRoute(picture);

    const TestSupport::CMagickLimits lowered(limits);
    // More room never lowers the largest scale accepted: the disk from a quarter of a megabyte to
    // twelve, then the memory, each beside the row's other limits.
    for (const MagickCore::ResourceType resource : { MagickCore::DiskResource, MagickCore::MemoryResource }) {
        int lastWith = 0;
        int lastWithout = 0;
        for (MagickCore::MagickSizeType room = MB / 4; room <= 12 * MB; room += MB / 4) {
            const TestSupport::CMagickLimits more({ { resource, room } });
            const int with = ::largestFittingScale(size, 250, true);
            const int without = ::largestFittingScale(size, 250, false);
            QVERIFY2(with >= lastWith && without >= lastWithout,
                qPrintable(QStringLiteral("%1 bytes of %2: %3 and %4 after %5 and %6")
                               .arg(room)
                               .arg(resource == MagickCore::DiskResource ? "disk" : "memory")
                               .arg(with)
                               .arg(without)
                               .arg(lastWith)
                               .arg(lastWithout)));
            lastWith = with;
            lastWithout = without;
        }
    }

    const QList<bool> first = acceptedScales(size);
    const int largestWith = ::largestFittingScale(size, 250, true);
    const int largestWithout = ::largestFittingScale(size, 250, false);
    QVERIFY2(largestWith > 60 && largestWith < 250, qPrintable(QString::number(largestWith)));
    QVERIFY2(largestWithout > 60 && largestWithout < 250, qPrintable(QString::number(largestWithout)));
    for (int scale = 1; scale <= 250; ++scale) {
        QCOMPARE(first.at(scale - 1), scale <= largestWith);
        QCOMPARE(first.at(250 + scale - 1), scale <= largestWithout);
    }
    // The largest scale accepted renders.
    QVERIFY(rendersAfterSmallPattern(largestWith, true));
    QVERIFY(rendersAfterSmallPattern(largestWithout, false));

    // The route of the issue and more: the largest, one above, smaller ones, the colour limit off
    // and on again, with reductions ahead of other colour counts started between the renders.
    struct Step
    {
        int scale;
        bool colourLimit;
    };
    const QList<Step> route { { largestWithout, false }, { largestWith, true }, { largestWith + 1, true },
        { largestWith - 5, true }, { largestWith, false }, { largestWith, true }, { 30, true },
        { largestWithout, false }, { largestWith - 1, true }, { largestWithout + 1, false }, { 1, true },
        { largestWith, true } };
    int colours = 10;
    for (const Step &step : route) {
        CConfiguration::set(CFG_PATTERN_SCALE, step.scale);
        CConfiguration::set(CFG_USE_MAX_COLORS, step.colourLimit);
        CConfiguration::set(CFG_MAX_COLORS, colours);
        const QSize pattern = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
        QCOMPARE(pattern, patternSizeAt(size, step.scale));
        const bool accepted = patternSizeLimit(pattern, step.colourLimit, size) == CPatternLimit::None;
        QCOMPARE(accepted, first.at((step.colourLimit ? 0 : 250) + step.scale - 1));
        if (accepted) {
            // As the Pattern page renders.
            QString error;
            try {
                CConfiguration::sampledImage();
                CConfiguration::convertToPatternColors();
            } catch (const Magick::Exception &exception) {
                error = plainMagickError(exception);
            }
            QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("scale %1: %2").arg(step.scale).arg(error)));
            QCOMPARE(QSize(int(CConfiguration::patternImage().columns()),
                         int(CConfiguration::patternImage().rows())),
                pattern);
        }
        // A reduction ahead of another colour count, running or kept while the next step comes.
        colours = colours == 10 ? 12 : 10;
        CConfiguration::set(CFG_USE_MAX_COLORS, true);
        CConfiguration::set(CFG_MAX_COLORS, colours);
        CConfiguration::reduceColorsAhead();

        QCOMPARE(acceptedScales(size), first);
    }

    // The largest scale accepted is at least 80 % of the largest that renders.
    for (const bool colourLimit : { true, false }) {
        const int accepted = colourLimit ? largestWith : largestWithout;
        const int rendered = rendersInChild(accepted * 5 / 4 + 1, colourLimit, limits);
        QVERIFY2(rendered == RENDER_REFUSED,
            qPrintable(QStringLiteral("colour limit %1: %2 accepted, the child ended with %3")
                           .arg(colourLimit)
                           .arg(accepted)
                           .arg(rendered)));
    }
}

// The pattern shown stays in ImageMagick where it is while a larger sample is made beside it: when
// ImageMagick's room then shrinks below it (another program fills the folder), it is still there.
void TestMagickLimits::shownPatternStaysWhenTheRoomShrinks()
{
    const QImage picture = TestSupport::gradient(SHOWN_PHOTO);
    useAtFullScale(picture, true);
    CConfiguration::loadSchemePalette();
    const TestSupport::CMagickLimits limits(onDisk(16 * MB));
    CConfiguration::setSourcePicture(picture, RowProgress());
    CConfiguration::convertToPatternColors();
    const QImage shown = shownPattern();
    QCOMPARE(shown.size(), SHOWN_PHOTO);

    // At scale 250 the render does not fit beside the pattern shown, but the sample goes to disk
    // beside it as it would alone.
    CConfiguration::set(CFG_PATTERN_SCALE, 250);
    const QSize large = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
    QVERIFY(
        !renderFitsBesideShown(large, true, SHOWN_PHOTO, CConfiguration::patternImage(), Magick::Image()));
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(large.width()));

    const TestSupport::CMagickLimits shrunk(onDisk(64 * 1024));
    PELMARO_COMPARE_IMAGES(shownPattern(), shown);
}

// A pattern shown that ImageMagick keeps on disk for want of memory stays there while a larger
// sample is made: the process's anonymous memory hardly grows (12 megapixels at 8 bytes would be
// 92 MB). In a child, which measures itself.
void TestMagickLimits::shownPatternOnDiskStaysOutOfMemory()
{
    const QStorageInfo storage(magickTemporaryFolder());
    if (!storage.isValid() || storage.bytesAvailable() < qint64(2000 * MB))
        QSKIP("less than 2 GB free in ImageMagick's folder for temporary files");
    const TestSupport::ChildCost cost = TestSupport::measureInChild(
        []() -> QString {
            const QSize photo(4000, 3000);
            const QImage picture = TestSupport::gradient(photo);
            useAtFullScale(picture, true);
            CConfiguration::loadSchemePalette();
            const TestSupport::CMagickLimits memory({ { MagickCore::MemoryResource, 64 * 1024 * 1024 } });
            try {
                CConfiguration::setSourcePicture(picture, RowProgress());
                CConfiguration::convertToPatternColors();
                const double before = anonymousMegabytes();
                CConfiguration::set(CFG_PATTERN_SCALE, 250);
                CConfiguration::sampledImage();
                const double after = anonymousMegabytes();
                if (CConfiguration::patternImage().columns() != size_t(photo.width()))
                    return QStringLiteral("the pattern shown is gone");
                if (before < 0 || after - before > 16)
                    return QStringLiteral("anonymous memory %1 MB before the sample, %2 MB after")
                        .arg(before)
                        .arg(after);
            } catch (const Magick::Exception &error) {
                return QString::fromLocal8Bit(error.what());
            }
            return QString();
        },
        240);
    QVERIFY2(cost.failure.isEmpty(), qPrintable(cost.failure));
}

void TestMagickLimits::failedRenderMakesTheShownPatternAgain_data()
{
    QTest::addColumn<int>("shownScale");
    QTest::addColumn<int>("scale");
    QTest::addColumn<MagickCore::MagickSizeType>("fileLimit");
    QTest::addColumn<bool>("madeAgain");

    // Every cache on disk, with just the disk the render needs when nothing else is held: it lets
    // the pattern shown go. Files larger than the process may write then fail the render.
    // A sample of 250 takes 6 MB and its colour indexes 7.5 MB: the reduction fails, and the
    // pattern of scale 100 (files of at most 1.2 MB) is made again.
    QTest::newRow("made again") << 100 << 250 << 7 * MB << true;
    // The sample of 200 (3.8 MB) fits the files but its colour indexes (4.8 MB) do not, nor the
    // sample of the pattern shown at 250 (6 MB): there is no pattern image.
    QTest::newRow("not made again") << 250 << 200 << 4 * MB << false;
}

// A render that needs the room of the pattern shown lets it go; when the render fails, the pattern
// is made again from its settings, the same stitch for stitch. When that fails too there is no
// pattern image, nothing is thrown beyond the render's error, and a later render works. In a
// child: a failed render may leave part of ImageMagick's caches counted as in use.
void TestMagickLimits::failedRenderMakesTheShownPatternAgain()
{
    QFETCH(int, shownScale);
    QFETCH(int, scale);
    QFETCH(MagickCore::MagickSizeType, fileLimit);
    QFETCH(bool, madeAgain);

    const TestSupport::ChildCost cost = TestSupport::measureInChild([&]() -> QString {
        const QImage picture = TestSupport::gradient(SHOWN_PHOTO);
        useAtFullScale(picture, true);
        CConfiguration::set(CFG_PATTERN_SCALE, shownScale);
        CConfiguration::loadSchemePalette();
        const MagickCore::MagickSizeType disk
            = TestSupport::leastDiskFor(patternSizeAt(SHOWN_PHOTO, scale), SHOWN_PHOTO);
        QImage shown;
        {
            const TestSupport::CMagickLimits limits(onDisk(64 * MB));
            CConfiguration::setSourcePicture(picture, RowProgress());
            CConfiguration::convertToPatternColors();
            shown = shownPattern();
        }
        const TestSupport::CMagickLimits limits(onDisk(disk));
        CConfiguration::set(CFG_PATTERN_SCALE, scale);
        const QSize size = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
        if (renderFitsBesideShown(size, true, SHOWN_PHOTO, CConfiguration::patternImage(), Magick::Image()))
            return QStringLiteral("the render fits beside the pattern shown");

        QString error;
        try {
            const TestSupport::CFileSizeLimit files(fileLimit);
            CConfiguration::convertToPatternColors();
        } catch (const Magick::Exception &exception) {
            error = plainMagickError(exception);
        }
        if (!error.startsWith(QLatin1String("ImageMagick ran out of room")))
            return QStringLiteral("the render did not fail for room: ") + error;
        const QImage after = shownPattern();
        if (madeAgain) {
            const QString difference = TestSupport::compareImages(after, shown);
            if (!difference.isEmpty())
                return QStringLiteral("the pattern made again differs: ") + difference;
        } else if (!after.isNull()) {
            return QStringLiteral("a pattern image remained");
        }

        // The pipeline works on.
        CConfiguration::set(CFG_PATTERN_SCALE, 50);
        try {
            CConfiguration::convertToPatternColors();
        } catch (const Magick::Exception &exception) {
            return QStringLiteral("a later render failed: ") + plainMagickError(exception);
        }
        if (shownPattern().size() != QSize(200, 150))
            return QStringLiteral("a later render made no pattern");
        return QString();
    });
    QVERIFY2(cost.failure.isEmpty(), qPrintable(cost.failure));
}

// The folder the size check inspects is the one ImageMagick writes its disk caches into, in the
// order ImageMagick chooses it. Each row runs in a child process with its own environment.
void TestMagickLimits::temporaryFolder_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("policy");
    QTest::addColumn<QString>("expected"); // a variable's name: the folder it names

    const QStringList all { QStringLiteral("MAGICK_TEMPORARY_PATH"), QStringLiteral("MAGICK_TMPDIR"),
        QStringLiteral("TMPDIR") };
    QTest::newRow("MAGICK_TEMPORARY_PATH first") << all << false << QStringLiteral("MAGICK_TEMPORARY_PATH");
    QTest::newRow("MAGICK_TMPDIR before TMPDIR") << all.mid(1) << false << QStringLiteral("MAGICK_TMPDIR");
    QTest::newRow("TMPDIR") << all.mid(2) << false << QStringLiteral("TMPDIR");
    QTest::newRow("MAGICK_TEMPORARY_PATH alone")
        << all.mid(0, 1) << false << QStringLiteral("MAGICK_TEMPORARY_PATH");
    QTest::newRow("the policy's temporary-path before all") << all << true << QStringLiteral("policy");
    QTest::newRow("none: the system's") << QStringList() << false << QStringLiteral("system");
    QTest::newRow("a folder that does not exist: the current one")
        << QStringList { QStringLiteral("MISSING") } << false << QStringLiteral("current");
}

void TestMagickLimits::temporaryFolder()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, policy);
    QFETCH(QString, expected);

    const QTemporaryDir root;
    QVERIFY(root.isValid());
    const auto folder = [&root](const QString &name) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR", "TMPDIR", "MAGICK_CONFIGURE_PATH" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QString::fromLatin1(REPORT_FOLDERS), QStringLiteral("1"));
    for (const QString &name : variables) {
        if (name == QLatin1String("MISSING"))
            environment.insert(
                QStringLiteral("MAGICK_TEMPORARY_PATH"), root.filePath(QStringLiteral("missing")));
        else
            environment.insert(name, folder(name));
    }
    if (policy) {
        QFile file(folder(QStringLiteral("configuration")) + QStringLiteral("/policy.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("<policymap><policy domain=\"resource\" name=\"temporary-path\" value=\"%1\"/>"
                           "</policymap>\n")
                .arg(folder(QStringLiteral("policy")))
                .toUtf8());
        file.close();
        environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), folder(QStringLiteral("configuration")));
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder(QStringLiteral("current")));
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1Char('|'))));

    const QString wanted = expected == QLatin1String("system")
        ? QFileInfo(QStringLiteral(P_tmpdir)).canonicalFilePath()
        : folder(expected);
    // ImageMagick's cache went there, and the size check looks there.
    QCOMPARE(QFileInfo(lines.at(1)).canonicalFilePath(), wanted);
    QCOMPARE(QFileInfo(lines.at(0)).canonicalFilePath(), wanted);
}

// The disk room does not shrink as the program's own caches fill the disk: the free space they
// took is counted back. It needs a memory file system of its own with less room than ImageMagick's
// disk limit, which no one else fills (PELMARO_TEST_SMALL_DISK names one; the test is skipped
// without it).
void TestMagickLimits::ownDiskCachesLeaveTheRoom()
{
    const QString base = qEnvironmentVariable("PELMARO_TEST_SMALL_DISK");
    const QStorageInfo storage(base);
    if (base.isEmpty() || !storage.isValid() || storage.fileSystemType() != "tmpfs"
        || storage.bytesAvailable() < qint64(100 * MB)
        || MagickCore::MagickSizeType(storage.bytesAvailable())
            >= MagickCore::GetMagickResourceLimit(MagickCore::DiskResource))
        QSKIP("no memory file system smaller than ImageMagick's disk limit in PELMARO_TEST_SMALL_DISK");
    QTemporaryDir folder(base + QStringLiteral("/tst_magicklimits-XXXXXX"));
    QVERIFY(folder.isValid());
    const QByteArray before = qgetenv("MAGICK_TEMPORARY_PATH");
    qputenv("MAGICK_TEMPORARY_PATH", QFile::encodeName(folder.path()));
    QCOMPARE(
        QFileInfo(magickTemporaryFolder()).canonicalFilePath(), QFileInfo(folder.path()).canonicalFilePath());

    const MagickCore::MagickSizeType room = magickDiskRoom();
    MagickCore::MagickSizeType held = 0;
    {
        const TestSupport::CMagickLimits onDisk({ { MagickCore::AreaResource, 1 } });
        Magick::Image image(Magick::Geometry(4000, 2000), Magick::Color(0, 0, 0));
        writePixels(image, 0, 0, 4000, 2000);
        image.syncPixels();
        held = magickDiskRoom();
    }
    if (before.isNull())
        qunsetenv("MAGICK_TEMPORARY_PATH");
    else
        qputenv("MAGICK_TEMPORARY_PATH", before);

    // The image's 64 MB are on that disk; the room stays within a megabyte.
    QVERIFY(room < MagickCore::GetMagickResourceLimit(MagickCore::DiskResource));
    const auto difference = qint64(room) - qint64(held);
    QVERIFY2(qAbs(difference) < qint64(MB), qPrintable(QString::number(difference)));
}

void TestMagickLimits::pictureSides()
{
    const TestSupport::CMagickLimits sides(
        { { MagickCore::WidthResource, 300 }, { MagickCore::HeightResource, 200 } });
    QCOMPARE(pictureSizeLimit(QSize(300, 200)), CPatternLimit::None);
    QCOMPARE(pictureSizeLimit(QSize(301, 10)), CPatternLimit::Width);
    QCOMPARE(pictureSizeLimit(QSize(10, 201)), CPatternLimit::Height);
    // The photo's area is no limit: ImageMagick holds only the pattern sampled from it.
    const TestSupport::CMagickLimits area({ { MagickCore::AreaResource, 100 } });
    QCOMPARE(pictureSizeLimit(QSize(300, 200)), CPatternLimit::None);
}

void TestMagickLimits::plainWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expected");
    // The raw text ImageMagick gave (when it is ImageMagick's).
    QTest::addColumn<QString>("raw");

    QTest::newRow("width limit")
        << 0
        << QStringLiteral("An image was wider or taller than ImageMagick takes on this computer: at most 10 "
                          "pixels across and 16000 pixels down, a setting of ImageMagick here.")
        << QStringLiteral("width or height exceeds limit");
    QTest::newRow("memory and disk limits")
        << 1
        << QStringLiteral("ImageMagick ran out of room for the images' pixels. On this computer it may use "
                          "1 bytes of memory and 1 bytes of disk, a setting of ImageMagick here. Its folder "
                          "for temporary files, %1, has ")
        << QStringLiteral("cache resources exhausted");
    QTest::newRow("a pixel row not given")
        << 2 << QStringLiteral("ImageMagick ran out of room for the images' pixels.") << QString();
    QTest::newRow("a file name with an apostrophe")
        << 3 << QStringLiteral("ImageMagick could not open or write a file it needed.")
        << QStringLiteral("unable to open image `/nonexistent-folder/Anne's photo.png'");
    QTest::newRow("out of memory") << 4 << QStringLiteral("There was not enough memory.") << QString();
    QTest::newRow("another error") << 5 << QStringLiteral("ImageMagick reported an unexpected error.")
                                   << QStringLiteral("unrecognized");
}

void TestMagickLimits::plainWords()
{
    QFETCH(int, error);
    QFETCH(QString, expected);
    QFETCH(QString, raw);

    QString text;
    QString plain;
    // The limits stay while the sentence is made, as at the program's handlers.
    const TestSupport::CMagickLimits limits(error == 0
            ? Limits { { MagickCore::WidthResource, 10 }, { MagickCore::HeightResource, 16000 } }
            : error == 1 ? Limits { { MagickCore::MemoryResource, 1 }, { MagickCore::DiskResource, 1 } }
                         : Limits());
    try {
        switch (error) {
        case 0:
        case 1: {
            Magick::Image image(Magick::Geometry(20, 1), Magick::Color(0, 0, 0));
            image.modifyImage();
            writePixels(image, 0, 0, 20, 1);
            break;
        }
        case 2: {
            Magick::Image image(Magick::Geometry(20, 1), Magick::Color(0, 0, 0));
            writePixels(image, 30, 0, 20, 1);
            QFAIL("a row outside the image was given");
            break;
        }
        case 3: {
            Magick::Image image;
            image.read("/nonexistent-folder/Anne's photo.png");
            break;
        }
        case 4: throw std::bad_alloc();
        default: throw Magick::ErrorOption("unrecognized option");
        }
    } catch (const std::exception &exception) {
        text = QString::fromLocal8Bit(exception.what());
        plain = plainMagickError(exception);
    }
    QVERIFY2(text.contains(raw), qPrintable(text));
    if (error == 1) {
        QVERIFY2(plain.startsWith(expected.arg(QDir::toNativeSeparators(magickTemporaryFolder()))),
            qPrintable(plain));
        QVERIFY2(plain.endsWith(QLatin1String(" free.")), qPrintable(plain));
    } else if (error == 2) {
        QVERIFY2(plain.startsWith(expected), qPrintable(plain));
    } else {
        QCOMPARE(plain, expected);
    }
    // Nothing of ImageMagick's own wording: no names in quotes, no place in its sources.
    QVERIFY2(!plain.contains(QLatin1Char('`')) && !plain.contains(QLatin1String(".c/")), qPrintable(plain));
}

QTEST_MAIN(TestMagickLimits)
#include "tst_magicklimits.moc"
