// Every program of the project starts so that its large pixel buffers come in large pages: this
// test program starts as the wizard does, so its own buffers show what the wizard's get. Children
// of it, started with chosen environments, show what the start-up leaves to main and to the
// programs started from there.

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

#include "imaging/imageconversion.h"
#include "largepages.h"
#include "patterntestsupport.h"
#include "photo/photofile.h"

namespace {

const char CHILD[] = "PELMARO_LARGE_PAGES_CHILD";
const char RESTARTING[] = "PELMARO_LARGE_PAGES_RESTART";

// Larger than the largest buffer glibc serves from its heap (32 MB), so that it is a mapping of
// its own: 48 MB of pixels.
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

// Whether this kernel backs memory with transparent huge pages where a program advises it to, and
// only there: the one mode in which the start-up does anything.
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

// What tools that read /proc/self/environ find there of the variables the start-up writes: those
// entries, joined by '|'.
QByteArray startUpEntriesForTools()
{
    QFile file(QStringLiteral("/proc/self/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    QByteArrayList entries;
    for (const QByteArray &entry : file.readAll().split('\0')) {
        if (entry.startsWith("GLIBC_TUNABLES=") || entry.startsWith(RESTARTING) || entry.contains("hugetlb"))
            entries.append(entry);
    }
    return entries.join('|');
}

// The child's report: whether a new picture's pixels are advised for large pages, the variables
// main finds ("-" for one that is not set), what tools find of them, and the process's name.
int reportInChild()
{
    const QImage picture(PICTURE, QImage::Format_RGB32);
    const auto variable
        = [](const char *name) { return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("-"); };
    QFile name(QStringLiteral("/proc/self/comm"));
    const QByteArray processName = name.open(QIODevice::ReadOnly) ? name.readAll().chopped(1) : "?";
    std::printf("advised=%d\ntunables=%s\nrestarting=%s\nforTools=%s\nname=%s\n",
        advised(picture.constBits()) ? 1 : 0, variable("GLIBC_TUNABLES").constData(),
        variable(RESTARTING).constData(), startUpEntriesForTools().constData(), processName.constData());
    return 0;
}

struct ChildReport
{
    QByteArray advised;
    QByteArray tunables;
    QByteArray restarting;
    QByteArray forTools;
    QByteArray name;
};

// Runs this program as a child: with the environment, under wrapper (a command and its arguments
// that start the program given as the last) when there is one, started as program when given.
ChildReport runChild(
    const QProcessEnvironment &environment, const QStringList &wrapper = {}, const QString &program = {})
{
    QProcess child;
    QProcessEnvironment withChild = environment;
    withChild.insert(QString::fromLatin1(CHILD), QStringLiteral("1"));
    child.setProcessEnvironment(withChild);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString path = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    if (wrapper.isEmpty())
        child.start(path, {});
    else
        child.start(wrapper.first(), wrapper.mid(1) << path);
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    ChildReport report;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int equals = line.indexOf('=');
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (name == "advised")
            report.advised = value;
        else if (name == "tunables")
            report.tunables = value;
        else if (name == "restarting")
            report.restarting = value;
        else if (name == "forTools")
            report.forTools = value;
        else if (name == "name")
            report.name = value;
    }
    return report;
}

// The environment of this test without the variables the start-up reads.
QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "GLIBC_TUNABLES", "LD_PRELOAD", RESTARTING })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

class TestLargePages : public QObject
{
    Q_OBJECT

    const CImageMagickSession magick;
    QImage photo;

private slots:
    void initTestCase();
    void largePixelBuffers_data();
    void largePixelBuffers();
    void environmentAfterStart_data();
    void environmentAfterStart();
    void nameAfterStart_data();
    void nameAfterStart();
    void goesOnWhereItCannotStartAgain();
    void runByTheDynamicLinker();
};

void TestLargePages::initTestCase()
{
#ifdef PELMARO_SANITIZED
    QSKIP("the sanitizer's allocator serves malloc in this build");
#endif
    if (!kernelTakesAdvice())
        QSKIP("this kernel gives transparent huge pages without advice, or none");
    const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    if (qEnvironmentVariableIsSet("LD_PRELOAD")
        || (tunables.contains("glibc.malloc.hugetlb=") && !tunables.contains("glibc.malloc.hugetlb=1")))
        QSKIP("started with a preloaded library or its own choice of huge pages");
    QImage picture(PICTURE, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 60));
    const CPhotoFile read = readPhotoData(jpegOf(picture));
    QCOMPARE(read.status, CPhotoFile::Loaded);
    photo = read.image;
}

void TestLargePages::largePixelBuffers_data()
{
    // What the wizard makes of a photo, each buffer from a different library's allocation.
    QTest::addColumn<int>("kind");
    QTest::newRow("decoded photo") << 0;
    QTest::newRow("rotated copy") << 1;
    QTest::newRow("cropped copy") << 2;
    QTest::newRow("ImageMagick pixel cache") << 3;
}

