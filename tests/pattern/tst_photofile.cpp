// Reading the user's photo file: the usual kinds of JPEG and BMP load, files with missing or
// damaged pixel data are refused, pictures above the pixel cap are refused before decoding, and
// hostile files (and things that are not files) cost little time and memory, each measured in a
// child process of its own. The fixtures come from tests/data/images/make_fixtures.py; the large
// files are made here, sparse or written in pieces, and so are JPEGs of scans without data.

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <Magick++.h>

#include "patterntestsupport.h"
#include "photofile.h"
#include "testsupport.h"

class TestPhotoFile : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileFileCostsLittle_data();
    void hostileFileCostsLittle();
    void loads_data();
    void loads();
    void refusesDamagedFile_data();
    void refusesDamagedFile();
    void refusesPictureAboveCap_data();
    void refusesPictureAboveCap();
    void capCountsPixels();
    void topDownBmpReadAsBottomUp();

private:
    // Where the files made by the tests go.
    QTemporaryDir folder;
};

namespace {

// The sanitizers' build checks every access: its bounds on processor time are wider.
#ifdef __SANITIZE_ADDRESS__
constexpr double SLOWDOWN = 3.0;
#else
constexpr double SLOWDOWN = 1.0;
#endif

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

QByteArray pngChunk(const char *type, const QByteArray &body)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(body.size());
    chunk.append(type, 4);
    chunk.append(body);
    const quint32 crc = quint32(crc32(crc32(0, reinterpret_cast<const Bytef *>(type), 4),
        reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    QDataStream tail(&chunk, QIODevice::Append);
    tail << crc;
    return chunk;
}

// A 1 x 1 black grey PNG, in two parts: up to its pixel data, and the end chunk.
QByteArray pngHead()
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << quint32(1) << quint32(1) << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    QByteArray pixels(2, '\0');
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(pixels).mid(4));
}

QByteArray pngEnd()
{
    return pngChunk("IEND", {});
}

// A 1 x 1 PNG with `count` compressed text chunks that inflate to 7.999 MB each, each under the
// limit libpng keeps for one chunk.
QByteArray pngOfCompressedTexts(int count)
{
    const QByteArray text
        = pngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(7'999'000, ' '), 9).mid(4));
    QByteArray png = pngHead();
    for (int i = 0; i < count; ++i)
        png += text;
    return png + pngEnd();
}

// One scan of a made JPEG: the indexes of its components, its spectral band and bit positions.
struct JpegScan
{
    QList<int> components;
    int ss;
    int se;
    int ah;
    int al;
};

// The scans that send a band of coefficients of the components bit by bit, from bit top down.
QList<JpegScan> bitByBit(const QList<int> &components, int ss, int se, int top)
{
    QList<JpegScan> scans { { components, ss, se, 0, top } };
    for (int bit = top; bit > 0; --bit)
        scans.append({ components, ss, se, bit, bit - 1 });
    return scans;
}

QByteArray jpegSegment(uchar marker, const QByteArray &body)
{
    QByteArray segment;
    QDataStream out(&segment, QIODevice::WriteOnly);
    out << quint8(0xFF) << quint8(marker) << quint16(body.size() + 2);
    return segment + body;
}

// An arithmetic-coded progressive JPEG of width x height pixels whose scans carry no data: the
// coder takes a scan's missing end for zeros, which decode as a flat grey picture. With subsampled,
// the first component has twice the others' samples both ways (4:2:0); else all have as many.
QByteArray arithmeticJpeg(
    int width, int height, int components, bool subsampled, const QList<JpegScan> &scans)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint8(8) << quint16(height) << quint16(width) << quint8(components);
    for (int c = 0; c < components; ++c)
        out << quint8(c + 1) << quint8(subsampled && c == 0 ? 0x22 : 0x11) << quint8(0);
    QByteArray jpeg = QByteArray("\xFF\xD8", 2)
        + jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1')) + jpegSegment(0xCA, frame);
    for (const JpegScan &scan : scans) {
        QByteArray header(1, char(scan.components.size()));
        for (const int c : scan.components)
            header += QByteArray(1, char(c + 1)) + QByteArray(1, '\0');
        header += QByteArray(1, char(scan.ss)) + QByteArray(1, char(scan.se))
            + QByteArray(1, char(scan.ah << 4 | scan.al));
        jpeg += jpegSegment(0xDA, header);
    }
    return jpeg + QByteArray("\xFF\xD9", 2);
}

