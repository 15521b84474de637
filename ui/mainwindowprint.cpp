// PDF export members of the main window: the save dialog, the printer, the page layout and the
// order of the sections. The sections' drawing lives in the print library.
#include "mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>

#include "chartpages.h"
#include "configuration.h"
#include "coverpage.h"
#include "flosslegend.h"
#include "pagelayout.h"
#include "pageoverview.h"
#include "printfunctions.h"
#include "schememanager.h"

namespace {

// The new-page function of the sections: a new page of the PDF the painter draws on.
NewPageFunction newPageOf(QPainter *painter)
{
    return [painter] { static_cast<QPagedPaintDevice *>(painter->device())->newPage(); };
}

} // namespace

void CMainWindow::printPattern()
{
    createPdf();
}

void CMainWindow::createPdf()
{
    const bool printCoverPage = CConfiguration::get(CFG_PRINT_COVER).toBool();
    const bool printList = CConfiguration::get(CFG_PRINT_FLOSS_LIST).toBool();
    const bool printPatternPages = CConfiguration::get(CFG_PRINT_PATTERN).toBool();
    if (!printCoverPage && !printList && !printPatternPages) {
        QMessageBox::information(this, tr("Pelmaro"), tr("There is nothing to print!"), QMessageBox::Ok);
        return;
    }

    delete printer;
    printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QRect pageRect = printer->pageRect(QPrinter::DevicePixel).toRect();
    pageWidth = pageRect.width();
    pageHeight = pageRect.height();

    const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Print Cross-Stitch Pattern to PDF"),
        CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), tr("Pdf files (*.pdf)\nAll (*.*)"));
    if (fileName.isEmpty())
        return;

    // QSaveFile writes the PDF under a temporary name beside the chosen file (or into the file itself
    // where its folder takes no new entries) and replaces the file, through a link and with its
    // permissions, only when every byte was written: a cancelled or failed export leaves an existing
    // file as it was. The pages are those of the printer, drawn by a PDF writer on that file.
    const QString failure
        = tr("The PDF file \"%1\" could not be created or written.").arg(QDir::toNativeSeparators(fileName));
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        QMessageBox::warning(this, tr("Pelmaro"), failure);
        return;
    }
    QPdfWriter writer(&file);
    writer.setResolution(printer->resolution());
    writer.setPageLayout(printer->pageLayout());

    QPainter painter;
    if (!painter.begin(&writer)) {
        file.cancelWriting();
        QMessageBox::warning(this, tr("Pelmaro"), failure);
        return;
    }
    printMetrics = painter.fontMetrics();

    if (printCoverPage)
        printCover(&painter);

    const Magick::Image pattern = CConfiguration::patternImage();
    const int columns = int(pattern.columns());
    const int rows = int(pattern.rows());
    pixelsPerCell = 1;
    cellSize = 15;
    patternWidth = (columns / pixelsPerCell) * cellSize;
    patternHeight = (rows / pixelsPerCell) * cellSize;
    cellsAcross = pageWidth / cellSize;
    patternColumns = columns / pixelsPerCell;
    cellsDown = pageHeight / cellSize;
    patternRows = rows / pixelsPerCell;
    layoutPages();

    if (printList)
        printFlossList(&painter, 0);

    bool cancelled = false;
    if (printPatternPages) {
        printOverview(&painter);
        cancelled = printChart(&painter);
    }

    const bool ended = painter.end();
    if (cancelled) {
        file.cancelWriting();
        QMessageBox::information(this, tr("Pelmaro"),
            tr("Creating the PDF was cancelled. No PDF file was written."), QMessageBox::Ok);
        return;
    }
    if (!ended || !file.commit()) {
        QMessageBox::warning(this, tr("Pelmaro"), failure);
        return;
    }
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QFileInfo(fileName).path());
}

CPageLayout CMainWindow::pageLayout() const
{
    CPageLayout layout;
    layout.pageWidth = pageWidth;
    layout.pageHeight = pageHeight;
    layout.cellSize = cellSize;
    layout.patternWidth = patternWidth;
    layout.patternHeight = patternHeight;
    layout.cellsAcross = cellsAcross;
    layout.cellsDown = cellsDown;
    layout.patternColumns = patternColumns;
    layout.patternRows = patternRows;
    layout.pageMargin = pageMargin;
    layout.portrait = portrait;
    layout.pagesAcross = pagesAcross;
    layout.pagesDown = pagesDown;
    layout.chartWidth = chartWidth;
    layout.chartHeight = chartHeight;
    return layout;
}

