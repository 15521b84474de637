/*
 * Checks that an image becomes a grid of stitch cells plus a palette with one entry for each
 * distinct colour that is not fully transparent. convertToStitches() takes the pixels row by row;
 * a colour met for the first time gets the next index and the next free symbol, and the cell
 * stores both. The tests convert small images and compare grid and palette with values worked out
 * by hand. They also cover stopping between rows through the beforeRow callback, and reusing a
 * palette or grid that an earlier run has filled.
 */
#include <QImage>
#include <QSet>
#include <QTest>

#include "stitches/stitchconversion.h"

namespace {

// The documented start of the symbol sequence: 71 ASCII characters, then the cent sign.
QString expectedSymbolStart()
{
    // 2 signs, 10 digits, 3 signs, 26 capitals, 2 signs, 26 small letters and 2 signs make 71, so
    // the cent sign has index 71.
    QString s = QStringLiteral("$+0123456789<=>ABCDEFGHIJKLMNOPQRSTUVWXYZ^`abcdefghijklmnopqrstuvwxyz|~");
    s.append(QChar(0x00a2));
    return s;
}

// Only pure red has a floss name, so other colours show what an unnamed entry looks like. The
// strand counts differ, so exchanging them would be noticed.
CStitchConversionSettings namingSettings()
{
    CStitchConversionSettings settings;
    settings.flossName
        = [](const QColor &c) { return c == QColor(255, 0, 0) ? QStringLiteral("321") : QString(); };
    settings.stitchStrands = 3;
    settings.backstitchStrands = 2;
    return settings;
}

// Rows must be equally long, since the width comes from the first one and QImage leaves pixels
// that are not set uninitialised. ARGB32 is not premultiplied, so a colour with alpha 128 reads
// back unchanged. No rows give a 0 x 0 image.
QImage imageOf(const QVector<QVector<QRgb>> &rows)
{
    QImage image(rows.isEmpty() ? 0 : rows.first().size(), rows.size(), QImage::Format_ARGB32);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows.at(y).size(); ++x)
            image.setPixel(x, y, rows.at(y).at(x));
    }
    return image;
}

} // namespace

class TestStitchConversion : public QObject
{
    Q_OBJECT

private slots:
    void symbolSequence();
    void symbolsOfNewColours_data();
    void symbolsOfNewColours();
    void oneColour();
    void firstAppearanceOrder();
    void transparentCells();
    void alphaMakesAColour();
    void stopBeforeRow_data();
    void stopBeforeRow();
    void emptyImage();
    void convertingTwice();
    void sameSizeGridWrittenOver();
};

void TestStitchConversion::symbolSequence()
{
    const QString expected = expectedSymbolStart();
    QSet<QChar> used;
    QString got;
    for (int i = 0; i < expected.size(); ++i) {
        // The result has to go into the used set before the next call, otherwise the same symbol
        // would come back.
        const QChar symbol = nextStitchSymbol(used);
        got.append(symbol);
        used.insert(symbol);
    }
    QCOMPARE(got, expected);

    QVERIFY(!isStitchSymbolCandidate(QChar(u' ')));
    // '#' is visible but still refused, so being printable is not enough to be a candidate.
    QVERIFY(!isStitchSymbolCandidate(QChar(u'#')));
    QVERIFY(!isStitchSymbolCandidate(QChar(0x00a0)));
    QVERIFY(!isStitchSymbolCandidate(QChar(0x0007)));
    QVERIFY(isStitchSymbolCandidate(QChar(u'$')));
}

void TestStitchConversion::symbolsOfNewColours_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<QChar>("symbol");

    QTest::newRow("0") << 0 << QChar(0x0024);
    QTest::newRow("1") << 1 << QChar(0x002b);
    QTest::newRow("2") << 2 << QChar(0x0030);
    QTest::newRow("11") << 11 << QChar(0x0039);
    QTest::newRow("12") << 12 << QChar(0x003c);
    QTest::newRow("15") << 15 << QChar(0x0041);
    // Index 70 is the last ASCII symbol and 71 the first beyond it; a wrong count of skipped
    // characters would show here.
    QTest::newRow("70") << 70 << QChar(0x007e);
    QTest::newRow("71") << 71 << QChar(0x00a2);
}

void TestStitchConversion::symbolsOfNewColours()
{
    QFETCH(int, colour);
    QFETCH(QChar, symbol);

    // One row of 80 distinct colours; colour k first appears at column k.
    QImage image(80, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 80; ++x)
        image.setPixel(x, 0, qRgb(x, 255 - x, 17));

    CPatternGrid grid;
    CPatternPalette palette;
    QCOMPARE(convertToStitches(image, grid, palette, CStitchConversionSettings()), 1);
    QCOMPARE(palette.entries().size(), 80);
    QCOMPARE(palette.entries().value(colour)->symbol(), symbol);
    QCOMPARE(grid.cell(colour, 0).symbol, symbol);
    QCOMPARE(grid.cell(colour, 0).index, colour);
}

