#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include "chartpages.h"
#include "printfunctions.h"
#include "stitches/patterngrid.h"
#include "testsupport.h"

namespace {

const int CELL = 15;
const int MARGIN = 30;

// A layout of pages holding cellsAcross × cellsDown cells each, upright, for a pattern of the
// given size.
CPageLayout makeLayout(int columns, int rows, int cellsAcross, int cellsDown)
{
    CPageLayout layout;
    layout.cellSize = CELL;
    layout.pageMargin = MARGIN;
    layout.cellsAcross = cellsAcross;
    layout.cellsDown = cellsDown;
    layout.chartWidth = cellsAcross * CELL;
    layout.chartHeight = cellsDown * CELL;
    layout.pageWidth = layout.chartWidth + 2 * MARGIN;
    layout.pageHeight = layout.chartHeight + 2 * MARGIN;
    layout.patternColumns = columns;
    layout.patternRows = rows;
    layout.patternWidth = columns * CELL;
    layout.patternHeight = rows * CELL;
    layout.portrait = true;
    countPages(layout.patternWidth, layout.patternHeight, layout.chartWidth, layout.chartHeight, CELL,
        &layout.pagesAcross, &layout.pagesDown);
    return layout;
}

// Cells of no floss: transparent, no symbol.
CPatternGrid emptyGrid(int columns, int rows)
{
    QImage image(columns, rows, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return CPatternGrid(image);
}

CCellColor stitch(const QColor &color, QChar symbol, int index)
{
    CCellColor cell(color);
    cell.symbol = symbol;
    cell.index = index;
    return cell;
}

struct Rendered
{
    QImage image;
    int newPages = 0;
    bool cancelled = false;
};

Rendered renderFirstPage(const CPageLayout &layout, const CPatternGrid &grid, bool colorBlocks)
{
    Rendered result;
    const int side = qMax(layout.pageWidth, layout.pageHeight);
    result.image = QImage(side, side, QImage::Format_RGB32);
    result.image.fill(Qt::white);
    QPainter painter(&result.image);
    const QFontMetrics metrics(painter.font());
    result.cancelled = printChartPages(
        &painter, layout, grid, colorBlocks, metrics, CChartProgress(), [&result] { ++result.newPages; });
    return result;
}

using Word = TestSupport::PdfWord;

QStringList texts(const QList<Word> &words)
{
    QStringList list;
    for (const Word &w : words)
        list.append(w.text);
    return list;
}

// Writes all chart pages to a PDF at 96 dots per inch, the layout's page in the top left corner of a
// slightly larger sheet (as a printer's page rectangle lies inside its paper).
bool writeChartPdf(const QString &fileName, const CPageLayout &layout, const CPatternGrid &grid)
{
    QPdfWriter writer(fileName);
    writer.setResolution(96);
    writer.setPageSize(
        QPageSize(QSizeF((layout.pageWidth + 40) * 0.75, (layout.pageHeight + 40) * 0.75), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QFontMetrics metrics(painter.font(), &writer);
    printChartPages(&painter, layout, grid, true, metrics, CChartProgress(), [&writer] { writer.newPage(); });
    return painter.end();
}

// The square numbers of a page's words: along the top (above the grid, below the page number) and
// down the left side (left of the grid), in points.
void splitEdgeNumbers(const QList<Word> &words, QList<Word> *top, QList<Word> *left)
{
    const qreal gridEdge = MARGIN * 0.75;
    for (const Word &w : words) {
        if (w.box.bottom() <= gridEdge + 0.5 && w.box.left() >= gridEdge - 0.5 && w.box.top() > 3)
            top->append(w);
        else if (w.box.right() <= gridEdge + 0.5 && w.box.top() >= gridEdge - 3)
            left->append(w);
    }
}

// "a overlaps b" for the first two words whose boxes overlap; empty when none do.
QString firstOverlap(const QList<Word> &words)
{
    for (qsizetype a = 0; a < words.size(); ++a) {
        for (qsizetype b = a + 1; b < words.size(); ++b) {
            if (words[a].box.intersects(words[b].box))
                return words[a].text + QStringLiteral(" overlaps ") + words[b].text;
        }
    }
    return QString();
}

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 100;
}

} // namespace

class TestChartPages : public QObject
{
    Q_OBJECT

private slots:
    void colorBlocksAndSymbols();
    void squaresAsDrawnOneByOne_data();
    void squaresAsDrawnOneByOne();
    void symbolsWholeClearOfTheLines_data();
    void symbolsWholeClearOfTheLines();
    void blackAndWhiteSymbols();
    void emptyCellShowsNothing();
    void boldLinesEveryFiveAndAtTheEdge();
    void numbersInPatternCoordinates_data();
    void numbersInPatternCoordinates();
    void rowNumberAtTopHangsBelowTheLine();
    void edgeNumbersDoNotOverlap_data();
    void edgeNumbersDoNotOverlap();
    void fiveDigitColumnNumbersKeepApart();
    void cancelAfterFifthPage();
    void onePageStartsNoNewPage();
    void rotatedPageNumberAtTopRight();
};

void TestChartPages::colorBlocksAndSymbols()
{
    CPatternGrid grid = emptyGrid(2, 1);
    grid.cell(0, 0) = stitch(QColor(230, 40, 40), QLatin1Char('A'), 0);
    grid.cell(1, 0) = stitch(QColor(0, 0, 100), QLatin1Char('B'), 1);
    const Rendered r = renderFirstPage(makeLayout(2, 1, 10, 10), grid, true);

    // Corners inside the squares show the block colours.
    QCOMPARE(QColor(r.image.pixel(MARGIN + 2, MARGIN + 2)), QColor(230, 40, 40));
    QCOMPARE(QColor(r.image.pixel(MARGIN + CELL + 3, MARGIN + 2)), QColor(0, 0, 100));

    // Light block: black symbol; dark block: white symbol.
    int blackOnRed = 0;
    int whiteOnBlue = 0;
    for (int y = MARGIN + 2; y < MARGIN + CELL - 1; ++y) {
        for (int x = 2; x < CELL - 1; ++x) {
            blackOnRed += qGray(r.image.pixel(MARGIN + x, y)) < 40 ? 1 : 0;
            whiteOnBlue += qGray(r.image.pixel(MARGIN + CELL + x, y)) > 200 ? 1 : 0;
        }
    }
    QVERIFY(blackOnRed > 3);
    QVERIFY(whiteOnBlue > 3);
}

void TestChartPages::squaresAsDrawnOneByOne_data()
{
    QTest::addColumn<bool>("colorBlocks");
    QTest::addColumn<bool>("portrait");
    QTest::newRow("colour blocks") << true << true;
    QTest::newRow("black and white") << false << true;
    QTest::newRow("colour blocks, rotated page") << true << false;
}

void TestChartPages::squaresAsDrawnOneByOne()
{
    QFETCH(bool, colorBlocks);
    QFETCH(bool, portrait);

    // Runs of equal colours, dark and light blocks, a half-transparent one, empty cells, and
    // symbols whose ink keeps clear of the grid lines (the others are placed by their ink).
    const QList<QColor> colors { QColor(230, 40, 40), QColor(0, 0, 100), QColor(250, 240, 200),
        QColor(20, 120, 20, 128) };
    const QString symbols = QStringLiteral("A#x+0B.%1").arg(QChar(0x2261));
    const int columns = 23;
    const int rows = 17;
    CPatternGrid grid = emptyGrid(columns, rows);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            if ((x * 7 + y * 3) % 11 == 0)
                continue; // left empty
            const int index = (x / 3 + y) % colors.size();
            grid.cell(x, y) = stitch(colors[index], symbols[(x + 2 * y) % symbols.size()], index);
        }
    }
    CPageLayout layout = makeLayout(columns, rows, 30, 30);
    layout.portrait = portrait;
    const Rendered actual = renderFirstPage(layout, grid, colorBlocks);

