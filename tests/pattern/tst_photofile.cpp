// Reading the user's photo file: the usual kinds of JPEG and BMP load, files with missing or
// damaged pixel data are refused, pictures above the pixel cap are refused before decoding, and
// small hostile files cost little time and memory. The fixtures come from
// tests/data/images/make_fixtures.py.

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Magick++.h>

#include "photofile.h"
#include "testsupport.h"

class TestPhotoFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileFileCostsLittle_data();
    void hostileFileCostsLittle();
    void jpegFilesAnswered_data();
    void jpegFilesAnswered();
    void loads_data();
    void loads();
    void refusesDamagedFile_data();
    void refusesDamagedFile();
    void refusesPictureAboveCap_data();
    void refusesPictureAboveCap();
    void capCountsPixels();
    void topDownBmpAsFastAsBottomUp();
};

namespace {

struct Usage
{
    double cpuSeconds;
    double peakMegabytes;
};

Usage usage()
{
    rusage now {};
    getrusage(RUSAGE_SELF, &now);
    return { double(now.ru_utime.tv_sec + now.ru_stime.tv_sec)
            + (now.ru_utime.tv_usec + now.ru_stime.tv_usec) / 1e6,
        double(now.ru_maxrss) / 1024.0 };
}

// What reading one file cost a child process of its own.
struct ChildReading
{
    int status; // the CPhotoFile status, or -1 when the child did not finish
    double cpuSeconds;
    double peakMegabytes; // beyond what the test process held when the child started
};

// Reads the file in a child process, so that its time and peak memory are those of that one
// reading. A child still reading after a minute is stopped.
ChildReading readPhotoFileInChild(const QString &path)
{
    long pages = 0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly))
        pages = statm.readAll().split(' ').value(1).toLong();
    const double heldMegabytes = double(pages) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);

    const pid_t child = fork();
    if (child == 0)
        _exit(int(readPhotoFile(path).status));
    if (child < 0)
        return { -1, 0, 0 };
    int waitStatus = 0;
    rusage used {};
    QElapsedTimer clock;
    clock.start();
    pid_t ended = 0;
    while ((ended = wait4(child, &waitStatus, WNOHANG, &used)) == 0 && clock.elapsed() < 60'000)
        usleep(10'000);
    if (ended == 0) {
        kill(child, SIGKILL);
        wait4(child, &waitStatus, 0, &used);
    }
    const int status = ended == child && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    return { status,
        double(used.ru_utime.tv_sec + used.ru_stime.tv_sec)
            + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6,
        double(used.ru_maxrss) / 1024.0 - heldMegabytes };
}

// A BMP of width x height 24-bit pixels, its rows stored from the bottom or, with a negative
// height, from the top.
QByteArray plainBmp(int width, int height)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    const qint64 pixelBytes = qint64(stride) * qAbs(height);
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + pixelBytes) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(24) << quint32(0)
        << quint32(pixelBytes) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    data.append(QByteArray(pixelBytes, '\x5a'));
    return data;
}

} // namespace

void TestPhotoFile::initTestCase()
{
    Magick::InitializeMagick(nullptr);
}

void TestPhotoFile::hostileFileCostsLittle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");

    QTest::newRow("BMP of 2 x 2, then a second frame of 10300 x 10300")
        << QStringLiteral("bomb-bmp-second-frame.bmp") << int(CPhotoFile::Loaded);
    QTest::newRow("BMP of 10300 x 10300 behind a 56-byte header")
        << QStringLiteral("bomb-bmp-v3-header.bmp") << int(CPhotoFile::Unreadable);
    QTest::newRow("PNG text chunk of 0x7FFFFFFF bytes")
        << QStringLiteral("bomb-png-text-chunk.png") << int(CPhotoFile::Unreadable);
    QTest::newRow("PNG compressed text of 20 MB")
        << QStringLiteral("bomb-png-compressed-text.png") << int(CPhotoFile::Unreadable);
    QTest::newRow("icon of 16 x 16 wrapping an 11000 x 11000 PNG, named .png")
        << QStringLiteral("bomb-icon-named-png.png") << int(CPhotoFile::Unreadable);
    QTest::newRow("progressive JPEG of 10000 x 10000, 10 components")
        << QStringLiteral("bomb-jpeg-10-components.jpg") << int(CPhotoFile::Unreadable);
    QTest::newRow("progressive JPEG of 4000 x 4000, 1000 empty scans")
        << QStringLiteral("bomb-jpeg-empty-scans.jpg") << int(CPhotoFile::Unreadable);
    QTest::newRow("progressive JPEG of 694 scans")
        << QStringLiteral("jpeg-694-scans.jpg") << int(CPhotoFile::Unreadable);
}

