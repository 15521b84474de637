/*
 * Turns a stitch grid and its palette into a table of flosses and draws it over as many pages as
 * it needs. buildLegend() gathers the texts and stitch counts without touching a painter, using
 * the counting and thread-length helpers; printLegend() then only measures and places them. The
 * two meet in CLegend, whose rows and stitches run in parallel and whose rows hold a text for
 * hidden columns too. Drawing relies on that shape, because it indexes rows, headers and shown by
 * the same column number.
 */
#include "flosslegend.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPainter>

#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "printfunctions.h"
#include "stitches/paletteentry.h"
#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"
#include "stitches/stitch.h"

namespace {

// The legend's final position; off unless QT_LOGGING_RULES enables "pelmaro.print.legend.debug".
Q_LOGGING_CATEGORY(lcLegend, "pelmaro.print.legend", QtInfoMsg)

QString tr(const char *text)
{
    // The strings are looked up in the CMainWindow context, so their translations must be filed
    // under that name.
    return QCoreApplication::translate("CMainWindow", text);
}

} // namespace

QMap<int, CPatternStatistics> legendStatistics(const CPatternGrid &grid)
{
    QMap<int, CPatternStatistics> statsByIndex;
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            const int index = grid.cell(x, y).index;
            if (index == -1)
                continue;
            // operator[] creates the record when an index is first met, so the map's size is the
            // number of different indexes in the grid.
            CPatternStatistics &record = statsByIndex[index];
            record.counts[STITCH_FULL] += 1;
            record.lengths[STITCH_FULL] += FULL_CROSS_THREAD;
        }
    }
    return statsByIndex;
}

double metresPerCellUnit(double fabricCount, int units)
{
    // A count of 14 per inch gives 0.0254 / 14, about 0.00181 m; with units 2, the factors 2.54
    // and 0.0254 leave 0.01 / count.
    const double f = units == 2 ? 2.54 : 1.0;
    return 1.0 / (fabricCount * f) * 0.0254;
}

double threadMetres(const CPaletteEntry &entry, const CPatternStatistics &statistics, double metresPerUnit)
{
    // With 2 strands, a stitch length of 482.8426 units, no backstitch and 14 stitches per inch
    // this is 1.75203, rounded to 1.75.
    return roundTo(entry.backstitchStrands() * (statistics.backstitchLength * metresPerUnit)
            + entry.stitchStrands() * (statistics.stitchLength() * metresPerUnit),
        2);
}

CLegend buildLegend(const CPatternGrid &grid, const CPatternPalette &palette, const CFlossScheme *scheme,
    double fabricCount, int units, int patternColumns, int patternRows)
{
    const QMap<int, CPatternStatistics> statsByIndex = legendStatistics(grid);
    const double metresPerUnit = metresPerCellUnit(fabricCount, units);

    CLegend legend;
    // The colour number counts indexes found in the grid, so a palette entry that no cell uses
    // gets a row below without raising it.
    legend.heading = tr("%1 Flosses. The pattern uses %2 colors and is %3 squares wide by %4 squares high.")
                         .arg(scheme ? scheme->name() : QString())
                         .arg(statsByIndex.size())
                         .arg(patternColumns)
                         .arg(patternRows);
    legend.headers = QStringList { tr("Symbol"), tr("Name"), tr("Strands"), tr("Description"), tr("Stitches"),
        tr("Length(m)") };
    legend.shown = QVector<bool> { true, true, false, true, true, false };

    for (int index : palette.sortedIndexes()) {
        const CPaletteEntry *entry = palette.entries().value(index);
        if (!entry)
            continue;
        // An unused entry gets a default-constructed record here instead of being skipped.
        const CPatternStatistics statistics = statsByIndex.value(index);
        const CFloss *floss = scheme ? scheme->findFloss(entry->name()) : nullptr;
        // The texts must follow the order of LegendColumn, as must headers and shown.
        legend.rows.append(QStringList {
            QString(entry->symbol()),
            entry->name(),
            QStringLiteral("%1 / %2").arg(entry->stitchStrands()).arg(entry->backstitchStrands()),
            floss ? floss->description() : QString(),
            QStringLiteral("%1").arg(statistics.totalCount()),
            QString::number(threadMetres(*entry, statistics, metresPerUnit), 'g', 6),
        });
        legend.stitches.append(statistics.totalCount());
    }
    return legend;
}

