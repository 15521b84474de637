/*
 * Checks the overview of a chart's numbered pages at each stage: the grid of page numbers, the
 * estimate of how many printed pages it takes, the table report that splits or shrinks it, and a
 * real PDF read back as text. The slots share no state and build their own models and reports, so
 * they can run in any order. The last one covers the whole path from printPageOverview through
 * QPdfWriter to pdftotext; the others stop at the returned values.
 */
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include "pageoverview.h"
#include "tablereport.h"
#include "testsupport.h"

class TestPageOverview : public QObject
{
    Q_OBJECT

private slots:
    void modelOfTwoByThree();
    void cellEstimate();
    void reportSplitsDownThenRight();
    void reportShrinksToGivenPages();
    void printedPages();
};

void TestPageOverview::modelOfTwoByThree()
{
    // Pages across come first, then pages down, and numbers run down a column before moving right:
    // row r, column c holds c * 3 + r + 1, so row 1, column 1 is 3 + 1 + 1 = 5.
    const auto model = overviewModel(2, 3);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 2);
    const QStringList expected[] = { { QStringLiteral("1"), QStringLiteral("4") },
        { QStringLiteral("2"), QStringLiteral("5") }, { QStringLiteral("3"), QStringLiteral("6") } };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c)
            QCOMPARE(model->data(model->index(r, c)).toString(), expected[r][c]);
    }
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("C 1"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("C 2"));
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("R 1"));
    QCOMPARE(model->headerData(2, Qt::Vertical).toString(), QStringLiteral("R 3"));
}

void TestPageOverview::cellEstimate()
{
    const QFont font(QStringLiteral("DejaVu Sans"), 6);
    const QFontMetrics metrics(font);
    // 7 x 9 chart pages number up to 63, so a two-digit sample sets the cell width.
    const int cellWidth = metrics.boundingRect(QStringLiteral("55")).width() + 10;
    const int cellHeight = metrics.boundingRect(QStringLiteral("5")).height() + 4;

    // 12 chart pages: two digits. A page just wide enough for 3 cells and high enough for 4.
    int wide = 0;
    int high = 0;
    // Each axis gets 50 pixels beyond the cells, yet only 3 and 4 cells are expected to fit: the
    // estimate must not count that margin as room for more.
    overviewReportPages(7, 9, 50 + 3 * cellWidth, 50 + 4 * cellHeight, metrics, &wide, &high);
    QCOMPARE(wide, 3); // ceil(7 / 3)
    QCOMPARE(high, 3); // ceil(9 / 4)

    // Both results still hold 3 from the call above, so the 1s below also prove that they are
    // written anew.
    overviewReportPages(2, 3, 718, 1047, metrics, &wide, &high);
    QCOMPARE(wide, 1);
    QCOMPARE(high, 1);
}

void TestPageOverview::reportSplitsDownThenRight()
{
    QImage device(10, 10, QImage::Format_ARGB32);
    // 3780 dots per metre * 0.0254 is about 96 dpi. The tiny image only lends the report this
    // resolution; page breaks come from the A4 size.
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    const auto model = overviewModel(60, 300);
    CTableReport report(model.get(), &device);
    report.setFont(QFont(QStringLiteral("DejaVu Sans"), 6));
    report.setPadding(2.0);
    report.setPageSize(QPageSize::A4);
    report.setPageOrder(CTableReport::DownThenRight);

    const int pages = report.numberOfPages();
    QVERIFY(pages > 2);
    QCOMPARE(report.tableScale(), 1.0);
    int firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    report.pageCells(0, &firstColumn, &endColumn, &firstRow, &endRow);
    QCOMPARE(firstColumn, 0);
    QCOMPARE(firstRow, 0);
    // Kept because the next pageCells call overwrites the variables. End values are exclusive:
    // page 1 must start at exactly this row.
    const int columnsOnFirst = endColumn;
    const int rowsOnFirst = endRow;
    QVERIFY(columnsOnFirst < 60);
    QVERIFY(rowsOnFirst < 300);

    // The next page continues downwards in the same columns.
    report.pageCells(1, &firstColumn, &endColumn, &firstRow, &endRow);
    QCOMPARE(firstColumn, 0);
    QCOMPARE(endColumn, columnsOnFirst);
    QCOMPARE(firstRow, rowsOnFirst);

    // After the last rows comes the next band of columns, from the top.
    const int rowPages = (300 + rowsOnFirst - 1) / rowsOnFirst;
    // Page indexes start at 0, so pages 0 to rowPages - 1 hold the first band and index rowPages
    // opens the second. With 70 rows a page, (300 + 69) / 70 = 5, and index 5 is the first page
    // further right.
    report.pageCells(rowPages, &firstColumn, &endColumn, &firstRow, &endRow);
    QCOMPARE(firstColumn, columnsOnFirst);
    QCOMPARE(firstRow, 0);
}

