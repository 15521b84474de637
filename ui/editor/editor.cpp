/*
 * Shows the stitch pattern of a preview page as a zoomable widget that expects to be the child of
 * a QScrollArea's viewport, and lets the user drag out a rectangle of cells. setPage leads through
 * initRulers to setZoom, which derives the pixel size of a cell from screen resolution, zoom and
 * fabric count; conversions, rulers, renderer and widget size depend on it. paintEvent stacks the
 * background, the renderer's output and the current tool's overlay. The tool number indexes the
 * paint and mouse handler tables, and press, move and release share startCell, endCell and
 * selectionRect. selectionRect is in pixels, while the finished selection is in cells counted from
 * 0.
 */
#include "editor.h"

#include <QAction>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionRubberBand>

#include <algorithm>

#include "configuration.h"
#include "scale.h"
#include "stitches/paletteentry.h"
#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"
#include "stitches/stitch.h"
#include "stitchrenderer.h"
#include "wizard/pagepreview.h"

// Indexed by the tool number, so the order must follow the Tool enum. A nullptr entry means the
// tool draws no overlay; paintEvent tests for it before calling.
const CEditor::PaintToolHandler CEditor::paintToolHandlers[CEditor::TOOL_COUNT] = {
    nullptr,
    &CEditor::paintLineTool,
    nullptr,
    &CEditor::paintRectangleTool,
    &CEditor::paintRectangleTool,
    &CEditor::paintEllipseTool,
    &CEditor::paintEllipseTool,
    nullptr,
    nullptr,
    &CEditor::paintRectangleTool,
    &CEditor::paintLineTool,
};

// The three mouse tables are called without a null test, so a tool without mouse handling needs
// ignoreMouse here rather than nullptr.
const CEditor::MouseToolHandler CEditor::pressToolHandlers[CEditor::TOOL_COUNT] = {
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::selectPress,
    &CEditor::ignoreMouse,
};

const CEditor::MouseToolHandler CEditor::moveToolHandlers[CEditor::TOOL_COUNT] = {
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::selectMove,
    &CEditor::ignoreMouse,
};

const CEditor::MouseToolHandler CEditor::releaseToolHandlers[CEditor::TOOL_COUNT] = {
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::ignoreMouse,
    &CEditor::selectRelease,
    &CEditor::ignoreMouse,
};

// The render modes are read from the renderer, so renderer has to be declared before them in the
// class: members are initialised in declaration order, whatever the order of this list. Cell sizes
// stay 0 until initRulers runs, and cellAt and quarterAt return zero results until then.
CEditor::CEditor(QWidget *parent)
    : QWidget(parent)
    , previewPage(nullptr)
    , renderer(new CStitchRenderer)
    , hRuler(new CScale(SCALE_HORIZONTAL))
    , vRuler(new CScale(SCALE_VERTICAL))
    , zoom(0.0)
    , cellWidth(0.0)
    , cellHeight(0.0)
    , fabricCountX(0.0)
    , fabricCountY(0.0)
    , majorStepX(0)
    , majorStepY(0)
    , tool(TOOL_SELECT)
    , showGrid(true)
    , showStitches(true)
    , showBackstitches(true)
    , showKnots(true)
    , maskLayer(false)
    , maskStitch(false)
    , maskColor(false)
    , maskBackstitch(false)
    , maskKnot(false)
    , stitchType(STITCH_FULL)
    , stitchesRenderMode(renderer->stitchesRenderMode())
    , backstitchesRenderMode(renderer->backstitchesRenderMode())
    , knotsRenderMode(renderer->knotsRenderMode())
    , colorHighlight(false)
    , rulerPositionKnown(false)
{
    layers.append(0);
    visibleLayers.append(0);
}

CEditor::~CEditor()
{
    delete renderer;
    // A ruler that no layout adopted has no owner but us.
    if (hRuler && !hRuler->parent())
        delete hRuler;
    if (vRuler && !vRuler->parent())
        delete vRuler;
}

// The page is kept but not owned; the destructor leaves it alone. It may be null, in which case a
// default CPatternGrid stands in wherever the grid is read. It must be stored before initRulers,
// which takes the cell counts from it.
void CEditor::setPage(CPagePreview *page)
{
    previewPage = page;
    initRulers();
    // A new pattern opens at its top-left corner, not wherever the previous one was scrolled to.
    if (QScrollArea *area = scrollArea()) {
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
    }
}