// Each file is refused, or gives its first frame, within a small fraction of what its declared
// pixels would cost.
void TestPhotoFile::hostileFileCostsLittle()
{
    QFETCH(QString, file);
    QFETCH(int, status);

    const Usage before = usage();
    const CPhotoFile photo = readPhotoFile(TestSupport::imagesPath(file));
    const Usage after = usage();
    QCOMPARE(int(photo.status), status);
    QCOMPARE(photo.image.isNull(), status != CPhotoFile::Loaded);
    QVERIFY2(after.cpuSeconds - before.cpuSeconds < 0.5,
        qPrintable(QString::number(after.cpuSeconds - before.cpuSeconds)));
    QVERIFY2(after.peakMegabytes - before.peakMegabytes < 64,
        qPrintable(QString::number(after.peakMegabytes - before.peakMegabytes)));
}

void TestPhotoFile::jpegFilesAnswered_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    // Whether the file asks for far more work than its size: read in a child process of its own,
    // within 2 s and 300 MB.
    QTest::addColumn<bool>("hostile");

    // Scans that carry no data still cost a pass over the blocks they name: counted before the
    // first pass.
    QTest::newRow("arithmetic progressive, 10000 x 10000 grey, 499 scans without data")
        << QStringLiteral("bomb-jpeg-arithmetic-499-scans.jpg") << int(CPhotoFile::Unreadable) << true;
    QTest::newRow("arithmetic progressive, 10000 x 10000 of 4 components, 499 scans without data")
        << QStringLiteral("bomb-jpeg-arithmetic-499-scans-4-components.jpg") << int(CPhotoFile::Unreadable)
        << true;
    QTest::newRow("arithmetic sequential, 10000 x 10000, 3 components scanned again and again")
        << QStringLiteral("bomb-jpeg-arithmetic-sequential-rescans.jpg") << int(CPhotoFile::Unreadable)
        << true;
    QTest::newRow("arithmetic progressive, 10000 x 10000 grey, 520 scans")
        << QStringLiteral("bomb-jpeg-arithmetic-520-scans.jpg") << int(CPhotoFile::Unreadable) << true;
    QTest::newRow("Huffman progressive, 10000 x 10000 grey, 499 scans of end-of-band runs")
        << QStringLiteral("bomb-jpeg-end-of-band-runs.jpg") << int(CPhotoFile::Unreadable) << true;
    QTest::newRow("progressive 2000 x 2000 colour, 12 passes without data")
        << QStringLiteral("jpeg-arithmetic-12-passes.jpg") << int(CPhotoFile::Loaded) << false;
    QTest::newRow("progressive 2000 x 2000 colour, 64 passes without data")
        << QStringLiteral("jpeg-arithmetic-64-passes.jpg") << int(CPhotoFile::Unreadable) << false;

    // Whole files of the less usual kinds, and cut ones.
    QTest::newRow("arithmetic sequential")
        << QStringLiteral("jpeg-arithmetic.jpg") << int(CPhotoFile::Loaded) << false;
    QTest::newRow("arithmetic sequential, cut in half")
        << QStringLiteral("jpeg-arithmetic-cut-in-half.jpg") << int(CPhotoFile::Unreadable) << false;
    // Its decoder asks for more data within the last scan even so: the end of the file cannot be
    // told from a cut.
    QTest::newRow("arithmetic sequential, whole but for its end marker")
        << QStringLiteral("jpeg-arithmetic-no-end-marker.jpg") << int(CPhotoFile::Unreadable) << false;
    QTest::newRow("arithmetic progressive")
        << QStringLiteral("jpeg-arithmetic-progressive.jpg") << int(CPhotoFile::Loaded) << false;
    QTest::newRow("arithmetic progressive, cut inside its last scan")
        << QStringLiteral("jpeg-arithmetic-progressive-last-scan-cut.jpg") << int(CPhotoFile::Unreadable)
        << false;
    QTest::newRow("sequential, one scan for each component")
        << QStringLiteral("jpeg-scan-per-component.jpg") << int(CPhotoFile::Loaded) << false;
    QTest::newRow("sequential, one scan for each component, cut after the first")
        << QStringLiteral("jpeg-scan-per-component-cut-after-1.jpg") << int(CPhotoFile::Unreadable) << false;
    QTest::newRow("sequential, one scan for each component, cut after the first, no end marker")
        << QStringLiteral("jpeg-scan-per-component-cut-after-1-no-end-marker.jpg")
        << int(CPhotoFile::Unreadable) << false;
    QTest::newRow("baseline, its three components of one identifier")
        << QStringLiteral("jpeg-same-component-ids.jpg") << int(CPhotoFile::Loaded) << false;
    QTest::newRow("sequential, a component scanned twice")
        << QStringLiteral("jpeg-component-scanned-twice.jpg") << int(CPhotoFile::Unreadable) << false;
}

