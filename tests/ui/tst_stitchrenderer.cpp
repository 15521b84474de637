/*
 * Paints a small known pattern into an image and compares single pixels with the colours expected
 * there. One preview page is loaded once and shared by the tests, while each test sets up its own
 * renderer, so render settings do not carry over. The painting tests go through one helper that
 * returns a white image with the result, except where the painter itself is examined. Geometry,
 * copying and font sizes are read back from the renderer directly.
 */
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "configuration.h"
#include "editor/stitchrenderer.h"
#include "patterntestsupport.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "wizard/pagepreview.h"

// QtTest runs the private slots in order of declaration and calls a slot ending in _data first, to
// fill the table for the test of the same name. That test then runs once per row.
class tst_StitchRenderer : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void geometry();
    void copiesShareUntilWritten();
    void crossesAndGridLines();
    void switchedOff_data();
    void switchedOff();
    void exposedLimitsCells_data();
    void exposedLimitsCells();
    void nonSquareCells();
    void layers();
    void highlightKeepsCrosses();
    void emptyCellRectangle();
    void painterStateRestored();
    void symbolFonts();

private:
    // Paints the page's pattern with 10 x 10 px cells (or the given size) into a white image.
    QImage paint(CStitchRenderer &renderer, const QRect &exposed, bool showGrid = true,
        bool showStitches = true, const QList<int> &layers = { 0 }, const QList<int> &visible = { 0 },
        int highlight = -1);
    CStitchRenderer makeRenderer(QSizeF cellSize = QSizeF(10, 10));

    // Created in initTestCase() and deleted in cleanupTestCase(). It stays null if the
    // configuration cannot be created, and deleting null does nothing.
    CPagePreview *page = nullptr;
};

namespace {

// qRgb() sets alpha to 255, as QImage::pixel() reports for an RGB32 image, so the values compare
// directly.
const QRgb RED = qRgb(200, 0, 0);
const QRgb BLUE = qRgb(0, 0, 200);
const QRgb WHITE = qRgb(255, 255, 255);

} // namespace

void tst_StitchRenderer::initTestCase()
{
    QVERIFY(CConfiguration::create());
    page = new CPagePreview;
    // 25 x 3 cells, red but for a blue cell (3, 1) and a transparent cell (5, 2).
    QImage image(25, 3, QImage::Format_ARGB32);
    image.fill(RED);
    image.setPixel(3, 1, BLUE);
    image.setPixel(5, 2, qRgba(0, 0, 0, 0));
    // Loading at 100 % makes one cell of each image pixel, which the two size checks below
    // confirm. The pixel positions in the tests depend on it.
    TestSupport::loadPattern(page, image);
    QCOMPARE(page->grid().width(), 25);
    QCOMPARE(page->grid().height(), 3);
}

void tst_StitchRenderer::cleanupTestCase()
{
    // Runs while the ImageMagick session is still alive, since that member ends only with the test
    // object.
    delete page;
}

// The viewport is cut to whole pixels: cells of 1.5 x 1.5 give 37 x 4, not 37.5 x 4.5.
CStitchRenderer tst_StitchRenderer::makeRenderer(QSizeF cellSize)
{
    CStitchRenderer renderer;
    renderer.setVisibleCells(QRect(0, 0, 25, 3));
    renderer.setCellSize(cellSize);
    renderer.setViewport(QRectF(0, 0, int(25 * cellSize.width()), int(3 * cellSize.height())));
    return renderer;
}

QImage tst_StitchRenderer::paint(CStitchRenderer &renderer, const QRect &exposed, bool showGrid,
    bool showStitches, const QList<int> &layers, const QList<int> &visible, int highlight)
{
    // With 10 x 10 px cells the pattern covers 250 x 30 px, which leaves a white margin to show
    // anything painted outside it.
    QImage image(260, 70, QImage::Format_RGB32);
    image.fill(WHITE);
    QPainter painter(&image);
    // The renderer takes the layer lists before the switches, unlike this helper. The two literal
    // true arguments are the same in all tests.
    renderer.paint(&painter, page, exposed, layers, visible, showGrid, showStitches, true, true, highlight);
    return image;
}

