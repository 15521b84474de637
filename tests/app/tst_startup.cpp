// What every program of the project does as it starts, seen from inside: its large pixel buffers
// come from mimalloc in large pages (this test program links the allocator as the wizard does, so
// its own buffers show what the wizard's get), and the process keeps the environment and the name
// it was started with, as do the programs it starts. Children of it, started with chosen
// environments and names, show the last.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <Magick++.h>

#include <cstdio>

#include <sys/auxv.h>

#ifdef PELMARO_MIMALLOC
#include <mimalloc.h>
#endif

#include "imaging/imageconversion.h"
#include "imaging/magicksetup.h"
#include "patterntestsupport.h"
#include "photo/photofile.h"

namespace {

const char CHILD[] = "PELMARO_STARTUP_CHILD";

// 48 MB of pixels: a buffer mimalloc maps on its own.
const QSize PICTURE(4000, 3000);

// The kernel's flags of the mapping of this process that holds address ("VmFlags" in
// /proc/self/smaps: "hg" is memory advised for huge pages); empty when none holds it.
QByteArrayList mappingFlags(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = quintptr(address);
    bool holds = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // A mapping begins with its range, "start-end perms ...", in lower-case hexadecimal.
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && dash < space && QByteArrayLiteral("0123456789abcdef").contains(line.at(0))) {
            bool startOk = false;
            bool endOk = false;
            const quintptr start = line.left(dash).toULongLong(&startOk, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
            holds = startOk && endOk && start <= at && at < end;
        } else if (holds && line.startsWith("VmFlags:")) {
            return line.mid(8).simplified().split(' ');
        }
    }
    return {};
}

bool advised(const void *address)
{
    return mappingFlags(address).contains("hg");
}

// Whether the allocator serves this buffer (always so where the program links it: its malloc takes
// the place of the C library's in every library).
bool fromTheAllocator(const void *address)
{
#ifdef PELMARO_MIMALLOC
    return mi_is_in_heap_region(address);
#else
    Q_UNUSED(address)
    return false;
#endif
}

// Whether the allocator's option is on: "1" or "0"; "-" in a build without it.
QByteArray allocatorOption([[maybe_unused]] int option)
{
#ifdef PELMARO_MIMALLOC
    return mi_option_is_enabled(mi_option_t(option)) ? "1" : "0";
#else
    return "-";
#endif
}

#ifdef PELMARO_MIMALLOC
const int LARGE_PAGES = mi_option_large_os_pages;
const int GIVES_BACK = mi_option_allow_decommit;
#else
const int LARGE_PAGES = 0;
const int GIVES_BACK = 0;
#endif

// Whether this kernel backs memory with transparent huge pages where a program advises it to, and
// only there: the one mode in which the advice makes a difference.
bool kernelTakesAdvice()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return mode.open(QIODevice::ReadOnly) && mode.readAll().contains("[madvise]");
}

QByteArray jpegOf(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
}

// The child's report, one "name=value" a line: its environment as the kernel shows it to tools
// (/proc/self/environ) and as a program it starts inherits it, both in hexadecimal; its name; the
// path of the last program the kernel started in this process; the allocator's options (large
// pages, freed memory given back); whether a new picture's pixels are advised for large pages. It sets ImageMagick up first, as the wizard does.
int reportInChild(int argc, char *argv[])
{
    setUpImageMagick(argv[0]);
    QByteArray inherited = "?";
    {
        QCoreApplication application(argc, argv);
        QProcess env;
        env.start(QStringLiteral("env"), { QStringLiteral("-0") });
        if (env.waitForFinished(60000) && env.exitStatus() == QProcess::NormalExit && env.exitCode() == 0)
            inherited = env.readAllStandardOutput();
    }
    const QImage picture(PICTURE, QImage::Format_RGB32);
    const auto started = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    std::printf("environ=%s\ninherited=%s\nname=%s\nstarted=%s\nlargePages=%s\ngivesBack=%s\nadvised=%d\n",
        fileContents(QStringLiteral("/proc/self/environ")).toHex().constData(), inherited.toHex().constData(),
        fileContents(QStringLiteral("/proc/self/comm")).chopped(1).constData(), started ? started : "?",
        allocatorOption(LARGE_PAGES).constData(), allocatorOption(GIVES_BACK).constData(),
        advised(picture.constBits()) ? 1 : 0);
    shutDownImageMagick();
    return 0;
}

// Runs program, this test program or a link to it, with exactly the environment given, in its
// order; the child's report by name, empty when it failed.
QMap<QByteArray, QByteArray> runChild(const QByteArrayList &environment, const QString &program)
{
    // env -i starts the program with the environment named on its command line and no other.
    QStringList arguments { QStringLiteral("-i") };
    for (const QByteArray &entry : environment)
        arguments.append(QString::fromLocal8Bit(entry));
    arguments.append(program);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("env"), arguments);
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    QMap<QByteArray, QByteArray> report;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            report.insert(line.left(equals), line.mid(equals + 1));
    }
    return report;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    const CImageMagickSession magick;

private slots:
    void largePixelBuffers_data();
    void largePixelBuffers();
    void environmentAndName_data();
    void environmentAndName();
};

void TestStartup::largePixelBuffers_data()
{
    // What the wizard makes of a photo, each buffer from a different library's allocation.
    QTest::addColumn<int>("kind");
    QTest::newRow("decoded photo") << 0;
    QTest::newRow("rotated copy") << 1;
    QTest::newRow("cropped copy") << 2;
    QTest::newRow("ImageMagick pixel cache") << 3;
}

