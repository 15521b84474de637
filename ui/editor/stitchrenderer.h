#pragma once

#include <QFont>
#include <QList>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSharedDataPointer>
#include <QSizeF>

#include <array>
#include <variant>

class CBackstitch;
class CKnot;
class CPagePreview;
class CStitchCell;
class CStitchRendererPrivate;
class QPainter;

// Draws the pattern of a Preview page: grid lines and one cross per cell in the cell's colour,
// limited to the cells inside the repainted rectangle. Copies share their data until one of them
// changes it. Also keeps the geometry of one cell and the symbol fonts for the stitch painters.
class CStitchRenderer
{
public:
    CStitchRenderer();
    CStitchRenderer(const CStitchRenderer &other);
    CStitchRenderer &operator=(const CStitchRenderer &other);
    ~CStitchRenderer();

    // Cell size in pixels; rebuilds the cell geometry only when the size really changes.
    void setCellSize(QSizeF size);
    // Only the size is used: width = columns, height = rows.
    void setVisibleCells(const QRect &cells);
    // Pixels of the paint device onto which the cells are laid.
    void setViewport(const QRectF &viewport);
    // The modes are stored only; paint() draws crosses whatever they are.
    void setStitchesRenderMode(int mode);
    void setBackstitchesRenderMode(int mode);
    void setKnotsRenderMode(int mode);

    // exposed: the rectangle being repainted, in device pixels. highlightColor: palette index that
    // keeps its colours, -1 for none. showBackstitches and showKnots have no effect. The painter's
    // state is restored before returning. page may be null: then only the grid is drawn.
    void paint(QPainter *painter, CPagePreview *page, const QRect &exposed, const QList<int> &layers,
        const QList<int> &visibleLayers, bool showGrid, bool showStitches, bool showBackstitches,
        bool showKnots, int highlightColor);

    int stitchesRenderMode() const;
    int backstitchesRenderMode() const;
    int knotsRenderMode() const;
    QRect visibleCells() const;
    QRectF viewport() const;
    double cellWidth() const;
    double cellHeight() const;
    // Nine rectangles of one cell, 0 to 8, in the cell's own coordinates (pixels).
    QRectF cellRect(int index) const;
    // Ten shapes of one cell, 0 to 9, in the cell's own coordinates (pixels).
    QPolygonF cellShape(int index) const;
    // Fonts 0 (full cell), 1 (quarter) and 2 (half, three-quarter); prepared by paint().
    QFont symbolFont(int index) const;
    // Pixel sizes of the three symbol fonts.
    int symbolFontSize(int index) const;
    // Valid only during paint(): the painter, the page and the highlight index of that call.
    QPainter *painter() const;
    CPagePreview *page() const;
    int highlightColor() const;

    // What a painter of STITCH_PAINTERS draws: the stitches of one cell, one backstitch or one French
    // knot, owned by the caller. A painter given null or a record of another kind draws nothing.
    using StitchRecord = std::variant<const CStitchCell *, const CBackstitch *, const CKnot *>;

    // The painters draw with the painter, page and highlight of the current paint() and its cell
    // geometry and symbol fonts; they set the painter's pen, brush and font and leave them so. A
    // stitch painter expects the origin at the cell's top-left corner, a backstitch painter at the
    // viewport's top-left corner (ends in half cells). Without a painter or a page, and for a palette
    // index that has no entry in the page's palette, nothing is drawn.
    void paintNothing(const StitchRecord &record) const;
    void paintStitchLines(const StitchRecord &record) const;
    void paintStitchSymbols(const StitchRecord &record) const;
    void paintColoredStitchSymbols(const StitchRecord &record) const;
    void paintStitchBlocks(const StitchRecord &record) const;
    void paintStitchBlocksWithSymbols(const StitchRecord &record) const;
    void paintColoredBackstitch(const StitchRecord &record) const;
    void paintBlackBackstitch(const StitchRecord &record) const;

private:
    QSharedDataPointer<CStitchRendererPrivate> d;
};

using StitchPainter = void (CStitchRenderer::*)(const CStitchRenderer::StitchRecord &) const;

// First entries of the three groups of STITCH_PAINTERS; a render mode is the offset into its group.
enum { STITCH_PAINTERS_STITCHES = 0, STITCH_PAINTERS_BACKSTITCHES = 6, STITCH_PAINTERS_KNOTS = 9 };

// Drawing styles by render mode: stitch cells 0 to 5, backstitches 6 to 8, French knots 9 to 12.
// Each group opens with paintNothing; every knot mode draws nothing.
extern const std::array<StitchPainter, 13> STITCH_PAINTERS;
