#pragma once

#include <QFrame>
#include <QVector>

class CPagePreview;
class QPainter;
class QPrinter;

// The flosses of the Preview page's pattern as a grid of colour swatches in name order, with a tool
// tip naming the floss and its stitch count. Reads the page's palette and grid whenever it paints or
// shows a tip.
class CPaletteView : public QFrame
{
    Q_OBJECT

public:
    // page is not owned and may be null (nothing is painted then).
    explicit CPaletteView(CPagePreview *page, QWidget *parent = nullptr);
    ~CPaletteView() override;

    // Page-break step of a line-by-line print: advances *y (pixels) by lineHeight and, when the next
    // line would not fit, numbers the page and starts a new one.
    void advancePrintLine(int *y, int lineHeight, int pageHeight, int pageWidth, QPainter *painter,
        QPrinter *printer, int *pageNumber);

    // Layout of the last paint, in swatches and pixels.
    int columnCount() const { return columns; }
    int rowCount() const { return rows; }
    QSize swatchSize() const { return QSize(swatchWidth, swatchHeight); }
    bool symbolsShown() const { return showSymbols; }
    bool isSwapMode() const { return swapMode; }
    bool isReplaceMode() const { return replaceMode; }
    // Palette position under a point of the view, by the layout of the last paint; -1 when the layout
    // has no swatch size yet.
    int swatchAt(const QPoint &pos) const;

    // The two bitmap cursors of the swap and replace modes.
    static QCursor swapCursor();
    static QCursor replaceCursor();

public slots:
    void slotSavePalette();
    void slotLoadPalette();
    void slotCreatePalette();
    void slotShowSymbols();
    void slotPrepareToSwap();
    void slotPrepareToReplace();
    void slotAddColor();
    void slotRemoveColors();
    void slotClearUnused();
    void slotPaletteManager();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    CPagePreview *page;
    bool swapMode;
    bool replaceMode;
    int rows;
    int columns;
    int swatchWidth;
    int swatchHeight;
    bool showSymbols;
    int colorCount;
    QVector<int> displayOrder;
};
