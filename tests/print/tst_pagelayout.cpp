/*
 * Checks the arithmetic that splits a chart over printed pages: how many pages a pattern needs,
 * which way up the paper is turned, how much room the margin takes and how the pages are numbered.
 * The tables give sizes in cells, and the tests multiply them by a cell size of 15 pixels before
 * calling the code. Everything is plain integer work on values set in the test, with no painting
 * and no files.
 */
#include <QTest>

#include "pagelayout.h"

class TestPageLayout : public QObject
{
    Q_OBJECT

private slots:
    void countPagesTable_data();
    void countPagesTable();
    void layoutTable_data();
    void layoutTable();
    void pageNumbersRunDownFirst();
};

void TestPageLayout::countPagesTable_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("areaColumns");
    QTest::addColumn<int>("areaRows");
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");

    // Columns are pattern size, page area and expected pages, and a partly filled page counts as a
    // whole one. 90 columns on 45 need 2 pages, 91 need 3. The two example rows show why turning
    // the paper matters: 100 × 80 takes 3 × 2 = 6 pages upright but 2 × 2 = 4 rotated.
    QTest::newRow("fits one page") << 10 << 10 << 45 << 67 << 1 << 1;
    QTest::newRow("exact multiple adds no page") << 90 << 134 << 45 << 67 << 2 << 2;
    QTest::newRow("one more column and row") << 91 << 135 << 45 << 67 << 3 << 3;
    QTest::newRow("example upright") << 100 << 80 << 45 << 67 << 3 << 2;
    QTest::newRow("example rotated") << 100 << 80 << 67 << 45 << 2 << 2;
    QTest::newRow("empty pattern") << 0 << 0 << 45 << 67 << 0 << 0;
}

void TestPageLayout::countPagesTable()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, areaColumns);
    QFETCH(int, areaRows);
    QFETCH(int, across);
    QFETCH(int, down);

    const int cell = 15;
    // Starting at -1 makes an output that was never written fail in each row, including the empty
    // pattern, which expects 0.
    int gotAcross = -1;
    int gotDown = -1;
    const int pages = countPages(
        columns * cell, rows * cell, areaColumns * cell, areaRows * cell, cell, &gotAcross, &gotDown);
    QCOMPARE(gotAcross, across);
    QCOMPARE(gotDown, down);
    QCOMPARE(pages, across * down);
}

void TestPageLayout::layoutTable_data()
{
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<int>("marginText");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("pagesAcross");
    QTest::addColumn<int>("pagesDown");
    QTest::addColumn<int>("cellsAcross");
    QTest::addColumn<int>("cellsDown");

    // 718 x 1047 pixels: 47 x 69 cells, less one margin of two cells on each axis.
    QTest::newRow("example prints rotated")
        << 718 << 1047 << 30 << 100 << 80 << 30 << false << 2 << 2 << 67 << 45;
    // The margin is the text width rounded up to whole cells: 30 pixels are exactly 2 cells,
    // giving 47 - 2 = 45 by 69 - 2 = 67.
    QTest::newRow("one page both ways is upright")
        << 718 << 1047 << 30 << 10 << 10 << 30 << true << 1 << 1 << 45 << 67;
    // Upright takes 2 × 1 pages and rotated 1 × 2, and equal totals keep the paper upright.
    QTest::newRow("tie prints upright") << 718 << 1047 << 30 << 60 << 60 << 30 << true << 2 << 1 << 45 << 67;
    QTest::newRow("exactly one page across")
        << 718 << 1047 << 30 << 45 << 67 << 30 << true << 1 << 1 << 45 << 67;
    QTest::newRow("one column more") << 718 << 1047 << 30 << 46 << 67 << 30 << true << 2 << 1 << 45 << 67;
    // One pixel over two cells costs a whole third cell: the margin becomes 45 pixels and the area
    // 44 × 66.
    QTest::newRow("text width 31 takes three cells")
        << 718 << 1047 << 31 << 10 << 10 << 45 << true << 1 << 1 << 44 << 66;
    QTest::newRow("no text width, no margin")
        << 718 << 1047 << 0 << 10 << 10 << 0 << true << 1 << 1 << 47 << 69;
    // Upright would need 5 pages across. Rotated, the area is 67 × 45, so 200 columns fit on 3
    // pages and 40 rows on 1.
    QTest::newRow("wide pattern rotated")
        << 718 << 1047 << 30 << 200 << 40 << 30 << false << 3 << 1 << 67 << 45;
}

void TestPageLayout::layoutTable()
{
    QFETCH(int, pageWidth);
    QFETCH(int, pageHeight);
    QFETCH(int, marginText);
    QFETCH(int, columns);
    QFETCH(int, rows);

    CPageLayout layout;
    layout.pageWidth = pageWidth;
    layout.pageHeight = pageHeight;
    layout.cellSize = 15;
    layout.patternWidth = columns * 15;
    layout.patternHeight = rows * 15;
    layout.patternColumns = columns;
    layout.patternRows = rows;
    // These two go in as the cells of the bare upright page, 47 × 69, and layout() replaces them
    // with the chart area after margin and rotation. They must therefore be set before the call.
    layout.cellsAcross = pageWidth / 15;
    layout.cellsDown = pageHeight / 15;
    layout.marginTextWidth = marginText;
    layout.layout();

    // QTEST compares with the data column of the given name, so these strings have to match those
    // in layoutTable_data.
    QTEST(layout.pageMargin, "margin");
    QTEST(layout.portrait, "portrait");
    QTEST(layout.pagesAcross, "pagesAcross");
    QTEST(layout.pagesDown, "pagesDown");
    QTEST(layout.cellsAcross, "cellsAcross");
    QTEST(layout.cellsDown, "cellsDown");
    // The chart is a whole number of cells, not the leftover paper: 45 cells give 675 pixels of
    // the 718.
    QCOMPARE(layout.chartWidth, layout.cellsAcross * 15);
    QCOMPARE(layout.chartHeight, layout.cellsDown * 15);
}

void TestPageLayout::pageNumbersRunDownFirst()
{
    // Two pages across, three down: the first column holds 1 to 3, the second 4 to 6.
    QCOMPARE(chartPageNumber(1, 1, 3), 1);
    QCOMPARE(chartPageNumber(1, 3, 3), 3);
    QCOMPARE(chartPageNumber(2, 1, 3), 4);
    QCOMPARE(chartPageNumber(2, 3, 3), 6);
}

QTEST_APPLESS_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"
