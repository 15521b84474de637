#pragma once

#include <QFont>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QVector>

class QAbstractItemModel;
class QPainter;
class QPaintDevice;

// A table report in spreadsheet style: the model's table with its horizontal and vertical headers,
// split over pages that repeat the headers, with a header line on the left and a footer
// "<footer> n/N" on the right of every page.
//
// Sizes are device pixels of the paint device given to the constructor (the printer), which is
// also the device whose font metrics lay the table out. A page is the given paper size less the
// page margins; paintPage() draws it with its top-left corner at the painter's origin and shrinks
// it when the painter's device is smaller.
class CTableReport final
{
public:
    enum PageOrder { DownThenRight, RightThenDown };

    // Neither pointer is owned; both must outlive the report.
    CTableReport(const QAbstractItemModel *model, const QPaintDevice *device);

    void setFont(const QFont &font);
    // Space between a cell's text and its border, in device pixels.
    void setPadding(qreal padding);
    void setHeaderText(const QString &text);
    void setFooterText(const QString &text);
    void setPageSize(QPageSize::PageSizeId size);
    void setPageMargin(qreal millimetres);
    void setPageOrder(PageOrder order);
    // Shrinks the table (never enlarges it) until it fits into pagesWide × pagesHigh pages.
    void scaleTo(int pagesWide, int pagesHigh);

    int numberOfPages();
    // The page's area in device pixels, before any shrinking to the painter's device.
    QSizeF pageSize() const;
    // The scale applied to the table's font and cells; 1 unless scaleTo() had to shrink it.
    qreal tableScale();
    // Model columns and rows on report page k: first and one past the last.
    void pageCells(int page, int *firstColumn, int *endColumn, int *firstRow, int *endRow);

    void paintPage(int page, QPainter &painter);

private:
    struct Group
    {
        int first;
        int end;
    };

    void layout();
    QVector<Group> columnGroups(qreal scale) const;
    QVector<Group> rowGroups(qreal scale) const;
    qreal tableHeight() const;
    QString footerFor(int page);

    const QAbstractItemModel *model;
    const QPaintDevice *device;
    QFont font;
    qreal padding = 2.0;
    QString headerText;
    QString footerText;
    QPageSize::PageSizeId paper = QPageSize::A4;
    qreal marginMm = 10.0;
    PageOrder order = DownThenRight;
    int pagesWide = 0;
    int pagesHigh = 0;

    bool laidOut = false;
    qreal scale = 1.0;
    qreal lineHeight = 0.0; // one line of the header, the footer or a cell's text
    qreal headerColumnWidth = 0.0;
    QVector<qreal> columnWidths;
    QVector<Group> columns;
    QVector<Group> rows;
};
