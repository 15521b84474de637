// The program's set-up of ImageMagick: the limits ImageMagick's command line has on this machine,
// nothing left in the temporary folder after the shut-down, and a disk too small for a pixel
// cache is an error, not a signal. The renders run in a child process (this program, started
// again) between the set-up and the shut-down, as the program runs them.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <Magick++.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "configuration.h"
#include "imaging/magicksetup.h"
#include "patterntestsupport.h"

namespace {

const char CHILD[] = "PELMARO_MAGICK_SETUP_CHILD";

// What the child tells by its exit code.
enum ChildResult {
    AsExpected = 0,
    NotOnDisk = 10, // the render's caches stayed in memory: the child proves nothing
    RenderFailed = 11, // ImageMagick threw where the render should have succeeded
    FullDiskUnnoticed = 12, // the render that cannot fit succeeded
    PatternLost = 13, // after the failed render, the configuration no longer holds the pattern before
};

int cacheFiles(const QString &folder)
{
    return int(QDir(folder).entryList({ QStringLiteral("magick-*") }, QDir::Files | QDir::Hidden).size());
}

// Renders the pattern of picture at scale; false (with ImageMagick's message on stderr) when
// ImageMagick threw.
bool render(const QImage &picture, int scale)
{
    CConfiguration::set(CFG_PATTERN_SCALE, scale);
    try {
        CConfiguration::setSourcePicture(picture, {});
        CConfiguration::convertToPatternColors();
    } catch (const Magick::Exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    return true;
}

// The child's work between the set-up and the shut-down. "render": a pattern whose caches go to
// disk; "ahead": the same, then the colours reduced ahead on the worker, which still runs at the
// shut-down; "held": the same, and an image that shares the pattern's cache is still held at the
// shut-down; "full": a small pattern, then one whose caches do not fit on the disk.
ChildResult renderInChild(const QByteArray &mode)
{
    const QString folder = qEnvironmentVariable("MAGICK_TEMPORARY_PATH");
    const QImage picture = TestSupport::gradient(QSize(800, 600));
    CConfiguration::create();
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(picture));
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
    CConfiguration::set(CFG_USE_MAX_COLORS, false);
    CConfiguration::set(CFG_MAX_COLORS, 10);

    if (mode == "full") {
        if (!render(picture, 10))
            return RenderFailed;
        const Magick::Image small = CConfiguration::patternImage();
        if (render(picture, 100))
            return FullDiskUnnoticed;
        const Magick::Image kept = CConfiguration::patternImage();
        return kept.columns() == small.columns() && kept.rows() == small.rows() ? AsExpected : PatternLost;
    }

    if (!render(picture, 100))
        return RenderFailed;
    if (cacheFiles(folder) == 0)
        return NotOnDisk;
    if (mode == "ahead") {
        CConfiguration::set(CFG_USE_MAX_COLORS, true);
        CConfiguration::reduceColorsAhead();
        // Long enough for the worker to copy the sample onto the disk, too short to finish.
        QThread::msleep(20);
    }
    if (mode == "held") {
        // As an object that lives to the end of the process holds an image: never deleted, so
        // that deleting the configuration leaves the pattern's cache file in place.
        static const auto *const held = new Magick::Image(CConfiguration::patternImage());
        if (held->columns() == 0)
            return RenderFailed;
    }
    return AsExpected;
}

int runChild(const QByteArray &mode, int argc, char *argv[])
{
    setUpImageMagick(argv[0]);
    ChildResult result;
    {
        QGuiApplication application(argc, argv);
        result = renderInChild(mode);
    }
    shutDownImageMagick();
    return result;
}

// ImageMagick's own listing of its limits, as "identify -list resource" prints it.
QString listedLimits()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&text, &size);
    if (!file)
        return QString();
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    MagickCore::ListMagickResourceInfo(file, exception);
    MagickCore::DestroyExceptionInfo(exception);
    std::fclose(file);
    const QString listed = QString::fromLocal8Bit(text, qsizetype(size));
    std::free(text);
    return listed;
}

// A file system of size mounted on path while it lives (root only); mounted() is false where
// it could not be.
class CSmallDisk
{
public:
    CSmallDisk(const QString &path, const QString &size)
        : path(path)
        , isMounted(QProcess::execute(QStringLiteral("mount"),
                        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path })
              == 0)
    { }
    ~CSmallDisk()
    {
        if (isMounted)
            QProcess::execute(QStringLiteral("umount"), { path });
    }
    Q_DISABLE_COPY_MOVE(CSmallDisk)
    bool mounted() const { return isMounted; }

private:
    QString path;
    bool isMounted;
};

} // namespace

class TestMagickSetup : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void limitsOfTheCommandLine();
    void nothingLeftAfterShutDown_data();
    void nothingLeftAfterShutDown();
    void fullDiskIsAnError();

private:
    // Runs the child in mode with ImageMagick's temporary files in folder and its memory limit
    // so low that every pixel cache of the render goes to disk.
    static void runChild(const QByteArray &mode, const QString &folder, QProcess *child);
};

void TestMagickSetup::runChild(const QByteArray &mode, const QString &folder, QProcess *child)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CHILD), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("MAGICK_TEMPORARY_PATH"), folder);
    environment.insert(QStringLiteral("MAGICK_MEMORY_LIMIT"), QStringLiteral("1MiB"));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child->waitForFinished(120000));
}

void TestMagickSetup::limitsOfTheCommandLine()
{
    QProcess identify;
    identify.start(QStringLiteral("identify"), { QStringLiteral("-list"), QStringLiteral("resource") });
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
        QSKIP("ImageMagick's identify cannot be run here");
    QCOMPARE(listedLimits(), QString::fromLocal8Bit(identify.readAllStandardOutput()));
    // ImageMagick's own threads, one per processor unless the environment says otherwise.
    if (!qEnvironmentVariableIsSet("MAGICK_THREAD_LIMIT") && !qEnvironmentVariableIsSet("OMP_NUM_THREADS"))
        QCOMPARE(qsizetype(Magick::ResourceLimits::thread()), qsizetype(QThread::idealThreadCount()));
}

void TestMagickSetup::nothingLeftAfterShutDown_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("pattern on disk") << QByteArray("render");
    QTest::newRow("reduction ahead running") << QByteArray("ahead");
    QTest::newRow("image held at the shut-down") << QByteArray("held");
}

void TestMagickSetup::nothingLeftAfterShutDown()
{
    QFETCH(QByteArray, mode);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    runChild(mode, folder.path(), &child);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), int(AsExpected));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), {});
}

void TestMagickSetup::fullDiskIsAnError()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The pattern of 800 x 600 stitches needs pixel caches of 3.8 MB.
    const CSmallDisk disk(folder.path(), QStringLiteral("2m"));
    if (!disk.mounted())
        QSKIP("a small file system cannot be mounted here (root only)");
    QProcess child;
    runChild("full", folder.path(), &child);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), int(AsExpected));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), {});
}

int main(int argc, char *argv[])
{
    const QByteArray mode = qgetenv(CHILD);
    if (!mode.isEmpty())
        return runChild(mode, argc, argv);

    QCoreApplication application(argc, argv);
    TestMagickSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_magicksetup.moc"