// The scans of a made JPEG of the given components: their DC coefficients together and then each
// component's AC coefficients in one band, all sent bit by bit from bit top down.
QList<JpegScan> everyBitByBit(int components, int top)
{
    QList<int> all;
    for (int c = 0; c < components; ++c)
        all.append(c);
    QList<JpegScan> scans = bitByBit(all, 0, 0, top);
    for (int c = 0; c < components; ++c)
        scans += bitByBit({ c }, 1, 63, top);
    return scans;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// head, then `gap` bytes of zeros that take no room on the disk, then tail.
bool writeSparseFile(const QString &path, const QByteArray &head, qint64 gap, const QByteArray &tail)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.seek(head.size() + gap)
        && file.write(tail) == tail.size();
}

// The files that the cost test makes rather than reads from the fixtures, by their row's name; the
// path of a fixture for any other name.
QString hostileFile(const QString &name, const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + QString::number(qHash(name)) + QStringLiteral(".jpg");
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return path;
    if (name == QLatin1String("made: PNG of 40 compressed texts of 7.999 MB"))
        writeFile(path, pngOfCompressedTexts(40));
    else if (name == QLatin1String("made: PNG of 200 compressed texts of 7.999 MB"))
        writeFile(path, pngOfCompressedTexts(200));
    else if (name == QLatin1String("made: PNG of 1 x 1 with 856 MB of zeros before its end chunk"))
        writeSparseFile(path, pngHead(), 856 << 20, pngEnd());
    else if (name == QLatin1String("made: PNG of 1 x 1 padded with empty chunks to 400 MB")) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pngHead());
        QByteArray padding;
        const QByteArray empty = pngChunk("paDd", {});
        while (padding.size() < (1 << 20))
            padding += empty;
        for (int i = 0; i < 400; ++i)
            file.write(padding);
        file.write(pngEnd());
    } else if (name == QLatin1String("made: JPEG followed by 800 MB of zeros")) {
        QFile jpeg(TestSupport::imagesPath(QStringLiteral("jpeg-baseline.jpg")));
        jpeg.open(QIODevice::ReadOnly);
        writeSparseFile(path, jpeg.readAll(), 800 << 20, QByteArray(1, '\0'));
    } else if (name
        == QLatin1String("made: arithmetic progressive JPEG of 655 bytes, 10000 x 10000 CMYK, 50 scans")) {
        writeFile(path, arithmeticJpeg(10000, 10000, 4, false, everyBitByBit(4, 9)));
    } else if (name
        == QLatin1String(
            "made: arithmetic progressive JPEG of 532 bytes, 10000 x 10000 of 3 components, 40 scans")) {
        writeFile(path, arithmeticJpeg(10000, 10000, 3, false, everyBitByBit(3, 9)));
    } else if (name
        == QLatin1String("made: arithmetic progressive JPEG, 10000 x 10000 of 3 components, 4 scans")) {
        writeFile(path, arithmeticJpeg(10000, 10000, 3, false, everyBitByBit(3, 0)));
    } else if (name
        == QLatin1String("made: arithmetic progressive JPEG, 10000 x 10000 at 4:2:0, its grey sent twice")) {
        QList<JpegScan> scans = bitByBit({ 0, 1, 2 }, 0, 0, 0);
        scans += bitByBit({ 0 }, 1, 63, 13) + bitByBit({ 0 }, 1, 63, 13);
        scans += bitByBit({ 1 }, 1, 63, 0) + bitByBit({ 2 }, 1, 63, 0);
        writeFile(path, arithmeticJpeg(10000, 10000, 3, true, scans));
    } else if (name == QLatin1String("made: BMP of 15000 x 15000 pixels of 32 bits")) {
        QByteArray header = plainBmp(1, 1).left(54);
        QDataStream out(&header, QIODevice::ReadWrite);
        out.setByteOrder(QDataStream::LittleEndian);
        out.device()->seek(18);
        out << qint32(15000) << qint32(15000) << quint16(1) << quint16(32);
        writeSparseFile(path, header, 15000LL * 15000 * 4 - 1, QByteArray(1, '\0'));
    } else if (name == QLatin1String("made: FIFO named .jpg"))
        mkfifo(QFile::encodeName(path).constData(), 0600);
    else if (name == QLatin1String("made: link to /dev/zero named .jpg"))
        QFile::link(QStringLiteral("/dev/zero"), path);
    else if (name == QLatin1String("made: link to /dev/urandom named .jpg"))
        QFile::link(QStringLiteral("/dev/urandom"), path);
    else
        return TestSupport::imagesPath(name);
    return path;
}

} // namespace

void TestPhotoFile::initTestCase()
{
    QVERIFY(folder.isValid());
}