void TestLargePages::largePixelBuffers()
{
    QFETCH(int, kind);
    switch (kind) {
    case 0: QVERIFY(advised(photo.constBits())); break;
    case 1: {
        // As the Image page turns the photo.
        QTransform turn;
        turn.rotate(90, Qt::ZAxis);
        const QImage rotated = photo.transformed(turn, Qt::FastTransformation);
        QCOMPARE(rotated.size(), PICTURE.transposed());
        QVERIFY(advised(rotated.constBits()));
        break;
    }
    case 2: {
        const QImage cropped = photo.copy(50, 40, 3800, 2900);
        QVERIFY(advised(cropped.constBits()));
        break;
    }
    case 3: {
        const Magick::Image image = toImage(photo, {});
        const Magick::PixelPacket *pixels = image.getConstPixels(0, 0, image.columns(), image.rows());
        QVERIFY(pixels);
        QVERIFY(advised(pixels));
        break;
    }
    }
}

void TestLargePages::environmentAfterStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("advised");
    QTest::addColumn<QByteArray>("tunables");
    // What tools find in /proc/PID/environ: what the user gave, nothing of the second start.
    QTest::addColumn<QByteArray>("forTools");

    QTest::newRow("nothing given") << QString() << QString() << QByteArray("1") << QByteArray("-")
                                   << QByteArray();
    QTest::newRow("other tunables kept")
        << QStringLiteral("GLIBC_TUNABLES") << QStringLiteral("glibc.malloc.tcache_count=5")
        << QByteArray("1") << QByteArray("glibc.malloc.tcache_count=5")
        << QByteArray("GLIBC_TUNABLES=glibc.malloc.tcache_count=5");
    QTest::newRow("empty tunables kept") << QStringLiteral("GLIBC_TUNABLES") << QString() << QByteArray("1")
                                         << QByteArray("") << QByteArray("GLIBC_TUNABLES=");
    QTest::newRow("huge pages refused")
        << QStringLiteral("GLIBC_TUNABLES") << QStringLiteral("glibc.malloc.hugetlb=0") << QByteArray("0")
        << QByteArray("glibc.malloc.hugetlb=0") << QByteArray("GLIBC_TUNABLES=glibc.malloc.hugetlb=0");
    // As under valgrind or a heap profiler, whose library a second start would escape.
    QTest::newRow("library preloaded") << QStringLiteral("LD_PRELOAD") << QStringLiteral("libz.so.1")
                                       << QByteArray("0") << QByteArray("-") << QByteArray();
    // Whoever finds the marker of a second start never starts again.
    QTest::newRow("marker of another start")
        << QString::fromLatin1(RESTARTING) << QStringLiteral("1") << QByteArray("0") << QByteArray("-")
        << QByteArray(RESTARTING) + "=1";
}

void TestLargePages::environmentAfterStart()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, advised);
    QFETCH(QByteArray, tunables);
    QFETCH(QByteArray, forTools);
    QProcessEnvironment environment = plainEnvironment();
    if (!name.isEmpty())
        environment.insert(name, value);
    const ChildReport report = runChild(environment);
    QCOMPARE(report.advised, advised);
    QCOMPARE(report.tunables, tunables);
    QCOMPARE(report.restarting, QByteArray("-"));
    QCOMPARE(report.forTools, forTools);
}

void TestLargePages::nameAfterStart_data()
{
    QTest::addColumn<QString>("startName");

    QTest::newRow("the file's own name") << QString();
    // The kernel keeps the first 15 bytes of the name a program is started by.
    QTest::newRow("a symbolic link's name") << QStringLiteral("stitcher");
    QTest::newRow("a long symbolic link's name") << QStringLiteral("a-name-longer-than-fifteen-bytes");
}

void TestLargePages::nameAfterStart()
{
    // The name the kernel gives the first start is the one ps, pgrep, killall and core files show.
    QFETCH(QString, startName);
    const QString file = QCoreApplication::applicationFilePath();
    QTemporaryDir folder;
    QString program = file;
    if (!startName.isEmpty()) {
        program = folder.filePath(startName);
        QVERIFY(QFile::link(file, program));
    }
    const ChildReport report = runChild(plainEnvironment(), {}, program);
    QCOMPARE(report.advised, QByteArray("1"));
    QCOMPARE(report.name, QFileInfo(program).fileName().toLocal8Bit().left(15));
}

void TestLargePages::goesOnWhereItCannotStartAgain()
{
    // The second start's environment holds a string the kernel refuses (longer than 128 KB with the
    // tunable added), while the first start's does not: the program goes on as it was started.
    QByteArray tunables("glibc.malloc.tcache_count=5");
    while (tunables.size() < 128 * 1024 - 40)
        tunables += ":glibc.malloc.tcache_count=5";
    QProcessEnvironment environment = plainEnvironment();
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(tunables));
    const ChildReport report = runChild(environment);
    QCOMPARE(report.advised, QByteArray("0"));
    QCOMPARE(report.tunables, tunables);
    QCOMPARE(report.restarting, QByteArray("-"));
}

void TestLargePages::runByTheDynamicLinker()
{
    // "ld.so program": /proc/self/exe is the linker, which would take no program to run.
    QString linker;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const int path = line.indexOf('/');
            if (path > 0 && line.contains("/ld-linux")) {
                linker = QString::fromLocal8Bit(line.mid(path));
                break;
            }
        }
    }
    if (linker.isEmpty())
        QSKIP("no dynamic linker named ld-linux here");
    const ChildReport report = runChild(plainEnvironment(), { linker });
    QCOMPARE(report.tunables, QByteArray("-"));
    QCOMPARE(report.restarting, QByteArray("-"));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(CHILD))
        return reportInChild();
    QCoreApplication application(argc, argv);
    TestLargePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_largepages.moc"