void TestStartup::largePixelBuffers()
{
#ifndef PELMARO_MIMALLOC
    QSKIP("the sanitizer's allocator serves malloc in this build");
#endif
    if (qEnvironmentVariableIsSet("MIMALLOC_LARGE_OS_PAGES") || qEnvironmentVariableIsSet("LD_PRELOAD"))
        QSKIP("started with the allocator's own choice of large pages or a preloaded library");
    QCOMPARE(allocatorOption(LARGE_PAGES), QByteArray("1"));
    if (!kernelTakesAdvice())
        QSKIP("this kernel gives transparent huge pages without advice, or none");
    QFETCH(int, kind);
    QImage picture(PICTURE, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 60));
    const CPhotoFile read = readPhotoData(jpegOf(picture));
    QCOMPARE(read.status, CPhotoFile::Loaded);
    const QImage &photo = read.image;
    const void *pixels = nullptr;
    QImage kept;
    Magick::Image image;
    switch (kind) {
    case 0: pixels = photo.constBits(); break;
    case 1: {
        // As the Image page turns the photo.
        QTransform turn;
        turn.rotate(90, Qt::ZAxis);
        kept = photo.transformed(turn, Qt::FastTransformation);
        QCOMPARE(kept.size(), PICTURE.transposed());
        pixels = kept.constBits();
        break;
    }
    case 2:
        kept = photo.copy(50, 40, 3800, 2900);
        pixels = kept.constBits();
        break;
    case 3:
        image = toImage(photo, {});
        pixels = image.getConstPixels(0, 0, image.columns(), image.rows());
        QVERIFY(pixels);
        break;
    }
    QVERIFY(fromTheAllocator(pixels));
    QVERIFY(advised(pixels));
}

void TestStartup::environmentAndName_data()
{
    QTest::addColumn<QByteArrayList>("environment");
    // The name the program is started by ("": the test program's own file).
    QTest::addColumn<QString>("startName");
    QTest::addColumn<QByteArray>("largePages");
    QTest::addColumn<QByteArray>("givesBack");

    // The child's marker; what the sanitizer's run-time needs in the asan build.
    const QByteArrayList child { QByteArray(CHILD) + "=1", "ASAN_OPTIONS=detect_leaks=0" };
#ifdef PELMARO_MIMALLOC
    const QByteArray on = "1";
    const QByteArray off = "0";
#else
    const QByteArray on = "-";
    const QByteArray off = "-";
#endif
    // Not in order of names, the marker in the middle, an empty value.
    QTest::newRow("own order") << (QByteArrayList { "ZEBRA=last letter", "HOME=/nonexistent" } + child
                                      + QByteArrayList { "ALPHA=", "PATH=/usr/bin:/bin" })
                               << QString() << on << off;
    // What the set-ups read, as the user gave it and where the user put it.
    QTest::newRow("variables of the libraries")
        << (QByteArrayList { "GLIBC_TUNABLES=glibc.malloc.tcache_count=5", "MAGICK_SYNCHRONIZE=false" } + child
               + QByteArrayList { "MAGICK_THREAD_LIMIT=2", "PATH=/usr/bin:/bin" })
        << QString() << on << off;
    // The allocator's own variables, which say what its options are.
    QTest::newRow("large pages refused")
        << (child + QByteArrayList { "MIMALLOC_LARGE_OS_PAGES=0", "PATH=/usr/bin:/bin" }) << QString() << off
        << off;
    QTest::newRow("freed memory given back")
        << (child + QByteArrayList { "PATH=/usr/bin:/bin", "MIMALLOC_ALLOW_DECOMMIT=1" }) << QString() << on << on;
    // The kernel keeps the first 15 bytes of the name a program is started by.
    QTest::newRow("a symbolic link's name")
        << (child + QByteArrayList { "PATH=/usr/bin:/bin" }) << QStringLiteral("stitcher") << on << off;
    QTest::newRow("a long symbolic link's name") << (child + QByteArrayList { "PATH=/usr/bin:/bin" })
                                                 << QStringLiteral("a-name-longer-than-fifteen-bytes") << on << off;
}

void TestStartup::environmentAndName()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QString, startName);
    QFETCH(QByteArray, largePages);
    QFETCH(QByteArray, givesBack);
    const QString file = QCoreApplication::applicationFilePath();
    QTemporaryDir folder;
    QString program = file;
    if (!startName.isEmpty()) {
        program = folder.filePath(startName);
        QVERIFY(QFile::link(file, program));
    }
    const QMap<QByteArray, QByteArray> report = runChild(environment, program);
    QVERIFY(!report.isEmpty());
    // Byte for byte what the program was given, in its order, for tools and for the programs it
    // starts alike.
    const QByteArray given = environment.join('\0') + '\0';
    QCOMPARE(QByteArray::fromHex(report.value("environ")), given);
    QCOMPARE(QByteArray::fromHex(report.value("inherited")), given);
    QCOMPARE(report.value("name"), QFileInfo(program).fileName().toLocal8Bit().left(15));
    // Started once, by the path it was given: a program that started itself again would find the
    // path of its second start here.
    QCOMPARE(report.value("started"), QFile::encodeName(program));
    QCOMPARE(report.value("largePages"), largePages);
    QCOMPARE(report.value("givesBack"), givesBack);
    if (largePages != "-" && kernelTakesAdvice())
        QCOMPARE(report.value("advised"), largePages);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(CHILD))
        return reportInChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
