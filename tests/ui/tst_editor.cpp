/*
 * Drives a CEditor over a pattern of 100 x 50 cells and checks what its operations leave in the
 * geometry, rulers, renderer, scroll position and selection. One page is loaded for the whole run,
 * while every test gets a fresh editor in a scroll area, so the expected values follow from the
 * grid, the viewport and the zoom. Zoom and screen resolution give the cell size, which turns
 * mouse pixels into cells and sizes the widget that the scroll area moves. Tests that click at
 * fixed pixels call zoomToExampleCells first, because the starting zoom gives different cells on
 * different screens.
 */
#include <QAction>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "configuration.h"
#include "editor/editor.h"
#include "editor/scale.h"
#include "editor/stitchrenderer.h"
#include "patterntestsupport.h"
#include "uitestsupport.h"
#include "wizard/pagepreview.h"

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data supplies
// the rows for the slot of the same name, and init and cleanup run around every row, not just
// around every function.
class tst_Editor : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cellSizeFormula_data();
    void cellSizeFormula();
    void cellSizeOnScreen_data();
    void cellSizeOnScreen();
    void rulersAndRenderer();
    void coordinates_data();
    void coordinates();
    void visibleCells_data();
    void visibleCells();
    void zoomSteps_data();
    void zoomSteps();
    void fitOperations();
    void previewClickedScrolls();
    void previewClickedZoomsToRectangle();
    void zoomToRectangleKeepsZoomWhenUndefined_data();
    void zoomToRectangleKeepsZoomWhenUndefined();
    void emptyGrid();
    void rulersFollowScrolling();
    void paintsCrosses();
    void selectionTool();
    void selectionOfOneCell();
    void selectionStaysInsideGrid();
    void selectionWithLeftButtonOnly();
    void rubberBandClearedOnZoomAndNewPattern();
    void newPatternOpensAtTopLeft();
    void selectTool();
    void otherToolsLeaveMouseToParent();
    void actionDataSlots();

private:
    // Sets the zoom that makes cells 96 x 4 / 40.64 px on this screen, the size the examples use.
    void zoomToExampleCells();

    // Built once in initTestCase and shared by all tests. The editor does not own it: it outlives
    // every editor that cleanup deletes, so a test must not leave it changed.
    CPagePreview *page = nullptr;
    // Owns the editor below through setWidget, so deleting the area deletes both. Outside a
    // running test both pointers are null.
    QScrollArea *area = nullptr;
    CEditor *editor = nullptr;
};

namespace {

const QRgb BLUE = qRgb(30, 120, 200);
const QRgb ORANGE = qRgb(240, 140, 20);
// The cell size formula with 96 dots per inch, zoom 4 and fabric count 16: 384 / (16 x 2.54) = 384
// / 40.64, about 9.4488 px. The pattern is then 944 x 472 px, cut down from 944.88 x 472.44.
const double EXAMPLE_CELL = 96 * 4 / 40.64;

} // namespace

void tst_Editor::initTestCase()
{
    QVERIFY(CConfiguration::create());
    page = new CPagePreview;
    // 100 x 50 cells, blue but for one orange cell (12, 7).
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(BLUE);
    // One pixel becomes one cell, so this pixel is the cell that paintsCrosses looks for. The
    // single odd cell also shows up a swap of row and column.
    image.setPixel(12, 7, ORANGE);
    TestSupport::loadPattern(page, image);
    QCOMPARE(page->grid().width(), 100);
    QCOMPARE(page->grid().height(), 50);
}

void tst_Editor::cleanupTestCase()
{
    delete page;
}

void tst_Editor::init()
{
    // The editor as the Preview page holds it, in a scroll area whose viewport is 600 x 400.
    area = new QScrollArea;
    // Bars that are always shown keep the viewport at one size. Bars that came and went with the
    // zoom would change the space the fit operations and visibleCells are measured against.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor = new CEditor(area);
    area->setWidget(editor);
    area->resize(640, 440);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area));
    // Frame and scroll bar thickness depend on the style, so the area grows or shrinks by whatever
    // the viewport lacks. If the viewport came out 622 x 422, the area would lose 22 px each way.
    area->resize(area->size() + (QSize(600, 400) - area->viewport()->size()));
    QTRY_COMPARE(area->viewport()->size(), QSize(600, 400));
    // Comes last, so that the pattern is laid out with the viewport already at its final size.
    editor->setPage(page);
}

