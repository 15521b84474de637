/*
 * Checks the settings kept behind CConfiguration's static functions: their defaults, how written
 * values are converted, which values are derived from others, and how the source image is handed
 * back. The tests share one instance, which is reset before each test and each data row, so a
 * value set in one doesn't reach the next. Tables pair a key with a QVariant, and the test
 * functions write and read through the same get and set for every type.
 */
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QTest>

#include "configuration.h"
#include "patterntestsupport.h"

class TestConfiguration : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    // QTest calls this before each test function and again for each of its data rows.
    void init() { CConfiguration::reset(); }

    void defaults_data();
    void defaults();
    void patternSize_data();
    void patternSize();
    void writes_data();
    void writes();
    void imageSizeFollowsPixmap();
    void ignoredKeys();
    void resetRestoresDefaults();
    void createKeepsInstance();
    void noInstance();
    void sourceImageIsTheSource();
};

// The type has a column of its own because QVariant compares numbers of different types by value:
// an int 16 would equal the double 16.0, and 0 would equal false.
void TestConfiguration::defaults_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("fabric count x") << int(CFG_FABRIC_COUNT_X) << int(QMetaType::Double) << QVariant(16.0);
    QTest::newRow("fabric count y") << int(CFG_FABRIC_COUNT_Y) << int(QMetaType::Double) << QVariant(16.0);
    QTest::newRow("units") << int(CFG_UNITS) << int(QMetaType::Int) << QVariant(0);
    QTest::newRow("flag 3") << int(CFG_FLAG_3) << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("use max colors") << int(CFG_USE_MAX_COLORS) << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("max colors") << int(CFG_MAX_COLORS) << int(QMetaType::Int) << QVariant(10);
    QTest::newRow("pattern scale") << int(CFG_PATTERN_SCALE) << int(QMetaType::Int) << QVariant(10);
    QTest::newRow("flag 7") << int(CFG_FLAG_7) << int(QMetaType::Bool) << QVariant(false);
    QTest::newRow("flag 8") << int(CFG_FLAG_8) << int(QMetaType::Bool) << QVariant(false);
    QTest::newRow("image modified") << int(CFG_IMAGE_MODIFIED) << int(QMetaType::Bool) << QVariant(false);
    QTest::newRow("open mode") << int(CFG_OPEN_MODE) << int(QMetaType::Int) << QVariant(0);
    QTest::newRow("image width") << int(CFG_IMAGE_WIDTH) << int(QMetaType::Int) << QVariant(0);
    QTest::newRow("image height") << int(CFG_IMAGE_HEIGHT) << int(QMetaType::Int) << QVariant(0);
    QTest::newRow("floss scheme") << int(CFG_FLOSS_SCHEME) << int(QMetaType::QString)
                                  << QVariant(QStringLiteral("DMC"));
    // Not the same as a default-constructed QSize, which is -1 by -1 and would compare unequal.
    QTest::newRow("pattern size") << int(CFG_PATTERN_SIZE) << int(QMetaType::QSize) << QVariant(QSize(0, 0));
    QTest::newRow("palette flag") << int(CFG_PALETTE_FLAG) << int(QMetaType::Bool) << QVariant(false);
    QTest::newRow("stitch strands") << int(CFG_STITCH_STRANDS) << int(QMetaType::Int) << QVariant(2);
    QTest::newRow("backstitch strands") << int(CFG_BACKSTITCH_STRANDS) << int(QMetaType::Int) << QVariant(1);
    QTest::newRow("value 19") << int(CFG_VALUE_19) << int(QMetaType::Int) << QVariant(8);
    QTest::newRow("symbol font") << int(CFG_SYMBOL_FONT) << int(QMetaType::QString)
                                 << QVariant(QStringLiteral("Arial"));
    QTest::newRow("background") << int(CFG_BACKGROUND_COLOR) << int(QMetaType::QColor)
                                << QVariant(QColor(Qt::white));
    QTest::newRow("open folder") << int(CFG_LAST_OPEN_FOLDER) << int(QMetaType::QString)
                                 << QVariant(QStringLiteral("/"));
    QTest::newRow("save folder") << int(CFG_LAST_SAVE_FOLDER) << int(QMetaType::QString)
                                 << QVariant(QStringLiteral("/"));
    QTest::newRow("print cover") << int(CFG_PRINT_COVER) << int(QMetaType::Bool) << QVariant(false);
    QTest::newRow("print floss list") << int(CFG_PRINT_FLOSS_LIST) << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("print pattern") << int(CFG_PRINT_PATTERN) << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("cover title") << int(CFG_COVER_TITLE) << int(QMetaType::QString) << QVariant(QString());
    QTest::newRow("cover author") << int(CFG_COVER_AUTHOR) << int(QMetaType::QString) << QVariant(QString());
    QTest::newRow("cover copyright") << int(CFG_COVER_COPYRIGHT) << int(QMetaType::QString)
                                     << QVariant(QString());
    QTest::newRow("cover instructions")
        << int(CFG_COVER_INSTRUCTIONS) << int(QMetaType::QString) << QVariant(QString());
    // The enumerator is stored as a plain int, so both the type and the value are given as int.
    QTest::newRow("print mode") << int(CFG_PRINT_MODE) << int(QMetaType::Int)
                                << QVariant(int(PRINT_COLOR_BLOCKS));
}

