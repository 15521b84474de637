/*
 * Checks the in-memory model of a pattern: colour cells, the grid built from them, the palette
 * with its current index, and stitch totals. The slots share no state, so they can run alone or in
 * another order. Where a slot has a partner ending in _data, Qt Test first calls that to fill a
 * table and then runs the slot once per row, with QFETCH reading the columns by name and type.
 * Expected values are literals or are worked out from the input, so a change in the model's
 * defaults, rounding or ordering shows up as a failed comparison.
 */
#include <QColor>
#include <QImage>
#include <QTest>

#include "stitches/cellcolor.h"
#include "stitches/paletteentry.h"
#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"
#include "stitches/patternstatistics.h"
#include "stitches/stitch.h"

namespace {

// Heap entry to hand to a palette; the tests do not delete it afterwards. The numbers are
// backstitch style 1 (Qt::SolidLine), two stitch strands and one backstitch strand. The colour
// stays unset and so invalid.
CPaletteEntry *entry(const QString &name, QChar symbol = QChar(u'x'))
{
    return new CPaletteEntry(name, symbol, 1, 2, 1);
}

} // namespace

// Qt Test finds tests through the meta object as private slots, and pairs a data function with its
// test by the _data suffix, so the names must stay in step.
class TestPatternModel : public QObject
{
    Q_OBJECT

private slots:
    // cell colours
    void cellConstructors_data();
    void cellConstructors();
    void defaultCellToQColor();
    void complementary_data();
    void complementary();
    void cellToString();

    // grid
    void emptyGrid();
    void gridFromImage();
    void pixelatedGrid();
    void pixelatedGridReadsAsImageGrid_data();
    void pixelatedGridReadsAsImageGrid();
    void gridCopyOnWrite();

    // palette entries and palette
    void entryEquality();
    void sortedIndexes_data();
    void sortedIndexes();
    void insertMakesCurrentZero();
    void insertReplacesEntry();
    void removeAndCurrent();
    void replaceKeepsCurrent();
    void clearResets();

    // statistics
    void statistics_data();
    void statistics();
};

void TestPatternModel::cellConstructors_data()
{
    QTest::addColumn<CCellColor>("cell");
    QTest::addColumn<QRgb>("rgba");
    QTest::addColumn<bool>("valid");

    // Without an alpha argument a cell gets alpha 1, not 255. Black with alpha 1 is thus the
    // default value, and validity is tracked apart from the colour.
    QTest::newRow("default") << CCellColor() << qRgba(0, 0, 0, 1) << false;
    QTest::newRow("ints") << CCellColor(10, 20, 30) << qRgba(10, 20, 30, 1) << true;
    // 261 keeps 5, 511 keeps 255, and -1 in two's complement keeps 255: channels wrap instead of
    // being clamped.
    QTest::newRow("ints keep low 8 bits") << CCellColor(256 + 5, 511, -1) << qRgba(5, 255, 255, 1) << true;
    QTest::newRow("qrgb half transparent red")
        << CCellColor(qRgba(255, 0, 0, 128)) << qRgba(255, 0, 0, 128) << true;
    QTest::newRow("qrgb transparent") << CCellColor(qRgba(1, 2, 3, 0)) << qRgba(1, 2, 3, 0) << true;
    QTest::newRow("qcolor") << CCellColor(QColor(7, 8, 9, 200)) << qRgba(7, 8, 9, 200) << true;
    // An invalid QColor still reports opaque black through rgba(), so here alpha is 255 while the
    // cell is invalid.
    QTest::newRow("invalid qcolor") << CCellColor(QColor()) << qRgba(0, 0, 0, 255) << false;
}

void TestPatternModel::cellConstructors()
{
    QFETCH(CCellColor, cell);
    QFETCH(QRgb, rgba);
    QFETCH(bool, valid);

    QCOMPARE(cell.rgba(), rgba);
    QCOMPARE(cell.red(), qRed(rgba));
    QCOMPARE(cell.green(), qGreen(rgba));
    QCOMPARE(cell.blue(), qBlue(rgba));
    QCOMPARE(cell.alpha(), qAlpha(rgba));
    QCOMPARE(cell.sum(), qRed(rgba) + qGreen(rgba) + qBlue(rgba));
    QCOMPARE(cell.isValid(), valid);
    QCOMPARE(cell.index, -1);
    QVERIFY(cell.symbol.isNull());
}

