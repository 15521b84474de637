#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include "pageoverview.h"
#include "stitches/patternstatistics.h"

class CFlossScheme;
class CPaletteEntry;
class CPatternGrid;
class CPatternPalette;
class QPainter;

// Thread length of a full cross, in cell units.
constexpr double FULL_CROSS_THREAD = 4.828426;

// Columns of the legend, in print order.
enum LegendColumn {
    LEGEND_SYMBOL,
    LEGEND_NAME,
    LEGEND_STRANDS,
    LEGEND_DESCRIPTION,
    LEGEND_STITCHES,
    LEGEND_LENGTH,
    LEGEND_COLUMN_COUNT
};

// Stitch counts and lengths per palette index: every cell with a palette index counts as one full
// cross. Cells without an index count nowhere.
QMap<int, CPatternStatistics> legendStatistics(const CPatternGrid &grid);

// Side of one cell in metres: the fabric count is stitches per centimetre when units is 2, else per inch.
double metresPerCellUnit(double fabricCount, int units);

// Thread in metres for one entry, rounded to 2 decimals.
double threadMetres(const CPaletteEntry &entry, const CPatternStatistics &statistics, double metresPerUnit);

struct CLegend
{
    QString heading;
    QStringList headers; // LEGEND_COLUMN_COUNT headers
    QVector<bool> shown; // which columns print
    QVector<QStringList> rows; // texts of all columns, in name order, one row per palette entry
    QVector<int> stitches; // stitch count per row; rows with 0 are measured but not drawn
};

// The legend's texts for a pattern. scheme may be null (no descriptions, empty title).
CLegend buildLegend(const CPatternGrid &grid, const CPatternPalette &palette, const CFlossScheme *scheme,
    double fabricCount, int units, int patternColumns, int patternRows);

// Draws the legend from top on the current page in the painter's font fitted to rowHeight, centred
// on a page of pageWidth; a row whose baseline plus the font height passes pageHeight moves to a new
// page with the column headers repeated. Ends with a new page. Returns the last baseline position.
// The painter's state is kept.
int printLegend(QPainter *painter, const CLegend &legend, int top, int pageWidth, int pageHeight,
    int rowHeight, const NewPageFunction &newPage);