void tst_Editor::cleanup()
{
    // The rulers were never put into a layout, so the editor deletes them.
    QPointer<CScale> ruler = editor->horizontalRuler();
    // Takes the editor with it, and the editor its rulers. The QPointer turns null only if the
    // ruler was really deleted, which the next line checks.
    delete area;
    QVERIFY(ruler.isNull());
    area = nullptr;
    editor = nullptr;
}

void tst_Editor::zoomToExampleCells()
{
    // Solves the cell size formula for the zoom: the resolution cancels out and 384 / 40.64 px
    // remains. At 100 dpi the zoom becomes 3.84.
    editor->setZoom(4.0 * 96 / editor->physicalDpiX());
    QVERIFY(qAbs(editor->cellWidth - EXAMPLE_CELL) < 1e-9);
}

void tst_Editor::cellSizeFormula_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("cellSize");

    // 96 dots per inch and the default fabric count 16.
    QTest::newRow("zoom 1") << 1.0 << 2.3622047244094486;
    QTest::newRow("zoom 4") << 4.0 << 9.448818897637794;
    QTest::newRow("zoom 10") << 10.0 << 23.62204724409449;
}

void tst_Editor::cellSizeFormula()
{
    QFETCH(double, zoom);
    QFETCH(double, cellSize);
    QCOMPARE(CEditor::cellSizeFor(96, zoom, 16), cellSize);
    // A fabric count of 0 has to give size 0, not the infinity of a division by zero.
    QCOMPARE(CEditor::cellSizeFor(96, zoom, 0), 0.0);
}

void tst_Editor::cellSizeOnScreen_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("zoom 4") << 4.0;
    QTest::newRow("zoom 10") << 10.0;
}

void tst_Editor::cellSizeOnScreen()
{
    QFETCH(double, zoom);
    // The screen reports its own physical resolution (100 dpi on the offscreen platform).
    const double width = editor->physicalDpiX() * zoom / (16 * 2.54);
    const double height = editor->physicalDpiY() * zoom / (16 * 2.54);

    QSignalSpy visible(editor, &CEditor::changedVisibleCells);
    editor->setZoom(zoom);
    QCOMPARE(editor->zoom, zoom);
    QCOMPARE(editor->cellWidth, width);
    QCOMPARE(editor->cellHeight, height);
    // The widget size is the exact pattern size with the fraction dropped, not a sum of rounded
    // cells. At zoom 4 and 100 dpi a cell is 9.8425 px, so the widget is 984 x 492.
    QCOMPARE(editor->size(), QSize(int(100 * width), int(50 * height)));
    QCOMPARE(editor->renderer->cellWidth(), width);
    QCOMPARE(editor->renderer->viewport(), QRectF(0, 0, int(100 * width), int(50 * height)));
    // Exactly one signal for each setZoom. The row for zoom 4 asks for it too, although a new
    // pattern already stands at that zoom.
    QCOMPARE(visible.count(), 1);
}

void tst_Editor::rulersAndRenderer()
{
    QCOMPARE(editor->zoom, 4.0);
    QCOMPARE(editor->fabricCountX, 16.0);
    QCOMPARE(editor->majorStepX, 10);
    CScale *h = editor->horizontalRuler();
    CScale *v = editor->verticalRuler();
    QCOMPARE(h->sizeHint(), QSize(500, 30));
    QCOMPARE(v->sizeHint(), QSize(30, 500));
    // The rulers have no parent, so a layout elsewhere can take them over. Until then only the
    // editor's destructor frees them.
    QCOMPARE(h->parent(), nullptr);
    // Ticks stand on the cell borders with both ends included, so 100 columns give 101 ticks and
    // 50 rows give 51.
    QCOMPARE(h->ticks().size(), 101);
    QCOMPARE(v->ticks().size(), 51);
    QCOMPARE(h->ticks().at(10).label, QStringLiteral("10"));
    // Tick positions stay fractional, unlike the widget size, so rounding errors do not add up
    // along the ruler.
    QCOMPARE(h->ticks().at(1).position, editor->cellWidth);
    QCOMPARE(v->ticks().at(1).position, editor->cellHeight);
    QCOMPARE(editor->renderer->visibleCells(), QRect(0, 0, 100, 50));

    // Every new pattern returns the editor to zoom 4.
    editor->setZoom(7);
    editor->setPage(page);
    QCOMPARE(editor->zoom, 4.0);
}