void TestConfiguration::defaults()
{
    QFETCH(int, key);
    QFETCH(int, type);
    QFETCH(QVariant, value);

    const QVariant actual = CConfiguration::get(key);
    QCOMPARE(actual.metaType().id(), type);
    QCOMPARE(actual, value);
}

// The pattern's sides are the image's sides times the scale in percent, each rounded to the
// nearest whole number. At 10%, 333 gives 33.3 and so 33, while 335 gives 33.5 and so 34.
void TestConfiguration::patternSize_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("333x500 at 10%") << QSize(333, 500) << 10 << QSize(33, 50);
    QTest::newRow("335x500 at 10%, half rounds up") << QSize(335, 500) << 10 << QSize(34, 50);
    QTest::newRow("full size") << QSize(640, 480) << 100 << QSize(640, 480);
    // A side may round down to nothing: 0.49 becomes 0, whereas 0.5 in the next row becomes 1.
    // Code that uses the pattern size has to expect zero.
    QTest::newRow("1x1 at 49%") << QSize(1, 1) << 49 << QSize(0, 0);
    QTest::newRow("1x1 at 50%") << QSize(1, 1) << 50 << QSize(1, 1);
}

void TestConfiguration::patternSize()
{
    QFETCH(QSize, image);
    QFETCH(int, scale);
    QFETCH(QSize, expected);

    // A new QPixmap has undefined contents until it is filled. Only its size matters here.
    QPixmap pixmap(image);
    pixmap.fill(Qt::red);
    CConfiguration::set(CFG_IMAGE, pixmap);
    CConfiguration::set(CFG_PATTERN_SCALE, scale);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SIZE).toSize(), expected);
}

