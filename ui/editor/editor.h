#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CPagePreview;
class CScale;
class CStitchRenderer;
class QMouseEvent;
class QPainter;
class QScrollArea;

// The pattern editor: the widget of a QScrollArea on the Preview page. It sizes itself to the
// pattern at the current zoom, draws through its CStitchRenderer, keeps its two rulers in step and
// reports the visible cells to the navigator. Pixel values are widget pixels of the editor; cells
// count from (0, 0) at the pattern's top-left cell.
class CEditor : public QWidget
{
    Q_OBJECT

public:
    enum Tool {
        TOOL_0 = 0,
        TOOL_LINE = 1,
        TOOL_2 = 2,
        TOOL_RECTANGLE_3 = 3,
        TOOL_RECTANGLE_4 = 4,
        TOOL_ELLIPSE_5 = 5,
        TOOL_ELLIPSE_6 = 6,
        TOOL_7 = 7,
        TOOL_8 = 8,
        TOOL_SELECT = 9,
        TOOL_BACKSTITCH = 10
    };
    static constexpr int TOOL_COUNT = 11;

    explicit CEditor(QWidget *parent = nullptr);
    ~CEditor() override;

    // The page whose grid and palette are shown (not owned). Resets rulers and renderer and the zoom to 4.
    void setPage(CPagePreview *page);
    void initRulers();
    void setZoom(double zoom);

    // Pixels per cell at a screen resolution (dots per inch), zoom and fabric count (cells per inch);
    // 0 for a fabric count of 0 or less.
    static double cellSizeFor(double dpi, double zoom, double fabricCount);

    CPagePreview *page() const;
    // The rulers are created without a parent; whoever puts them in a layout owns them.
    CScale *horizontalRuler() const;
    CScale *verticalRuler() const;

    QPoint cellAt(const QPoint &pixel) const;
    QRect cellRect(const QPoint &cell) const;
    // Half-cell point (2i, 2j) is the top-left corner of cell (i, j).
    QPoint halfCellToPixel(const QPoint &halfCell) const;
    QPoint halfCellPoint(const QPoint &pixel) const;
    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    int quarterAt(const QPoint &pixel) const;
    // Cells shown in the scroll area's viewport; right and bottom may reach one past the grid.
    QRect visibleCells() const;
    QRect selectedCells() const;

    double zoomFactor() const { return zoom; }
    double cellWidthPixels() const { return cellWidth; }
    double cellHeightPixels() const { return cellHeight; }
    Tool currentTool() const { return tool; }

signals:
    void selectionMade(bool made);
    void changedVisibleCells(const QRect &cells);

public slots:
    // Scrolls so that the cell's centre is at the viewport's top-left corner, as far as possible.
    void previewClicked(const QPoint &cell);
    // Zooms so that the cells fill the viewport, then scrolls to their centre.
    void previewClicked(const QRect &cells);
    void zoomIn();
    void zoomOut();
    void actualSize();
    void fitToPage();
    void fitToWidth();
    void fitToHeight();
    void renderStitches(bool show);
    void renderBackstitches(bool show);
    void renderFrenchKnots(bool show);
    void renderGrid(bool show);
    // The three renderXAs() slots, selectTool() and selectStitch() read the value from the data of
    // the QAction that sends the signal; invoked otherwise they do nothing.
    void renderStitchesAs();
    void renderBackstitchesAs();
    void renderKnotsAs();
    void colorHilight(bool highlight);
    void selectTool();
    void selectStitch();
    void setMaskLayer(bool mask);
    void setMaskStitch(bool mask);
    void setMaskColor(bool mask);
    void setMaskBackstitch(bool mask);
    void setMaskKnot(bool mask);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    using PaintToolHandler = void (CEditor::*)(QPainter *, QRect);
    using MouseToolHandler = void (CEditor::*)(QMouseEvent *);

    static const PaintToolHandler paintToolHandlers[TOOL_COUNT];
    static const MouseToolHandler pressToolHandlers[TOOL_COUNT];
    static const MouseToolHandler moveToolHandlers[TOOL_COUNT];
    static const MouseToolHandler releaseToolHandlers[TOOL_COUNT];

    void paintLineTool(QPainter *painter, QRect rect);
    void paintRectangleTool(QPainter *painter, QRect rect);
    void paintEllipseTool(QPainter *painter, QRect rect);

    void selectPress(QMouseEvent *event);
    void selectMove(QMouseEvent *event);
    void selectRelease(QMouseEvent *event);
    // The handlers of the tools that do nothing: they leave the event to the parent.
    void ignoreMouse(QMouseEvent *event);

    // The scroll area the editor is the widget of, or null.
    QScrollArea *scrollArea() const;
    // Viewport size in pixels: the scroll area's viewport contents, else the editor's own size.
    QSize viewportSize() const;
    // Clears a shown selection rectangle and repaints where it was.
    void clearSelectionRect();
    // Zoom at which `cells` cells of `pixels` pixels fit; 0 when it cannot be computed.
    double fitZoom(int pixels, double cells, double fabricCount, double dpi) const;
    // Stores the data of the sending QAction, as int, in *value; false (value untouched) when the
    // slot was not called by an action.
    bool readActionData(int *value) const;

    CPagePreview *previewPage;
    CStitchRenderer *renderer;
    QPointer<CScale> hRuler;
    QPointer<CScale> vRuler;
    double zoom;
    double cellWidth;
    double cellHeight;
    double fabricCountX;
    double fabricCountY;
    int majorStepX;
    int majorStepY;
    QList<int> visibleLayers;
    QList<int> layers;
    Tool tool;
    bool showGrid;
    bool showStitches;
    bool showBackstitches;
    bool showKnots;
    bool maskLayer;
    bool maskStitch;
    bool maskColor;
    bool maskBackstitch;
    bool maskKnot;
    QPoint startCell;
    QPoint moveCell;
    QPoint endCell;
    int stitchType;
    int stitchesRenderMode;
    int backstitchesRenderMode;
    int knotsRenderMode;
    bool colorHighlight;
    QRect selectionRect;
    QRect selection;
    // Editor position at which the rulers last got their offsets; unset until the first zoom or paint.
    bool rulerPositionKnown;
    QPoint rulerPosition;

    friend class tst_Editor;
};
