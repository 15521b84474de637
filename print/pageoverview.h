#pragma once

#include <functional>
#include <memory>

class QFont;
class QFontMetrics;
class QPainter;
class QPaintDevice;
class QStandardItemModel;

// Starts a new page on the device that a section draws on. A section that ends its page calls it.
using NewPageFunction = std::function<void()>;

// The table of chart page numbers: pagesDown rows by pagesAcross columns; the cell at row j - 1,
// column i - 1 holds the number of the chart page at position (i, j); headers "C n" and "R n".
std::unique_ptr<QStandardItemModel> overviewModel(int pagesAcross, int pagesDown);

// Report pages the overview table is scaled to, estimated from the size of its cells in the
// overview font: pages side by side (*wide) and one below the other (*high).
void overviewReportPages(int pagesAcross, int pagesDown, int pageWidth, int pageHeight,
    const QFontMetrics &overviewMetrics, int *wide, int *high);

// Paints the overview report, each of its pages followed by newPage(). device measures the font
// (the printer); it is not owned.
void printPageOverview(int pagesAcross, int pagesDown, int wide, int high, QPainter *painter,
    const QFont &font, const QPaintDevice *device, const NewPageFunction &newPage);
