/*
 * Draws a cell pattern into a viewport rectangle: a frame, optional grid lines, then one diagonal
 * cross per exposed cell for each visible layer. All state sits in one implicitly shared data
 * block that a changing call detaches first if another renderer still uses it. Cell size, cell
 * counts and viewport have to be set before painting, because paint() derives the grid spacing,
 * the exposed cell range and the cross positions from them. A change of cell size rebuilds the
 * cell's rectangles, polygons and font sizes, while paint() builds the fonts themselves. The const
 * getters hand this state out without detaching it.
 */
#include "stitchrenderer.h"

#include <QPainter>
#include <QPen>
#include <QSharedData>

#include <algorithm>
#include <array>

#include "configuration.h"
#include "stitches/patterngrid.h"
#include "wizard/pagepreview.h"

// Reference-counted state behind the renderer. The copy constructor lists its members by hand, so
// a new field must be added there too, or it falls back to its default whenever a shared block is
// detached.
class CStitchRendererPrivate : public QSharedData
{
public:
    CStitchRendererPrivate() = default;
    // A detached copy starts without painter, highlight and viewport: the next paint sets them.
    CStitchRendererPrivate(const CStitchRendererPrivate &other)
        : QSharedData(other)
        , stitchesRenderMode(other.stitchesRenderMode)
        , backstitchesRenderMode(other.backstitchesRenderMode)
        , knotsRenderMode(other.knotsRenderMode)
        , page(other.page)
        , visibleCells(other.visibleCells)
        , cellWidth(other.cellWidth)
        , cellHeight(other.cellHeight)
        , cellRects(other.cellRects)
        , cellShapes(other.cellShapes)
        , symbolFonts(other.symbolFonts)
        , symbolFontSizes(other.symbolFontSizes)
    { }
    // QSharedDataPointer detaches through the copy constructor, so assignment between blocks is
    // not needed.
    CStitchRendererPrivate &operator=(const CStitchRendererPrivate &) = delete;

    void rebuildGeometry(double w, double h);

    // A mode is an offset into its group of STITCH_PAINTERS: backstitch mode 0 means entry 6 + 0,
    // the group's paintNothing.
    int stitchesRenderMode = 1;
    int backstitchesRenderMode = 0;
    int knotsRenderMode = 0;
    // Painter and page are borrowed pointers; this class does not delete them.
    QPainter *painter = nullptr;
    CPagePreview *page = nullptr;
    QRect visibleCells;
    QRectF viewport;
    int highlightColor = -1;
    double cellWidth = 0.0;
    double cellHeight = 0.0;
    std::array<QRectF, 9> cellRects;
    std::array<QPolygonF, 10> cellShapes;
    std::array<QFont, 3> symbolFonts;
    std::array<int, 3> symbolFontSizes { 0, 0, 0 };
};