// Each file is refused, or loads with Qt's pixels; a hostile one costs little.
void TestPhotoFile::jpegFilesAnswered()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(bool, hostile);

    const QString path = TestSupport::imagesPath(file);
    if (hostile) {
        const ChildReading reading = readPhotoFileInChild(path);
        QCOMPARE(reading.status, status);
        QVERIFY2(reading.cpuSeconds < 2, qPrintable(QStringLiteral("%1 s").arg(reading.cpuSeconds)));
        QVERIFY2(reading.peakMegabytes < 300, qPrintable(QStringLiteral("%1 MB").arg(reading.peakMegabytes)));
        if (status != CPhotoFile::Loaded)
            return;
    }
    const CPhotoFile photo = readPhotoFile(path);
    QCOMPARE(int(photo.status), status);
    QCOMPARE(photo.image.isNull(), status != CPhotoFile::Loaded);
    if (status == CPhotoFile::Loaded) {
        const QImage expected(path);
        QVERIFY(!expected.isNull());
        PELMARO_COMPARE_IMAGES(photo.image.convertToFormat(QImage::Format_ARGB32),
            expected.convertToFormat(QImage::Format_ARGB32));
    }
}

void TestPhotoFile::loads_data()
{
    QTest::addColumn<QString>("file");
    // The file whose pixels it must give; empty for the file itself as Qt reads it.
    QTest::addColumn<QString>("samePixelsAs");

    QTest::newRow("JPEG baseline") << QStringLiteral("jpeg-baseline.jpg") << QString();
    QTest::newRow("JPEG progressive") << QStringLiteral("jpeg-progressive.jpg") << QString();
    QTest::newRow("JPEG restart markers") << QStringLiteral("jpeg-restart-markers.jpg") << QString();
    QTest::newRow("JPEG CMYK") << QStringLiteral("jpeg-cmyk.jpg") << QString();
    QTest::newRow("JPEG greyscale") << QStringLiteral("jpeg-greyscale.jpg") << QString();
    QTest::newRow("JPEG stray bytes between segments")
        << QStringLiteral("jpeg-stray-bytes.jpg") << QStringLiteral("jpeg-baseline.jpg");
    QTest::newRow("JPEG without end marker")
        << QStringLiteral("jpeg-no-end-marker.jpg") << QStringLiteral("jpeg-baseline.jpg");
    QTest::newRow("BMP 1 bit") << QStringLiteral("bmp-1bit.bmp") << QString();
    QTest::newRow("BMP 4 bits") << QStringLiteral("bmp-4bit.bmp") << QString();
    QTest::newRow("BMP 4 bits run-length coded") << QStringLiteral("bmp-rle4.bmp") << QString();
    QTest::newRow("BMP 8 bits") << QStringLiteral("bmp-8bit.bmp") << QString();
    QTest::newRow("BMP 8 bits run-length coded") << QStringLiteral("bmp-rle8.bmp") << QString();
    QTest::newRow("BMP 16 bits 565") << QStringLiteral("bmp-rgb565.bmp") << QString();
    QTest::newRow("BMP 24 bits") << QStringLiteral("bmp-24bit.bmp") << QString();
    QTest::newRow("BMP 24 bits top-down")
        << QStringLiteral("bmp-top-down.bmp") << QStringLiteral("bmp-24bit.bmp");
    QTest::newRow("BMP 32 bits with alpha") << QStringLiteral("bmp-32bit-alpha.bmp") << QString();
    QTest::newRow("BMP OS/2 header") << QStringLiteral("bmp-os2.bmp") << QStringLiteral("bmp-24bit.bmp");
    QTest::newRow("JPEG progressive of 442 scans") << QStringLiteral("jpeg-442-scans.jpg") << QString();
    QTest::newRow("BMP with file-size field 0")
        << QStringLiteral("bmp-size-field-0.bmp") << QStringLiteral("bmp-24bit.bmp");
    QTest::newRow("BMP with file-size field beyond the file")
        << QStringLiteral("bmp-size-field-large.bmp") << QStringLiteral("bmp-24bit.bmp");
    QTest::newRow("BMP with two bytes after its pixels")
        << QStringLiteral("bmp-trailing-bytes.bmp") << QStringLiteral("bmp-24bit.bmp");
    QTest::newRow("BMP followed by a second frame")
        << QStringLiteral("bomb-bmp-second-frame.bmp") << QStringLiteral("bmp-2x2.bmp");
    QTest::newRow("PNG") << QStringLiteral("photo-300x200.png") << QString();
}