void TestPatternModel::defaultCellToQColor()
{
    const QColor color = CCellColor().toQColor();
    // The conversion drops the cell's invalid state: the QColor is valid, with the
    // near-transparent alpha of 1.
    QVERIFY(color.isValid());
    QCOMPARE(color, QColor(0, 0, 0, 1));

    // Copies carry index and symbol too.
    CCellColor cell(1, 2, 3);
    cell.index = 4;
    cell.symbol = QChar(u'$');
    CCellColor copy;
    copy = cell;
    QCOMPARE(copy.index, 4);
    QCOMPARE(copy.symbol, QChar(u'$'));
    QCOMPARE(copy.rgba(), cell.rgba());
    QVERIFY(copy.isValid());
}

void TestPatternModel::complementary_data()
{
    QTest::addColumn<CCellColor>("cell");
    QTest::addColumn<QRgb>("expected");

    QTest::newRow("red gives cyan") << CCellColor(255, 0, 0) << qRgba(0, 255, 255, 255);
    // The input's alpha of 0 does not carry over; the complement is opaque.
    QTest::newRow("alpha plays no part") << CCellColor(qRgba(255, 0, 0, 0)) << qRgba(0, 255, 255, 255);
    // QColor reports hue -1 for colours without a hue, and half a turn further is -1 + 180 = 179.
    // The result has full saturation and value, however dark or pale the input.
    QTest::newRow("grey gives hue 179")
        << CCellColor(128, 128, 128) << QColor::fromHsv(179, 255, 255, 255).rgba();
    QTest::newRow("black gives hue 179") << CCellColor() << QColor::fromHsv(179, 255, 255, 255).rgba();
    // Blue has hue 240; 240 + 180 = 420 wraps round to 60, which is yellow.
    QTest::newRow("blue gives yellow") << CCellColor(0, 0, 255) << qRgba(255, 255, 0, 255);
}

void TestPatternModel::complementary()
{
    QFETCH(CCellColor, cell);
    QFETCH(QRgb, expected);

    const CCellColor result = cell.complementary();
    QCOMPARE(result.rgba(), expected);
    // Holds for the default cell too: an invalid input gives a valid complement.
    QVERIFY(result.isValid());
    QCOMPARE(result.index, -1);
}

void TestPatternModel::cellToString()
{
    // Red, green, blue and alpha are each padded to three places and joined by one space, so the
    // strings line up in columns.
    QCOMPARE(CCellColor(qRgba(255, 7, 40, 0)).toString(), QStringLiteral("255   7  40   0"));
    QCOMPARE(CCellColor().toString(), QStringLiteral("  0   0   0   1"));
}

void TestPatternModel::emptyGrid()
{
    const CPatternGrid grid;
    QVERIFY(grid.isEmpty());
    QCOMPARE(grid.width(), 0);
    QCOMPARE(grid.height(), 0);
    // Has to come before toImage(): Qt Test swallows the announced message, and fails the test if
    // it does not arrive.
    QTest::ignoreMessage(QtDebugMsg, "Empty image in grid to QImage.");
    QVERIFY(grid.toImage().isNull());

    const CPatternGrid sized(3, 2);
    // Emptiness goes by size, not content: a sized grid counts as filled although its cells are
    // still invalid defaults.
    QVERIFY(!sized.isEmpty());
    QCOMPARE(sized.rows.size(), 2);
    QCOMPARE(sized.rows.at(1).size(), 3);
    QVERIFY(!sized.cell(2, 1).isValid());
}