// Computes the cell geometry in the cell's own coordinates, origin at its top-left corner. Only
// setCellSize() calls it, after finding a different size.
void CStitchRendererPrivate::rebuildGeometry(double w, double h)
{
    const double w2 = w / 2;
    const double h2 = h / 2;
    const double w3 = w / 3;
    const double h3 = h / 3;

    // Entry 0 is the full cell. Odd entries are its half-size corners, even ones from 2 up its
    // two-thirds corners, in the order top-left, top-right, bottom-left, bottom-right. For a 12 by
    // 12 cell, entry 3 is (6, 0) sized 6 by 6 and entry 4 is (4, 0) sized 8 by 8.
    cellRects[0] = QRectF(0, 0, w, h);
    cellRects[1] = QRectF(0, 0, w2, h2);
    cellRects[2] = QRectF(0, 0, w - w3, h - h3);
    cellRects[3] = QRectF(w2, 0, w2, h2);
    cellRects[4] = QRectF(w3, 0, w - w3, h - h3);
    cellRects[5] = QRectF(0, h2, w2, h2);
    cellRects[6] = QRectF(0, h3, w - w3, h - h3);
    cellRects[7] = QRectF(w2, h2, w2, h2);
    cellRects[8] = QRectF(w3, h3, w - w3, h - h3);

    // The << operator appends points, so without clearing, a second size would add its corners to
    // the old polygons.
    for (QPolygonF &shape : cellShapes)
        shape.clear();
    // Shapes 0 to 3 are the triangles cut off at the top-left, top-right, bottom-left and
    // bottom-right corners.
    cellShapes[0] << QPointF(0, 0) << QPointF(w2, 0) << QPointF(0, h2);
    cellShapes[1] << QPointF(w2, 0) << QPointF(w, 0) << QPointF(w, h2);
    cellShapes[2] << QPointF(0, h2) << QPointF(w2, h) << QPointF(0, h);
    cellShapes[3] << QPointF(w, h2) << QPointF(w, h) << QPointF(w2, h);
    // Shapes 4 and 5 are the cell without two opposite corners: 4 lacks top-left and bottom-right,
    // 5 lacks top-right and bottom-left.
    cellShapes[4] << QPointF(0, h) << QPointF(0, h2) << QPointF(w2, 0) << QPointF(w, 0) << QPointF(w, h2)
                  << QPointF(w2, h);
    cellShapes[5] << QPointF(0, 0) << QPointF(w2, 0) << QPointF(w, h2) << QPointF(w, h) << QPointF(w2, h)
                  << QPointF(0, h2);
    // Shapes 6 to 9 lack one corner each and complete the triangle numbered 9 minus their index:
    // shape 6 plus triangle 3 fills the cell.
    cellShapes[6] << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h2) << QPointF(w2, h) << QPointF(0, h);
    cellShapes[7] << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(w2, h) << QPointF(0, h2);
    cellShapes[8] << QPointF(0, 0) << QPointF(w2, 0) << QPointF(w, h2) << QPointF(w, h) << QPointF(0, h);
    cellShapes[9] << QPointF(w2, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h) << QPointF(0, h2);

    // The shorter side limits the font, and integer arithmetic rounds down: a 15.8 by 17 cell
    // gives 15, 7 and 11. Cells under one pixel give 0, which paint() checks for.
    symbolFontSizes[0] = static_cast<int>(std::min(w, h));
    symbolFontSizes[1] = symbolFontSizes[0] / 2;
    symbolFontSizes[2] = symbolFontSizes[0] * 3 / 4;

    cellWidth = w;
    cellHeight = h;
}

CStitchRenderer::CStitchRenderer()
    : d(new CStitchRendererPrivate)
{ }

// Defaulted here rather than in the header, because the shared pointer needs the complete private
// class to copy or delete it.
CStitchRenderer::CStitchRenderer(const CStitchRenderer &other) = default;
CStitchRenderer &CStitchRenderer::operator=(const CStitchRenderer &other) = default;
CStitchRenderer::~CStitchRenderer() = default;

void CStitchRenderer::setCellSize(QSizeF size)
{
    // Reading through constData() does not detach, so setting the same size again leaves shared
    // data shared.
    const CStitchRendererPrivate *data = d.constData();
    if (size.width() == data->cellWidth && size.height() == data->cellHeight)
        return;
    d->rebuildGeometry(size.width(), size.height());
}

void CStitchRenderer::setVisibleCells(const QRect &cells)
{
    d->visibleCells = cells;
}

// A detached copy starts with an empty viewport, so set it after copying a renderer and making
// other changes that may detach.
void CStitchRenderer::setViewport(const QRectF &viewport)
{
    d->viewport = viewport;
}

void CStitchRenderer::setStitchesRenderMode(int mode)
{
    d->stitchesRenderMode = mode;
}

void CStitchRenderer::setBackstitchesRenderMode(int mode)
{
    d->backstitchesRenderMode = mode;
}