void CEditor::initRulers()
{
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    majorStepX = 10;
    majorStepY = 10;
    // The fabric counts have to be in place before the setZoom call at the end, because the cell
    // size is computed from them.
    fabricCountX = CConfiguration::get(CFG_FABRIC_COUNT_X).toDouble();
    fabricCountY = CConfiguration::get(CFG_FABRIC_COUNT_Y).toDouble();

    if (hRuler) {
        hRuler->setMajorStep(majorStepX);
        hRuler->setCellCount(grid.width());
        hRuler->setFabricCount(fabricCountX);
        hRuler->setUnits(SCALE_STITCHES);
    }
    if (vRuler) {
        vRuler->setMajorStep(majorStepY);
        vRuler->setCellCount(grid.height());
        vRuler->setFabricCount(fabricCountY);
        vRuler->setUnits(SCALE_STITCHES);
    }
    renderer->setVisibleCells(QRect(0, 0, grid.width(), grid.height()));
    // Loading a page discards the user's zoom and starts again at 4.0. This call also sizes the
    // widget for the new grid.
    setZoom(4.0);
}

// Each zoom change goes through here so that cell size, rulers, renderer and widget size stay in
// step. The signal comes last, when receivers can already query the new geometry.
void CEditor::setZoom(double zoom)
{
    // The rubber band is kept in pixels: at another zoom, or over a new pattern, it would frame
    // other cells.
    clearSelectionRect();
    this->zoom = zoom;
    cellWidth = cellSizeFor(physicalDpiX(), zoom, fabricCountX);
    cellHeight = cellSizeFor(physicalDpiY(), zoom, fabricCountY);

    if (hRuler) {
        hRuler->setCellSize(cellWidth);
        hRuler->setOffset(pos().x());
    }
    if (vRuler) {
        vRuler->setCellSize(cellHeight);
        vRuler->setOffset(pos().y());
    }
    // Remembers the offset the rulers were just given, so that paintEvent sends it again only if
    // the widget has moved since.
    rulerPosition = pos();
    rulerPositionKnown = true;
    renderer->setCellSize(QSizeF(cellWidth, cellHeight));

    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    // The fractional cell size is multiplied first and truncated once, so the rounding loss is
    // under one pixel for the whole grid. The resize must precede setViewport below, which reads
    // the new width and height.
    resize(static_cast<int>(grid.width() * cellWidth), static_cast<int>(grid.height() * cellHeight));
    renderer->setViewport(QRectF(0, 0, width(), height()));
    emit changedVisibleCells(visibleCells());
}

// Pixels per cell. The factor 2.54 converts a count per centimetre to one per inch, to match dpi.
// With 127 dpi, zoom 1 and a count of 5 this is 127 / 12.7 = 10 pixels; zoom 4 gives 40. fitZoom
// is the inverse and must change together with it.
double CEditor::cellSizeFor(double dpi, double zoom, double fabricCount)
{
    // A fabric count of 0 (no configuration) gives no cell size rather than an infinite one.
    return fabricCount > 0 ? dpi * zoom / (fabricCount * 2.54) : 0.0;
}

CPagePreview *CEditor::page() const
{
    return previewPage;
}

CScale *CEditor::horizontalRuler() const
{
    return hRuler;
}

CScale *CEditor::verticalRuler() const
{
    return vRuler;
}

// Truncates, so with 10-pixel cells the pixels 20 to 29 belong to cell 2. The result is not
// limited to the grid; the selection handlers clamp it themselves.
QPoint CEditor::cellAt(const QPoint &pixel) const
{
    // Written as a negated comparison so that a NaN size is caught as well as 0, before the
    // divisions below.
    if (!(cellWidth > 0) || !(cellHeight > 0))
        return QPoint(0, 0);
    return QPoint(static_cast<int>(pixel.x() / cellWidth), static_cast<int>(pixel.y() / cellHeight));
}

QRect CEditor::cellRect(const QPoint &cell) const
{
    return QRect(static_cast<int>(cell.x() * cellWidth), static_cast<int>(cell.y() * cellHeight),
        static_cast<int>(cellWidth), static_cast<int>(cellHeight));
}