void TestPhotoFile::cleanupTestCase()
{
    folder.remove();
}

void TestPhotoFile::hostileFileCostsLittle_data()
{
    QTest::addColumn<QString>("file"); // a fixture, or one made here (see hostileFile)
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("declaredSize"); // compared when not empty
    // Run-length coded BMPs: the bottom row's first codedPixels pixels are codedColour, all others
    // were skipped by the codes and must be black.
    QTest::addColumn<int>("codedPixels");
    QTest::addColumn<uint>("codedColour");
    QTest::addColumn<double>("seconds"); // processor time at most
    QTest::addColumn<double>("megabytes"); // rise of the resident size at most

    const int loaded = CPhotoFile::Loaded;
    const int unreadable = CPhotoFile::Unreadable;
    const int tooLarge = CPhotoFile::TooLarge;
    const auto row = [](const char *name, const QString &file, int status, QSize size = {},
                         double seconds = 0.5, double megabytes = 64, int coded = -1, QRgb colour = 0) {
        QTest::newRow(name) << file << status << size << coded << uint(colour) << seconds << megabytes;
    };
    const auto made = [&row](const char *name, int status, QSize size, double seconds, double megabytes) {
        row(name, QString::fromLatin1(name), status, size, seconds, megabytes);
    };

    row("BMP of 2 x 2, then a second frame of 10300 x 10300", QStringLiteral("bomb-bmp-second-frame.bmp"),
        loaded, QSize(2, 2));
    row("BMP of 10300 x 10300 behind a 56-byte header", QStringLiteral("bomb-bmp-v3-header.bmp"), unreadable);
    row("PNG text chunk of 0x7FFFFFFF bytes", QStringLiteral("bomb-png-text-chunk.png"), unreadable);
    row("PNG compressed text of 20 MB", QStringLiteral("bomb-png-compressed-text.png"), unreadable);
    row("icon of 16 x 16 wrapping an 11000 x 11000 PNG, named .png",
        QStringLiteral("bomb-icon-named-png.png"), unreadable);
    row("progressive JPEG of 10000 x 10000, 10 components", QStringLiteral("bomb-jpeg-10-components.jpg"),
        unreadable);
    row("progressive JPEG of 4000 x 4000, 1000 empty scans", QStringLiteral("bomb-jpeg-empty-scans.jpg"),
        unreadable);
    row("progressive JPEG of 694 scans", QStringLiteral("jpeg-694-scans.jpg"), unreadable);
    // Scans that carry no data still cost a pass over the blocks they name: counted before the
    // first pass.
    row("arithmetic progressive JPEG, 10000 x 10000 grey, 499 scans without data",
        QStringLiteral("bomb-jpeg-arithmetic-499-scans.jpg"), unreadable, {}, 2.0, 300);
    row("arithmetic progressive JPEG, 10000 x 10000 of 4 components, 499 scans without data",
        QStringLiteral("bomb-jpeg-arithmetic-499-scans-4-components.jpg"), unreadable, {}, 2.0, 300);
    row("arithmetic sequential JPEG, 10000 x 10000, 3 components scanned again and again",
        QStringLiteral("bomb-jpeg-arithmetic-sequential-rescans.jpg"), unreadable, {}, 2.0, 300);
    row("arithmetic progressive JPEG, 10000 x 10000 grey, 520 scans",
        QStringLiteral("bomb-jpeg-arithmetic-520-scans.jpg"), unreadable, {}, 2.0, 300);
    row("Huffman progressive JPEG, 10000 x 10000 grey, 499 scans of end-of-band runs",
        QStringLiteral("bomb-jpeg-end-of-band-runs.jpg"), unreadable, {}, 2.0, 300);
    // A JPEG of several scans is judged before its first scan is decoded: by what it holds, its
    // coefficients beside its picture (1200 MB, 1000 MB, 1000 MB), and by what its scans cost (the
    // last, whose 300 MB of coefficients and picture of 400 MB may be held: 16 s counted).
    made("made: arithmetic progressive JPEG of 655 bytes, 10000 x 10000 CMYK, 50 scans", unreadable, {}, 0.5,
        64);
    made("made: arithmetic progressive JPEG of 532 bytes, 10000 x 10000 of 3 components, 40 scans",
        unreadable, {}, 0.5, 64);
    made(
        "made: arithmetic progressive JPEG, 10000 x 10000 of 3 components, 4 scans", unreadable, {}, 0.5, 64);
    made("made: arithmetic progressive JPEG, 10000 x 10000 at 4:2:0, its grey sent twice", unreadable, {},
        0.5, 64);

    // Compressed metadata is bounded for all chunks together, not for each.
    row("PNG of three compressed texts of 4 MB", QStringLiteral("png-compressed-text-12mb-together.png"),
        unreadable);
    made("made: PNG of 40 compressed texts of 7.999 MB", unreadable, {}, 1.0, 64);
    made("made: PNG of 200 compressed texts of 7.999 MB", unreadable, {}, 1.0, 64);
    // No more of a file is read than its declared picture can need: 64 MB of metadata room here,
    // which takes a second or two on a busy machine.
    made("made: PNG of 1 x 1 with 856 MB of zeros before its end chunk", unreadable, {}, 4.0, 300);
    made("made: PNG of 1 x 1 padded with empty chunks to 400 MB", unreadable, {}, 4.0, 300);
    made("made: JPEG followed by 800 MB of zeros", loaded, QSize(48, 32), 4.0, 300);
    // The size is judged before anything else.
    made("made: BMP of 15000 x 15000 pixels of 32 bits", tooLarge, QSize(15000, 15000), 0.5, 64);
    row("BMP of 15000 x 15000, pixels cut", QStringLiteral("bmp-above-cap-cut.bmp"), tooLarge,
        QSize(15000, 15000));
    row("PNG of 15000 x 15000, pixels cut", QStringLiteral("png-above-cap-cut.png"), tooLarge,
        QSize(15000, 15000));
    // Not files: refused at once.
    made("made: FIFO named .jpg", unreadable, {}, 0.5, 64);
    made("made: link to /dev/zero named .jpg", unreadable, {}, 0.5, 64);
    made("made: link to /dev/urandom named .jpg", unreadable, {}, 0.5, 64);
    // Pixels that run-length codes skip show black, never what the memory held before.
    row("RLE8 BMP of 300 x 200, 4 pixels coded, then its end", QStringLiteral("bmp-rle8-early-end.bmp"),
        loaded, QSize(300, 200), 0.5, 64, 4, qRgb(10, 120, 250));
    row("RLE8 BMP of 300 x 200, 256 colours, 4 pixels coded, then its end",
        QStringLiteral("bmp-rle8-256-colours-early-end.bmp"), loaded, QSize(300, 200), 0.5, 64, 4,
        qRgb(10, 120, 250));
    row("RLE4 BMP of 300 x 200, 6 pixels coded, then a move past its last row",
        QStringLiteral("bmp-rle4-move-past-end.bmp"), loaded, QSize(300, 200), 0.5, 64, 6,
        qRgb(10, 120, 250));
}

