/*
 * Splits a model's table into groups of columns and rows and paints one pair of groups per page.
 * Setters that affect measurements clear laidOut, and the calls that need the groups run layout(),
 * which measures the texts, chooses a scale and stores the groups until the next such change. The
 * model is not watched, so changing its contents after a layout does not renew the measurements.
 * The scale applies to the table only; the header and footer lines keep their full size.
 */
#include "tablereport.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Header and footer take one line each plus half a line of space towards the table.
constexpr qreal BAND_LINES = 1.5;
const QColor HEADER_BACKGROUND(224, 224, 224);

QString displayText(const QVariant &value)
{
    return value.toString();
}

} // namespace

CTableReport::CTableReport(const QAbstractItemModel *model, const QPaintDevice *device)
    : model(model)
    , device(device)
{ }

void CTableReport::setFont(const QFont &newFont)
{
    font = newFont;
    laidOut = false;
}

void CTableReport::setPadding(qreal newPadding)
{
    padding = newPadding;
    laidOut = false;
}

void CTableReport::setHeaderText(const QString &text)
{
    // The header band has a fixed height whatever its text, so the layout stays valid; the same
    // holds for the footer.
    headerText = text;
}

void CTableReport::setFooterText(const QString &text)
{
    footerText = text;
}

void CTableReport::setPageSize(QPageSize::PageSizeId size)
{
    paper = size;
    laidOut = false;
}

void CTableReport::setPageMargin(qreal millimetres)
{
    marginMm = millimetres;
    laidOut = false;
}

void CTableReport::setPageOrder(PageOrder newOrder)
{
    // The order only changes which groups a page number stands for, not the groups themselves, so
    // no new layout is needed.
    order = newOrder;
}

void CTableReport::scaleTo(int wide, int high)
{
    // A limit of 0 or less leaves that direction unlimited.
    pagesWide = wide;
    pagesHigh = high;
    laidOut = false;
}

QSizeF CTableReport::pageSize() const
{
    const qreal dpiX = device->logicalDpiX();
    const qreal dpiY = device->logicalDpiY();
    // Points are 1/72 inch and margins are millimetres; both are turned into device pixels before
    // the margin is taken off each side.
    const QSizeF points = QPageSize(paper).size(QPageSize::Point);
    const qreal marginX = marginMm / 25.4 * dpiX;
    const qreal marginY = marginMm / 25.4 * dpiY;
    return QSizeF(points.width() / 72.0 * dpiX - 2 * marginX, points.height() / 72.0 * dpiY - 2 * marginY);
}

qreal CTableReport::tableHeight() const
{
    // Needs lineHeight, so layout() must have measured the font first.
    return pageSize().height() - 2 * BAND_LINES * lineHeight;
}

QVector<CTableReport::Group> CTableReport::columnGroups(qreal s) const
{
    QVector<Group> groups;
    // Widths are unscaled, so the page is enlarged instead: 500 pixels at scale 0.5 hold 1000
    // units, less the row headers repeated on each page.
    const qreal capacity = pageSize().width() / s - headerColumnWidth;
    int first = 0;
    qreal used = 0.0;
    for (int c = 0; c < columnWidths.size(); ++c) {
        // The test c > first gives a group at least one column, so one wider than the page still
        // gets its own. With a capacity of 100, widths 60, 30 and 40 form groups 0-2 and 2-3, the
        // end being exclusive.
        if (c > first && used + columnWidths[c] > capacity) {
            groups.append({ first, c });
            first = c;
            used = 0.0;
        }
        used += columnWidths[c];
    }
    if (first < columnWidths.size())
        groups.append({ first, int(columnWidths.size()) });
    return groups;
}

QVector<CTableReport::Group> CTableReport::rowGroups(qreal s) const
{
    QVector<Group> groups;
    const qreal cellHeight = lineHeight + 2 * padding;
    const int rowCount = model->rowCount();
    // One cell height goes to the repeated header row: 500 pixels at scale 1 with cells of 20
    // leave 24 rows. The minimum of 1 keeps the loop below moving when not even one row fits.
    const int perPage = qMax(1, int(std::floor((tableHeight() / s - cellHeight) / cellHeight)));
    for (int first = 0; first < rowCount; first += perPage)
        groups.append({ first, qMin(rowCount, first + perPage) });
    return groups;
}

