/*
 * Works out how many pages a chart needs and which way round they should lie. layout() takes the
 * number margin off the page in whole cells, runs countPages() for both orientations and keeps the
 * better one. It overwrites cellsAcross and cellsDown, so both must be set afresh before another
 * call.
 */
#include "pagelayout.h"

#include <cmath>

int countPages(int width, int height, int areaWidth, int areaHeight, int cellSize, int *across, int *down)
{
    const int areaColumns = areaWidth / cellSize;
    const int areaRows = areaHeight / cellSize;
    int pagesAcross = 0;
    int pagesDown = 0;
    if (areaColumns > 0 && areaRows > 0) {
        // The division is done in double so that a started page counts: 100 columns at 30 per page
        // give 4 pages.
        pagesAcross = int(std::ceil(double(width / cellSize) / double(areaColumns)));
        pagesDown = int(std::ceil(double(height / cellSize) / double(areaRows)));
    }
    if (across)
        *across = pagesAcross;
    if (down)
        *down = pagesDown;
    return pagesAcross * pagesDown;
}

void CPageLayout::layout()
{
    // The margin grows to whole cells: a text width of 40 with 15-pixel cells gives 45, costing 3
    // cells each way.
    pageMargin = 0;
    while (cellSize > 0 && pageMargin < marginTextWidth)
        pageMargin += cellSize;

    cellsAcross -= pageMargin / cellSize;
    const int usableWidth = cellsAcross * cellSize;
    cellsDown -= pageMargin / cellSize;
    const int usableHeight = cellsDown * cellSize;

    int rotatedAcross = 0;
    int rotatedDown = 0;
    const int rotated = countPages(
        patternWidth, patternHeight, usableHeight, usableWidth, cellSize, &rotatedAcross, &rotatedDown);
    int uprightAcross = 0;
    int uprightDown = 0;
    const int upright = countPages(
        patternWidth, patternHeight, usableWidth, usableHeight, cellSize, &uprightAcross, &uprightDown);

    // On a tie the page stays upright.
    if (upright > rotated) {
        portrait = false;
        pagesAcross = rotatedAcross;
        pagesDown = rotatedDown;
        chartWidth = usableHeight;
        chartHeight = usableWidth;
        const int across = cellsAcross;
        cellsAcross = cellsDown;
        cellsDown = across;
    } else {
        portrait = true;
        pagesAcross = uprightAcross;
        pagesDown = uprightDown;
        chartWidth = usableWidth;
        chartHeight = usableHeight;
    }
}
