#pragma once

// Layout of the chart over printer pages. All sizes are device pixels of the printer; the
// counts are cells (one cell per pattern stitch) or pages.

// Pages needed for a pattern of width × height pixels on a chart area of areaWidth × areaHeight
// pixels, with cells of cellSize pixels: stores the pages across and down (either pointer may be
// null) and returns their product. An area narrower than one cell gives no pages.
int countPages(int width, int height, int areaWidth, int areaHeight, int cellSize, int *across, int *down);

struct CPageLayout
{
    // Inputs.
    int pageWidth = 0;
    int pageHeight = 0;
    int cellSize = 15;
    int patternWidth = 0; // pattern columns × cellSize
    int patternHeight = 0; // pattern rows × cellSize
    int cellsAcross = 0; // pageWidth / cellSize before the layout
    int cellsDown = 0; // pageHeight / cellSize before the layout
    int patternColumns = 0; // pattern size in cells
    int patternRows = 0;
    int marginTextWidth = 0; // width of "555" in the chart's number font

    // Results: margin for the numbers, cells per page and chart area in the chosen orientation.
    int pageMargin = 0;
    bool portrait = true;
    int pagesAcross = 0;
    int pagesDown = 0;
    int chartWidth = 0;
    int chartHeight = 0;

    // Fills the results from the inputs; cellsAcross and cellsDown end in the chosen orientation.
    void layout();
};

// The number of the chart page at horizontal position i and vertical position j (both from 1):
// pages are numbered down the columns first.
inline int chartPageNumber(int i, int j, int pagesDown)
{
    return (i - 1) * pagesDown + j;
}