void CTableReport::layout()
{
    if (laidOut)
        return;
    laidOut = true;

    // Measuring with the device's metrics matters because widths and page size must be in the same
    // pixels. Line height, header column and column widths must all be set before fits() is
    // called, since the grouping reads them.
    const QFontMetricsF metrics(font, device);
    lineHeight = metrics.height();

    headerColumnWidth = 0.0;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString text = displayText(model->headerData(r, Qt::Vertical));
        headerColumnWidth = qMax(headerColumnWidth, metrics.horizontalAdvance(text));
    }
    headerColumnWidth += 2 * padding;

    columnWidths.clear();
    for (int c = 0; c < model->columnCount(); ++c) {
        qreal width = metrics.horizontalAdvance(displayText(model->headerData(c, Qt::Horizontal)));
        for (int r = 0; r < model->rowCount(); ++r)
            width = qMax(width, metrics.horizontalAdvance(displayText(model->data(model->index(r, c)))));
        columnWidths.append(width + 2 * padding);
    }

    const auto fits = [this](qreal s) {
        return (pagesWide <= 0 || columnGroups(s).size() <= pagesWide)
            && (pagesHigh <= 0 || rowGroups(s).size() <= pagesHigh);
    };
    scale = 1.0;
    if (!fits(scale)) {
        // The group counts only fall as the scale falls: bisect for the largest scale that fits.
        qreal low = 0.01;
        // The lower bound 0.01 is not tested itself: if no tried scale fits, the result stays
        // there and the page count may exceed the limits.
        qreal high = 1.0;
        for (int step = 0; step < 40; ++step) {
            const qreal middle = (low + high) / 2;
            if (fits(middle))
                low = middle;
            else
                high = middle;
        }
        // low is the last scale found to fit, while high is one that did not.
        scale = low;
    }
    columns = columnGroups(scale);
    rows = rowGroups(scale);
}

int CTableReport::numberOfPages()
{
    layout();
    return int(columns.size() * rows.size());
}

qreal CTableReport::tableScale()
{
    layout();
    return scale;
}

void CTableReport::pageCells(int page, int *firstColumn, int *endColumn, int *firstRow, int *endRow)
{
    layout();
    int columnGroup = 0;
    int rowGroup = 0;
    if (!columns.isEmpty() && !rows.isEmpty()) {
        // With 3 row groups and 2 column groups, page 4 is the second column group and second row
        // group going down first, but the first column group and third row group going right
        // first.
        if (order == DownThenRight) {
            columnGroup = page / int(rows.size());
            rowGroup = page % int(rows.size());
        } else {
            rowGroup = page / int(columns.size());
            columnGroup = page % int(columns.size());
        }
    }
    // A group number past the end gives an empty range, so the painting loops over it draw
    // nothing.
    const Group c = columns.value(columnGroup, Group { 0, 0 });
    const Group r = rows.value(rowGroup, Group { 0, 0 });
    *firstColumn = c.first;
    *endColumn = c.end;
    *firstRow = r.first;
    *endRow = r.end;
}

QString CTableReport::footerFor(int page)
{
    // Pages count from 0 in the code and from 1 in print.
    return footerText + QLatin1Char(' ') + QString::number(page + 1) + QLatin1Char('/')
        + QString::number(numberOfPages());
}

void CTableReport::paintPage(int page, QPainter &painter)
{
    layout();
    int firstColumn = 0;
    int endColumn = 0;
    int firstRow = 0;
    int endRow = 0;
    pageCells(page, &firstColumn, &endColumn, &firstRow, &endRow);

    painter.save();
    const QSizeF size = pageSize();
    if (const QPaintDevice *target = painter.device()) {
        // The smaller ratio keeps the proportions and makes both sides fit; a larger device leaves
        // the page at its own size.
        const qreal fit = qMin(target->width() / size.width(), target->height() / size.height());
        if (fit < 1.0)
            painter.scale(fit, fit);
    }

    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawText(QRectF(0, 0, size.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, headerText);
    painter.drawText(QRectF(0, size.height() - lineHeight, size.width(), lineHeight),
        Qt::AlignRight | Qt::AlignVCenter, footerFor(page));

    // Moving before scaling keeps the band's offset in page pixels. From here on sizes are
    // unscaled table units, and the painter shrinks text, padding and borders together.
    painter.translate(0, BAND_LINES * lineHeight);
    painter.scale(scale, scale);
    const qreal cellHeight = lineHeight + 2 * padding;
    const QPen border(Qt::black, 0.5);

    const auto drawCell = [&](const QRectF &rect, const QString &text, bool header) {
        if (header)
            painter.fillRect(rect, HEADER_BACKGROUND);
        painter.setPen(border);
        painter.drawRect(rect);
        painter.setPen(Qt::black);
        painter.drawText(rect.adjusted(padding, padding, -padding, -padding), Qt::AlignCenter, text);
    };

    // Header row: the corner, then the column headers.
    drawCell(QRectF(0, 0, headerColumnWidth, cellHeight), QString(), true);
    qreal x = headerColumnWidth;
    for (int c = firstColumn; c < endColumn; ++c) {
        drawCell(QRectF(x, 0, columnWidths[c], cellHeight), displayText(model->headerData(c, Qt::Horizontal)),
            true);
        x += columnWidths[c];
    }

    qreal y = cellHeight;
    for (int r = firstRow; r < endRow; ++r) {
        drawCell(QRectF(0, y, headerColumnWidth, cellHeight), displayText(model->headerData(r, Qt::Vertical)),
            true);
        // Each row starts again to the right of its row header.
        x = headerColumnWidth;
        for (int c = firstColumn; c < endColumn; ++c) {
            drawCell(QRectF(x, y, columnWidths[c], cellHeight), displayText(model->data(model->index(r, c))),
                false);
            x += columnWidths[c];
        }
        y += cellHeight;
    }
    // Drops the shift and both scalings, so the next page does not add to them.
    painter.restore();
}
