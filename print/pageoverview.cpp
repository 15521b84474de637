/*
 * Prints a small map of the chart pages, showing which page number lies where.
 * overviewReportPages() estimates how many sheets the map deserves, and printPageOverview() passes
 * that estimate to CTableReport as a limit, fills a model with the numbers and paints the
 * resulting pages one by one.
 */
#include "pageoverview.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>
#include <QStandardItemModel>

#include <cmath>

#include "pagelayout.h"
#include "printfunctions.h"
#include "tablereport.h"

namespace {

// The page numbers of the table; off unless QT_LOGGING_RULES asks for "pelmaro.print.overview.debug=true".
Q_LOGGING_CATEGORY(lcOverview, "pelmaro.print.overview", QtInfoMsg)

} // namespace

std::unique_ptr<QStandardItemModel> overviewModel(int pagesAcross, int pagesDown)
{
    auto model = std::make_unique<QStandardItemModel>(pagesDown, pagesAcross);
    for (int i = 1; i <= pagesAcross; ++i) {
        for (int j = 1; j <= pagesDown; ++j) {
            const QString text = numberText(chartPageNumber(i, j, pagesDown));
            qCDebug(lcOverview) << text;
            // Positions count from 1 but model cells from 0; the model takes ownership of the
            // item.
            model->setItem(j - 1, i - 1, new QStandardItem(text));
        }
    }
    for (int c = 0; c < pagesAcross; ++c)
        model->setHorizontalHeaderItem(
            c, new QStandardItem(QCoreApplication::translate("CMainWindow", "C %1").arg(c + 1)));
    for (int r = 0; r < pagesDown; ++r)
        model->setVerticalHeaderItem(
            r, new QStandardItem(QCoreApplication::translate("CMainWindow", "R %1").arg(r + 1)));
    return model;
}

void overviewReportPages(int pagesAcross, int pagesDown, int pageWidth, int pageHeight,
    const QFontMetrics &overviewMetrics, int *wide, int *high)
{
    // The last page has the longest number, so its digit count sizes all cells: 4 by 3 pages give
    // 12, measured as "55".
    const int digits = int(numberText(pagesAcross * pagesDown).size());
    const int cellWidth = overviewMetrics.boundingRect(QString(digits, QLatin1Char('5'))).width() + 10;
    const int cellHeight = overviewMetrics.boundingRect(QStringLiteral("5")).height() + 4;
    // With a page width of 1050 and cells of 100, 10 columns fit, so 25 pages across need 3
    // sheets. If not even one cell fits, the result is 1.
    const int across = (pageWidth - 50) / cellWidth;
    const int down = (pageHeight - 50) / cellHeight;
    *wide = across > 0 ? int(std::ceil(double(pagesAcross) / double(across))) : 1;
    *high = down > 0 ? int(std::ceil(double(pagesDown) / double(down))) : 1;
}

void printPageOverview(int pagesAcross, int pagesDown, int wide, int high, QPainter *painter,
    const QFont &font, const QPaintDevice *device, const NewPageFunction &newPage)
{
    const std::unique_ptr<QStandardItemModel> model = overviewModel(pagesAcross, pagesDown);

    // The report only borrows the model, which is declared before it and so is destroyed after it.
    CTableReport report(model.get(), device);
    report.setFont(font);
    report.setPadding(2.0);
    report.scaleTo(wide, high);
    report.setHeaderText(QCoreApplication::translate("CMainWindow", "Cross-Stitch Legend"));
    report.setFooterText(QCoreApplication::translate("CMainWindow", "Legend Page"));
    report.setPageSize(QPageSize::A4);
    report.setPageOrder(CTableReport::DownThenRight);

    // The report decides the real page count from its own layout; wide and high only limit it.
    for (int k = 0; k < report.numberOfPages(); ++k) {
        report.paintPage(k, *painter);
        newPage();
    }
}