void TestPatternModel::gridFromImage()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    // A fully transparent pixel must still give a valid cell that keeps its colour, which needs an
    // image format with straight alpha.
    image.setPixel(1, 0, qRgba(200, 100, 50, 0));
    image.setPixel(2, 1, qRgba(1, 2, 3, 255));

    const CPatternGrid grid(image);
    QCOMPARE(grid.width(), 3);
    QCOMPARE(grid.height(), 2);
    QCOMPARE(grid.cell(0, 0).rgba(), qRgba(10, 20, 30, 255));
    QCOMPARE(grid.cell(1, 0).rgba(), qRgba(200, 100, 50, 0));
    QVERIFY(grid.cell(1, 0).isValid());
    QCOMPARE(grid.cell(1, 0).index, -1);
    QCOMPARE(grid.cell(2, 1).rgba(), qRgba(1, 2, 3, 255));

    // RGB32 keeps no alpha: the transparent cell comes back opaque with its colour.
    const QImage back = grid.toImage();
    QCOMPARE(back.format(), QImage::Format_RGB32);
    QCOMPARE(back.size(), QSize(3, 2));
    QCOMPARE(back.pixel(1, 0), qRgb(200, 100, 50));
    QCOMPARE(back.pixel(2, 1), qRgb(1, 2, 3));

    // Premultiplied and indexed images read as pixel() reports them.
    QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At alpha 255 premultiplied and straight values are the same, so this pixel is free of
    // rounding.
    premultiplied.setPixel(0, 1, qRgba(255, 0, 0, 255));
    const CPatternGrid fromPremultiplied(premultiplied);
    QCOMPARE(fromPremultiplied.cell(0, 1).rgba(), premultiplied.pixel(0, 1));
    // Premultiplying by alpha 0 wipes out the colour, which leaves just the alpha to compare.
    QCOMPARE(fromPremultiplied.cell(1, 0).alpha(), 0);
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(9, 8, 7), qRgba(1, 1, 1, 0) });
    // For an indexed image setPixel() takes a position in the colour table, not a colour.
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    const CPatternGrid fromIndexed(indexed);
    QCOMPARE(fromIndexed.cell(0, 0).rgba(), qRgba(1, 1, 1, 0));
    QCOMPARE(fromIndexed.cell(1, 0).rgba(), qRgb(9, 8, 7));
}

void TestPatternModel::pixelatedGrid()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgba(x * 40, y * 40, 7, 100 + x));
    }

    // Two whole blocks of 2 fit into the width of 5 and one into the height of 3. Column 4 and row
    // 2 belong to no whole block and stay default cells, while the grid keeps the image's full
    // size.
    const CPatternGrid grid(image, 2);
    QCOMPARE(grid.width(), 5);
    QCOMPARE(grid.height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const CCellColor &cell = grid.cell(x, y);
            if (x == 4 || y == 2) {
                QVERIFY2(!cell.isValid(), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                QCOMPARE(cell.rgba(), qRgba(0, 0, 0, 1));
            } else {
                // A block takes the colour of its top left pixel, not an average: columns 0 and 1
                // read pixel (0, 0), columns 2 and 3 read pixel (2, 0).
                QCOMPARE(cell.rgba(), image.pixel(x < 2 ? 0 : 2, 0));
                QVERIFY(cell.isValid());
            }
        }
    }

    const CPatternGrid ones(image, 1);
    QCOMPARE(ones.cell(4, 2).rgba(), image.pixel(4, 2));
}

void TestPatternModel::pixelatedGridReadsAsImageGrid_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("takenAs");

    QTest::newRow("ARGB32 premultiplied, blocks of 1") << QImage::Format_ARGB32_Premultiplied << 1 << 1;
    QTest::newRow("ARGB32 premultiplied, blocks of 2") << QImage::Format_ARGB32_Premultiplied << 2 << 2;
    QTest::newRow("RGBA8888 premultiplied, blocks of 3") << QImage::Format_RGBA8888_Premultiplied << 3 << 3;
    QTest::newRow("straight ARGB32, blocks of 2") << QImage::Format_ARGB32 << 2 << 2;
    QTest::newRow("block size 0 taken as 1") << QImage::Format_ARGB32_Premultiplied << 0 << 1;
    QTest::newRow("negative block size taken as 1") << QImage::Format_ARGB32_Premultiplied << -4 << 1;
}

