// PDF export members of the main window: the save dialog, the printer, the page layout and the
// order of the sections. The sections' drawing lives in the print library, the file's in the files library.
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

#include <utility>

#include "chartpages.h"
#include "configuration.h"
#include "coverpage.h"
#include "filesystem.h"
#include "floss/schememanager.h"
#include "flosslegend.h"
#include "pagelayout.h"
#include "pageoverview.h"
#include "printfunctions.h"
#include "savedfile.h"

namespace {

// The new-page function of the sections: a new page of the PDF the painter draws on.
NewPageFunction newPageOf(QPainter *painter)
{
    // The cast is unchecked: the painter must be active on a QPagedPaintDevice, as createPdf's is
    // on its QPdfWriter. The function keeps the bare pointer, so it must not outlive the painter.
    return [painter] { static_cast<QPagedPaintDevice *>(painter->device())->newPage(); };
}

// The message of an export that failed, with the system's account when there is one.
QString writeFailure(const QString &shownName, const QString &reason)
{
    if (reason.isEmpty())
        return CMainWindow::tr("The PDF file \"%1\" could not be created or written.").arg(shownName);
    return CMainWindow::tr("The PDF file \"%1\" could not be written: %2.").arg(shownName, reason);
}

// The message of an export over a file in place whose copy in the temporary folder failed.
QString draftFailure(const QString &shownName, const QString &reason)
{
    return CMainWindow::tr(
        "The PDF file \"%1\" could not be written: its temporary copy in \"%2\" failed: %3.")
        .arg(shownName, QDir::toNativeSeparators(temporaryFolder()),
            reason.isEmpty() ? CMainWindow::tr("no reason given") : reason);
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
    // A failed render whose pattern shown could not be made again leaves no pattern image.
    if (CConfiguration::hasSource() && CConfiguration::patternImage().columns() == 0) {
        QMessageBox::warning(this, tr("Pelmaro"),
            tr("There is no pattern to print: ImageMagick could not make it again after a failed "
               "render. Render it again on the Pattern page."));
        return;
    }

    // Nothing is painted on this printer. It supplies the page size, resolution and page layout
    // that the PDF writer takes over below, and printCover reads its page rectangle.
    delete printer;
    printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QRect pageRect = printer->pageRect(QPrinter::DevicePixel).toRect();
    pageWidth = pageRect.width();
    pageHeight = pageRect.height();

    const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Print Cross-Stitch Pattern to PDF"),
        CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), tr("Pdf files (*.pdf)\nAll (*.*)"));
    // An empty name means the dialog was cancelled. The remembered save folder then stays as it
    // was.
    if (fileName.isEmpty())
        return;
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QFileInfo(fileName).path());

    // The file keeps what others had, and an existing file is touched only with a whole
    // document (CSavedFile). The pages are those of the printer, drawn by a PDF writer.
    const QString shownName = QDir::toNativeSeparators(fileName);
    // Declared before the writer and the painter, and so destroyed after them: the writer's output
    // belongs to this object and must outlast both, on the early returns too.
    CSavedFile saved(fileName);
    // Ends the messages of outcomes that leave a file already there as it was; empty for a new
    // name. The message for a damaged file must not carry it.
    const QString kept
        = saved.existed() ? QLatin1Char(' ') + tr("The existing file is unchanged.") : QString();
    // Every result but Opened tells the user and returns, so drawing starts only with an open
    // output.
    switch (saved.open()) {
    case CSavedFile::Opened: break;
    case CSavedFile::NotOpened:
    case CSavedFile::NotOverwritable:
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, saved.failure()) + kept);
        return;
    case CSavedFile::NoNewFiles:
        QMessageBox::warning(this, tr("Pelmaro"),
            tr("The PDF file \"%1\" could not be created: its folder does not allow new files.")
                    .arg(shownName)
                + QLatin1Char(' ') + tr("Please choose a folder in which you may create files."));
        return;
    case CSavedFile::NoDraft:
        QMessageBox::warning(this, tr("Pelmaro"), draftFailure(shownName, saved.failure()) + kept);
        return;
    }
    QPdfWriter writer(saved.output());
    // Resolution and layout are set before begin() starts the first page. They must equal the
    // printer's, because pageWidth and pageHeight were measured in the printer's pixels and the
    // sections are laid out by them.
    writer.setResolution(printer->resolution());
    writer.setPageLayout(printer->pageLayout());

    QPainter painter;
    if (!painter.begin(&writer)) {
        saved.cancel();
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, QString()) + kept);
        return;
    }
    // The text measures must be those of the writer's resolution, not the screen's. textWidth and
    // textHeight use them, so this comes before layoutPages and the floss list.
    printMetrics = painter.fontMetrics();

    // A failed write stops the drawing: before the next section, and before the next chart page.
    if (printCoverPage)
        printCover(&painter);

    // The sizes come from the pattern image, but the floss list and the chart draw the Preview
    // page's grid: the two must have the same columns and rows.
    const Magick::Image pattern = CConfiguration::patternImage();
    const int columns = int(pattern.columns());
    const int rows = int(pattern.rows());
    pixelsPerCell = 1;
    cellSize = 15;
    // With one image pixel per cell and 15 device pixels per cell, a pattern of 200 x 150 becomes
    // 3000 x 2250 device pixels.
    patternWidth = (columns / pixelsPerCell) * cellSize;
    patternHeight = (rows / pixelsPerCell) * cellSize;
    // Whole cells only: a page 700 pixels wide holds 700 / 15 = 46 cells, and the last 10 pixels
    // stay free. layoutPages replaces this count and cellsDown with its own results.
    cellsAcross = pageWidth / cellSize;
    patternColumns = columns / pixelsPerCell;
    cellsDown = pageHeight / cellSize;
    patternRows = rows / pixelsPerCell;
    // Needs the sizes above and printMetrics. It must run before the overview and the chart, which
    // read the page counts it sets.
    layoutPages();

    if (printList && !saved.failed())
        printFlossList(&painter, 0);

    bool cancelled = false;
    if (printPatternPages && !saved.failed()) {
        // Comes before the chart because printChart swaps pageWidth and pageHeight for a landscape
        // layout, and the overview takes them unswapped.
        printOverview(&painter);
        if (!saved.failed())
            cancelled = printChart(&painter, [&saved] { return saved.failed(); });
    }

    // Ended on every path, also after a cancel or a failed write: the writer completes the
    // document here, so finish() may only follow it.
    const bool ended = painter.end();
    // printChart also returns true when a failed write stopped it. failed() tells the two apart,
    // so that a write error reaches the failure message below and is not reported as the user's
    // cancel.
    if (cancelled && !saved.failed()) {
        saved.cancel();
        QMessageBox::information(this, tr("Pelmaro"),
            tr("Creating the PDF was cancelled. No PDF file was written.") + kept, QMessageBox::Ok);
        return;
    }
    // When end() fails, finish() is not called. For a file written in place the output so far was
    // the temporary copy, hence the other message.
    if (!ended || !saved.finish()) {
        saved.cancel();
        const QString message = saved.inPlace() ? draftFailure(shownName, saved.outputFailure())
                                                : writeFailure(shownName, saved.outputFailure());
        QMessageBox::warning(this, tr("Pelmaro"), message + kept);
        return;
    }
    // Reached only with a completely drawn document. An outcome other than the two below ends the
    // export without a message.
    const CSavedFile::Outcome outcome = saved.commit();
    if (outcome == CSavedFile::Unchanged) {
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, saved.failure()) + kept);
    } else if (outcome == CSavedFile::Damaged) {
        // The drawn PDF, the one whole copy of the new document now, is kept on the disk for the
        // user to copy where it belongs.
        QString drawnKept;
        if (!saved.keptCopy().isEmpty()) {
            drawnKept = QLatin1Char(' ')
                + tr("The new PDF is kept whole in \"%1\".").arg(QDir::toNativeSeparators(saved.keptCopy()));
        }
        QMessageBox::warning(this, tr("Pelmaro"),
            writeFailure(shownName, saved.failure()) + QLatin1Char(' ')
                + tr("The existing file was partly written over and may be damaged.") + drawnKept);
    }
}