void tst_Editor::coordinates_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<int>("quarter");

    // The quarter counts 1 for the right half of the cell and 2 for the lower half. Pixel 9 lies
    // 0.95 of a cell in, so both halves apply and give 3.
    QTest::newRow("pixel (9, 9)") << QPoint(9, 9) << QPoint(0, 0) << 3;
    QTest::newRow("pixel (10, 10)") << QPoint(10, 10) << QPoint(1, 1) << 0;
    QTest::newRow("pixel (5, 0)") << QPoint(5, 0) << QPoint(0, 0) << 1;
    QTest::newRow("pixel (0, 5)") << QPoint(0, 5) << QPoint(0, 0) << 2;
    // 200 / 9.4488 = 21.17 is in the left half of column 21, and 100 / 9.4488 = 10.58 is in the
    // lower half of row 10, hence quarter 2.
    QTest::newRow("pixel (200, 100)") << QPoint(200, 100) << QPoint(21, 10) << 2;
    // Truncation toward zero keeps the first negative pixels in cell 0.
    QTest::newRow("pixel (-5, -15)") << QPoint(-5, -15) << QPoint(0, -1) << -3;
}

void tst_Editor::coordinates()
{
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, cell);
    QFETCH(int, quarter);

    zoomToExampleCells();
    QCOMPARE(editor->cellAt(pixel), cell);
    QCOMPARE(editor->quarterAt(pixel), quarter);
}

void tst_Editor::visibleCells_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QRect>("cells");

    // The data function runs before init, while editor is still null, so the resolution cannot be
    // read here and is written out as 100. The test skips itself on other screens.
    const double example = 4.0 * 96 / 100;
    // 600 / 9.4488 = 63.5 and 400 / 9.4488 = 42.3, so the partly visible column 63 and row 42
    // count as visible. The two points are corners that both belong to the rectangle.
    QTest::newRow("unscrolled") << example << QPoint(0, 0) << QRect(QPoint(0, 0), QPoint(63, 42));
    // The right edge is at pixel 800, in column 84, and the bottom edge at 472, in row 49. A
    // vertical scroll of 72 is the most this pattern allows: 472 - 400.
    QTest::newRow("scrolled") << example << QPoint(200, 72) << QRect(QPoint(21, 7), QPoint(84, 49));
    // The whole pattern fits: the rectangle reaches one column and one row past it.
    QTest::newRow("whole pattern") << 1.0 << QPoint(0, 0) << QRect(QPoint(0, 0), QPoint(100, 50));
}

void tst_Editor::visibleCells()
{
    QFETCH(double, zoom);
    QFETCH(QPoint, scroll);
    QFETCH(QRect, cells);

    if (editor->physicalDpiX() != 100 || editor->physicalDpiY() != 100)
        QSKIP("the rows are worked out for a 100 dpi screen");
    editor->setZoom(zoom);
    // Scrolling has to follow the zoom, because the range of the bars comes from the editor's size
    // and a value past the range is clamped.
    area->horizontalScrollBar()->setValue(scroll.x());
    area->verticalScrollBar()->setValue(scroll.y());
    QCOMPARE(editor->pos(), -scroll);
    QCOMPARE(editor->visibleCells(), cells);

    // The spy is created after zooming and scrolling, so what it records comes from the repaint.
    // Painting itself has to report the visible cells, and the last report counts.
    QSignalSpy visible(editor, &CEditor::changedVisibleCells);
    editor->repaint();
    QVERIFY(visible.count() >= 1);
    QCOMPARE(visible.last().at(0).toRect(), cells);
}

void tst_Editor::zoomSteps_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<double>("zoom");

    // One step is a factor of 1.2: 4 x 1.2 = 4.8 going in and 4 / 1.2 = 3.33 going out.
    QTest::newRow("zoom in") << QStringLiteral("zoomIn") << 4.8;
    QTest::newRow("zoom out") << QStringLiteral("zoomOut") << 3.3333333333333335;
    QTest::newRow("actual size") << QStringLiteral("actualSize") << 1.0;
}

void tst_Editor::zoomSteps()
{
    QFETCH(QString, slot);
    QFETCH(double, zoom);

    QSignalSpy visible(editor, &CEditor::changedVisibleCells);
    // Calls the slot by its name. The result is false if no slot of that name without arguments
    // exists, so renaming one fails here at run time and not at compile time.
    QVERIFY(QMetaObject::invokeMethod(editor, slot.toLatin1().constData()));
    QCOMPARE(editor->zoom, zoom);
    QCOMPARE(visible.count(), 1);
}

