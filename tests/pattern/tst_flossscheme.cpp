/*
 * Checks how a floss scheme turns its flosses into a palette image, a colour array and a colour
 * table, and how it looks them up by name, by exact colour and by nearest colour. The scheme tests
 * each make a local scheme, fill it through addFlosses where it needs flosses, and compare what it
 * returns; rowPixels turns a palette image back into numbers for that. ImageMagick is set up by a
 * member of the test object, so it is ready before the first slot runs and outlives every local
 * scheme and image.
 */
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "patterntestsupport.h"

#include <QtTest>

#include <vector>

namespace {

// Channels are widened to int so that both sides of a QCOMPARE with a plain number have the same
// type.
struct Rgba
{
    int r, g, b, a;
};

// Every pixel of a one-row image as 8-bit RGBA. Takes a copy: reading pixels is not const.
std::vector<Rgba> rowPixels(Magick::Image image)
{
    const size_t width = image.columns();
    // Four bytes a pixel, matching the "RGBA" map below; write fills the buffer without knowing
    // its size.
    std::vector<unsigned char> bytes(4 * width);
    // The map's A is alpha, so an opaque pixel reads 255 and a transparent one 0.
    image.write(0, 0, width, 1, "RGBA", Magick::CharPixel, bytes.data());
    std::vector<Rgba> pixels;
    for (size_t x = 0; x < width; ++x)
        pixels.push_back({ bytes[4 * x], bytes[4 * x + 1], bytes[4 * x + 2], bytes[4 * x + 3] });
    return pixels;
}

// Adds in list order, which the tests rely on: the floss at index i is expected at colors()[i] and
// in column i of the palette image. The flosses are handed over as bare pointers, and no test
// deletes them.
void addFlosses(CFlossScheme &scheme, const QList<QPair<QString, QColor>> &flosses)
{
    for (const auto &floss : flosses)
        scheme.addFloss(new CFloss(floss.first, floss.first + QStringLiteral(" colour"), floss.second));
}

} // namespace

// The slots share only the ImageMagick session; the flosses and schemes they test are their own,
// so a slot can run alone.
class TestFlossScheme : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void flossKeepsItsValues();
    void paletteImageHoldsFlossesThenTransparentWhite();
    void emptySchemeHasOnlyTheTransparentPixel();
    void cachesAreDroppedByAddFlossAndClear();
    void colorsAndColorTable();
    void findFlossIsExactAndFirst();
    void flossNameIsFirstMatchAndAlphaSensitive();
    void nearestFloss_data();
    void nearestFloss();
};

void TestFlossScheme::flossKeepsItsValues()
{
    CFloss floss(QStringLiteral("310"), QStringLiteral("Black"), QColor(0, 0, 0));
    QCOMPARE(floss.name(), QStringLiteral("310"));
    QCOMPARE(floss.description(), QStringLiteral("Black"));
    // QColor's alpha defaults to 255, so this equals the three-argument colour given above.
    QCOMPARE(floss.color(), QColor(0, 0, 0, 255));

    floss.setName(QStringLiteral("B5200"));
    floss.setDescription(QStringLiteral("Snow White"));
    floss.setColor(QColor(255, 255, 255));
    QCOMPARE(floss.name(), QStringLiteral("B5200"));
    QCOMPARE(floss.description(), QStringLiteral("Snow White"));
    QCOMPARE(floss.color(), QColor(255, 255, 255));
}

void TestFlossScheme::paletteImageHoldsFlossesThenTransparentWhite()
{
    CFlossScheme scheme;
    addFlosses(scheme,
        { { QStringLiteral("a"), QColor(10, 20, 30) }, { QStringLiteral("b"), QColor(255, 0, 128) },
            { QStringLiteral("c"), QColor(0, 0, 0) } });

    Magick::Image *image = scheme.paletteImage();
    QVERIFY(image);
    QCOMPARE(image->columns(), size_t(4));
    QCOMPARE(image->rows(), size_t(1));
    // Without the matte flag ImageMagick would disregard the last pixel's transparency and treat
    // it as plain white.
    QVERIFY(image->matte());

    const std::vector<Rgba> pixels = rowPixels(*image);
    const int expected[4][4]
        = { { 10, 20, 30, 255 }, { 255, 0, 128, 255 }, { 0, 0, 0, 255 }, { 255, 255, 255, 0 } };
    // Four pixels are sure to exist here, since a failed QCOMPARE of the columns would have left
    // the function.
    for (int x = 0; x < 4; ++x) {
        QCOMPARE(pixels[size_t(x)].r, expected[x][0]);
        QCOMPARE(pixels[size_t(x)].g, expected[x][1]);
        QCOMPARE(pixels[size_t(x)].b, expected[x][2]);
        QCOMPARE(pixels[size_t(x)].a, expected[x][3]);
    }

    // Kept between calls.
    QCOMPARE(scheme.paletteImage(), image);
}