void TestPatternModel::pixelatedGridReadsAsImageGrid()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, blockSize);
    QFETCH(int, takenAs);

    // Half-transparent colours, different in every pixel.
    QImage straight(7, 5, QImage::Format_ARGB32);
    // Over the 7 x 5 pixels red runs from 200 to 80, green from 100 to 180 and alpha from 128 to
    // 68. Alpha stays well above 0, so the colours survive premultiplying, apart from rounding.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            straight.setPixel(x, y, qRgba(200 - 20 * x, 100 + 20 * y, 50, 128 - 10 * x));
    }
    const QImage image = straight.convertToFormat(format);

    const CPatternGrid cells(image);
    const CPatternGrid blocks(image, blockSize);
    QCOMPARE(blocks.width(), 7);
    QCOMPARE(blocks.height(), 5);
    // A half-transparent red holds its colour, not the darker premultiplied value.
    QVERIFY2(qAbs(cells.cell(0, 0).red() - 200) <= 1 && cells.cell(0, 0).alpha() == 128,
        qPrintable(cells.cell(0, 0).toString()));
    // Integer division cuts the range down to whole blocks: with blocks of 3, rows 0 to 2 and
    // columns 0 to 5 are compared.
    for (int y = 0; y < 5 / takenAs * takenAs; ++y) {
        for (int x = 0; x < 7 / takenAs * takenAs; ++x) {
            const QString where = QStringLiteral("%1,%2").arg(x).arg(y);
            // x - x % takenAs is the first column of the block; with blocks of 3, column 5 gives 5
            // - 2 = 3.
            QVERIFY2(blocks.cell(x, y).rgba() == cells.cell(x - x % takenAs, y - y % takenAs).rgba(),
                qPrintable(where + QLatin1Char(' ') + blocks.cell(x, y).toString()));
            QVERIFY2(blocks.cell(x, y).isValid(), qPrintable(where));
        }
    }
}

void TestPatternModel::gridCopyOnWrite()
{
    CPatternGrid original(2, 2);
    original.cell(1, 1) = CCellColor(1, 2, 3);

    CPatternGrid copy = original;
    const CPatternGrid &constCopy = copy;
    // Equal addresses prove that the copy shares its cells. Both sides use const access, because
    // asking for a writable cell may detach the data and end the sharing.
    QCOMPARE(&constCopy.cell(0, 0), &std::as_const(original).cell(0, 0));

    // Writing through the returned reference must reach the copy alone, for a single field as well
    // as for a whole cell.
    copy.cell(1, 1).index = 7;
    copy.cell(0, 0) = CCellColor(9, 9, 9);
    QCOMPARE(original.cell(1, 1).index, -1);
    QVERIFY(!original.cell(0, 0).isValid());
    QCOMPARE(copy.cell(1, 1).index, 7);
    QCOMPARE(copy.cell(1, 1).rgba(), original.cell(1, 1).rgba());

    CPatternGrid assigned;
    assigned = copy;
    QCOMPARE(assigned.width(), 2);
    QCOMPARE(assigned.cell(0, 0).rgba(), qRgba(9, 9, 9, 1));
}

void TestPatternModel::entryEquality()
{
    CPaletteEntry a(QStringLiteral("310"), QChar(u'$'), 1, 2, 1);
    CPaletteEntry b(a);
    // Colour takes no part in equality: black and white entries compare equal as long as the other
    // fields agree.
    a.setColor(Qt::black);
    b.setColor(Qt::white);
    QVERIFY(a == b);
    QVERIFY(!(a != b));

    b.setStitchStrands(3);
    QVERIFY(a != b);
    // Starting again from a before each change leaves exactly one differing field per check.
    b = a;
    b.setSymbol(QChar(u'+'));
    QVERIFY(a != b);
    b = a;
    b.setBackstitchStyle(Qt::DashLine);
    QVERIFY(a != b);
    b = a;
    b.setName(QStringLiteral("311"));
    QVERIFY(a != b);

    const CPaletteEntry empty;
    QVERIFY(empty.name().isEmpty());
    QVERIFY(!empty.color().isValid());
    QVERIFY(empty.symbol().isNull());
    QCOMPARE(CPaletteEntry(QStringLiteral("x"), QChar(u'y'), 1, 2, 1).color().isValid(), false);
}