void tst_Editor::fitOperations()
{
    editor->fitToWidth();
    // One pixel of tolerance, because the size is cut to whole pixels: a cell width a hair under 6
    // px gives a width of 599.
    QVERIFY2(qAbs(editor->width() - 600) <= 1, qPrintable(QString::number(editor->width())));

    editor->fitToHeight();
    QVERIFY2(qAbs(editor->height() - 400) <= 1, qPrintable(QString::number(editor->height())));

    // 100 x 50 cells in 600 x 400: the width limits.
    editor->fitToPage();
    // The width allows 600 / 100 = 6 px a cell and the height 400 / 50 = 8 px. The smaller one
    // wins, which leaves the height near 300 when both resolutions are equal.
    QVERIFY(qAbs(editor->width() - 600) <= 1);
    QVERIFY(editor->height() <= 400);
}

void tst_Editor::previewClickedScrolls()
{
    zoomToExampleCells();
    QCOMPARE(editor->cellRect(QPoint(10, 20)), QRect(94, 188, 9, 9));
    // Cell (10, 20) has its centre at (98, 192); the vertical range ends at 472 - 400.
    editor->previewClicked(QPoint(10, 20));
    // The horizontal range ends at 944 - 600 = 344, so 98 is reached as it is, while the vertical
    // 192 is clamped to 72.
    QCOMPARE(area->horizontalScrollBar()->value(), 98);
    QCOMPARE(area->verticalScrollBar()->value(), 72);

    // Without a scroll area around it the editor stays put.
    CEditor loose;
    loose.setPage(page);
    loose.previewClicked(QPoint(10, 20));
    QCOMPARE(loose.pos(), QPoint(0, 0));
}

void tst_Editor::previewClickedZoomsToRectangle()
{
    const double dpi = editor->physicalDpiX();
    // The divisors are the differences right - left = 29 and bottom - top = 19.
    const double expected = std::min(600.0 / 29 * 40.64 / dpi, 400.0 / 19 * 40.64 / editor->physicalDpiY());
    // Each direction offers the zoom at which its cells fill the viewport, and the smaller is
    // used. At 100 dpi these are 600 / 29 x 0.4064 = 8.41 and 400 / 19 x 0.4064 = 8.56, so the
    // width decides.
    editor->previewClicked(QRect(10, 5, 30, 20));
    QCOMPARE(editor->zoom, expected);
    // The centre of columns 10 to 39 and rows 5 to 24 is cell (24, 14), as QRect rounds down. Its
    // pixels are taken after the click, at the new zoom.
    const QPoint centre = editor->cellRect(QRect(10, 5, 30, 20).center()).center();
    QCOMPARE(
        area->horizontalScrollBar()->value(), std::min(centre.x(), area->horizontalScrollBar()->maximum()));
    QCOMPARE(area->verticalScrollBar()->value(), std::min(centre.y(), area->verticalScrollBar()->maximum()));
}

void tst_Editor::zoomToRectangleKeepsZoomWhenUndefined_data()
{
    QTest::addColumn<QRect>("cells");
    QTest::addColumn<bool>("keeps");

    // Right equals left and bottom equals top, so both differences are 0 and neither direction
    // yields a zoom.
    QTest::newRow("one cell") << QRect(20, 10, 1, 1) << true;
    QTest::newRow("beyond the grid") << QRect(150, 60, 10, 10) << true;
    // Columns 99 to 103 are cut to the grid, which leaves column 99 alone. The case then equals
    // that of one cell.
    QTest::newRow("last column only") << QRect(99, 10, 5, 1) << true;
    // One row of ten cells: only the width sets the zoom.
    QTest::newRow("one row") << QRect(20, 10, 11, 1) << false;
}

void tst_Editor::zoomToRectangleKeepsZoomWhenUndefined()
{
    QFETCH(QRect, cells);
    QFETCH(bool, keeps);

    editor->setZoom(4.0);
    editor->previewClicked(cells);
    // In the row that changes the zoom, columns 20 to 30 differ by 10 and the rows by 0, so the
    // height has no say. At 100 dpi the zoom becomes 600 / 10 x 0.4064 = 24.384.
    if (keeps)
        QCOMPARE(editor->zoom, 4.0);
    else
        QCOMPARE(editor->zoom, 600.0 / 10 * 40.64 / editor->physicalDpiX());
    QVERIFY(editor->cellWidth > 0);
}

