#include "chartpages.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>

#include "printfunctions.h"
#include "stitches/patterngrid.h"

namespace {

QPen chartPen(qreal width)
{
    return QPen(QBrush(Qt::black), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// A square number drawn along an edge of the grid: its value and its box on the page.
struct CNumberLabel
{
    int number = -1;
    QRectF box;
};

// Room kept between two numbers, in pixels, as on the editor's rulers.
const qreal LABEL_GAP = 4.0;

// Room a symbol's ink keeps from the edges of its square, in pixels: the half of a bold line that
// lies inside the square (any edge may be bold) and would hide what is under it, and half a pixel
// more, so that the ink does not run into the line.
const qreal SYMBOL_INSET = 2.0;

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

// Whether the number at baseline may be drawn beside the numbers already drawn along the same
// edge of the page: not when one of them is the same number, nor when its box would touch one of
// theirs.
bool fitsBeside(
    const QList<CNumberLabel> &drawn, const QFontMetricsF &metrics, const QPoint &baseline, int number)
{
    const QRectF box = numberBox(metrics, baseline, number);
    for (const CNumberLabel &label : drawn) {
        const QRectF clear = label.box.adjusted(-LABEL_GAP, -LABEL_GAP, LABEL_GAP, LABEL_GAP);
        if (label.number == number || clear.intersects(box))
            return false;
    }
    return true;
}

// Draws the squares of a chart page. The page looks as if each square were filled with its colour
// and its symbol drawn centred in it, square by square; but each colour is one fill of all its
// squares on the page and the symbols are a few glyph runs, which keeps the PDF small and quick to
// write. A symbol whose ink would reach under the grid lines (the accent of a capital, a
// descender) is placed by its ink instead: moved clear of them, or shrunk where it is too tall or
// too wide.
class CSquarePainter
{
public:
    CSquarePainter(QPainter *painter, int cellSize, bool colorBlocks)
        : painter(painter)
        , cellSize(cellSize)
        , colorBlocks(colorBlocks)
    { }

    // Draws the squares of the grid's cells in cells (columns and rows of the grid, inside it),
    // the first at origin (pixels). Leaves the painter's pen and brush as it found them.
    void draw(const CPatternGrid &grid, const QRect &cells, const QPoint &origin)
    {
        if (cells.isEmpty())
            return;
        painter->save();
        if (colorBlocks)
            fillBlocks(grid, cells, origin);
        drawSymbols(grid, cells, origin);
        painter->restore();
    }

private:
    // The glyphs of one font in one pen colour, at their page positions.
    struct CGlyphBatch
    {
        QColor pen;
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    void fillBlocks(const CPatternGrid &grid, const QRect &cells, const QPoint &origin)
    {
        // Runs of equal colour along each row, gathered per colour in the order first met.
        QList<QColor> colors;
        QList<QList<QRect>> runs;
        QHash<QRgb, qsizetype> slot;
        for (int r = 0; r < cells.height(); ++r) {
            const int y = cells.y() + r;
            int c = 0;
            while (c < cells.width()) {
                const QColor color = grid.cell(cells.x() + c, y).toQColor();
                int end = c + 1;
                while (end < cells.width() && grid.cell(cells.x() + end, y).toQColor() == color)
                    ++end;
                if (color.alpha() > 0) {
                    const QRgb key = color.rgba();
                    auto found = slot.constFind(key);
                    if (found == slot.constEnd()) {
                        found = slot.insert(key, colors.size());
                        colors.append(color);
                        runs.append(QList<QRect>());
                    }
                    runs[*found].append(QRect(origin.x() + c * cellSize, origin.y() + r * cellSize,
                        (end - c) * cellSize, cellSize));
                }
                c = end;
            }
        }
        painter->setPen(Qt::NoPen);
        for (qsizetype i = 0; i < colors.size(); ++i) {
            painter->setBrush(colors[i]);
            painter->drawRects(runs[i].constData(), int(runs[i].size()));
        }
        painter->setBrush(Qt::NoBrush);
    }

    void drawSymbols(const CPatternGrid &grid, const QRect &cells, const QPoint &origin)
    {
        QList<CGlyphBatch> batches;
        for (int r = 0; r < cells.height(); ++r) {
            for (int c = 0; c < cells.width(); ++c) {
                const CCellColor &cell = grid.cell(cells.x() + c, cells.y() + r);
                if (cell.symbol.isNull())
                    continue;
                const QColor pen = symbolPen(cell);
                const QPointF square(origin.x() + c * cellSize, origin.y() + r * cellSize);
                for (const QGlyphRun &run : shape(cell.symbol)) {
                    CGlyphBatch &batch = batchFor(batches, pen, run.rawFont());
                    batch.glyphs.append(run.glyphIndexes());
                    for (const QPointF &position : run.positions())
                        batch.positions.append(square + position);
                }
            }
        }
        for (const CGlyphBatch &batch : std::as_const(batches)) {
            QGlyphRun run;
            run.setRawFont(batch.font);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            painter->setPen(batch.pen);
            painter->drawGlyphRun(QPointF(0, 0), run);
        }
    }

    QColor symbolPen(const CCellColor &cell) const
    {
        return colorBlocks ? contrastColor(cell.toQColor()) : QColor(Qt::black);
    }

    static CGlyphBatch &batchFor(QList<CGlyphBatch> &batches, const QColor &pen, const QRawFont &font)
    {
        for (CGlyphBatch &batch : batches) {
            if (batch.pen == pen && batch.font == font)
                return batch;
        }
        batches.append({ pen, font, {}, {} });
        return batches.last();
    }

    // The glyph runs of a symbol, with the square's top left at (0, 0): as drawText(square,
    // Qt::AlignCenter, symbol) lays it out where its ink keeps clear of the lines, else fitted
    // by its ink.
    const QList<QGlyphRun> &shape(QChar symbol)
    {
        auto found = shapes.constFind(symbol);
        if (found != shapes.constEnd())
            return *found;

        // The layout of QPainter::drawText(rect, Qt::AlignCenter, text): one line, put on the
        // whole pixel below the font's leading, centred on its advance across and on the text's
        // height (leading, ascent and descent) down.
        const QString text(symbol);
        const QRectF square(0, 0, cellSize, cellSize);
        QTextLayout layout(text, painter->font(), painter->device());
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(square.width());
        line.setPosition(QPointF(0, qCeil(QFontMetricsF(painter->font(), painter->device()).leading())));
        layout.endLayout();
        const qreal height = line.y() + line.ascent() + line.descent();
        const QPointF offset((square.width() - line.horizontalAdvance()) / 2, (square.height() - height) / 2);

        QList<QGlyphRun> runs;
        QRectF ink;
        for (QGlyphRun run : layout.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF &position : positions)
                position += offset;
            run.setPositions(positions);
            const QList<quint32> glyphs = run.glyphIndexes();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                ink |= run.rawFont().pathForGlyph(glyphs[i]).boundingRect().translated(positions[i]);
            runs.append(run);
        }
        const QRectF room = square.adjusted(SYMBOL_INSET, SYMBOL_INSET, -SYMBOL_INSET, -SYMBOL_INSET);
        if (!ink.isEmpty() && !room.contains(ink))
            runs = fitted(runs, ink, room);
        return *shapes.insert(symbol, runs);
    }

    // The runs, whose ink is ink, with the ink inside room: moved by as little as takes it there,
    // or, where it is taller or wider than room, shrunk (their fonts' pixel size with it) and centred.
    static QList<QGlyphRun> fitted(const QList<QGlyphRun> &runs, const QRectF &ink, const QRectF &room)
    {
        const qreal scale = qMin(room.width() / ink.width(), room.height() / ink.height());
        const auto into = [](qreal low, qreal high, qreal roomLow, qreal roomHigh) {
            return low < roomLow ? roomLow - low : high > roomHigh ? roomHigh - high : 0.0;
        };
        const QPointF shift(into(ink.left(), ink.right(), room.left(), room.right()),
            into(ink.top(), ink.bottom(), room.top(), room.bottom()));
        QList<QGlyphRun> result;
        for (QGlyphRun run : runs) {
            QList<QPointF> positions = run.positions();
            if (scale < 1.0) {
                QRawFont font = run.rawFont();
                font.setPixelSize(font.pixelSize() * scale);
                run.setRawFont(font);
                for (QPointF &position : positions)
                    position = room.center() + (position - ink.center()) * scale;
            } else {
                for (QPointF &position : positions)
                    position += shift;
            }
            run.setPositions(positions);
            result.append(run);
        }
        return result;
    }

    QPainter *painter;
    int cellSize;
    bool colorBlocks;
    QHash<QChar, QList<QGlyphRun>> shapes;
};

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
    CSquarePainter squares(painter, cellSize, colorBlocks);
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
            squares.draw(grid, QRect(firstColumn, firstRow, gridColumns, gridRows), QPoint(margin, margin));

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
            // The pattern's width first; then every fifth column where its number does not touch
            // one drawn before it (numbers of five digits and more outgrow five squares).
            QList<CNumberLabel> columnLabels;
            const QPoint columnEdgeAt(margin + w - numberWidth(layout.patternColumns), margin - 5);
            if (rightEdge)
                columnLabels.append(drawNumber(painter, drawnMetrics, columnEdgeAt, layout.patternColumns));
            for (int k = k0; k * cellSize <= w; k += 5) {
                const int m = columnOffset + k;
                const QPoint at(k == 0 ? margin : k * cellSize + margin - numberWidth(m), margin - 5);
                if (fitsBeside(columnLabels, drawnMetrics, at, m))
                    columnLabels.append(drawNumber(painter, drawnMetrics, at, m));
            }
            painter->setPen(boldPen);
            for (int k = k0; k * cellSize <= w; k += 5)
                painter->drawLine(k * cellSize + margin, margin, k * cellSize + margin, h + margin);
            if (rightEdge)
                painter->drawLine(w + margin, margin, w + margin, h + margin);

            painter->setPen(thinPen);
            const int rowOffset = (j - 1) * layout.cellsDown;
            const int r0 = firstNumberedOffset(rowOffset);
            QList<CNumberLabel> rowLabels;
            const QPoint rowEdgeAt(margin - numberWidth(layout.patternRows) - 5, h + margin);
            if (bottomEdge)
                rowLabels.append(drawNumber(painter, drawnMetrics, rowEdgeAt, layout.patternRows));
            for (int k = r0; k * cellSize <= h; k += 5) {
                const int m = rowOffset + k;
                const QPoint at(
                    margin - numberWidth(m) - 5, k == 0 ? margin + numberHeight(m) : k * cellSize + margin);
                if (fitsBeside(rowLabels, drawnMetrics, at, m))
                    rowLabels.append(drawNumber(painter, drawnMetrics, at, m));
            }
            painter->setPen(boldPen);
            for (int k = r0; k * cellSize <= h; k += 5)
                painter->drawLine(margin, k * cellSize + margin, w + margin, k * cellSize + margin);
            if (bottomEdge)
                painter->drawLine(margin, h + margin, w + margin, h + margin);

            painter->setPen(thinPen);
            if (i < layout.pagesAcross || j < layout.pagesDown)
                newPage();
        }
    }
    return false;
}