// Half-cell coordinates count cell edges and middles: with 10-pixel cells, 3 is the middle of cell
// 1, at pixel 15.
QPoint CEditor::halfCellToPixel(const QPoint &halfCell) const
{
    return QPoint(
        static_cast<int>(halfCell.x() * cellWidth / 2), static_cast<int>(halfCell.y() * cellHeight / 2));
}

// Rounds to the nearest half-cell point, where cellAt truncates. In a 200-pixel widget showing 20
// columns, pixel 14 gives 14 * 2 * 20 / 200 = 2.8, so point 3, which halfCellToPixel maps back to
// 15.
QPoint CEditor::halfCellPoint(const QPoint &pixel) const
{
    if (width() == 0 || height() == 0)
        return QPoint(0, 0);
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    return QPoint(
        qRound(pixel.x() * 2.0 * grid.width() / width()), qRound(pixel.y() * 2.0 * grid.height() / height()));
}

// Numbers the quarters of a cell 0 top left, 1 top right, 2 bottom left, 3 bottom right. With
// 10-pixel cells, pixel (17, 3) gives qx = 3 and qy = 0, so quarter 1. The pixel should not be
// negative, since the remainder would then be negative too.
int CEditor::quarterAt(const QPoint &pixel) const
{
    if (!(cellWidth > 0) || !(cellHeight > 0))
        return 0;
    const int qx = static_cast<int>(2 * pixel.x() / cellWidth);
    const int qy = static_cast<int>(2 * pixel.y() / cellHeight);
    return qx % 2 + 2 * (qy % 2);
}