// A written value is converted to the type of its key, so the expected value can differ in type
// from the written one.
void TestConfiguration::writes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("double from text")
        << int(CFG_FABRIC_COUNT_X) << QVariant(QStringLiteral("14.5")) << QVariant(14.5);
    // Text that is no number is not ignored: it replaces the default of 16.0 with 0.
    QTest::newRow("double from garbage")
        << int(CFG_FABRIC_COUNT_Y) << QVariant(QStringLiteral("x")) << QVariant(0.0);
    QTest::newRow("int from text") << int(CFG_MAX_COLORS) << QVariant(QStringLiteral("25")) << QVariant(25);
    QTest::newRow("int from garbage")
        << int(CFG_PATTERN_SCALE) << QVariant(QStringLiteral("abc")) << QVariant(0);
    QTest::newRow("bool from text true")
        << int(CFG_FLAG_7) << QVariant(QStringLiteral("true")) << QVariant(true);
    // Flag 8 converts differently from flag 7 above: the text "true" leaves it false, but the
    // number 3 makes it true. That is what going through an integer gives, since text that is no
    // number becomes 0.
    QTest::newRow("flag 8 from text true")
        << int(CFG_FLAG_8) << QVariant(QStringLiteral("true")) << QVariant(false);
    QTest::newRow("flag 8 from number") << int(CFG_FLAG_8) << QVariant(3) << QVariant(true);
    QTest::newRow("flag 8 from zero") << int(CFG_FLAG_8) << QVariant(0) << QVariant(false);
    QTest::newRow("string from int") << int(CFG_COVER_TITLE) << QVariant(42)
                                     << QVariant(QStringLiteral("42"));
    QTest::newRow("colour") << int(CFG_BACKGROUND_COLOR) << QVariant(QColor(1, 2, 3))
                            << QVariant(QColor(1, 2, 3));
    // An int can't become a colour, so the result is an invalid QColor and not the default white.
    QTest::newRow("colour from int") << int(CFG_BACKGROUND_COLOR) << QVariant(5) << QVariant(QColor());
    QTest::newRow("print mode") << int(CFG_PRINT_MODE) << QVariant(int(PRINT_BW_SYMBOLS))
                                << QVariant(int(PRINT_BW_SYMBOLS));
    QTest::newRow("scheme") << int(CFG_FLOSS_SCHEME) << QVariant(QStringLiteral("Anchor"))
                            << QVariant(QStringLiteral("Anchor"));
}

void TestConfiguration::writes()
{
    QFETCH(int, key);
    QFETCH(QVariant, written);
    QFETCH(QVariant, expected);

    // Each row starts from the defaults, so what is read back comes from this one write.
    CConfiguration::set(key, written);
    QCOMPARE(CConfiguration::get(key), expected);
}

void TestConfiguration::imageSizeFollowsPixmap()
{
    QPixmap pixmap(640, 480);
    pixmap.fill(Qt::blue);
    CConfiguration::set(CFG_IMAGE, pixmap);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_WIDTH).toInt(), 640);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_HEIGHT).toInt(), 480);
    QCOMPARE(CConfiguration::get(CFG_IMAGE).value<QPixmap>().size(), QSize(640, 480));

    // A null pixmap clears the image but leaves the width and height of the last real one. A size
    // other than zero is therefore no sign that an image is present.
    CConfiguration::set(CFG_IMAGE, QPixmap());
    QVERIFY(CConfiguration::get(CFG_IMAGE).value<QPixmap>().isNull());
    QCOMPARE(CConfiguration::get(CFG_IMAGE_WIDTH).toInt(), 640);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_HEIGHT).toInt(), 480);
}

void TestConfiguration::ignoredKeys()
{
    // The image's width and height and the pattern size follow from other settings, so writing
    // them directly must change nothing. Key 40 is unknown, and writing it must be harmless.
    CConfiguration::set(CFG_IMAGE_WIDTH, 5);
    CConfiguration::set(CFG_IMAGE_HEIGHT, 5);
    CConfiguration::set(CFG_PATTERN_SIZE, QSize(7, 7));
    CConfiguration::set(40, 1);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_WIDTH).toInt(), 0);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_HEIGHT).toInt(), 0);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SIZE).toSize(), QSize(0, 0));
    // A key without a value gives an invalid QVariant, also when it is negative or past the known
    // ones, so callers can tell it from a stored 0 or empty text.
    QVERIFY(!CConfiguration::get(32).isValid());
    QVERIFY(!CConfiguration::get(-1).isValid());
    QVERIFY(!CConfiguration::get(40).isValid());
}

