// Reading the user's photo file: the usual kinds of JPEG and BMP load, files with missing or
// damaged pixel data are refused, and pictures above the pixel cap are refused before decoding.
// The fixtures come from tests/data/images/make_fixtures.py.

#include <QFile>
#include <QtTest>

#include <Magick++.h>

#include "photofile.h"
#include "testsupport.h"

class TestPhotoFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loads_data();
    void loads();
    void refusesDamagedFile_data();
    void refusesDamagedFile();
    void refusesPictureAboveCap_data();
    void refusesPictureAboveCap();
    void capCountsPixels();
};

void TestPhotoFile::initTestCase()
{
    Magick::InitializeMagick(nullptr);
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
    QTest::newRow("BMP header size 13, no pixel data") << QStringLiteral("bmp-header-size-13.bmp");
    QTest::newRow("BMP run-length coded, size field 0, cut short") << QStringLiteral("bmp-rle8-cut.bmp");
    QTest::newRow("BMP cut short") << QStringLiteral("truncated.bmp");
    QTest::newRow("54-byte BMP of 2147483647 x 2147483647") << QStringLiteral("bmp-header-only-huge.bmp");
    QTest::newRow("PNG cut short") << QStringLiteral("truncated.png");
    QTest::newRow("empty file") << QStringLiteral("empty.png");
    QTest::newRow("text file") << QStringLiteral("notanimage.png");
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

QTEST_GUILESS_MAIN(TestPhotoFile)
#include "tst_photofile.moc"