    // The same page with each square filled and its symbol drawn centred in it, one by one, under
    // the chart of an empty grid (lines and numbers only).
    QImage expected(actual.image.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        if (!portrait) {
            painter.rotate(-90.0);
            painter.translate(-layout.pageWidth, 0.0);
        }
        QFont font = painter.font();
        font.setPointSize(10);
        painter.setFont(font);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                const CCellColor &cell = grid.cell(x, y);
                const QRect square(MARGIN + x * CELL, MARGIN + y * CELL, CELL, CELL);
                painter.setPen(Qt::black);
                if (colorBlocks) {
                    painter.fillRect(square, cell.toQColor());
                    painter.setPen(contrastColor(cell.toQColor()));
                }
                if (!cell.symbol.isNull())
                    painter.drawText(square, Qt::AlignCenter, QString(cell.symbol));
            }
        }
    }
    {
        QPainter painter(&expected);
        printChartPages(&painter, layout, emptyGrid(columns, rows), colorBlocks, QFontMetrics(painter.font()),
            CChartProgress(), [] {});
    }
    PELMARO_COMPARE_IMAGES(actual.image, expected);
}

void TestChartPages::symbolsWholeClearOfTheLines_data()
{
    QTest::addColumn<QString>("symbol");

    QTest::newRow("plain capital") << QStringLiteral("A");
    QTest::newRow("J with circumflex") << QStringLiteral("\u0134");
    QTest::newRow("W with circumflex") << QStringLiteral("\u0174");
    QTest::newRow("A with ring") << QStringLiteral("\u00C5");
    QTest::newRow("N with tilde") << QStringLiteral("\u00D1");
    QTest::newRow("O with diaeresis") << QStringLiteral("\u00D6");
    QTest::newRow("descender") << QStringLiteral("g");
    QTest::newRow("full block") << QStringLiteral("\u2588");
    QTest::newRow("long arrow") << QStringLiteral("\u27F7");
}