void tst_Editor::emptyGrid()
{
    CPagePreview emptyPage;
    editor->setPage(&emptyPage);
    QCOMPARE(editor->size(), QSize(0, 0));
    // The tick at the start remains even without cells: always one more tick than cells.
    QCOMPARE(editor->horizontalRuler()->ticks().size(), 1);
    QCOMPARE(editor->verticalRuler()->ticks().size(), 1);
    QCOMPARE(editor->renderer->visibleCells(), QRect(0, 0, 0, 0));

    // Nothing to fit: the zoom stays.
    editor->fitToPage();
    editor->fitToWidth();
    editor->fitToHeight();
    QCOMPARE(editor->zoom, 4.0);
    editor->previewClicked(QRect(0, 0, 5, 5));
    QCOMPARE(editor->zoom, 4.0);
    QCOMPARE(editor->halfCellPoint(QPoint(5, 5)), QPoint(0, 0));
    // emptyPage is destroyed when this function returns, before cleanup deletes the editor. The
    // editor gets the shared page back so that it does not keep a pointer to a dead one.
    editor->setPage(page);
}

void tst_Editor::rulersFollowScrolling()
{
    zoomToExampleCells();
    CScale *h = editor->horizontalRuler();
    CScale *v = editor->verticalRuler();
    QCOMPARE(h->ticks().first().position, 0.0);

    area->horizontalScrollBar()->setValue(120);
    area->verticalScrollBar()->setValue(30);
    // Position 0 of the ruler is the viewport's edge, so the first tick moves by minus the scroll
    // value. The macro keeps processing events until the ruler has followed.
    QTRY_COMPARE(h->ticks().first().position, -120.0);
    QTRY_COMPARE(v->ticks().first().position, -30.0);
}

void tst_Editor::paintsCrosses()
{
    CConfiguration::set(CFG_BACKGROUND_COLOR, QColor(Qt::white));
    editor->setZoom(10);
    const double w = editor->cellWidth;
    const double h = editor->cellHeight;
    // grab paints the whole editor, including the parts scrolled out of the viewport, so pixels
    // can be addressed from cell (0, 0).
    const QImage image = editor->grab().toImage();
    // Reads the pixel in the middle of a cell, with the alpha byte masked off. At 100 dpi a cell
    // is 24.6 px here, so cell (12, 7) is read at (307, 184).
    const auto centre
        = [&](int x, int y) { return image.pixel(int(x * w + w / 2), int(y * h + h / 2)) & 0xffffff; };
    QCOMPARE(centre(12, 7), ORANGE & 0xffffff);
    QCOMPARE(centre(13, 7), BLUE & 0xffffff);
    QCOMPARE(centre(0, 0), BLUE & 0xffffff);
    // The grid line of column 10, between two crosses, is dark grey.
    QCOMPARE(image.pixel(int(10 * w), int(3 * h + h / 2)) & 0xffffff, QColor(Qt::darkGray).rgb() & 0xffffff);
}

void tst_Editor::selectionTool()
{
    zoomToExampleCells();
    QCOMPARE(editor->currentTool(), CEditor::TOOL_SELECT);
    QSignalSpy made(editor, &CEditor::selectionMade);

    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    QCOMPARE(editor->startCell, QPoint(4, 3));
    QCOMPARE(editor->selectionRect, editor->cellRect(QPoint(4, 3)));
    // The drag runs from cell (4, 3) down and to the left to (1, 6), so the start is not the
    // top-left corner. The selection still has to come out as columns 1 to 4 and rows 3 to 6.
    TestSupport::sendMouse(editor, QEvent::MouseMove, QPoint(15, 60), Qt::LeftButton);
    QCOMPARE(editor->endCell, QPoint(1, 6));
    QCOMPARE(editor->selectionRect, editor->cellRect(QPoint(4, 3)).united(editor->cellRect(QPoint(1, 6))));
    QCOMPARE(made.count(), 0);
    TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(15, 60), Qt::NoButton);

    QCOMPARE(made.count(), 1);
    QCOMPARE(made.at(0).at(0).toBool(), true);
    QCOMPARE(editor->selectedCells(), QRect(QPoint(1, 3), QPoint(4, 6)));
    // The rubber band stays drawn until the next press.
    QVERIFY(editor->selectionRect.isValid());

    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(95, 95), Qt::LeftButton);
    QCOMPARE(editor->selectionRect, editor->cellRect(QPoint(10, 10)));
    // A press starts a new band but leaves the chosen cells alone; they change on release.
    QCOMPARE(editor->selectedCells(), QRect(QPoint(1, 3), QPoint(4, 6)));
}

