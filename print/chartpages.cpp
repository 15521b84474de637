#include "chartpages.h"

#include <QFontMetricsF>
#include <QPainter>

#include "patterngrid.h"
#include "printfunctions.h"

namespace {

QPen chartPen(qreal width)
{
    return QPen(QBrush(Qt::black), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// A square number drawn along an edge of the grid: its value and its box on the page.
struct CNumberLabel
{
    int number = -1; // -1: none drawn yet
    QRectF box;
};

// Room kept between two numbers, in pixels, as on the editor's rulers.
const qreal LABEL_GAP = 4.0;

// The line box of a number drawn with its baseline starting at baseline: its advance wide, the
// font's ascent above and descent below the baseline.
QRectF numberBox(const QFontMetricsF &metrics, const QPoint &baseline, int number)
{
    return QRectF(baseline.x(), baseline.y() - metrics.ascent(),
        metrics.horizontalAdvance(numberText(number)), metrics.ascent() + metrics.descent());
}

CNumberLabel drawNumber(QPainter *painter, const QFontMetricsF &metrics, const QPoint &baseline, int number)
{
    painter->drawText(baseline, numberText(number));
    return { number, numberBox(metrics, baseline, number) };
}

// Whether the edge number at baseline may be drawn after the previous label: not when it is the
// same number, nor when its box would touch the previous one's.
bool fitsAfter(const CNumberLabel &previous, const QFontMetricsF &metrics, const QPoint &baseline, int number)
{
    if (previous.number < 0)
        return true;
    const QRectF clear = previous.box.adjusted(-LABEL_GAP, -LABEL_GAP, LABEL_GAP, LABEL_GAP);
    return previous.number != number && !clear.intersects(numberBox(metrics, baseline, number));
}

} // namespace

bool printChartPages(QPainter *painter, const CPageLayout &layout, const CPatternGrid &grid, bool colorBlocks,
    const QFontMetrics &numberMetrics, const CChartProgress &progress, const NewPageFunction &newPage)
{
    const int cellSize = layout.cellSize;
    const int margin = layout.pageMargin;
    const QPen thinPen = chartPen(1.0);
    const QPen boldPen = chartPen(3.0);
    const auto numberWidth = [&](int n) { return numberMetrics.boundingRect(numberText(n)).width(); };
    const auto numberHeight = [&](int n) { return numberMetrics.boundingRect(numberText(n)).height(); };

    if (!layout.portrait) {
        painter->rotate(-90.0);
        painter->translate(-layout.pageWidth, 0.0);
    }
    painter->setPen(thinPen);

    QFont font = painter->font();
    font.setPointSize(10);
    painter->setFont(font);
    // The numbers' boxes as drawn, in the 10-point font; the layout measures them in numberMetrics.
    const QFontMetricsF drawnMetrics(font, painter->device());

    for (int i = 1; i <= layout.pagesAcross; ++i) {
        for (int j = 1; j <= layout.pagesDown; ++j) {
            if (progress.wasCanceled && progress.wasCanceled())
                return true;

            const int n = chartPageNumber(i, j, layout.pagesDown);
            painter->drawText(QRect(0, 0, layout.pageWidth, numberHeight(n)), Qt::AlignRight, numberText(n));
            if (n % 5 == 0 && progress.setValue)
                progress.setValue(n / 5);

            int w = layout.chartWidth;
            if (i * layout.chartWidth > layout.patternWidth)
                w = layout.patternWidth - (i - 1) * layout.chartWidth;
            int h = layout.chartHeight;
            if (j * layout.chartHeight > layout.patternHeight)
                h = layout.patternHeight - (j - 1) * layout.chartHeight;
            const int firstColumn = (i - 1) * layout.chartWidth / cellSize;
            const int columns = w / cellSize;
            const int firstRow = (j - 1) * layout.chartHeight / cellSize;
            const int rows = h / cellSize;

            // A grid smaller than the pattern (a cancelled conversion) leaves the missing squares empty.
            const int gridRows = qMin(rows, grid.height() - firstRow);
            const int gridColumns = qMin(columns, grid.width() - firstColumn);
            for (int r = 0; r < gridRows; ++r) {
                for (int c = 0; c < gridColumns; ++c) {
                    const CCellColor &cell = grid.cell(firstColumn + c, firstRow + r);
                    const QRect square(c * cellSize + margin, r * cellSize + margin, cellSize, cellSize);
                    if (colorBlocks) {
                        const QColor color = cell.toQColor();
                        painter->fillRect(square, color);
                        painter->setPen(contrastColor(color));
                    }
                    if (!cell.symbol.isNull())
                        painter->drawText(square, Qt::AlignCenter, QString(cell.symbol));
                    if (colorBlocks)
                        painter->setPen(QColor(Qt::black));
                }
            }

            painter->setPen(thinPen);
            for (int k = 0; k * cellSize <= w; ++k)
                painter->drawLine(k * cellSize + margin, margin, k * cellSize + margin, h + margin);
            for (int k = 0; k * cellSize <= h; ++k)
                painter->drawLine(margin, k * cellSize + margin, w + margin, k * cellSize + margin);
            const bool rightEdge
                = (i - 1) * layout.chartWidth + (w / cellSize + 1) * cellSize > layout.patternWidth;
            const bool bottomEdge
                = (j - 1) * layout.chartHeight + (h / cellSize + 1) * cellSize > layout.patternHeight;

            const int columnOffset = (i - 1) * layout.cellsAcross;
            const int k0 = firstNumberedOffset(columnOffset);
            CNumberLabel lastColumn;
            for (int k = k0; k * cellSize <= w; k += 5) {
                const int m = columnOffset + k;
                const int x = k == 0 ? margin : k * cellSize + margin - numberWidth(m);
                lastColumn = drawNumber(painter, drawnMetrics, QPoint(x, margin - 5), m);
            }
            painter->setPen(boldPen);
            for (int k = k0; k * cellSize <= w; k += 5)
                painter->drawLine(k * cellSize + margin, margin, k * cellSize + margin, h + margin);
            if (rightEdge) {
                painter->setPen(thinPen);
                const QPoint at(margin + w - numberWidth(layout.patternColumns), margin - 5);
                if (fitsAfter(lastColumn, drawnMetrics, at, layout.patternColumns))
                    drawNumber(painter, drawnMetrics, at, layout.patternColumns);
                painter->setPen(boldPen);
                painter->drawLine(w + margin, margin, w + margin, h + margin);
            }

            painter->setPen(thinPen);
            const int rowOffset = (j - 1) * layout.cellsDown;
            const int r0 = firstNumberedOffset(rowOffset);
            CNumberLabel lastRow;
            for (int k = r0; k * cellSize <= h; k += 5) {
                const int m = rowOffset + k;
                const int y = k == 0 ? margin + numberHeight(m) : k * cellSize + margin;
                lastRow = drawNumber(painter, drawnMetrics, QPoint(margin - numberWidth(m) - 5, y), m);
            }
            painter->setPen(boldPen);
            for (int k = r0; k * cellSize <= h; k += 5)
                painter->drawLine(margin, k * cellSize + margin, w + margin, k * cellSize + margin);
            if (bottomEdge) {
                painter->setPen(thinPen);
                const QPoint at(margin - numberWidth(layout.patternRows) - 5, h + margin);
                if (fitsAfter(lastRow, drawnMetrics, at, layout.patternRows))
                    drawNumber(painter, drawnMetrics, at, layout.patternRows);
                painter->setPen(boldPen);
                painter->drawLine(margin, h + margin, w + margin, h + margin);
            }

            painter->setPen(thinPen);
            if (i < layout.pagesAcross || j < layout.pagesDown)
                newPage();
        }
    }
    return false;
}