void TestPageOverview::reportShrinksToGivenPages()
{
    QImage device(10, 10, QImage::Format_ARGB32);
    const auto model = overviewModel(60, 300);
    CTableReport report(model.get(), &device);
    report.setFont(QFont(QStringLiteral("DejaVu Sans"), 6));
    // The limit of 1 x 2 pages is far too small for 60 x 300 cells at full size, so the scale has
    // to drop below 1.
    report.scaleTo(1, 2);
    QCOMPARE(report.numberOfPages(), 2);
    QVERIFY(report.tableScale() < 1.0);

    // A small table is never enlarged.
    const auto small = overviewModel(2, 3);
    CTableReport smallReport(small.get(), &device);
    smallReport.scaleTo(1, 1);
    QCOMPARE(smallReport.numberOfPages(), 1);
    QCOMPARE(smallReport.tableScale(), 1.0);
}

void TestPageOverview::printedPages()
{
    QTemporaryDir dir;
    const QString fileName = qEnvironmentVariableIsSet("PELMARO_KEEP_PDF")
        ? qEnvironmentVariable("PELMARO_KEEP_PDF")
        : dir.filePath(QStringLiteral("overview.pdf"));
    {
        // The inner block matters: leaving it destroys the painter first, then the writer, which
        // completes the PDF before pdftotext opens it.
        QPdfWriter writer(fileName);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        const QFont font(QStringLiteral("DejaVu Sans"), 6);
        // The callback starts a new page. "chart" can only land on page 2 if it is called after
        // the overview is drawn.
        printPageOverview(2, 3, 1, 1, &painter, font, &writer, [&writer] { writer.newPage(); });
        painter.drawText(100, 100, QStringLiteral("chart"));
    }
    const QStringList pages = TestSupport::pdfPageTexts(fileName);
    // When pdftotext fails the list is empty; this check then ends the test before first() and
    // at(1) index into it.
    QCOMPARE(pages.size(), 2); // the overview, then the chart's own page
    const QString overview = pages.first();
    QVERIFY(overview.contains(QStringLiteral("Cross-Stitch Legend")));
    QVERIFY(overview.contains(QStringLiteral("Legend Page 1/1")));
    // pdftotext may close up the narrow gap inside the 6-point headers.
    for (const char *header : { "C\\s?1", "C\\s?2", "R\\s?1", "R\\s?3" })
        QVERIFY2(overview.contains(QRegularExpression(QLatin1String(header))), header);
    // Swapping across and down would print a third column header.
    QVERIFY(!overview.contains(QRegularExpression(QStringLiteral("C\\s?3"))));
    // Rows read 1 4 / 2 5 / 3 6.
    const QRegularExpression rows(
        QStringLiteral("R\\s?1\\s+1\\s+4\\s.*R\\s?2\\s+2\\s+5\\s.*R\\s?3\\s+3\\s+6\\s"),
        QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(rows.match(overview).hasMatch(), qPrintable(overview));
    QVERIFY(pages.at(1).contains(QStringLiteral("chart")));
}

// Fonts and painters need the GUI application that this macro creates.
QTEST_MAIN(TestPageOverview)
#include "tst_pageoverview.moc"