void TestChartPages::symbolsWholeClearOfTheLines()
{
    QFETCH(QString, symbol);

    // One white symbol on a dark square, bold lines on all four sides, drawn at 4 × 96 dots per inch.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("symbol.pdf"));
    CPatternGrid grid = emptyGrid(1, 1);
    grid.cell(0, 0) = stitch(QColor(0, 0, 100), symbol.at(0), 0);
    QVERIFY(writeChartPdf(fileName, makeLayout(1, 1, 10, 10), grid));
    const QString prefix = dir.filePath(QStringLiteral("symbol"));
    TestSupport::popplerOutput(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("384"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
            fileName, prefix });
    const QImage page(prefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());

    // The symbol's ink: the light pixels of the square.
    const int scale = 4;
    const QRect square(MARGIN * scale, MARGIN * scale, CELL * scale, CELL * scale);
    QRect ink;
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            if (qGray(page.pixel(x, y)) > 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!ink.isEmpty());

    // The lines are drawn over the squares and hide what lies under them: a bold line reaches 1.5
    // pixels into the square. A whole symbol keeps clear of them; a cut one ends right at a line.
    const QRect clear = square.adjusted(3 * scale / 2, 3 * scale / 2, -3 * scale / 2, -3 * scale / 2);
    QVERIFY2(clear.adjusted(1, 1, -1, -1).contains(ink),
        qPrintable(QStringLiteral("ink at %1, %2, %3 x %4 of %5 x %5")
                       .arg(ink.x() - square.x())
                       .arg(ink.y() - square.y())
                       .arg(ink.width())
                       .arg(ink.height())
                       .arg(square.width())));

    // Nor is it cut or stretched elsewhere: it has the shape of the glyph's outline in the chart's
    // font.
    QFont font;
    font.setPointSize(10);
    QPainterPath outline;
    outline.addText(QPointF(0, 0), font, symbol);
    const QRectF glyph = outline.boundingRect();
    const qreal drawnRatio = qreal(ink.height()) / ink.width();
    const qreal glyphRatio = glyph.height() / glyph.width();
    QVERIFY2(qAbs(drawnRatio / glyphRatio - 1.0) < 0.1,
        qPrintable(QStringLiteral("height / width %1, the glyph's %2").arg(drawnRatio).arg(glyphRatio)));
}