int printLegend(QPainter *painter, const CLegend &legend, int top, int pageWidth, int pageHeight,
    int rowHeight, const NewPageFunction &newPage)
{
    painter->save();
    fitFontToHeight(painter, rowHeight);

    QFont font = painter->font();
    const QFontMetrics normalMetrics = painter->fontMetrics();
    const int fontHeight = normalMetrics.height();
    const int lineSpacing = normalMetrics.lineSpacing();

    QVector<int> widest(LEGEND_COLUMN_COUNT, 0);
    for (const QStringList &row : legend.rows) {
        for (int c = 0; c < LEGEND_COLUMN_COUNT; ++c) {
            if (legend.shown[c])
                widest[c] = qMax(widest[c], normalMetrics.horizontalAdvance(row[c]));
        }
    }

    QFont bold = font;
    bold.setBold(true);
    // The bold font has to be on the painter before its metrics are read, because the headers are
    // drawn in bold.
    painter->setFont(bold);
    const QFontMetrics boldMetrics = painter->fontMetrics();
    QVector<int> widths(LEGEND_COLUMN_COUNT, 0);
    int tableWidth = 0;
    for (int c = 0; c < LEGEND_COLUMN_COUNT; ++c) {
        if (!legend.shown[c])
            continue;
        // The extra average character is the gap to the next column.
        widths[c] = qMax(widest[c], boldMetrics.horizontalAdvance(legend.headers[c]))
            + boldMetrics.averageCharWidth();
        tableWidth += widths[c];
    }

    const int x0 = pageWidth / 2 - tableWidth / 2;
    QVector<int> columnX(LEGEND_COLUMN_COUNT, x0);
    int x = x0;
    for (int c = 0; c < LEGEND_COLUMN_COUNT; ++c) {
        // A hidden column takes no width, so the next shown column gets the same position.
        columnX[c] = x;
        if (legend.shown[c])
            x += widths[c];
    }

    const auto drawHeaders = [&](int baseline) {
        for (int c = 0; c < LEGEND_COLUMN_COUNT; ++c) {
            if (legend.shown[c])
                painter->drawText(columnX[c], baseline, legend.headers[c]);
        }
    };

    // drawText() takes a baseline, so the first line sits one line spacing below top.
    int y = top + lineSpacing;
    painter->drawText(0, y, legend.heading);
    y += 2 * lineSpacing;
    drawHeaders(y);
    y += lineSpacing;
    painter->setFont(font);

    for (int r = 0; r < legend.rows.size(); ++r) {
        // With a page height of 1000 and a font height of 20, a row at baseline 980 stays and one
        // at 981 moves on.
        if (y + fontHeight > pageHeight) {
            newPage();
            // Later pages start at their own upper edge, not at top, and repeat the headers
            // without the heading.
            y = lineSpacing;
            painter->setFont(bold);
            drawHeaders(y);
            y += lineSpacing;
            painter->setFont(font);
        }
        // y moves only for drawn rows, so omitted ones leave no gap.
        if (legend.stitches[r] > 0) {
            for (int c = 0; c < LEGEND_COLUMN_COUNT; ++c) {
                if (legend.shown[c])
                    painter->drawText(columnX[c], y, legend.rows[r][c]);
            }
            y += lineSpacing;
        }
    }

    qCDebug(lcLegend) << "Legend ends at" << y;
    // Restoring first means this last newPage() runs with the caller's painter state, unlike the
    // calls inside the loop.
    painter->restore();
    newPage();
    return y;
}