// The values written differ from the defaults ("DMC" and "/"), so a reset that skipped them would
// show. The images held outside the keyed settings must go too.
void TestConfiguration::resetRestoresDefaults()
{
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("Anchor"));
    CConfiguration::set(CFG_LAST_OPEN_FOLDER, QStringLiteral("/tmp"));
    CConfiguration::setSourceImage(Magick::Image(Magick::Geometry(4, 3), Magick::Color("red")));
    CConfiguration::reset();
    QCOMPARE(CConfiguration::get(CFG_FLOSS_SCHEME).toString(), QStringLiteral("DMC"));
    QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), QStringLiteral("/"));
    QVERIFY(!CConfiguration::hasSource());
    // An empty Magick::Image has no columns, which is how these tests recognise that there is no
    // image.
    QCOMPARE(CConfiguration::patternImage().columns(), size_t(0));
}

// Creating again reports success but keeps the existing object. Both the pointer and the value are
// checked: 33 would be back at the default of 10 in a fresh instance.
void TestConfiguration::createKeepsInstance()
{
    CConfiguration::set(CFG_MAX_COLORS, 33);
    CConfiguration *first = CConfiguration::instance;
    QVERIFY(CConfiguration::create());
    QCOMPARE(CConfiguration::instance, first);
    QCOMPARE(CConfiguration::get(CFG_MAX_COLORS).toInt(), 33);
}

// Without an instance, reads give an invalid value or an empty image and writes are dropped. The
// test ends by creating a new instance, which the tests after it use.
void TestConfiguration::noInstance()
{
    delete CConfiguration::instance;
    // Deleting leaves the static pointer dangling; it must be null for the functions to see that
    // there is no instance.
    CConfiguration::instance = nullptr;
    QVERIFY(!CConfiguration::get(CFG_MAX_COLORS).isValid());
    QCOMPARE(CConfiguration::sourceImage().columns(), size_t(0));
    CConfiguration::set(CFG_MAX_COLORS, 5); // lost, and no crash
    QVERIFY(CConfiguration::create());
    // The default, not the 5 written while there was no instance.
    QCOMPARE(CConfiguration::get(CFG_MAX_COLORS).toInt(), 10);
}

void TestConfiguration::sourceImageIsTheSource()
{
    QVERIFY(!CConfiguration::hasSource());
    QCOMPARE(CConfiguration::sourceImage().columns(), size_t(0));

    // A source image comes back sharing its pixels: no copy of a large photo is made.
    const Magick::Image red(Magick::Geometry(4, 3), Magick::Color("red"));
    CConfiguration::setSourceImage(red);
    // Compares the addresses of the underlying images. Copies of a Magick::Image share one until
    // it is modified, so a deep copy would fail here even with equal pixels.
    QCOMPARE(CConfiguration::sourceImage().constImage(), red.constImage());

    // A picture source comes back at full size, as toImage converts it, whatever the pattern size.
    QImage picture(5, 4, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    // One half-transparent pixel away from the diagonal, so that a lost alpha channel or swapped
    // rows and columns would change the result.
    picture.setPixel(1, 2, qRgba(250, 0, 0, 128));
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(picture));
    CConfiguration::set(CFG_PATTERN_SCALE, 40);
    CConfiguration::setSourcePicture(picture, RowProgress());
    const Magick::Image whole = CConfiguration::sourceImage();
    QCOMPARE(QSize(int(whole.columns()), int(whole.rows())), picture.size());
    // The signature is a hash of the pixels, so equal signatures stand for equal pictures without
    // a comparison pixel by pixel.
    QCOMPARE(whole.signature(), toImage(picture, RowProgress()).signature());
    // The sampled image does follow the scale: 40% of 5 columns is 2, while the source above keeps
    // all 5.
    QCOMPARE(CConfiguration::sampledImage().columns(), size_t(2));

    // A source given as a picture must be dropped by a reset as well, not only one given as a
    // Magick::Image.
    CConfiguration::reset();
    QCOMPARE(CConfiguration::sourceImage().columns(), size_t(0));
}

// QPixmap needs a GUI application object, which this macro creates before the tests run; the
// GUI-less variant would not do.
QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
