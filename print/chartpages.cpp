#include "chartpages.h"

#include <QFontMetrics>
#include <QPainter>

#include "patterngrid.h"
#include "printfunctions.h"

namespace {

QPen chartPen(qreal width)
{
    return QPen(QBrush(Qt::black), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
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
            for (int k = k0; k * cellSize <= w; k += 5) {
                const int m = columnOffset + k;
                const int x = k == 0 ? margin : k * cellSize + margin - numberWidth(m);
                painter->drawText(x, margin - 5, numberText(m));
            }
            painter->setPen(boldPen);
            for (int k = k0; k * cellSize <= w; k += 5)
                painter->drawLine(k * cellSize + margin, margin, k * cellSize + margin, h + margin);
            if (rightEdge) {
                painter->setPen(thinPen);
                painter->drawText(margin + w - numberWidth(layout.patternColumns), margin - 5,
                    numberText(layout.patternColumns));
                painter->setPen(boldPen);
                painter->drawLine(w + margin, margin, w + margin, h + margin);
            }

            painter->setPen(thinPen);
            const int rowOffset = (j - 1) * layout.cellsDown;
            const int r0 = firstNumberedOffset(rowOffset);
            for (int k = r0; k * cellSize <= h; k += 5) {
                const int m = rowOffset + k;
                const int y = k == 0 ? margin + numberHeight(m) : k * cellSize + margin;
                painter->drawText(margin - numberWidth(m) - 5, y, numberText(m));
            }
            painter->setPen(boldPen);
            for (int k = r0; k * cellSize <= h; k += 5)
                painter->drawLine(margin, k * cellSize + margin, w + margin, k * cellSize + margin);
            if (bottomEdge) {
                painter->setPen(thinPen);
                painter->drawText(
                    margin - numberWidth(layout.patternRows) - 5, h + margin, numberText(layout.patternRows));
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