void TestPhotoFile::loads()
{
    QFETCH(QString, file);
    QFETCH(QString, samePixelsAs);

    const QString path = TestSupport::imagesPath(file);
    const QImage expected(samePixelsAs.isEmpty() ? path : TestSupport::imagesPath(samePixelsAs));
    QVERIFY(!expected.isNull());

    const CPhotoFile photo = readPhotoFile(path);
    QCOMPARE(photo.status, CPhotoFile::Loaded);
    QCOMPARE(photo.declaredSize, expected.size());
    PELMARO_COMPARE_IMAGES(
        photo.image.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));

    QFile data(path);
    QVERIFY(data.open(QIODevice::ReadOnly));
    const CPhotoFile fromData = readPhotoData(data.readAll());
    QCOMPARE(fromData.status, CPhotoFile::Loaded);
    PELMARO_COMPARE_IMAGES(fromData.image, photo.image);
}

void TestPhotoFile::refusesDamagedFile_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("JPEG with three quarters of its scan cut out") << QStringLiteral("jpeg-scan-cut.jpg");
    QTest::newRow("JPEG cut short") << QStringLiteral("truncated.jpg");
    QTest::newRow("JPEG cut short, a stray byte after its start marker")
        << QStringLiteral("jpeg-ff-d8-00-cut.jpg");
    QTest::newRow("progressive JPEG cut after scan 1 of 10")
        << QStringLiteral("jpeg-progressive-1-of-10-scans.jpg");
    QTest::newRow("progressive JPEG cut after scan 3 of 10")
        << QStringLiteral("jpeg-progressive-3-of-10-scans.jpg");
    QTest::newRow("progressive JPEG cut after scan 3 of 10, no end marker")
        << QStringLiteral("jpeg-progressive-3-of-10-scans-no-end-marker.jpg");
    QTest::newRow("progressive JPEG cut after scan 5 of 10")
        << QStringLiteral("jpeg-progressive-5-of-10-scans.jpg");
    QTest::newRow("BMP header size 13, no pixel data") << QStringLiteral("bmp-header-size-13.bmp");
    QTest::newRow("BMP run-length coded, size field 0, cut short") << QStringLiteral("bmp-rle8-cut.bmp");
    QTest::newRow("BMP cut short") << QStringLiteral("truncated.bmp");
    QTest::newRow("54-byte BMP of 2147483647 x 2147483647") << QStringLiteral("bmp-header-only-huge.bmp");
    QTest::newRow("PNG cut short") << QStringLiteral("truncated.png");
    QTest::newRow("empty file") << QStringLiteral("empty.png");
    QTest::newRow("text file") << QStringLiteral("notanimage.png");
    QTest::newRow("icon named .png") << QStringLiteral("icon-named-png.png");
}