void tst_Editor::selectionOfOneCell()
{
    zoomToExampleCells();
    QSignalSpy made(editor, &CEditor::selectionMade);
    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton);
    TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(100, 50), Qt::NoButton);
    QCOMPARE(made.count(), 1);
    QCOMPARE(editor->selectedCells(), QRect(10, 5, 1, 1));
}

void tst_Editor::selectionStaysInsideGrid()
{
    zoomToExampleCells();
    // At the right end the viewport shows the editor's pixels from 344 on, so the press at 900, in
    // column 95, falls on a visible part.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(900, 100), Qt::LeftButton);
    // Dragged past the pattern's right and bottom edges.
    TestSupport::sendMouse(editor, QEvent::MouseMove, QPoint(2000, 1000), Qt::LeftButton);
    TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(2000, 1000), Qt::NoButton);
    // Pixel (2000, 1000) would be cell (211, 105); the end is held at the last cell, (99, 49).
    QCOMPARE(editor->selectedCells(), QRect(QPoint(95, 10), QPoint(99, 49)));
}

void tst_Editor::selectionWithLeftButtonOnly()
{
    zoomToExampleCells();
    QSignalSpy made(editor, &CEditor::selectionMade);

    // A right-button drag on an editor without a selection starts none.
    QTest::mousePress(editor, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    QTest::mouseMove(editor, QPoint(80, 70));
    QTest::mouseRelease(editor, Qt::RightButton, Qt::NoModifier, QPoint(80, 70));
    QVERIFY(!editor->selectionRect.isValid());
    QCOMPARE(editor->selectedCells(), QRect());
    QCOMPARE(made.count(), 0);

    // Nor does it change or clear one made with the left button.
    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    TestSupport::sendMouse(editor, QEvent::MouseMove, QPoint(15, 60), Qt::LeftButton);
    TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(15, 60), Qt::NoButton);
    QCOMPARE(made.count(), 1);
    const QRect band = editor->selectionRect;
    QTest::mousePress(editor, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseMove(editor, QPoint(250, 180));
    QTest::mouseRelease(editor, Qt::RightButton, Qt::NoModifier, QPoint(250, 180));
    QCOMPARE(editor->selectionRect, band);
    QCOMPARE(editor->selectedCells(), QRect(QPoint(1, 3), QPoint(4, 6)));
    QCOMPARE(made.count(), 1);
}

void tst_Editor::rubberBandClearedOnZoomAndNewPattern()
{
    zoomToExampleCells();
    const auto selectSome = [this] {
        TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
        TestSupport::sendMouse(editor, QEvent::MouseMove, QPoint(15, 60), Qt::LeftButton);
        TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(15, 60), Qt::NoButton);
        QVERIFY(editor->selectionRect.isValid());
    };

    // In pixels, the band would frame other cells at another zoom: it goes; the cells stay chosen.
    selectSome();
    editor->setZoom(7.0);
    QVERIFY(!editor->selectionRect.isValid());
    QCOMPARE(editor->selectedCells(), QRect(QPoint(1, 3), QPoint(4, 6)));

    // A new pattern (the conversion hands the page to the editor again) clears it too.
    selectSome();
    editor->setPage(page);
    QVERIFY(!editor->selectionRect.isValid());
}

void tst_Editor::newPatternOpensAtTopLeft()
{
    // Scrolled to the far corner of the pattern, then a new conversion hands the page over again:
    // the view starts at cell (0, 0), as the navigator and the rulers then say.
    editor->setZoom(10);
    // At 100 dpi the editor is 2460 px wide here and the bar goes to 1860, so column 75 is the
    // first visible one.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QTRY_VERIFY(editor->visibleCells().left() > 0);
    QVERIFY(editor->visibleCells().top() > 0);

    editor->setPage(page);
    QCOMPARE(area->horizontalScrollBar()->value(), 0);
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    QTRY_COMPARE(editor->visibleCells().topLeft(), QPoint(0, 0));
    QTRY_COMPARE(editor->horizontalRuler()->ticks().first().position, 0.0);
}