void tst_StitchRenderer::geometry()
{
    CStitchRenderer renderer;
    QCOMPARE(renderer.stitchesRenderMode(), 1);
    QCOMPARE(renderer.backstitchesRenderMode(), 0);
    QCOMPARE(renderer.knotsRenderMode(), 0);
    QCOMPARE(renderer.cellRect(0), QRectF());

    // Unequal sides reveal any mix-up of width and height.
    renderer.setCellSize(QSizeF(12, 6));
    QCOMPARE(renderer.cellRect(0), QRectF(0, 0, 12, 6));
    // Starts a third of the way across, 12 / 3 = 4, and covers two thirds of each side, 8 x 4.
    // Index 8 has the same size but also starts a third of the way down, 6 / 3 = 2.
    QCOMPARE(renderer.cellRect(4), QRectF(4, 0, 8, 4));
    QCOMPARE(renderer.cellRect(7), QRectF(6, 3, 6, 3));
    QCOMPARE(renderer.cellRect(8), QRectF(4, 2, 8, 4));
    QCOMPARE(renderer.cellShape(3), QPolygonF({ QPointF(12, 3), QPointF(12, 6), QPointF(6, 6) }));
    // A band along the rising diagonal, leaving out the triangles at the top left and bottom
    // right. Polygons compare point by point, so the starting point and direction count too.
    QCOMPARE(renderer.cellShape(4),
        QPolygonF(
            { QPointF(0, 6), QPointF(0, 3), QPointF(6, 0), QPointF(12, 0), QPointF(12, 3), QPointF(6, 6) }));
    // The sizes follow the shorter side, 6: all of it, half of it, and three quarters, where 4.5
    // is cut to 4.
    QCOMPARE(renderer.symbolFontSize(0), 6);
    QCOMPARE(renderer.symbolFontSize(1), 3);
    QCOMPARE(renderer.symbolFontSize(2), 4);

    // A new size replaces every shape; each again has 3, 5 or 6 points.
    renderer.setCellSize(QSizeF(20, 20));
    const QList<int> points { 3, 3, 3, 3, 6, 6, 5, 5, 5, 5 };
    for (int i = 0; i < 10; ++i)
        QCOMPARE(renderer.cellShape(i).size(), points.at(i));
    QCOMPARE(renderer.cellShape(9).first(), QPointF(10, 0));
    QCOMPARE(renderer.symbolFontSize(2), 15);
}

void tst_StitchRenderer::copiesShareUntilWritten()
{
    CStitchRenderer original;
    original.setCellSize(QSizeF(10, 10));
    original.setViewport(QRectF(0, 0, 100, 50));
    CStitchRenderer copy = original;
    QCOMPARE(copy.cellWidth(), 10.0);
    QCOMPARE(copy.viewport(), QRectF(0, 0, 100, 50));

    // The first write must separate the two objects, so the original keeps its 10 px cells and
    // render mode.
    copy.setCellSize(QSizeF(20, 30));
    copy.setStitchesRenderMode(3);
    QCOMPARE(original.cellWidth(), 10.0);
    QCOMPARE(original.cellRect(0), QRectF(0, 0, 10, 10));
    QCOMPARE(original.stitchesRenderMode(), 1);
    QCOMPARE(copy.cellRect(0), QRectF(0, 0, 20, 30));
    // A detached copy starts with a null viewport again.
    QCOMPARE(copy.viewport(), QRectF());
}

void tst_StitchRenderer::crossesAndGridLines()
{
    CStitchRenderer renderer = makeRenderer();
    const QImage image = paint(renderer, QRect(0, 0, 260, 70));

    // The crosses meet at the cell centres in the cells' colours.
    QCOMPARE(image.pixel(5, 5), RED);
    // Centre of the last cell (24, 2): 24 * 10 + 5 = 245 and 2 * 10 + 5 = 25.
    QCOMPARE(image.pixel(245, 25), RED);
    QCOMPARE(image.pixel(35, 15), BLUE);
    // A transparent cell gets an invisible cross.
    QCOMPARE(image.pixel(55, 25), WHITE);
    // Every tenth grid line is dark grey, the others light grey.
    QCOMPARE(image.pixel(100, 5), QColor(Qt::darkGray).rgb());
    QCOMPARE(image.pixel(200, 5), QColor(Qt::darkGray).rgb());
    QCOMPARE(image.pixel(110, 5), QColor(Qt::lightGray).rgb());
    QCOMPARE(image.pixel(12, 10), QColor(Qt::lightGray).rgb());
    QCOMPARE(image.pixel(12, 0), QColor(Qt::darkGray).rgb());
    // No grid line at the column count: the viewport outline (black) closes the pattern.
    QCOMPARE(image.pixel(250, 5), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(12, 30), qRgb(0, 0, 0));
    // Nothing outside the pattern.
    QCOMPARE(image.pixel(255, 5), WHITE);
    QCOMPARE(image.pixel(12, 40), WHITE);
}