void TestPhotoFile::refusesDamagedFile()
{
    QFETCH(QString, file);

    const CPhotoFile photo = readPhotoFile(TestSupport::imagesPath(file));
    QCOMPARE(photo.status, CPhotoFile::Unreadable);
    QVERIFY(photo.image.isNull());
}

void TestPhotoFile::refusesPictureAboveCap_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");

    QTest::newRow("64-byte RLE8 BMP") << QStringLiteral("bomb-16000x16000.bmp") << QSize(16000, 16000);
    QTest::newRow("156-byte greyscale JPEG") << QStringLiteral("bomb-16000x16000.jpg") << QSize(16000, 16000);
    QTest::newRow("33 KB 1-bit PNG") << QStringLiteral("bomb-16384x16384.png") << QSize(16384, 16384);
    QTest::newRow("PNG") << QStringLiteral("huge-dimensions.png") << QSize(20000, 20000);
}

void TestPhotoFile::refusesPictureAboveCap()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);

    const CPhotoFile photo = readPhotoFile(TestSupport::imagesPath(file));
    QCOMPARE(photo.status, CPhotoFile::TooLarge);
    QCOMPARE(photo.declaredSize, size);
    QVERIFY(photo.image.isNull());
}

void TestPhotoFile::capCountsPixels()
{
    // 48 x 32 = 1536 pixels: exactly at the cap opens, one pixel less refuses.
    const QString path = TestSupport::imagesPath(QStringLiteral("jpeg-baseline.jpg"));
    QCOMPARE(readPhotoFile(path, 1536).status, CPhotoFile::Loaded);
    const CPhotoFile refused = readPhotoFile(path, 1535);
    QCOMPARE(refused.status, CPhotoFile::TooLarge);
    QCOMPARE(refused.declaredSize, QSize(48, 32));
    QVERIFY(MAX_PHOTO_PIXELS >= 50'000'000);
}

// Opening costs about what Qt's own reading of the file costs, whichever way the rows are stored.
void TestPhotoFile::topDownBmpAsFastAsBottomUp()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const int height : { 3000, -3000 }) {
        const QString path = folder.filePath(QStringLiteral("%1.bmp").arg(height));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plainBmp(3000, height));
        file.close();
        QVector<double> ours;
        QVector<double> qt;
        for (int run = 0; run < 3; ++run) {
            Usage before = usage();
            const CPhotoFile photo = readPhotoFile(path);
            ours.append(usage().cpuSeconds - before.cpuSeconds);
            QCOMPARE(photo.status, CPhotoFile::Loaded);
            QCOMPARE(photo.image.size(), QSize(3000, 3000));
            QCOMPARE(photo.image.pixel(2999, 2999), qRgb(0x5a, 0x5a, 0x5a));
            before = usage();
            QVERIFY(!QImageReader(path).read().isNull());
            qt.append(usage().cpuSeconds - before.cpuSeconds);
        }
        std::sort(ours.begin(), ours.end());
        std::sort(qt.begin(), qt.end());
        QVERIFY2(ours[1] < 2 * qt[1] + 0.05,
            qPrintable(QStringLiteral("height %1: %2 s, Qt %3 s").arg(height).arg(ours[1]).arg(qt[1])));
    }
}

QTEST_GUILESS_MAIN(TestPhotoFile)
#include "tst_photofile.moc"