// Each file is refused, or gives its picture, within a small fraction of what its declared pixels
// (or its size on the disk) would cost. Each is read in a child process of its own, after a larger
// picture has been read and freed there, so that the memory it is given holds old pixels.
void TestPhotoFile::hostileFileCostsLittle()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QSize, declaredSize);
    QFETCH(int, codedPixels);
    QFETCH(uint, codedColour);
    QFETCH(double, seconds);
    QFETCH(double, megabytes);

    const QString path = hostileFile(file, folder.path());
    QVERIFY2(QFileInfo(path).isSymLink() || QFileInfo::exists(path), qPrintable(path));
    const TestSupport::ChildCost cost = TestSupport::measureInChild([&]() -> QString {
        // Twice: the allocator serves the second from its heap, once the first was freed.
        for (int i = 0; i < 2; ++i) {
            QImage used = readPhotoData(plainBmp(640, 480)).image;
            used.fill(0x7f3a5c11);
        }
        const CPhotoFile photo = readPhotoFile(path);
        if (int(photo.status) != status)
            return QStringLiteral("status %1, expected %2").arg(int(photo.status)).arg(status);
        if (photo.image.isNull() != (status != CPhotoFile::Loaded))
            return QStringLiteral("picture null: %1").arg(photo.image.isNull());
        if (!declaredSize.isEmpty() && photo.declaredSize != declaredSize)
            return QStringLiteral("declared %1 x %2")
                .arg(photo.declaredSize.width())
                .arg(photo.declaredSize.height());
        if (codedPixels >= 0) {
            const QImage image = photo.image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const bool coded = y == image.height() - 1 && x < codedPixels;
                    const QRgb expected = coded ? QRgb(codedColour) : qRgb(0, 0, 0);
                    if (image.pixel(x, y) != expected)
                        return QStringLiteral("pixel (%1, %2) is #%3, expected #%4")
                            .arg(x)
                            .arg(y)
                            .arg(image.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .arg(expected, 8, 16, QLatin1Char('0'));
                }
            }
        }
        return {};
    });
    QVERIFY2(cost.failure.isEmpty(), qPrintable(cost.failure));
    QVERIFY2(cost.cpuSeconds < seconds * SLOWDOWN, qPrintable(QStringLiteral("%1 s").arg(cost.cpuSeconds)));
    QVERIFY2(cost.peakMegabytes < megabytes, qPrintable(QStringLiteral("%1 MB").arg(cost.peakMegabytes)));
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
    QTest::newRow("JPEG progressive 2000 x 2000, 12 passes without data")
        << QStringLiteral("jpeg-arithmetic-12-passes.jpg") << QString();
    QTest::newRow("JPEG arithmetic sequential") << QStringLiteral("jpeg-arithmetic.jpg") << QString();
    QTest::newRow("JPEG arithmetic progressive")
        << QStringLiteral("jpeg-arithmetic-progressive.jpg") << QString();
    QTest::newRow("JPEG sequential, one scan for each component")
        << QStringLiteral("jpeg-scan-per-component.jpg") << QString();
    QTest::newRow("JPEG baseline, its three components of one identifier")
        << QStringLiteral("jpeg-same-component-ids.jpg") << QString();
    QTest::newRow("JPEG baseline, its scan header's spectral selection and bit positions all 0")
        << QStringLiteral("jpeg-scan-header-zeros.jpg") << QStringLiteral("jpeg-baseline.jpg");
    // Many scans over a picture of some megapixels, each costing little.
    QTest::newRow("JPEG progressive grey 3000 x 2000, 27 scans: 9 bands in 3 bit levels")
        << QStringLiteral("jpeg-27-scans-grey.jpg") << QString();
    QTest::newRow("JPEG progressive grey 2000 x 1500, 64 scans of one coefficient each")
        << QStringLiteral("jpeg-64-scans-grey.jpg") << QString();
    QTest::newRow("JPEG progressive 2000 x 1500 at 4:2:0, 66 scans")
        << QStringLiteral("jpeg-66-scans-420.jpg") << QString();
    QTest::newRow("JPEG progressive 2000 x 1500 at 4:4:4, 66 scans")
        << QStringLiteral("jpeg-66-scans-444.jpg") << QString();
    QTest::newRow("JPEG arithmetic progressive 2000 x 2000, 190 scans of one coefficient each")
        << QStringLiteral("jpeg-arithmetic-64-passes.jpg") << QString();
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
    // Arithmetic decoding fills what is missing with zeros, without a word: the end of the file
    // inside a scan is lost data. The decoder asks for more data within the last scan even where
    // only the end marker is missing, so such a file cannot be told from a cut one.
    QTest::newRow("arithmetic JPEG cut in half") << QStringLiteral("jpeg-arithmetic-cut-in-half.jpg");
    QTest::newRow("arithmetic JPEG whole but for its end marker")
        << QStringLiteral("jpeg-arithmetic-no-end-marker.jpg");
    QTest::newRow("arithmetic progressive JPEG cut inside its last scan")
        << QStringLiteral("jpeg-arithmetic-progressive-last-scan-cut.jpg");
    // A sequential file must scan every component once.
    QTest::newRow("JPEG of one scan a component, cut after the first")
        << QStringLiteral("jpeg-scan-per-component-cut-after-1.jpg");
    QTest::newRow("JPEG of one scan a component, cut after the first, no end marker")
        << QStringLiteral("jpeg-scan-per-component-cut-after-1-no-end-marker.jpg");
    QTest::newRow("JPEG scanning a component twice") << QStringLiteral("jpeg-component-scanned-twice.jpg");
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
void TestPhotoFile::topDownBmpReadAsBottomUp()
{
    // The same pixels whichever way the rows are stored; how fast each way reads is the bench's
    // open_topdown_bmp_9mp_vs_qt_ratio.
    for (const int height : { 3000, -3000 }) {
        const QString path = folder.filePath(QStringLiteral("%1.bmp").arg(height));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plainBmp(3000, height));
        file.close();
        const CPhotoFile photo = readPhotoFile(path);
        QCOMPARE(photo.status, CPhotoFile::Loaded);
        QCOMPARE(photo.image.size(), QSize(3000, 3000));
        QCOMPARE(photo.image.pixel(2999, 2999), qRgb(0x5a, 0x5a, 0x5a));
        QCOMPARE(photo.image.pixel(0, 0), qRgb(0x5a, 0x5a, 0x5a));
    }
}

QTEST_GUILESS_MAIN(TestPhotoFile)
#include "tst_photofile.moc"