void TestStitchConversion::oneColour()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgb(255, 0, 0));

    CPatternGrid grid;
    CPatternPalette palette;
    QCOMPARE(convertToStitches(image, grid, palette, namingSettings()), 3);

    QCOMPARE(palette.entries().keys(), QList<int> { 0 });
    QCOMPARE(palette.current(), 0);
    const CPaletteEntry *e = palette.entries().value(0);
    QCOMPARE(e->name(), QStringLiteral("321"));
    QCOMPARE(e->symbol(), QChar(0x0024));
    QCOMPARE(e->color(), QColor(255, 0, 0));
    QCOMPARE(e->backstitchStyle(), int(Qt::SolidLine));
    QCOMPARE(e->stitchStrands(), 3);
    QCOMPARE(e->backstitchStrands(), 2);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            QCOMPARE(grid.cell(x, y).index, 0);
            QCOMPARE(grid.cell(x, y).symbol, QChar(0x0024));
            QCOMPARE(grid.cell(x, y).rgba(), qRgb(255, 0, 0));
        }
    }
}

// The image tells row order from column order: scanned by columns, c would be met in column 0
// before b in column 2, and their indexes 1 and 2 would be exchanged.
void TestStitchConversion::firstAppearanceOrder()
{
    const QRgb a = qRgb(10, 10, 10);
    const QRgb b = qRgb(20, 20, 20);
    const QRgb c = qRgb(30, 30, 30);
    // b first appears in row 0, column 5; c in row 1, column 0.
    const QImage image = imageOf({ { a, a, a, a, a, b }, { c, a, b, c, c, a } });

    CPatternGrid grid;
    CPatternPalette palette;
    convertToStitches(image, grid, palette, namingSettings());

    QCOMPARE(palette.entries().size(), 3);
    QCOMPARE(palette.entries().value(0)->color().rgb(), a);
    QCOMPARE(palette.entries().value(1)->color().rgb(), b);
    QCOMPARE(palette.entries().value(2)->color().rgb(), c);
    QVERIFY(palette.entries().value(2)->name().isEmpty());
    QCOMPARE(grid.cell(5, 0).index, 1);
    QCOMPARE(grid.cell(0, 1).index, 2);
    QCOMPARE(grid.cell(2, 1).index, 1);
    QCOMPARE(grid.cell(3, 1).symbol, QChar(0x0030));
    QCOMPARE(grid.cell(5, 1).symbol, QChar(0x0024));
}

// The first pixel is transparent, so index 0 must go to red and not to the first pixel. Cells
// without a stitch have index -1 and a null symbol.
void TestStitchConversion::transparentCells()
{
    const QRgb clear = qRgba(255, 255, 255, 0);
    const QRgb red = qRgb(255, 0, 0);
    const QImage image = imageOf({ { clear, red, clear }, { red, clear, red } });

    CPatternGrid grid;
    CPatternPalette palette;
    convertToStitches(image, grid, palette, namingSettings());

    QCOMPARE(palette.entries().size(), 1);
    for (const QPoint p : { QPoint(0, 0), QPoint(2, 0), QPoint(1, 1) }) {
        QCOMPARE(grid.cell(p.x(), p.y()).index, -1);
        QVERIFY(grid.cell(p.x(), p.y()).symbol.isNull());
        QCOMPARE(grid.cell(p.x(), p.y()).alpha(), 0);
    }
    for (const QPoint p : { QPoint(1, 0), QPoint(0, 1), QPoint(2, 1) })
        QCOMPARE(grid.cell(p.x(), p.y()).index, 0);
}

// The whole RGBA value tells colours apart: the same 5, 6, 7 with alpha 128 gets its own entry,
// while the third pixel finds the first one again.
void TestStitchConversion::alphaMakesAColour()
{
    const QImage image = imageOf({ { qRgba(5, 6, 7, 255), qRgba(5, 6, 7, 128), qRgba(5, 6, 7, 255) } });

    CPatternGrid grid;
    CPatternPalette palette;
    convertToStitches(image, grid, palette, CStitchConversionSettings());
    QCOMPARE(palette.entries().size(), 2);
    QCOMPARE(grid.cell(1, 0).index, 1);
    QCOMPARE(grid.cell(2, 0).index, 0);
    QCOMPARE(palette.entries().value(1)->color().alpha(), 128);
}

void TestStitchConversion::stopBeforeRow_data()
{
    QTest::addColumn<int>("stopRow");
    QTest::addColumn<int>("entries");

    // The three rows bring in one new colour each, so the number of entries equals the number of
    // converted rows.
    QTest::newRow("first row") << 0 << 0;
    QTest::newRow("second row") << 1 << 1;
    QTest::newRow("last row") << 2 << 2;
    QTest::newRow("never") << 3 << 3;
}

