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

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// Whether the folder that would hold the file (the folder of the file a link names) exists but
// may not take a new file from this process: its mode, or a read-only file system. Asked with the
// effective user and capabilities, as creating the file is.
bool takesNoNewFiles(const QString &fileName)
{
    const QFileInfo target(fileName);
    const QString resolved = target.canonicalFilePath();
    const QString folder
        = QFileInfo(resolved.isEmpty() ? target.absoluteFilePath() : resolved).absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

// The device the PDF writer draws on: it hands the bytes to the file in large pieces and keeps
// whether every piece was written whole. The PDF engine does not look at what its writes return,
// and a file system may take part of a piece (a full disk) without the file calling it an error,
// so the file is committed only when finish() says that all its bytes are on the disk.
class CCheckedOutput : public QIODevice
{
public:
    // The file is open for writing, unbuffered: this device holds the pieces.
    explicit CCheckedOutput(QFileDevice *file)
        : file(file)
    {
        open(QIODevice::WriteOnly);
    }

    // Writes what it still holds and has the system put the file's bytes on the disk; false when
    // any write or that last step failed.
    bool finish()
    {
        if (!put())
            return false;
        if (fsync(file->handle()) != 0 && errno != EINVAL) // EINVAL: cannot be synced, nothing lost
            return fail(errno);
        return true;
    }

    // The system's account of the first failure; empty when it gave none.
    QString failure() const { return reason; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (!whole)
            return -1;
        pending.append(data, length);
        if (pending.size() >= PIECE && !put())
            return -1;
        return length;
    }

private:
    bool put()
    {
        if (!whole || pending.isEmpty())
            return whole;
        errno = 0;
        const bool all = file->write(pending) == pending.size();
        const int code = errno;
        pending.clear();
        return all || fail(code);
    }

    bool fail(int code)
    {
        if (whole) {
            if (file->error() != QFileDevice::NoError)
                reason = file->errorString();
            else if (code != 0)
                reason = QString::fromLocal8Bit(std::strerror(code));
        }
        whole = false;
        return false;
    }

    static constexpr qsizetype PIECE = 1 << 20;
    QFileDevice *file;
    QByteArray pending;
    bool whole = true;
    QString reason;
};

// The message of an export that failed, with the system's account when there is one.
QString writeFailure(const QString &shownName, const QString &reason)
{
    if (reason.isEmpty())
        return CMainWindow::tr("The PDF file \"%1\" could not be created or written.").arg(shownName);
    return CMainWindow::tr("The PDF file \"%1\" could not be written: %2.").arg(shownName, reason);
}

// The system's account of the file's last error; empty when there is none.
QString fileError(const QFileDevice &file)
{
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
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

    // QSaveFile writes the PDF under a temporary name beside the chosen file (beside the file a
    // link names) and puts it in the file's place, with the file's permissions, only once every
    // byte is on the disk: a cancelled or failed export leaves an existing file as it was. A folder
    // that takes no new files has no room for the temporary file, and there the export is
    // refused: writing straight into the old file would destroy it on a cancel or a full disk, and
    // no check beforehand can promise that an overwrite in place completes. The pages are those of
    // the printer, drawn by a PDF writer on that file.
    const QString shownName = QDir::toNativeSeparators(fileName);
    const bool existed = QFileInfo(fileName).isFile();
    const QString kept = existed ? QLatin1Char(' ') + tr("The existing file is unchanged.") : QString();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (takesNoNewFiles(fileName)) {
            const QString refused = existed
                ? tr("The PDF file \"%1\" was not written: its folder does not allow new files. Pelmaro "
                     "writes a new PDF beside the old file and puts it in the old file's place only when it "
                     "is complete, so that a cancel or a full disk cannot damage the old file.")
                : tr("The PDF file \"%1\" could not be created: its folder does not allow new files.");
            QMessageBox::warning(this, tr("Pelmaro"),
                refused.arg(shownName) + kept + QLatin1Char(' ')
                    + tr("Please choose a folder in which you may create files."));
            return;
        }
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, fileError(file)) + kept);
        return;
    }
    CCheckedOutput output(&file);
    QPdfWriter writer(&output);
    writer.setResolution(printer->resolution());
    writer.setPageLayout(printer->pageLayout());

    QPainter painter;
    if (!painter.begin(&writer)) {
        file.cancelWriting();
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, QString()) + kept);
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
            tr("Creating the PDF was cancelled. No PDF file was written.") + kept, QMessageBox::Ok);
        return;
    }
    if (!ended || !output.finish()) {
        file.cancelWriting();
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, output.failure()) + kept);
        return;
    }
    if (!file.commit()) {
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, fileError(file)) + kept);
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