void TestChartPages::blackAndWhiteSymbols()
{
    CPatternGrid grid = emptyGrid(1, 1);
    grid.cell(0, 0) = stitch(QColor(0, 0, 100), QLatin1Char('B'), 0);
    const Rendered r = renderFirstPage(makeLayout(1, 1, 10, 10), grid, false);

    int dark = 0;
    for (int y = MARGIN + 2; y < MARGIN + CELL - 1; ++y) {
        for (int x = MARGIN + 2; x < MARGIN + CELL - 1; ++x) {
            const QColor c(r.image.pixel(x, y));
            QVERIFY2(c.red() == c.green() && c.green() == c.blue(), "no colour in black and white mode");
            dark += isDark(c.rgb()) ? 1 : 0;
        }
    }
    QVERIFY(dark > 3);
    QCOMPARE(QColor(r.image.pixel(MARGIN + 2, MARGIN + 2)), QColor(Qt::white));
}

void TestChartPages::emptyCellShowsNothing()
{
    const Rendered r = renderFirstPage(makeLayout(1, 1, 10, 10), emptyGrid(1, 1), true);
    for (int y = MARGIN + 2; y < MARGIN + CELL - 1; ++y) {
        for (int x = MARGIN + 2; x < MARGIN + CELL - 1; ++x)
            QCOMPARE(QColor(r.image.pixel(x, y)), QColor(Qt::white));
    }
}

void TestChartPages::boldLinesEveryFiveAndAtTheEdge()
{
    // 12 columns on pages of 45: bold at columns 0, 5, 10 and the right edge 12; thin elsewhere.
    const Rendered r = renderFirstPage(makeLayout(12, 3, 45, 10), emptyGrid(12, 3), true);
    const int y = MARGIN + CELL + 7; // inside the second row, away from horizontal lines
    const auto lineWidthAt = [&](int column) {
        const int x = MARGIN + column * CELL;
        int width = 0;
        for (int dx = -3; dx <= 3; ++dx)
            width += isDark(r.image.pixel(x + dx, y)) ? 1 : 0;
        return width;
    };
    QCOMPARE(lineWidthAt(0), 3);
    QCOMPARE(lineWidthAt(1), 1);
    QCOMPARE(lineWidthAt(4), 1);
    QCOMPARE(lineWidthAt(5), 3);
    QCOMPARE(lineWidthAt(10), 3);
    QCOMPARE(lineWidthAt(11), 1);
    QCOMPARE(lineWidthAt(12), 3);
    QCOMPARE(lineWidthAt(13), 0);

    // The bottom edge (row 3) is bold, the row lines above it thin.
    const int x = MARGIN + 2 * CELL + 7;
    const auto rowLineWidthAt = [&](int row) {
        int width = 0;
        for (int dy = -3; dy <= 3; ++dy)
            width += isDark(r.image.pixel(x, MARGIN + row * CELL + dy)) ? 1 : 0;
        return width;
    };
    QCOMPARE(rowLineWidthAt(0), 3);
    QCOMPARE(rowLineWidthAt(1), 1);
    QCOMPARE(rowLineWidthAt(3), 3);
}

void TestChartPages::numbersInPatternCoordinates_data()
{
    QTest::addColumn<int>("cellsAcross");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("firstNumber");

    // 100 columns, 3 rows; the words of the second page across.
    QTest::newRow("page starting at column 45")
        << 45 << QStringList { QStringLiteral("45"), QStringLiteral("50"), QStringLiteral("90") }
        << QStringList { QStringLiteral("44"), QStringLiteral("95") } << QStringLiteral("45");
    QTest::newRow("page starting at column 67")
        << 67 << QStringList { QStringLiteral("70"), QStringLiteral("75"), QStringLiteral("100") }
        << QStringList { QStringLiteral("67"), QStringLiteral("68"), QStringLiteral("65") }
        << QStringLiteral("70");
}