void CStitchRenderer::setKnotsRenderMode(int mode)
{
    d->knotsRenderMode = mode;
}

void CStitchRenderer::paint(QPainter *painter, CPagePreview *page, const QRect &exposed,
    const QList<int> &layers, const QList<int> &visibleLayers, bool showGrid, bool showStitches,
    bool /*showBackstitches*/, bool /*showKnots*/, int highlightColor)
{
    // Detaches once at the start, so the painter, page and highlight of this call are not written
    // into another renderer's data.
    CStitchRendererPrivate *data = d.data();
    painter->save();
    data->painter = painter;
    data->page = page;
    data->highlightColor = highlightColor;

    // Uses the caller's pen and brush, and comes before translate() because the viewport is
    // already in device pixels.
    painter->drawRect(data->viewport);

    const int columns = data->visibleCells.width();
    const int rows = data->visibleCells.height();
    // Also keeps the divisions by columns and rows below away from zero.
    if (columns <= 0 || rows <= 0) {
        painter->restore();
        return;
    }

    const double vx = data->viewport.x();
    const double vy = data->viewport.y();
    const double vw = data->viewport.width();
    const double vh = data->viewport.height();
    // Grid spacing comes from the viewport, while crosses use the size from setCellSize(). They
    // line up when the viewport width is columns times cellWidth, and likewise for the height.
    const double cw = vw / columns;
    const double ch = vh / rows;
    painter->translate(vx, vy);

    if (showGrid) {
        // Lines are one cosmetic pixel wide; every tenth is darker so that stitches can be counted.
        const QPen light(QBrush(Qt::lightGray), 0, Qt::SolidLine);
        const QPen dark(QBrush(Qt::darkGray), 0, Qt::SolidLine);
        const int bottom = static_cast<int>(vh);
        const int right = static_cast<int>(vw);
        for (int i = 0; i < columns; ++i) {
            painter->setPen(i % 10 == 0 ? dark : light);
            // Multiplying afresh for each line keeps rounding from adding up: a spacing of 10.5
            // gives 0, 10, 21, 31.
            const int x = static_cast<int>(i * cw);
            painter->drawLine(x, 0, x, bottom);
        }
        for (int j = 0; j < rows; ++j) {
            painter->setPen(j % 10 == 0 ? dark : light);
            const int y = static_cast<int>(j * ch);
            painter->drawLine(0, y, right, y);
        }
    }

    // Cells touched by the exposed rectangle, inclusive.
    const int firstColumn = std::max(0, static_cast<int>((exposed.left() - vx) / cw));
    const int firstRow = std::max(0, static_cast<int>((exposed.top() - vy) / ch));
    // With the viewport at x 10 and 10-pixel cells, an exposed span from 35 to 44 gives columns 2
    // to 3. A span beyond the last column leaves first above last, so the loops do not run.
    const int lastColumn = std::min(columns - 1, static_cast<int>((exposed.right() - vx) / cw));
    const int lastRow = std::min(rows - 1, static_cast<int>((exposed.bottom() - vy) / ch));

    QFont font0 = painter->font();
    font0.setFamily(CConfiguration::get(CFG_SYMBOL_FONT).toString());
    // QFont accepts only pixel sizes above zero; for smaller results the font keeps the size it
    // already had.
    if (data->symbolFontSizes[0] >= 1)
        font0.setPixelSize(data->symbolFontSizes[0]);
    data->symbolFonts[0] = font0;
    data->symbolFonts[1] = font0;
    if (data->symbolFontSizes[1] >= 1)
        data->symbolFonts[1].setPixelSize(data->symbolFontSizes[1]);
    data->symbolFonts[2] = font0;
    if (data->symbolFontSizes[2] >= 1)
        data->symbolFonts[2].setPixelSize(data->symbolFontSizes[2]);

    const CPatternGrid grid = page ? page->grid() : CPatternGrid();
    // The grid may be smaller than the cell rectangle the renderer was given.
    const int lastGridColumn = std::min(lastColumn, grid.width() - 1);
    const int lastGridRow = std::min(lastRow, grid.height() - 1);

    const QRectF full = data->cellRects[0];
    const QPointF topLeft = full.topLeft();
    // QRectF returns the true corner (w, h), unlike QRect, whose right and bottom edges lie one
    // less.
    const QPointF bottomRight = full.bottomRight();
    const QPointF bottomLeft = full.bottomLeft();
    const QPointF topRight = full.topRight();
    const double cellWidth = data->cellWidth;
    const double cellHeight = data->cellHeight;

    for (const int layer : layers) {
        // Crosses need a layer that is in both lists; with none, nothing follows the grid even
        // when showStitches is set.
        if (!visibleLayers.contains(layer))
            continue;
        if (showStitches) {
            QPen pen(QBrush(Qt::black), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            // Must match the pen's starting black, since the pen is recoloured only when a cell
            // differs from this value. A run of equal cells sets the colour once.
            QRgb penColor = qRgba(0, 0, 0, 255);
            for (int row = firstRow; row <= lastGridRow; ++row) {
                const QVector<CCellColor> &cells = grid.rows.at(row);
                for (int column = firstColumn; column <= lastGridColumn; ++column) {
                    const CCellColor &cell = cells.at(column);
                    // translate() accumulates, so each cell starts from the identity: viewport x
                    // 10 and 12-pixel cells put column 3 at 46.
                    painter->resetTransform();
                    painter->translate(column * cellWidth + vx, row * cellHeight + vy);
                    if (cell.rgba() != penColor) {
                        penColor = cell.rgba();
                        pen.setColor(QColor(cell.red(), cell.green(), cell.blue(), cell.alpha()));
                    }
                    painter->setPen(pen);
                    painter->drawLine(topLeft, bottomRight);
                    painter->drawLine(bottomLeft, topRight);
                }
            }
        }
        // Moves the origin from the last cell back to the viewport's corner.
        painter->resetTransform();
        painter->translate(vx, vy);
    }

    painter->restore();
}

// In const methods d-> gives const access, so reading does not detach.
int CStitchRenderer::stitchesRenderMode() const
{
    return d->stitchesRenderMode;
}

int CStitchRenderer::backstitchesRenderMode() const
{
    return d->backstitchesRenderMode;
}

int CStitchRenderer::knotsRenderMode() const
{
    return d->knotsRenderMode;
}

QRect CStitchRenderer::visibleCells() const
{
    return d->visibleCells;
}

QRectF CStitchRenderer::viewport() const
{
    return d->viewport;
}

double CStitchRenderer::cellWidth() const
{
    return d->cellWidth;
}

double CStitchRenderer::cellHeight() const
{
    return d->cellHeight;
}

QRectF CStitchRenderer::cellRect(int index) const
{
    // std::array does not check its index, so the range is tested here; an index outside it yields
    // an empty rectangle.
    return index >= 0 && index < 9 ? d->cellRects[index] : QRectF();
}

QPolygonF CStitchRenderer::cellShape(int index) const
{
    return index >= 0 && index < 10 ? d->cellShapes[index] : QPolygonF();
}

// Before the first paint() this is a default QFont, even if setCellSize() has already computed the
// pixel sizes.
QFont CStitchRenderer::symbolFont(int index) const
{
    return index >= 0 && index < 3 ? d->symbolFonts[index] : QFont();
}

int CStitchRenderer::symbolFontSize(int index) const
{
    return index >= 0 && index < 3 ? d->symbolFontSizes[index] : 0;
}

QPainter *CStitchRenderer::painter() const
{
    return d->painter;
}

CPagePreview *CStitchRenderer::page() const
{
    return d->page;
}

int CStitchRenderer::highlightColor() const
{
    return d->highlightColor;
}
