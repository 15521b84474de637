#pragma once

#include <functional>

#include "pagelayout.h"
#include "pageoverview.h"

class CPatternGrid;
class QFontMetrics;
class QPainter;

// What the chart reports while it draws, and where it learns of a cancel.
struct CChartProgress
{
    // Asked once before each page; true stops the chart.
    std::function<bool()> wasCanceled;
    // Told n / 5 after drawing the number of every fifth page n.
    std::function<void(int)> setValue;
};

// First pattern column (or row) numbered on a chart page whose first column is firstColumn: the
// local offset of the first multiple of five.
inline int firstNumberedOffset(int firstColumn)
{
    return (5 - firstColumn % 5) % 5;
}

// Draws every chart page of the laid-out pattern, a new page between two pages and none after the
// last. layout holds the chosen orientation; when it is not portrait, the caller has exchanged its
// page width and height and this function rotates the painter (the rotation stays). numberMetrics
// measures the square and page numbers. Colour blocks when colorBlocks, else black symbols. Along
// each edge the pattern's last column (row) is numbered first; another number is left out where it
// is already drawn or its box would touch one drawn before it. The bold edge lines are always drawn.
// Returns true when progress.wasCanceled() stopped it.
bool printChartPages(QPainter *painter, const CPageLayout &layout, const CPatternGrid &grid, bool colorBlocks,
    const QFontMetrics &numberMetrics, const CChartProgress &progress, const NewPageFunction &newPage);