void TestFlossScheme::emptySchemeHasOnlyTheTransparentPixel()
{
    CFlossScheme scheme;
    QCOMPARE(scheme.count(), 0);
    QVERIFY(scheme.name().isEmpty());

    Magick::Image *image = scheme.paletteImage();
    QCOMPARE(image->columns(), size_t(1));
    QCOMPARE(image->rows(), size_t(1));
    const Rgba pixel = rowPixels(*image).front();
    QCOMPARE(pixel.r, 255);
    QCOMPARE(pixel.g, 255);
    QCOMPARE(pixel.b, 255);
    QCOMPARE(pixel.a, 0);

    QVERIFY(scheme.colorTable().isEmpty());
    // Only the pointer is checked: it is not null even without flosses, but no element may be
    // read.
    QVERIFY(scheme.colors());
}

void TestFlossScheme::cachesAreDroppedByAddFlossAndClear()
{
    CFlossScheme scheme;
    scheme.setName(QStringLiteral("Test"));
    addFlosses(scheme, { { QStringLiteral("a"), QColor(1, 2, 3) } });
    // These reads matter beyond their checks: they make the image and the colours, so that the
    // next addFloss has something outdated to drop.
    QCOMPARE(scheme.paletteImage()->columns(), size_t(2));
    QCOMPARE(scheme.colors()[0], QColor(1, 2, 3));

    addFlosses(scheme, { { QStringLiteral("b"), QColor(4, 5, 6) } });
    QCOMPARE(scheme.paletteImage()->columns(), size_t(3));
    QCOMPARE(rowPixels(*scheme.paletteImage())[1].b, 6);
    QCOMPARE(scheme.colors()[1], QColor(4, 5, 6));

    // Removes the flosses but keeps the scheme's name.
    scheme.clear();
    QCOMPARE(scheme.count(), 0);
    QVERIFY(scheme.flosses().isEmpty());
    QCOMPARE(scheme.name(), QStringLiteral("Test"));
    QCOMPARE(scheme.paletteImage()->columns(), size_t(1));
    QVERIFY(scheme.colorTable().isEmpty());

    // One floss again gives two columns, as in the first step, so the size alone could not reveal
    // an old image. The values 7, 8, 9 in place of 1, 2, 3 do.
    addFlosses(scheme, { { QStringLiteral("c"), QColor(7, 8, 9) } });
    QCOMPARE(scheme.colors()[0], QColor(7, 8, 9));
    QCOMPARE(scheme.paletteImage()->columns(), size_t(2));
    QCOMPARE(rowPixels(*scheme.paletteImage())[0].r, 7);
}

void TestFlossScheme::colorsAndColorTable()
{
    CFlossScheme scheme;
    addFlosses(scheme,
        { { QStringLiteral("a"), QColor(10, 20, 30) }, { QStringLiteral("b"), QColor(200, 100, 0) } });

    const QColor *colors = scheme.colors();
    QCOMPARE(colors[0], QColor(10, 20, 30, 255));
    QCOMPARE(colors[1], QColor(200, 100, 0, 255));

    // qRgb sets alpha to 255, so the first entry is 0xff0a141e. The table has one entry per floss
    // and none for the transparent pixel.
    const QVector<QRgb> expected = { qRgb(10, 20, 30), qRgb(200, 100, 0) };
    QCOMPARE(scheme.colorTable(), expected);
    // Rebuilt, not appended to, on every call.
    QCOMPARE(scheme.colorTable(), expected);
    QCOMPARE(qAlpha(scheme.colorTable().at(0)), 255);
}

void TestFlossScheme::findFlossIsExactAndFirst()
{
    CFlossScheme scheme;
    addFlosses(scheme,
        { { QStringLiteral("Ecru"), QColor(240, 234, 218) }, { QStringLiteral("7975"), QColor(1, 1, 1) },
            { QStringLiteral("7975"), QColor(2, 2, 2) } });

    // Pointers are compared, so the result must be the scheme's own object and not an equal copy.
    QCOMPARE(scheme.findFloss(QStringLiteral("Ecru")), scheme.flosses().at(0));
    // Indexes 1 and 2 share this name; the earlier one wins.
    QCOMPARE(scheme.findFloss(QStringLiteral("7975")), scheme.flosses().at(1));
    QCOMPARE(scheme.findFloss(QStringLiteral("ecru")), nullptr);
    QCOMPARE(scheme.findFloss(QStringLiteral("Ecru ")), nullptr);
    QCOMPARE(scheme.findFloss(QString()), nullptr);
}