void TestStitchConversion::stopBeforeRow()
{
    QFETCH(int, stopRow);
    QFETCH(int, entries);

    const QImage image = imageOf({ { qRgb(1, 0, 0), qRgb(1, 0, 0) }, { qRgb(2, 0, 0), qRgb(1, 0, 0) },
        { qRgb(3, 0, 0), qRgb(2, 0, 0) } });
    QVector<int> rowsSeen;
    CStitchConversionSettings settings;
    settings.beforeRow = [&](int y) {
        rowsSeen.append(y);
        return y != stopRow;
    };

    CPatternGrid grid;
    CPatternPalette palette;
    QCOMPARE(convertToStitches(image, grid, palette, settings), stopRow);
    // The grid has its full size even after a stop at row 0; cells in rows not reached have a
    // negative index and a null symbol.
    QCOMPARE(grid.width(), 2);
    QCOMPARE(grid.height(), 3);
    QCOMPARE(palette.entries().size(), entries);
    QCOMPARE(palette.current(), entries ? 0 : -1);
    // The refused row is asked about too: stopping at 1 gives calls for 0 and 1. Row 3 does not
    // exist, which caps the count at 3.
    QCOMPARE(rowsSeen.size(), qMin(stopRow + 1, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            QCOMPARE(grid.cell(x, y).index >= 0, y < stopRow);
            QCOMPARE(grid.cell(x, y).symbol.isNull(), y >= stopRow);
        }
    }
}

void TestStitchConversion::emptyImage()
{
    int calls = 0;
    CStitchConversionSettings settings;
    settings.beforeRow = [&](int) {
        ++calls;
        return true;
    };
    // Starts at 3 x 3 to show that an empty image shrinks an already sized grid to nothing.
    CPatternGrid grid(3, 3);
    CPatternPalette palette;
    QCOMPARE(convertToStitches(QImage(), grid, palette, settings), 0);
    QVERIFY(grid.isEmpty());
    QCOMPARE(grid.height(), 0);
    QVERIFY(palette.entries().isEmpty());
    QCOMPARE(calls, 0);
}

void TestStitchConversion::convertingTwice()
{
    QImage image(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y) {
        // The first row gives remainders 0, 2, 4, 1, 3, so five colours appear, and not in order
        // of their red value.
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 5 * 50, 0, 0));
    }

    CPatternGrid first;
    CPatternPalette palette;
    convertToStitches(image, first, palette, CStitchConversionSettings());
    const int count = palette.entries().size();
    // The second run uses the same palette; clear() has to release indexes and symbols alike, or
    // numbering would not restart at 0.
    palette.clear();
    CPatternGrid second;
    convertToStitches(image, second, palette, CStitchConversionSettings());

    QCOMPARE(palette.entries().size(), count);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            QCOMPARE(second.cell(x, y).index, first.cell(x, y).index);
            QCOMPARE(second.cell(x, y).symbol, first.cell(x, y).symbol);
        }
    }
}

void TestStitchConversion::sameSizeGridWrittenOver()
{
    const QImage before = imageOf(
        { { qRgb(1, 0, 0), qRgb(2, 0, 0), qRgb(3, 0, 0) }, { qRgb(3, 0, 0), qRgb(2, 0, 0), qRgb(1, 0, 0) } });
    const QImage after = imageOf({ { qRgb(9, 9, 9), qRgba(0, 0, 0, 0), qRgb(9, 9, 9) },
        { qRgb(8, 8, 8), qRgb(9, 9, 9), qRgba(200, 0, 0, 128) } });

    CPatternGrid grid;
    CPatternPalette palette;
    convertToStitches(before, grid, palette, CStitchConversionSettings());
    const CPatternGrid kept = grid;

    // The same size again: the grid's cells are written over, the copy keeps the old ones.
    palette.clear();
    QCOMPARE(convertToStitches(after, grid, palette, CStitchConversionSettings()), 2);
    CPatternGrid fresh;
    CPatternPalette freshPalette;
    convertToStitches(after, fresh, freshPalette, CStitchConversionSettings());
    QCOMPARE(palette.entries().size(), 3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const CCellColor &cell = grid.cell(x, y);
            const CCellColor &expected = fresh.cell(x, y);
            QCOMPARE(cell.rgba(), expected.rgba());
            QCOMPARE(cell.isValid(), expected.isValid());
            QCOMPARE(cell.index, expected.index);
            QCOMPARE(cell.symbol, expected.symbol);
            QCOMPARE(kept.cell(x, y).rgba(), before.pixel(x, y));
        }
    }
    // This cell held index 1 before, so both index and symbol have to be reset and not just left
    // alone.
    QCOMPARE(grid.cell(1, 0).index, -1);
    QVERIFY(grid.cell(1, 0).symbol.isNull());
    QCOMPARE(kept.cell(0, 0).index, 0);
    QCOMPARE(kept.cell(2, 0).index, 2);
}

// Generates main() without an application object. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestStitchConversion)
#include "tst_stitchconversion.moc"