void TestPatternModel::sortedIndexes_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<int>>("order");

    QTest::newRow("empty") << QStringList() << QVector<int>();
    // 310 is shortest, then 3865 before ecru, then B5200 before blanc, since code units put digits
    // before letters and capitals before small letters.
    QTest::newRow("length first, then code units") << QStringList { QStringLiteral("3865"),
        QStringLiteral("310"), QStringLiteral("B5200"), QStringLiteral("blanc"), QStringLiteral("ecru") }
                                                   << QVector<int> { 1, 0, 4, 2, 3 };
    QTest::newRow("equal names keep index order") << QStringList { QStringLiteral("b"), QStringLiteral("a"),
        QStringLiteral("b"), QStringLiteral("a") } << QVector<int> { 1, 3, 0, 2 };
    // Comparing length first sorts plain numbers by value; a pure text comparison would put 10
    // before 9.
    QTest::newRow("numeric order of digits") << QStringList { QStringLiteral("3865"), QStringLiteral("10"),
        QStringLiteral("9"), QStringLiteral("310") }
                                             << QVector<int> { 2, 1, 3, 0 };
}

void TestPatternModel::sortedIndexes()
{
    QFETCH(QStringList, names);
    QFETCH(QVector<int>, order);

    CPatternPalette palette;
    for (int i = 0; i < names.size(); ++i)
        palette.insert(i, entry(names.at(i)));
    QCOMPARE(palette.sortedIndexes(), order);
}

void TestPatternModel::insertMakesCurrentZero()
{
    CPatternPalette palette;
    QCOMPARE(palette.current(), -1);
    QVERIFY(palette.currentEntry() == nullptr);

    palette.insert(5, entry(QStringLiteral("five")));
    // The first insert moves the current index from -1 to 0 whatever the key, so with key 5 it
    // points at no entry.
    QCOMPARE(palette.current(), 0);
    QVERIFY(palette.currentEntry() == nullptr);

    palette.setCurrent(5);
    QCOMPARE(palette.currentEntry()->name(), QStringLiteral("five"));

    palette.insert(0, entry(QStringLiteral("zero")));
    QCOMPARE(palette.current(), 5);
    palette.setCurrent(0);
    QCOMPARE(palette.currentEntry()->name(), QStringLiteral("zero"));

    // Indexes without an entry are accepted as they are; currentEntry() then returns null, which
    // callers have to expect.
    palette.setCurrent(42);
    QCOMPARE(palette.current(), 42);
    QVERIFY(palette.currentEntry() == nullptr);
}

void TestPatternModel::insertReplacesEntry()
{
    CPatternPalette palette;
    palette.insert(2, entry(QStringLiteral("old")));
    palette.insert(2, entry(QStringLiteral("new")));
    QCOMPARE(palette.entries().size(), 1);
    QCOMPARE(palette.entries().value(2)->name(), QStringLiteral("new"));

    // Re-inserting the stored pointer keeps it alive.
    CPaletteEntry *same = palette.entries().value(2);
    palette.insert(2, same);
    QCOMPARE(palette.entries().value(2)->name(), QStringLiteral("new"));
}

void TestPatternModel::removeAndCurrent()
{
    CPatternPalette palette;
    palette.insert(0, entry(QStringLiteral("a")));
    palette.insert(1, entry(QStringLiteral("b")));
    palette.setCurrent(1);

    // Removing the current entry leaves the index where it was, now pointing at nothing, as long
    // as another entry remains.
    QCOMPARE(palette.remove(1), 0);
    QCOMPARE(palette.current(), 1);
    QCOMPARE(palette.entries().keys(), QList<int> { 0 });
    QVERIFY(palette.currentEntry() == nullptr);

    QCOMPARE(palette.remove(7), 0);
    QCOMPARE(palette.entries().size(), 1);
    QCOMPARE(palette.current(), 1);

    // Removing the last entry puts the current index back to -1.
    QCOMPARE(palette.remove(0), 0);
    QVERIFY(palette.entries().isEmpty());
    QCOMPARE(palette.current(), -1);
}