void CMainWindow::layoutPages()
{
    CPageLayout layout = pageLayout();
    layout.marginTextWidth = textWidth(QStringLiteral("555"));
    layout.layout();
    pageMargin = layout.pageMargin;
    cellsAcross = layout.cellsAcross;
    cellsDown = layout.cellsDown;
    portrait = layout.portrait;
    pagesAcross = layout.pagesAcross;
    pagesDown = layout.pagesDown;
    chartWidth = layout.chartWidth;
    chartHeight = layout.chartHeight;
}

int CMainWindow::countPages(int width, int height, int areaWidth, int areaHeight, int *across, int *down)
{
    return ::countPages(width, height, areaWidth, areaHeight, cellSize, across, down);
}

int CMainWindow::textWidth(const QString &text) const
{
    return printMetrics.boundingRect(text).width();
}

int CMainWindow::textHeight(const QString &text) const
{
    return printMetrics.boundingRect(text).height();
}

int CMainWindow::numberWidth(int number) const
{
    return textWidth(numberText(number));
}

int CMainWindow::numberHeight(int number) const
{
    return textHeight(numberText(number));
}

void CMainWindow::printCover(QPainter *painter)
{
    CCoverTexts texts;
    texts.title = CConfiguration::get(CFG_COVER_TITLE).toString();
    texts.author = CConfiguration::get(CFG_COVER_AUTHOR).toString();
    texts.copyright = CConfiguration::get(CFG_COVER_COPYRIGHT).toString();
    texts.instructions = CConfiguration::get(CFG_COVER_INSTRUCTIONS).toString();
    const CCoverFonts fonts { titleFont, authorFont, copyrightFont, instructionsFont };
    const QPixmap picture = CConfiguration::get(CFG_IMAGE).value<QPixmap>();
    const QRect page = printer->pageRect(QPrinter::DevicePixel).toRect();
    printCoverPage(painter, QRect(0, 0, page.width(), page.height()), texts, picture, fonts,
        copyrightMetrics.lineSpacing(), newPageOf(painter));
}

void CMainWindow::printFlossList(QPainter *painter, int top)
{
    const CFlossScheme *scheme = CSchemeManager::findScheme(CConfiguration::get(CFG_FLOSS_SCHEME).toString());
    const CLegend legend = buildLegend(widgetPreview->grid(), *widgetPreview->patternPalette(), scheme,
        CConfiguration::get(CFG_FABRIC_COUNT_X).toDouble(), CConfiguration::get(CFG_UNITS).toInt(),
        patternColumns, patternRows);
    const int rowHeight = qMin(35, qMax(cellSize, textHeight(QStringLiteral("B"))));
    printLegend(painter, legend, top, pageWidth, pageHeight, rowHeight, newPageOf(painter));
}

int CMainWindow::printOverview(QPainter *painter)
{
    int wide = 1;
    int high = 1;
    overviewReportPages(pagesAcross, pagesDown, pageWidth, pageHeight, overviewMetrics, &wide, &high);
    if (pagesAcross > 1 || pagesDown > 1)
        printPageOverview(
            pagesAcross, pagesDown, wide, high, painter, overviewFont, painter->device(), newPageOf(painter));
    return 0;
}

bool CMainWindow::printChart(QPainter *painter)
{
    const CPatternGrid grid = widgetPreview->grid();
    const bool colorBlocks = CConfiguration::get(CFG_PRINT_MODE).toInt() == PRINT_COLOR_BLOCKS;
    if (!portrait)
        std::swap(pageWidth, pageHeight);

    QProgressDialog progress(tr("Creating pdf..."), tr("Cancel"), 0, (pagesAcross * pagesDown) / 5, this);
    progress.setMinimumDuration(4000);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();

    return printChartPages(painter, pageLayout(), grid, colorBlocks, printMetrics,
        dialogChartProgress(&progress), newPageOf(painter));
}

CChartProgress dialogChartProgress(QProgressDialog *dialog)
{
    CChartProgress report;
    report.wasCanceled = [dialog] {
        QCoreApplication::processEvents();
        return dialog->wasCanceled();
    };
    report.setValue = [dialog](int value) { dialog->setValue(value); };
    return report;
}
