/*
 * Checks the floss legend in two stages: the rows, counts and thread lengths computed from a
 * pattern, and the pages those rows turn into when painted. Small grids and palettes are built in
 * memory, passed through buildLegend, and the resulting CLegend is either compared field by field
 * or handed to printLegend. The printed case writes a real PDF to a temporary directory and reads
 * its text back page by page, so the writer has to be finished before the reading starts. The
 * length arithmetic is also tested by itself, with the same cloth count of 16 that the row test
 * uses.
 */
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "flosslegend.h"
#include "printfunctions.h"
#include "stitches/paletteentry.h"
#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"
#include "testsupport.h"

namespace {

// The index is the key that ties grid cells to this entry, so it has to match the index later
// written into the cells. The strands value becomes the first number of the "2 / 1" text in a
// legend row, and the fixed last argument becomes the second.
void addEntry(CPatternPalette &palette, int index, const QString &name, QChar symbol, int strands = 2)
{
    auto *entry = new CPaletteEntry(name, symbol, 1, strands, 1);
    entry->setColor(QColor(index * 10, 0, 0));
    palette.insert(index, entry);
}

// Claims the first free cells in row order, so successive calls add up instead of overwriting each
// other. On the 20 × 10 grid, calls for 100, 30 and 7 take cells 0–99, 100–129 and 130–136,
// leaving 63 untouched. If fewer than count cells are free, the loop ends at the grid's edge and
// the rest is dropped without a message.
void setCells(CPatternGrid &grid, int count, int index, QChar symbol)
{
    for (int i = 0, n = 0; n < count && i < grid.width() * grid.height(); ++i) {
        CCellColor &cell = grid.cell(i % grid.width(), i / grid.width());
        // An index of -1 marks a cell without floss; skipped cells do not advance n, so count
        // refers to cells really filled.
        if (cell.index != -1)
            continue;
        cell.index = index;
        cell.symbol = symbol;
        ++n;
    }
}

} // namespace

class TestFlossLegend : public QObject
{
    Q_OBJECT

private slots:
    void rowsInNameOrderWithCounts();
    void metres_data();
    void metres();
    void printedOverPages();
};

void TestFlossLegend::rowsInNameOrderWithCounts()
{
    // 20 × 10 cells: 100 of floss 3865, 30 of 310, 7 of 209, the rest transparent (no floss);
    // B5200 is in the palette but on no cell.
    CPatternGrid grid(20, 10);
    CPatternPalette palette;
    // The names go in out of order, 3865 first and 209 third, so a legend that followed the
    // palette index would fail the row checks below.
    addEntry(palette, 0, QStringLiteral("3865"), QLatin1Char('A'));
    addEntry(palette, 1, QStringLiteral("310"), QLatin1Char('B'));
    addEntry(palette, 2, QStringLiteral("209"), QLatin1Char('C'));
    addEntry(palette, 3, QStringLiteral("B5200"), QLatin1Char('D'));
    setCells(grid, 100, 0, QLatin1Char('A'));
    setCells(grid, 30, 1, QLatin1Char('B'));
    setCells(grid, 7, 2, QLatin1Char('C'));

    // 209 is left out of the scheme on purpose: its row must still appear, with an empty
    // description.
    CFlossScheme scheme;
    scheme.setName(QStringLiteral("DMC"));
    scheme.addFloss(new CFloss(QStringLiteral("310"), QStringLiteral("Black"), Qt::black));
    scheme.addFloss(new CFloss(QStringLiteral("3865"), QStringLiteral("Winter White"), Qt::white));

    const CLegend legend = buildLegend(grid, palette, &scheme, 16.0, 1, 20, 10);
    QCOMPARE(legend.heading,
        QStringLiteral("DMC Flosses. The pattern uses 3 colors and is 20 squares wide by 10 squares high."));
    QCOMPARE(legend.headers,
        (QStringList { QStringLiteral("Symbol"), QStringLiteral("Name"), QStringLiteral("Strands"),
            QStringLiteral("Description"), QStringLiteral("Stitches"), QStringLiteral("Length(m)") }));
    // The strands and length columns are flagged as hidden, yet the rows still carry their values,
    // so a row is indexed by the same column constants whatever is shown.
    QCOMPARE(legend.shown, (QVector<bool> { true, true, false, true, true, false }));

    // Four rows although the heading says 3 colors: an unused palette entry keeps a row with 0
    // stitches but is not counted as used.
    QCOMPARE(legend.rows.size(), 4);
    // The length follows from the 100-stitch figure: 1.53 m per 100 gives about 0.107 m for 7
    // stitches, which rounds to 0.11.
    QCOMPARE(legend.rows[0],
        (QStringList { QStringLiteral("C"), QStringLiteral("209"), QStringLiteral("2 / 1"), QString(),
            QStringLiteral("7"), QStringLiteral("0.11") }));
    QCOMPARE(legend.rows[1][LEGEND_NAME], QStringLiteral("310"));
    QCOMPARE(legend.rows[1][LEGEND_DESCRIPTION], QStringLiteral("Black"));
    QCOMPARE(legend.rows[2][LEGEND_NAME], QStringLiteral("3865"));
    QCOMPARE(legend.rows[2][LEGEND_STITCHES], QStringLiteral("100"));
    QCOMPARE(legend.rows[2][LEGEND_LENGTH], QStringLiteral("1.53"));
    QCOMPARE(legend.rows[3][LEGEND_NAME], QStringLiteral("B5200"));
    QCOMPARE(legend.stitches, (QVector<int> { 7, 30, 100, 0 }));

    // No scheme: no descriptions, and the heading still counts the colours.
    const CLegend bare = buildLegend(grid, palette, nullptr, 16.0, 1, 20, 10);
    QVERIFY(bare.rows[1][LEGEND_DESCRIPTION].isEmpty());
    QVERIFY(bare.heading.contains(QStringLiteral("uses 3 colors")));
}