void TestFlossScheme::flossNameIsFirstMatchAndAlphaSensitive()
{
    CFlossScheme scheme;
    addFlosses(scheme,
        { { QStringLiteral("3000"), QColor(181, 0, 81) }, { QStringLiteral("3021"), QColor(181, 0, 81) },
            { QStringLiteral("1001"), QColor(255, 255, 255) } });

    QCOMPARE(scheme.flossName(QColor(181, 0, 81)), QStringLiteral("3000"));
    QCOMPARE(scheme.flossName(QColor(255, 255, 255, 255)), QStringLiteral("1001"));
    // One step of alpha, 254 against 255, is enough to miss.
    QVERIFY(scheme.flossName(QColor(181, 0, 81, 254)).isNull());
    // The palette image's transparent white pixel has this colour, yet it must not be reported as
    // the white floss 1001.
    QVERIFY(scheme.flossName(QColor(255, 255, 255, 0)).isNull());
    QVERIFY(scheme.flossName(QColor(181, 0, 80)).isNull());
    QVERIFY(scheme.flossName(QColor()).isNull());
}

void TestFlossScheme::nearestFloss_data()
{
    QTest::addColumn<QString>("scheme"); // "basic", "basic+white" or "empty"
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("expected"); // empty: no floss

    // basic: R (255,0,0), R2 (255,0,0), G (0,255,0), B (0,0,255), K (0,0,0); +white adds W.
    const QString basic = QStringLiteral("basic");
    // R and R2 are both at distance 0, so this row fixes the tie: the floss added first.
    QTest::newRow("exact red, first of two") << basic << QColor(255, 0, 0) << QStringLiteral("R");
    QTest::newRow("exact black") << basic << QColor(0, 0, 0) << QStringLiteral("K");
    // (200,40,30): squared distance 5525 to red, 41 500 to black, far from the rest.
    QTest::newRow("dull red") << basic << QColor(200, 40, 30) << QStringLiteral("R");
    // (30,20,40): 2900 to black, well over 50 000 to every other entry.
    QTest::newRow("near black") << basic << QColor(30, 20, 40) << QStringLiteral("K");
    // Squared distance to green is 10² + 55² + 60² = 6725, against 43 700 to black, the next
    // nearest.
    QTest::newRow("dark green") << basic << QColor(10, 200, 60) << QStringLiteral("G");
    // Only blue differs, by 5, so the distance is 25 however transparent the colour asked for is.
    QTest::newRow("alpha ignored") << basic << QColor(0, 0, 250, 10) << QStringLiteral("B");
    // The white floss and the transparent pixel have the same red, green and blue, both 3 × 5² =
    // 75 away; the answer must still be the floss.
    QTest::newRow("near white, white floss")
        << QStringLiteral("basic+white") << QColor(250, 250, 250) << QStringLiteral("W");
    // Only the transparent white pixel to map onto, and no floss of its colour.
    QTest::newRow("empty scheme") << QStringLiteral("empty") << QColor(255, 255, 255) << QString();
}

void TestFlossScheme::nearestFloss()
{
    QFETCH(QString, scheme);
    QFETCH(QColor, color);
    QFETCH(QString, expected);

    CFlossScheme flosses;
    if (scheme != QLatin1String("empty")) {
        addFlosses(flosses,
            { { QStringLiteral("R"), QColor(255, 0, 0) }, { QStringLiteral("R2"), QColor(255, 0, 0) },
                { QStringLiteral("G"), QColor(0, 255, 0) }, { QStringLiteral("B"), QColor(0, 0, 255) },
                { QStringLiteral("K"), QColor(0, 0, 0) } });
    }
    // "basic+white" passes the condition above too, so W is the sixth floss, after the five basic
    // ones.
    if (scheme == QLatin1String("basic+white"))
        addFlosses(flosses, { { QStringLiteral("W"), QColor(255, 255, 255) } });

    CFloss *floss = flosses.nearestFloss(color);
    if (expected.isEmpty()) {
        QCOMPARE(floss, nullptr);
    } else {
        QVERIFY(floss);
        QCOMPARE(floss->name(), expected);
        // findFloss gives the first floss of that name, so this also proves that the result is an
        // object held by the scheme.
        QCOMPARE(floss, flosses.findFloss(expected));
    }
}

// No application object is made: these tests need no event loop or window.
QTEST_APPLESS_MAIN(TestFlossScheme)
#include "tst_flossscheme.moc"