void tst_StitchRenderer::switchedOff_data()
{
    QTest::addColumn<bool>("showGrid");
    QTest::addColumn<bool>("showStitches");
    QTest::addColumn<QRgb>("lineColor");
    QTest::addColumn<QRgb>("centreColor");

    // At (100, 5), halfway down the border of two cells, no cross reaches, so the pixel is white
    // without the grid.
    QTest::newRow("no grid") << false << true << WHITE << RED;
    QTest::newRow("no stitches") << true << false << QColor(Qt::darkGray).rgb() << WHITE;
}

void tst_StitchRenderer::switchedOff()
{
    QFETCH(bool, showGrid);
    QFETCH(bool, showStitches);
    QFETCH(QRgb, lineColor);
    QFETCH(QRgb, centreColor);

    CStitchRenderer renderer = makeRenderer();
    const QImage image = paint(renderer, QRect(0, 0, 260, 70), showGrid, showStitches);
    QCOMPARE(image.pixel(100, 5), lineColor);
    QCOMPARE(image.pixel(105, 5), centreColor);
    // The viewport outline is drawn either way.
    QCOMPARE(image.pixel(250, 5), qRgb(0, 0, 0));
}

void tst_StitchRenderer::exposedLimitsCells_data()
{
    QTest::addColumn<QRect>("exposed");
    QTest::addColumn<QList<QPoint>>("drawn");
    QTest::addColumn<QList<QPoint>>("notDrawn");

    // A width of 50 ends at pixel 49, still inside column 4.
    QTest::newRow("left part") << QRect(0, 0, 50, 30) << QList<QPoint> { { 0, 0 }, { 4, 2 } }
                               << QList<QPoint> { { 5, 0 }, { 10, 1 } };
    // One pixel into column 5 brings in the whole column.
    QTest::newRow("one pixel into a cell")
        << QRect(0, 0, 51, 30) << QList<QPoint> { { 5, 0 } } << QList<QPoint> { { 6, 0 } };
    // Starts at column 20 and row 1, and has to stop at the last cell (24, 2) although the
    // rectangle goes on.
    QTest::newRow("beyond the pattern") << QRect(200, 10, 100, 100) << QList<QPoint> { { 24, 2 }, { 20, 1 } }
                                        << QList<QPoint> { { 19, 1 }, { 20, 0 } };
    // Ends at pixel 19 both ways, so only columns and rows 0 and 1 remain after the negative part
    // is dropped.
    QTest::newRow("starting above and left")
        << QRect(-40, -40, 60, 60) << QList<QPoint> { { 0, 0 }, { 1, 1 } }
        << QList<QPoint> { { 2, 0 }, { 0, 2 } };
}

void tst_StitchRenderer::exposedLimitsCells()
{
    QFETCH(QRect, exposed);
    QFETCH(QList<QPoint>, drawn);
    QFETCH(QList<QPoint>, notDrawn);

    CStitchRenderer renderer = makeRenderer();
    const QImage image = paint(renderer, exposed, false);
    // Rows must not name cells (3, 1) or (5, 2): the blue one is never red, and the transparent
    // one looks white even when drawn.
    for (const QPoint &cell : drawn)
        QVERIFY2(image.pixel(cell.x() * 10 + 5, cell.y() * 10 + 5) == RED,
            qPrintable(QStringLiteral("cell %1, %2").arg(cell.x()).arg(cell.y())));
    for (const QPoint &cell : notDrawn)
        QVERIFY2(image.pixel(cell.x() * 10 + 5, cell.y() * 10 + 5) == WHITE,
            qPrintable(QStringLiteral("cell %1, %2").arg(cell.x()).arg(cell.y())));
}

void tst_StitchRenderer::nonSquareCells()
{
    // 10 px wide, 20 px high: the last column comes from the width, the last row from the height.
    CStitchRenderer renderer = makeRenderer(QSizeF(10, 20));
    // The last exposed pixel is 25 both ways: 25 / 10 gives column 2 and 25 / 20 gives row 1. With
    // the sides swapped, cell (2, 0) would be missing and cell (0, 2) drawn.
    const QImage image = paint(renderer, QRect(0, 0, 26, 26), false);
    QCOMPARE(image.pixel(25, 10), RED); // cell (2, 0)
    QCOMPARE(image.pixel(25, 30), RED); // cell (2, 1)
    QCOMPARE(image.pixel(35, 10), WHITE); // cell (3, 0)
    QCOMPARE(image.pixel(5, 50), WHITE); // cell (0, 2)
}