void TestChartPages::numbersInPatternCoordinates()
{
    QFETCH(int, cellsAcross);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QString, firstNumber);

    QTemporaryDir dir;
    const QString fileName = qEnvironmentVariableIsSet("PELMARO_KEEP_PDF")
        ? qEnvironmentVariable("PELMARO_KEEP_PDF")
        : dir.filePath(QStringLiteral("chart.pdf"));
    const CPageLayout layout = makeLayout(100, 3, cellsAcross, 10);
    QVERIFY(writeChartPdf(fileName, layout, emptyGrid(100, 3)));

    const QList<Word> words = TestSupport::pdfWords(fileName, 2);
    const QStringList found = texts(words);
    QVERIFY2(found.contains(QStringLiteral("2")), qPrintable(found.join(QLatin1Char(' '))));
    for (const QString &number : present)
        QVERIFY2(found.contains(number),
            qPrintable(number + QStringLiteral(" in ") + found.join(QLatin1Char(' '))));
    for (const QString &number : absent)
        QVERIFY2(!found.contains(number), qPrintable(number));

    // The first number of the page: drawn from the line when it is the page's first column,
    // else ending at its line. Points are 0.75 pixels.
    const int k0 = firstNumberedOffset(cellsAcross);
    for (const Word &w : words) {
        if (w.text != firstNumber || w.box.top() > MARGIN * 0.75)
            continue;
        const qreal line = (MARGIN + k0 * CELL) * 0.75;
        if (k0 == 0)
            QVERIFY2(qAbs(w.box.left() - line) < 1.5, qPrintable(QString::number(w.box.left())));
        else
            QVERIFY2(qAbs(w.box.right() - line) < 1.5, qPrintable(QString::number(w.box.right())));
    }
}

void TestChartPages::rowNumberAtTopHangsBelowTheLine()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("rows.pdf"));
    // 2 columns, 23 rows on pages of 10 rows: the second page down starts at row 10.
    const CPageLayout layout = makeLayout(2, 23, 10, 10);
    QVERIFY(writeChartPdf(fileName, layout, emptyGrid(2, 23)));
    const QList<Word> words = TestSupport::pdfWords(fileName, 2);
    bool sawTop = false;
    bool sawFive = false;
    for (const Word &w : words) {
        if (w.box.left() > MARGIN * 0.75)
            continue; // not in the left margin
        if (w.text == QStringLiteral("10")) {
            QVERIFY(w.box.top() >= MARGIN * 0.75 - 1); // hangs below the top line
            sawTop = true;
        } else if (w.text == QStringLiteral("15")) {
            QVERIFY(w.box.top() < (MARGIN + 5 * CELL) * 0.75 - 4); // sits on its line, above it
            sawFive = true;
        }
    }
    QVERIFY(sawTop);
    QVERIFY(sawFive);
}

void TestChartPages::edgeNumbersDoNotOverlap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("expected");

    // An edge one past a multiple of five keeps its number, the pattern's size; the multiple
    // beside it, which has no room left, is left out.
    QTest::newRow("16 x 16") << 16
                             << QStringList { QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("10"),
                                    QStringLiteral("16") };
    QTest::newRow("1 x 1") << 1 << QStringList { QStringLiteral("1") };
    // An edge on a multiple of five is numbered once.
    QTest::newRow("20 x 20") << 20
                             << QStringList { QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("10"),
                                    QStringLiteral("15"), QStringLiteral("20") };
    // With room for it, the edge keeps its number.
    QTest::newRow("13 x 13") << 13
                             << QStringList { QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("10"),
                                    QStringLiteral("13") };
}

void TestChartPages::edgeNumbersDoNotOverlap()
{
    QFETCH(int, size);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("edges.pdf"));
    QVERIFY(writeChartPdf(fileName, makeLayout(size, size, 45, 45), emptyGrid(size, size)));
    const QList<Word> words = TestSupport::pdfWords(fileName, 1);

    QList<Word> top;
    QList<Word> left;
    splitEdgeNumbers(words, &top, &left);
    for (const QList<Word> &edge : { top, left }) {
        QStringList found = texts(edge);
        QVERIFY2(found == expected, qPrintable(found.join(QLatin1Char(' '))));
        const QString overlap = firstOverlap(edge);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }

    // The bold edge line stays where its number was left out.
    const Rendered r = renderFirstPage(makeLayout(size, size, 45, 45), emptyGrid(size, size), true);
    const int x = MARGIN + size * CELL;
    int dark = 0;
    for (int dx = -3; dx <= 3; ++dx)
        dark += isDark(r.image.pixel(x + dx, MARGIN + CELL / 2)) ? 1 : 0;
    QCOMPARE(dark, 3);
}