void tst_Editor::selectTool()
{
    zoomToExampleCells();
    QSignalSpy made(editor, &CEditor::selectionMade);
    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(40, 30), Qt::NoButton);
    QCOMPARE(made.count(), 1);

    // selectTool has no argument: it reads the tool number from the data of the action that sent
    // the signal. The test therefore connects and triggers real actions.
    QAction line;
    line.setData(int(CEditor::TOOL_LINE));
    connect(&line, &QAction::triggered, editor, &CEditor::selectTool);
    QAction select;
    select.setData(int(CEditor::TOOL_SELECT));
    connect(&select, &QAction::triggered, editor, &CEditor::selectTool);

    // Leaving the selection tool clears the rubber band and reports no selection.
    line.trigger();
    QCOMPARE(editor->currentTool(), CEditor::TOOL_LINE);
    QCOMPARE(made.count(), 2);
    QCOMPARE(made.at(1).at(0).toBool(), false);
    QVERIFY(!editor->selectionRect.isValid());

    // Choosing it again from another tool says nothing.
    select.trigger();
    QCOMPARE(editor->currentTool(), CEditor::TOOL_SELECT);
    QCOMPARE(made.count(), 2);

    // Choosing it while it is current still reports no selection.
    select.trigger();
    QCOMPARE(made.count(), 3);
    QCOMPARE(made.at(2).at(0).toBool(), false);

    // Invoked without an action, or with a value that names no tool, nothing changes.
    editor->selectTool();
    QAction bogus;
    bogus.setData(42);
    connect(&bogus, &QAction::triggered, editor, &CEditor::selectTool);
    bogus.trigger();
    QCOMPARE(editor->currentTool(), CEditor::TOOL_SELECT);
}

void tst_Editor::otherToolsLeaveMouseToParent()
{
    zoomToExampleCells();
    QAction ellipse;
    ellipse.setData(int(CEditor::TOOL_ELLIPSE_5));
    connect(&ellipse, &QAction::triggered, editor, &CEditor::selectTool);
    ellipse.trigger();

    // An ignored press travels on to the scroll area's viewport.
    struct PressCounter : QObject
    {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Adds 1 for a press and 0 for other events. The false returned below lets every event
            // go on to the viewport.
            presses += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    area->viewport()->installEventFilter(&counter);
    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    TestSupport::sendMouse(editor, QEvent::MouseButtonRelease, QPoint(40, 30), Qt::NoButton);
    // Only the press is expected to climb. Qt offers an ignored mouse event to the parent widget,
    // and setWidget made the viewport the editor's parent.
    QCOMPARE(counter.presses, 1);
    QCOMPARE(editor->selectedCells(), QRect());

    // The selection tool takes the press itself.
    QAction select;
    select.setData(int(CEditor::TOOL_SELECT));
    connect(&select, &QAction::triggered, editor, &CEditor::selectTool);
    select.trigger();
    TestSupport::sendMouse(editor, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    // Still 1: an accepted press stops at the editor.
    QCOMPARE(counter.presses, 1);
}

void tst_Editor::actionDataSlots()
{
    QAction mode;
    mode.setData(3);
    // One trigger runs all four slots, and each reads the same number from the action. A slot that
    // ignored the data would keep its old value and fail below.
    connect(&mode, &QAction::triggered, editor, &CEditor::renderStitchesAs);
    connect(&mode, &QAction::triggered, editor, &CEditor::renderBackstitchesAs);
    connect(&mode, &QAction::triggered, editor, &CEditor::renderKnotsAs);
    connect(&mode, &QAction::triggered, editor, &CEditor::selectStitch);
    mode.trigger();
    QCOMPARE(editor->stitchesRenderMode, 3);
    QCOMPARE(editor->renderer->stitchesRenderMode(), 3);
    QCOMPARE(editor->renderer->backstitchesRenderMode(), 3);
    QCOMPARE(editor->renderer->knotsRenderMode(), 3);
    QCOMPARE(editor->stitchType, 3);

    // Called directly there is no action to read: nothing changes.
    editor->renderStitchesAs();
    editor->selectStitch();
    QCOMPARE(editor->renderer->stitchesRenderMode(), 3);
    QCOMPARE(editor->stitchType, 3);
}

QTEST_MAIN(tst_Editor)
#include "tst_editor.moc"