void tst_StitchRenderer::layers()
{
    CStitchRenderer renderer = makeRenderer();
    // A layer has to be in both lists to be painted: here none is visible, and next the layer
    // asked for is not the visible one. Naming a layer twice still paints it.
    QCOMPARE(paint(renderer, QRect(0, 0, 260, 70), false, true, { 0 }, {}).pixel(5, 5), WHITE);
    QCOMPARE(paint(renderer, QRect(0, 0, 260, 70), false, true, { 1 }, { 0 }).pixel(5, 5), WHITE);
    QCOMPARE(paint(renderer, QRect(0, 0, 260, 70), false, true, { 0, 0 }, { 0 }).pixel(5, 5), RED);
}

void tst_StitchRenderer::highlightKeepsCrosses()
{
    CStitchRenderer renderer = makeRenderer();
    const QImage plain = paint(renderer, QRect(0, 0, 260, 70));
    const QImage highlighted = paint(renderer, QRect(0, 0, 260, 70), true, true, { 0 }, { 0 }, 1);
    PELMARO_COMPARE_IMAGES(highlighted, plain);
}

void tst_StitchRenderer::emptyCellRectangle()
{
    // Built by hand because makeRenderer() would set the visible cells. Without them only the
    // outline appears, black at the left edge because no grid line covers it.
    CStitchRenderer renderer;
    renderer.setCellSize(QSizeF(10, 10));
    renderer.setViewport(QRectF(0, 0, 250, 30));
    const QImage image = paint(renderer, QRect(0, 0, 260, 70));
    QCOMPARE(image.pixel(0, 5), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(5, 5), WHITE);
    QCOMPARE(image.pixel(100, 5), WHITE);
}

void tst_StitchRenderer::painterStateRestored()
{
    CStitchRenderer renderer = makeRenderer();
    // Left unfilled, as only the painter's state is checked and no pixel is read.
    QImage image(260, 70, QImage::Format_RGB32);
    QPainter painter(&image);
    // Pen, brush, font and transform all differ from a new painter's, so a reset to defaults would
    // not pass as a restore.
    const QPen pen(Qt::blue, 3, Qt::DashLine);
    const QBrush brush(Qt::green, Qt::Dense4Pattern);
    QFont font(QStringLiteral("Courier"));
    font.setPixelSize(17);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setFont(font);
    painter.translate(2, 3);
    const QTransform transform = painter.transform();

    renderer.paint(&painter, page, QRect(0, 0, 260, 70), { 0 }, { 0 }, true, true, true, true, -1);
    QCOMPARE(painter.pen(), pen);
    QCOMPARE(painter.brush(), brush);
    QCOMPARE(painter.font(), font);
    QCOMPARE(painter.transform(), transform);
    // The renderer still returns the last painter after painting. Do not use painter() after the
    // paint() helper, whose painter is gone by then.
    QCOMPARE(renderer.painter(), &painter);
    QCOMPARE(renderer.page(), page);
}

void tst_StitchRenderer::symbolFonts()
{
    CConfiguration::set(CFG_SYMBOL_FONT, QStringLiteral("DejaVu Sans"));
    CStitchRenderer renderer = makeRenderer(QSizeF(20, 24));
    paint(renderer, QRect(0, 0, 260, 70));
    QCOMPARE(renderer.symbolFont(0).family(), QStringLiteral("DejaVu Sans"));
    // The shorter side, 20, sets the sizes: 20, half of it 10, and three quarters 15.
    QCOMPARE(renderer.symbolFont(0).pixelSize(), 20);
    QCOMPARE(renderer.symbolFont(1).pixelSize(), 10);
    QCOMPARE(renderer.symbolFont(2).pixelSize(), 15);

    // Cells under 2 px give a half size of 0, which is not applied.
    CStitchRenderer tiny = makeRenderer(QSizeF(1.5, 1.5));
    paint(tiny, QRect(0, 0, 260, 70));
    QCOMPARE(tiny.symbolFontSize(1), 0);
    // QFont reports a pixel size of -1 when its size was set in points, so this also checks that a
    // pixel size is in place.
    QVERIFY(tiny.symbolFont(1).pixelSize() >= 1);
    CConfiguration::set(CFG_SYMBOL_FONT, QStringLiteral("Arial"));
}

// Creates the application object before the test object and its members. The moc file is included
// below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_StitchRenderer)
#include "tst_stitchrenderer.moc"