CPageLayout CMainWindow::pageLayout() const
{
    // A snapshot: later changes of the members do not reach it. marginTextWidth is not filled in
    // here, only in layoutPages, which needs it for the calculation.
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
    // The margin text is measured as three digits in the print font, so printMetrics must already
    // be the painter's.
    layout.marginTextWidth = textWidth(QStringLiteral("555"));
    layout.layout();
    // Only the calculated values are taken back; page, cell and pattern sizes are inputs and stay.
    // A new result of layout() must be copied here as well, or pageLayout() hands the old value to
    // the chart.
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
    // The :: is needed: inside the class the plain name finds this member, which takes no cell
    // size.
    return ::countPages(width, height, areaWidth, areaHeight, cellSize, across, down);
}

int CMainWindow::textWidth(const QString &text) const
{
    // The width of the bounding rectangle, which can differ from the distance the text advances.
    // Until createPdf replaces printMetrics, it measures the default font.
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
    // convertImage reads the same setting as a QImage; QVariant converts between the two types.
    const QPixmap picture = CConfiguration::get(CFG_IMAGE).value<QPixmap>();
    const QRect page = printer->pageRect(QPrinter::DevicePixel).toRect();
    // The rectangle starts at (0, 0) because the painter's origin is already the corner of the
    // printable area; the printer's own rectangle is offset by the margins.
    printCoverPage(painter, QRect(0, 0, page.width(), page.height()), texts, picture, fonts,
        copyrightMetrics.lineSpacing(), newPageOf(painter));
}