void TestChartPages::fiveDigitColumnNumbersKeepApart()
{
    // 10324 columns on pages of 355: the last page starts at column 10295, whose number, drawn from
    // the page's first line, is as wide as five squares; the number of the next bold line would
    // touch it and is left out.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("wide.pdf"));
    const CPageLayout layout = makeLayout(10324, 1, 355, 10);
    QCOMPARE(layout.pagesAcross, 30);
    QVERIFY(writeChartPdf(fileName, layout, emptyGrid(10324, 1)));

    QList<Word> top;
    QList<Word> left;
    splitEdgeNumbers(TestSupport::pdfWords(fileName, 30), &top, &left);
    const QStringList found = texts(top);
    QVERIFY2(found
            == (QStringList { QStringLiteral("10295"), QStringLiteral("10305"), QStringLiteral("10310"),
                QStringLiteral("10315"), QStringLiteral("10320"), QStringLiteral("10324") }),
        qPrintable(found.join(QLatin1Char(' '))));
    const QString overlap = firstOverlap(top);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
}

void TestChartPages::cancelAfterFifthPage()
{
    const CPageLayout layout = makeLayout(12, 12, 2, 2); // 6 × 6 pages
    QCOMPARE(layout.pagesAcross * layout.pagesDown, 36);
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    int newPages = 0;
    int lastValue = 0;
    bool cancelPressed = false;
    CChartProgress progress;
    // The user's Cancel is seen when the dialog updates, at the first value change.
    progress.setValue = [&](int value) {
        lastValue = value;
        cancelPressed = true;
    };
    progress.wasCanceled = [&] { return cancelPressed; };
    const bool cancelled = printChartPages(&painter, layout, emptyGrid(12, 12), true,
        QFontMetrics(painter.font()), progress, [&] { ++newPages; });
    QVERIFY(cancelled);
    QCOMPARE(lastValue, 1);
    QCOMPARE(newPages, 5); // pages 1 to 5 and the empty page after page 5
}

void TestChartPages::onePageStartsNoNewPage()
{
    const Rendered r = renderFirstPage(makeLayout(3, 3, 10, 10), emptyGrid(3, 3), true);
    QCOMPARE(r.newPages, 0);
    QVERIFY(!r.cancelled);
}

void TestChartPages::rotatedPageNumberAtTopRight()
{
    // A sheet 200 wide and 300 high; the chart page is turned: 300 wide, 200 high.
    CPageLayout layout = makeLayout(3, 3, 10, 6);
    layout.portrait = false;
    layout.pageWidth = 300;
    layout.pageHeight = 200;
    QImage sheet(200, 300, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        printChartPages(
            &painter, layout, emptyGrid(3, 3), true, QFontMetrics(painter.font()), CChartProgress(), [] {});
    }
    // The chart page's top right corner lands at the sheet's top left; its top left (the grid's
    // corner at (30, 30)) at the sheet's bottom left, at (30, 300 - 30).
    const auto darkIn = [&](const QRect &area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                dark += isDark(sheet.pixel(x, y)) ? 1 : 0;
        }
        return dark;
    };
    QVERIFY(darkIn(QRect(0, 0, 20, 20)) > 0);
    QVERIFY(isDark(sheet.pixel(MARGIN, 300 - MARGIN - 1)) || isDark(sheet.pixel(MARGIN, 300 - MARGIN)));
    QCOMPARE(darkIn(QRect(180, 0, 20, 20)), 0);
}

QTEST_MAIN(TestChartPages)
#include "tst_chartpages.moc"