void TestPatternModel::replaceKeepsCurrent()
{
    CPatternPalette palette;
    // Unlike insert(), replace() on an empty palette adds the entry without moving the current
    // index from -1.
    QCOMPARE(palette.replace(3, entry(QStringLiteral("c"))), 0);
    QCOMPARE(palette.current(), -1);
    QCOMPARE(palette.entries().size(), 1);

    palette.setCurrent(3);
    QCOMPARE(palette.replace(3, entry(QStringLiteral("d"))), 0);
    QCOMPARE(palette.current(), 3);
    QCOMPARE(palette.currentEntry()->name(), QStringLiteral("d"));
    QCOMPARE(palette.entries().size(), 1);
}

void TestPatternModel::clearResets()
{
    CPatternPalette palette;
    palette.insert(0, entry(QStringLiteral("a")));
    palette.insert(1, entry(QStringLiteral("b")));
    palette.clear();
    QVERIFY(palette.entries().isEmpty());
    QCOMPARE(palette.current(), -1);
    // Index 0 instead of 4 shows that a cleared palette treats its next insert like a new one
    // does.
    palette.insert(4, entry(QStringLiteral("c")));
    QCOMPARE(palette.current(), 0);
}

void TestPatternModel::statistics_data()
{
    QTest::addColumn<CPatternStatistics>("statistics");
    QTest::addColumn<int>("stitchCount");
    QTest::addColumn<int>("totalCount");
    QTest::addColumn<double>("stitchLength");
    QTest::addColumn<double>("totalLength");

    QTest::newRow("default") << CPatternStatistics() << 0 << 0 << 0.0 << 0.0;

    CPatternStatistics fullAndBack;
    fullAndBack.counts.insert(STITCH_FULL, 3);
    fullAndBack.lengths.insert(STITCH_FULL, 14.485278);
    // Backstitches have their own fields and count towards the totals alone: 3 stitches but 5 in
    // total, and 14.485278 + 6 = 20.485278.
    fullAndBack.backstitchCount = 2;
    fullAndBack.backstitchLength = 6.0;
    QTest::newRow("full and backstitches") << fullAndBack << 3 << 5 << 14.485278 << 20.485278;

    CPatternStatistics mixed;
    mixed.counts.insert(STITCH_FULL, 2);
    mixed.counts.insert(STITCH_QUARTER_TL, 4);
    mixed.counts.insert(STITCH_FRENCH_KNOT, 1);
    mixed.lengths.insert(STITCH_FULL, 2 * 4.828426);
    mixed.lengths.insert(STITCH_QUARTER_TL, 4 * 1.2071070000000002);
    mixed.lengths.insert(STITCH_FRENCH_KNOT, 2.0);
    // Adds the quarter stitches first, then the full ones, then the knot. The order is spelled out
    // because floating-point sums can differ in the last digits when it changes.
    const double length = ((0.0 + 4 * 1.2071070000000002) + 2 * 4.828426) + 2.0;
    QTest::newRow("mixed types") << mixed << 7 << 7 << length << length;
}

void TestPatternModel::statistics()
{
    QFETCH(CPatternStatistics, statistics);
    QFETCH(int, stitchCount);
    QFETCH(int, totalCount);
    QFETCH(double, stitchLength);
    QFETCH(double, totalLength);

    QCOMPARE(statistics.stitchCount(), stitchCount);
    QCOMPARE(statistics.totalCount(), totalCount);
    QCOMPARE(statistics.stitchLength(), stitchLength);
    QCOMPARE(statistics.totalLength(), totalLength);

    const CPatternStatistics copy = statistics;
    QCOMPARE(copy.totalCount(), totalCount);
    QCOMPARE(copy.backstitchLength, statistics.backstitchLength);
}

// Runs without an application object, which QImage and QColor do not need. The moc include below
// it is required because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestPatternModel)
#include "tst_patternmodel.moc"