// QScrollArea places its widget inside a viewport widget, so the area is the grandparent. The
// result is null when the editor sits anywhere else, and callers have to test for that.
QScrollArea *CEditor::scrollArea() const
{
    QWidget *viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

QSize CEditor::viewportSize() const
{
    if (QScrollArea *area = scrollArea())
        return area->viewport()->size();
    return size();
}

QRect CEditor::visibleCells() const
{
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    // Scrolling moves the editor to negative positions in the viewport, so the negated position is
    // the first visible pixel. Scrolled by 200 pixels in a 300-pixel viewport with 10-pixel cells,
    // the columns run from 20 to 50, limited by the grid width.
    const QPoint o = -pos();
    const QSize v = viewportSize();
    const QPoint tl = cellAt(o);
    const QPoint br = cellAt(o + QPoint(v.width(), v.height()));
    QRect cells;
    cells.setCoords(tl.x(), tl.y(), std::min(br.x(), grid.width()), std::min(br.y(), grid.height()));
    return cells;
}

// The cells of the last finished drag. Clearing the rubber band does not reset them, so
// selectionMade(false) is what tells receivers that the selection has ended.
QRect CEditor::selectedCells() const
{
    return selection;
}

void CEditor::previewClicked(const QPoint &cell)
{
    const QPoint c = cellRect(cell).center();
    QScrollArea *area = scrollArea();
    if (!area)
        return;
    // QScrollBar keeps the value within its range, so cells near the far edge scroll only as far
    // as the range allows.
    if (QScrollBar *bar = area->horizontalScrollBar())
        bar->setValue(c.x());
    if (QScrollBar *bar = area->verticalScrollBar())
        bar->setValue(c.y());
}

// The zoom at which the given cells fill the given pixels, by solving cellSizeFor for zoom: 500
// pixels for 50 cells at count 5 and 127 dpi gives 10 * 12.7 / 127 = 1.0. A result of 0 means that
// no fit is possible, and callers must not pass it to setZoom.
double CEditor::fitZoom(int pixels, double cells, double fabricCount, double dpi) const
{
    if (pixels <= 0 || !(cells > 0) || !(fabricCount > 0) || !(dpi > 0))
        return 0.0;
    return (pixels / cells) * (fabricCount * 2.54) / dpi;
}

void CEditor::previewClicked(const QRect &cells)
{
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    const QRect viewport = parentWidget() ? parentWidget()->contentsRect() : QRect();
    const int right = std::min(cells.right(), grid.width() - 1);
    const int bottom = std::min(cells.bottom(), grid.height() - 1);
    // The divisors are the coordinate differences; where one is 0 or less that side sets no limit,
    // and with neither side usable the zoom stays as it is.
    const double zoomX = fitZoom(viewport.width(), right - cells.left(), fabricCountX, physicalDpiX());
    const double zoomY = fitZoom(viewport.height(), bottom - cells.top(), fabricCountY, physicalDpiY());
    if (zoomX > 0 && zoomY > 0)
        setZoom(std::min(zoomX, zoomY));
    else if (zoomX > 0)
        setZoom(zoomX);
    else if (zoomY > 0)
        setZoom(zoomY);
    // Scrolling has to follow the zoom, because the target pixel is computed from the new cell
    // size.
    previewClicked(cells.center());
}

// Uses the same factor as zoomOut, so one step each way returns to the start, apart from rounding:
// 4.0 to 4.8 and back.
void CEditor::zoomIn()
{
    setZoom(zoom * 1.2);
}

void CEditor::zoomOut()
{
    setZoom(zoom / 1.2);
}

void CEditor::actualSize()
{
    setZoom(1.0);
}

void CEditor::fitToPage()
{
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    const QRect viewport = parentWidget() ? parentWidget()->contentsRect() : QRect();
    const double zoomX = fitZoom(viewport.width(), grid.width(), fabricCountX, physicalDpiX());
    const double zoomY = fitZoom(viewport.height(), grid.height(), fabricCountY, physicalDpiY());
    // The smaller zoom lets both sides fit: 1.5 by width and 1.2 by height gives 1.2. Unlike
    // previewClicked, this needs both values to be usable and otherwise keeps the current zoom.
    if (zoomX > 0 && zoomY > 0)
        setZoom(std::min(zoomX, zoomY));
}

void CEditor::fitToWidth()
{
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    const QRect viewport = parentWidget() ? parentWidget()->contentsRect() : QRect();
    const double zoomX = fitZoom(viewport.width(), grid.width(), fabricCountX, physicalDpiX());
    if (zoomX > 0)
        setZoom(zoomX);
}

void CEditor::fitToHeight()
{
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    const QRect viewport = parentWidget() ? parentWidget()->contentsRect() : QRect();
    const double zoomY = fitZoom(viewport.height(), grid.height(), fabricCountY, physicalDpiY());
    if (zoomY > 0)
        setZoom(zoomY);
}

void CEditor::renderStitches(bool show)
{
    showStitches = show;
    update();
}

void CEditor::renderBackstitches(bool show)
{
    showBackstitches = show;
    update();
}

void CEditor::renderFrenchKnots(bool show)
{
    showKnots = show;
    update();
}

void CEditor::renderGrid(bool show)
{
    showGrid = show;
    update();
}

// Works only in a slot triggered by a QAction's signal, since sender() is null in a direct call.
// On failure value is left untouched, which lets callers pass a member directly. Data that does
// not convert to a number reads as 0.
bool CEditor::readActionData(int *value) const
{
    const QAction *action = qobject_cast<const QAction *>(sender());
    if (!action)
        return false;
    *value = action->data().toInt();
    return true;
}

void CEditor::renderStitchesAs()
{
    if (!readActionData(&stitchesRenderMode))
        return;
    renderer->setStitchesRenderMode(stitchesRenderMode);
    update();
}

void CEditor::renderBackstitchesAs()
{
    if (!readActionData(&backstitchesRenderMode))
        return;
    renderer->setBackstitchesRenderMode(backstitchesRenderMode);
    update();
}

void CEditor::renderKnotsAs()
{
    if (!readActionData(&knotsRenderMode))
        return;
    renderer->setKnotsRenderMode(knotsRenderMode);
    update();
}

void CEditor::colorHilight(bool highlight)
{
    colorHighlight = highlight;
    update();
}

void CEditor::clearSelectionRect()
{
    if (!selectionRect.isValid())
        return;
    const QRect old = selectionRect;
    // A rectangle of width 0 is not valid in Qt, and isValid is how the paint tools recognise that
    // there is no selection. The reset must come before repaint, which can run paintEvent at once
    // and would otherwise draw the old band again.
    selectionRect = QRect(0, 0, 0, 0);
    repaint(old);
}

void CEditor::selectTool()
{
    int value = 0;
    if (!readActionData(&value))
        return;
    // The selection ends whenever a tool is chosen while selecting, even if the select tool is
    // chosen again.
    if (tool == TOOL_SELECT) {
        clearSelectionRect();
        emit selectionMade(false);
    }
    // The handler tables have one entry per tool; anything else keeps the current tool.
    if (value >= 0 && value < TOOL_COUNT)
        tool = static_cast<Tool>(value);
}

void CEditor::selectStitch()
{
    // The result can be dropped: without a QAction as sender, stitchType keeps its value.
    readActionData(&stitchType);
}

void CEditor::setMaskLayer(bool mask)
{
    maskLayer = mask;
}

void CEditor::setMaskStitch(bool mask)
{
    maskStitch = mask;
}

void CEditor::setMaskColor(bool mask)
{
    maskColor = mask;
}

void CEditor::setMaskBackstitch(bool mask)
{
    maskBackstitch = mask;
}

void CEditor::setMaskKnot(bool mask)
{
    maskKnot = mask;
}

void CEditor::mousePressEvent(QMouseEvent *event)
{
    // The index needs no check here because selectTool accepts only values from 0 to TOOL_COUNT -
    // 1.
    const MouseToolHandler handler = pressToolHandlers[tool];
    (this->*handler)(event);
}

void CEditor::mouseReleaseEvent(QMouseEvent *event)
{
    const MouseToolHandler handler = releaseToolHandlers[tool];
    (this->*handler)(event);
}

void CEditor::mouseMoveEvent(QMouseEvent *event)
{
    const MouseToolHandler handler = moveToolHandlers[tool];
    (this->*handler)(event);
}

void CEditor::keyPressEvent(QKeyEvent * /*event*/) { }

void CEditor::keyReleaseEvent(QKeyEvent * /*event*/) { }

void CEditor::contextMenuEvent(QContextMenuEvent * /*event*/) { }

void CEditor::dragEnterEvent(QDragEnterEvent * /*event*/) { }

void CEditor::dragMoveEvent(QDragMoveEvent * /*event*/) { }

void CEditor::dragLeaveEvent(QDragLeaveEvent * /*event*/) { }

void CEditor::dropEvent(QDropEvent * /*event*/) { }

void CEditor::paintEvent(QPaintEvent *event)
{
    const QRect exposed = event->rect();
    {
        // The inner block ends the painter before the rulers are updated and the signal is
        // emitted, so no slot runs while painting on this widget is active.
        QPainter painter(this);
        painter.fillRect(exposed, CConfiguration::get(CFG_BACKGROUND_COLOR).value<QColor>());
        // -1 is passed on when highlighting is off or there is no page; otherwise it is the
        // palette's current index.
        int highlight = -1;
        if (colorHighlight && previewPage)
            highlight = previewPage->patternPalette()->current();
        renderer->paint(&painter, previewPage, exposed, layers, visibleLayers, showGrid, showStitches,
            showBackstitches, showKnots, highlight);
        if (const PaintToolHandler handler = paintToolHandlers[tool])
            (this->*handler)(&painter, exposed);
    }

    // Scrolling changes pos() without going through setZoom, so the paint that follows is where
    // the rulers catch up.
    if (!rulerPositionKnown || pos() != rulerPosition) {
        rulerPositionKnown = true;
        if (hRuler)
            hRuler->setOffset(pos().x());
        if (vRuler)
            vRuler->setOffset(pos().y());
        rulerPosition = pos();
    }
    // Sent on each paint, even if the cells have not changed. A connected slot that repaints the
    // editor would therefore trigger itself again.
    emit changedVisibleCells(visibleCells());
}

void CEditor::paintLineTool(QPainter *painter, QRect /*rect*/)
{
    if (!selectionRect.isValid())
        return;
    const CPaletteEntry *entry = previewPage ? previewPage->patternPalette()->currentEntry() : nullptr;
    // Without a current colour there is nothing to draw the line in.
    if (!entry)
        return;
    painter->save();
    painter->setPen(QPen(entry->color(), 4));
    // The backstitch tool reads startCell and endCell as half-cell points, other tools as whole
    // cells joined at their centres. With 10-pixel cells, (3, 2) is pixel (15, 10) for the former
    // and (34, 24) for the latter.
    if (tool == TOOL_BACKSTITCH)
        painter->drawLine(halfCellToPixel(startCell), halfCellToPixel(endCell));
    else
        painter->drawLine(cellRect(startCell).center(), cellRect(endCell).center());
    painter->restore();
}

void CEditor::paintRectangleTool(QPainter *painter, QRect /*rect*/)
{
    if (!selectionRect.isValid())
        return;
    painter->save();
    QStyleOptionRubberBand option;
    option.initFrom(this);
    option.shape = QRubberBand::Rectangle;
    option.opaque = false;
    // initFrom sets the rectangle to the whole widget, so the selection has to be assigned after
    // it.
    option.rect = selectionRect;
    style()->drawControl(QStyle::CE_RubberBand, &option, painter);
    painter->restore();
}

void CEditor::paintEllipseTool(QPainter *painter, QRect /*rect*/)
{
    if (!selectionRect.isValid())
        return;
    painter->save();
    QPainterPath path;
    path.addEllipse(QRectF(selectionRect));
    painter->setBrush(QBrush(Qt::cyan, Qt::SolidPattern));
    painter->setPen(QPen(Qt::black));
    painter->drawPath(path);
    painter->restore();
}

void CEditor::ignoreMouse(QMouseEvent *event)
{
    // An ignored mouse event travels on to the parent widget.
    event->ignore();
}

namespace {

// Keeps a cell inside a grid of the given size (a cell of an empty grid stays as it is).
QPoint clampToGrid(const QPoint &cell, int columns, int rows)
{
    // std::clamp requires a lower bound that is not above the upper one; with 0 columns the upper
    // bound would be -1 and the call undefined.
    if (columns <= 0 || rows <= 0)
        return cell;
    return QPoint(std::clamp(cell.x(), 0, columns - 1), std::clamp(cell.y(), 0, rows - 1));
}

} // namespace

void CEditor::selectPress(QMouseEvent *event)
{
    // Only the left button selects; other buttons travel on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    clearSelectionRect();
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    startCell = clampToGrid(cellAt(event->position().toPoint()), grid.width(), grid.height());
    // Start and end are the same cell at first, so a click without a drag selects exactly one
    // cell.
    moveCell = startCell;
    endCell = startCell;
    selectionRect = cellRect(startCell);
    const int dx = static_cast<int>(cellWidth);
    const int dy = static_cast<int>(cellHeight);
    // The margin of one cell on each side also refreshes anything drawn just outside the
    // rectangle.
    repaint(selectionRect.adjusted(-dx, -dy, dx, dy));
}

void CEditor::selectMove(QMouseEvent *event)
{
    // Move events report no single button, so the held buttons are tested here, unlike in press
    // and release.
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const CPatternGrid grid = previewPage ? previewPage->grid() : CPatternGrid();
    moveCell = clampToGrid(cellAt(event->position().toPoint()), grid.width(), grid.height());
    // Movement within one cell changes nothing, so the repaint is skipped.
    if (moveCell == endCell)
        return;
    endCell = moveCell;
    // The old rectangle is repainted too: a fast move can shrink the selection by several cells.
    const QRect old = selectionRect;
    // startCell stays fixed as the anchor while endCell follows the mouse, in any direction. With
    // 10-pixel cells, a drag from (2, 1) to (5, 3) unites the two cell rectangles into one at (20,
    // 10), 40 wide and 30 high.
    selectionRect = cellRect(startCell).united(cellRect(endCell)).normalized();
    const int dx = static_cast<int>(cellWidth);
    const int dy = static_cast<int>(cellHeight);
    repaint(selectionRect.united(old).adjusted(-dx, -dy, dx, dy));
}

void CEditor::selectRelease(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // From the smaller to the larger column and row, both inclusive (QRect::normalized of Qt 6 would
    // step the swapped corners inwards).
    selection.setCoords(std::min(startCell.x(), endCell.x()), std::min(startCell.y(), endCell.y()),
        std::max(startCell.x(), endCell.x()), std::max(startCell.y(), endCell.y()));
    // The selection must be stored before this signal so that a slot calling selectedCells gets
    // the new cells. A drag from (5, 3) back to (2, 1) reports columns 2 to 5 and rows 1 to 3. The
    // rubber band stays visible until clearSelectionRect.
    emit selectionMade(true);
}