void CMainWindow::printFlossList(QPainter *painter, int top)
{
    const CFlossScheme *scheme = CSchemeManager::findScheme(CConfiguration::get(CFG_FLOSS_SCHEME).toString());
    // Grid and palette come from the Preview page, whose convert() runs when Next leaves the
    // Pattern page. The palette pointer must not be null here.
    const CLegend legend = buildLegend(widgetPreview->grid(), *widgetPreview->patternPalette(), scheme,
        CConfiguration::get(CFG_FABRIC_COUNT_X).toDouble(), CConfiguration::get(CFG_UNITS).toInt(),
        patternColumns, patternRows);
    // At least a cell high and at most 35 pixels: a text height of 12 gives 15, 22 stays 22, and
    // 50 gives 35.
    const int rowHeight = qMin(35, qMax(cellSize, textHeight(QStringLiteral("B"))));
    printLegend(painter, legend, top, pageWidth, pageHeight, rowHeight, newPageOf(painter));
}

int CMainWindow::printOverview(QPainter *painter)
{
    int wide = 1;
    int high = 1;
    // overviewMetrics was made from overviewFont in the constructor, so a change of the font must
    // renew the metrics too.
    overviewReportPages(pagesAcross, pagesDown, pageWidth, pageHeight, overviewMetrics, &wide, &high);
    if (pagesAcross > 1 || pagesDown > 1)
        printPageOverview(
            pagesAcross, pagesDown, wide, high, painter, overviewFont, painter->device(), newPageOf(painter));
    return 0;
}

bool CMainWindow::printChart(QPainter *painter, const std::function<bool()> &stop)
{
    const CPatternGrid grid = widgetPreview->grid();
    const bool colorBlocks = CConfiguration::get(CFG_PRINT_MODE).toInt() == PRINT_COLOR_BLOCKS;
    // The swap stays in the members after the return. It does not carry over to the next export,
    // because createPdf sets both from a new printer; a second call without that would swap them
    // back.
    if (!portrait)
        std::swap(pageWidth, pageHeight);

    // One step for five pages: 3 x 4 pages give 12 / 5 = 2. Below five pages the maximum is 0,
    // which Qt shows as a busy bar without a percentage.
    QProgressDialog progress(tr("Creating pdf..."), tr("Cancel"), 0, (pagesAcross * pagesDown) / 5, this);
    progress.setMinimumDuration(4000);
    progress.setWindowModality(Qt::WindowModal);
    // Shown before the first page, since events are processed between pages: the modal dialog then
    // keeps clicks from the wizard.
    progress.show();

    CChartProgress report = dialogChartProgress(&progress);
    // The capture copies the dialog's function before the assignment replaces it, so the new one
    // does not call itself. stop is asked first: after a failed write no events are processed.
    if (stop)
        report.wasCanceled = [stop, canceled = report.wasCanceled] { return stop() || canceled(); };
    return printChartPages(
        painter, pageLayout(), grid, colorBlocks, printMetrics, report, newPageOf(painter));
}

CChartProgress dialogChartProgress(QProgressDialog *dialog)
{
    CChartProgress report;
    // Both functions keep the bare dialog pointer, so the report must not be used after the dialog
    // is gone.
    report.wasCanceled = [dialog] {
        // A click on Cancel sets wasCanceled() only once its event is handled, so this must come
        // before the query.
        QCoreApplication::processEvents();
        return dialog->wasCanceled();
    };
    report.setValue = [dialog](int value) { dialog->setValue(value); };
    return report;
}