void TestFlossLegend::metres_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("perCell");
    QTest::addColumn<double>("hundredCrosses");

    // An inch is 0.0254 m, and 0.0254 / 16 = 0.0015875 m per cell; for a centimetre it is 0.01 /
    // 16 = 0.000625.
    QTest::newRow("per inch") << 1 << 0.0015875 << 1.53;
    QTest::newRow("per centimetre") << 2 << 0.000625 << 0.6;
    QTest::newRow("stitches unit counts per inch") << 0 << 0.0015875 << 1.53;
}

void TestFlossLegend::metres()
{
    QFETCH(int, units);
    QFETCH(double, perCell);
    QFETCH(double, hundredCrosses);

    QCOMPARE(metresPerCellUnit(16.0, units), perCell);
    CPatternStatistics statistics;
    // The count and the length are set at the same index and must describe the same stitches, here
    // 100 full crosses.
    statistics.counts[15] = 100;
    statistics.lengths[15] = 100 * FULL_CROSS_THREAD;
    const CPaletteEntry entry(QStringLiteral("310"), QLatin1Char('A'), 1, 2, 1);
    QCOMPARE(threadMetres(entry, statistics, perCell), hundredCrosses);

    // Backstitches count with their own strands.
    statistics.backstitchLength = 1000.0;
    // With the per-inch unit, 1000 cells of backstitch add 1.5875 m for the entry's single
    // backstitch strand, so 1.53 becomes 3.12. Using the 2 cross-stitch strands instead would add
    // 3.175 m and fail.
    QCOMPARE(threadMetres(entry, statistics, perCell), roundTo(hundredCrosses + 1000.0 * perCell, 2));
}

void TestFlossLegend::printedOverPages()
{
    // 60 flosses of 1 cell each and one unused floss; a page of 400 pixels takes about a dozen rows.
    CPatternGrid grid(60, 1);
    CPatternPalette palette;
    for (int i = 0; i < 60; ++i) {
        // Symbols repeat after 26 flosses, so the checks on the printed text go by name, F100 to
        // F159, which is unique.
        addEntry(palette, i, QStringLiteral("F%1").arg(100 + i), QChar(0x41 + i % 26));
        grid.cell(i, 0).index = i;
        grid.cell(i, 0).symbol = QChar(0x41 + i % 26);
    }
    addEntry(palette, 60, QStringLiteral("UNUSED"), QLatin1Char('#'));
    const CLegend legend = buildLegend(grid, palette, nullptr, 14.0, 1, 60, 1);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("legend.pdf"));
    int newPages = 0;
    {
        // The inner block ends the painter and then the writer, in reverse order of declaration,
        // so the PDF is complete before its text is read.
        QPdfWriter writer(fileName);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        const QFont before = painter.font();
        const int lastY = printLegend(&painter, legend, 0, 700, 400, 15, [&] {
            ++newPages;
            writer.newPage();
        });
        QVERIFY(lastY <= 400);
        // The caller's font must come back unchanged, whatever fonts the legend used on the way.
        QCOMPARE(painter.font(), before);
    }
    const QStringList pages = TestSupport::pdfPageTexts(fileName);
    // The writer starts with one page already open, so the file holds one page more than the
    // callback was asked for.
    QCOMPARE(pages.size(), newPages + 1);
    QVERIFY(newPages >= 3);
    QVERIFY(pages.last().trimmed().isEmpty()); // the legend ends with a new page

    QVERIFY(pages[0].contains(
        QStringLiteral("The pattern uses 60 colors and is 60 squares wide by 1 squares high.")));
    QString all;
    // The last page is left out because it is the empty one that follows the legend. The column
    // headers must be repeated on each page before it, while the hidden columns and the heading
    // must not reappear.
    for (int p = 0; p < pages.size() - 1; ++p) {
        const QString &page = pages[p];
        for (const char *header : { "Symbol", "Name", "Description", "Stitches" })
            QVERIFY2(page.contains(QLatin1String(header)), header);
        QVERIFY(!page.contains(QStringLiteral("Strands")));
        QVERIFY(!page.contains(QStringLiteral("Length(m)")));
        if (p > 0)
            QVERIFY(!page.contains(QStringLiteral("Flosses.")));
        all += page;
    }
    for (int i = 0; i < 60; ++i)
        QVERIFY(all.contains(QStringLiteral("F%1").arg(100 + i)));
    // buildLegend keeps a row for an unused floss, so leaving it off the paper is up to
    // printLegend.
    QVERIFY(!all.contains(QStringLiteral("UNUSED")));
    // Name order: F100 comes before F159.
    QVERIFY(all.indexOf(QStringLiteral("F100")) < all.indexOf(QStringLiteral("F159")));
}

QTEST_MAIN(TestFlossLegend)
#include "tst_flosslegend.moc"
