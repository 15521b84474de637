// The whole PDF export of a pattern (cover, legend, page overview, chart in colour blocks), drawn
// by the same section functions the main window's export calls, onto a PDF printer. Each figure
// is the median of RUNS exports.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "benchmarks.h"
#include "chartpages.h"
#include "coverpage.h"
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "flosslegend.h"
#include "pagelayout.h"
#include "pageoverview.h"
#include "shell/applicationfonts.h"
#include "stitches/paletteentry.h"
#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"

namespace {

const int COLOURS = 50;
const int RUNS = 5;

struct PdfRun
{
    double seconds = 0.0;
    double megabytes = 0.0;
};

// A size × size pattern of COLOURS flosses of the DMC scheme in irregular patches.
void makePattern(int size, CFlossScheme *scheme, CPatternGrid &grid, CPatternPalette &palette)
{
    grid = CPatternGrid(size, size);
    for (int i = 0; i < COLOURS; ++i) {
        const CFloss *floss = scheme->flosses().value(i * 7 % scheme->count());
        auto *entry = new CPaletteEntry(floss->name(), QChar(0x41 + i), 1, 2, 1);
        entry->setColor(floss->color());
        palette.insert(i, entry);
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int index = ((x / 7) * 13 + (y / 5) * 7 + (x * y) % 3) % COLOURS;
            CCellColor cell(palette.entries().value(index)->color());
            cell.index = index;
            cell.symbol = palette.entries().value(index)->symbol();
            grid.cell(x, y) = cell;
        }
    }
}

// One timed export of the pattern: from opening the printer to the closed file.
PdfRun exportPdf(int size, CFlossScheme *scheme, const CPatternGrid &grid, const CPatternPalette &palette)
{
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(120, 160, 200));
    const QPixmap picture = QPixmap::fromImage(photo);

    // PELMARO_BENCH_PDF_DIR keeps the documents there for a look.
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("PELMARO_BENCH_PDF_DIR");
    const QString fileName
        = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/pattern_%1.pdf").arg(size);

    QElapsedTimer timer;
    timer.start();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    const QRect pageRect = printer.pageRect(QPrinter::DevicePixel).toRect();
    const auto newPage = [&printer] { printer.newPage(); };

    QPainter painter(&printer);
    const QFontMetrics printMetrics = painter.fontMetrics();
    const QString family = QStringLiteral("Meta Offc Pro");
    const CCoverFonts fonts { QFont(family, 26, QFont::Bold), QFont(family, 18, QFont::Bold),
        QFont(family, 12, QFont::Bold), QFont(family, 12, QFont::Normal, true) };
    CCoverTexts texts;
    texts.title = QStringLiteral("Benchmark");
    texts.instructions = QStringLiteral("Two strands.");
    printCoverPage(&painter, QRect(QPoint(0, 0), pageRect.size()), texts, picture, fonts,
        QFontMetrics(fonts.copyright).lineSpacing(), newPage);

    CPageLayout layout;
    layout.pageWidth = pageRect.width();
    layout.pageHeight = pageRect.height();
    layout.cellSize = 15;
    layout.patternWidth = size * 15;
    layout.patternHeight = size * 15;
    layout.patternColumns = size;
    layout.patternRows = size;
    layout.cellsAcross = layout.pageWidth / 15;
    layout.cellsDown = layout.pageHeight / 15;
    layout.marginTextWidth = printMetrics.boundingRect(QStringLiteral("555")).width();
    layout.layout();

    const CLegend legend = buildLegend(grid, palette, scheme, 14.0, 1, size, size);
    printLegend(&painter, legend, 0, layout.pageWidth, layout.pageHeight,
        qMin(35, qMax(15, printMetrics.boundingRect(QStringLiteral("B")).height())), newPage);

    const QFont overviewFont(family, 6);
    int wide = 1;
    int high = 1;
    overviewReportPages(layout.pagesAcross, layout.pagesDown, layout.pageWidth, layout.pageHeight,
        QFontMetrics(overviewFont), &wide, &high);
    if (layout.pagesAcross > 1 || layout.pagesDown > 1)
        printPageOverview(
            layout.pagesAcross, layout.pagesDown, wide, high, &painter, overviewFont, &printer, newPage);

    if (!layout.portrait)
        std::swap(layout.pageWidth, layout.pageHeight);
    printChartPages(&painter, layout, grid, true, printMetrics, CChartProgress(), newPage);
    painter.end();
    PdfRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.megabytes = QFileInfo(fileName).size() / (1024.0 * 1024.0);
    return run;
}

// The median time and size of RUNS exports of a size × size pattern.
void benchPdfSize(int size)
{
    CFlossScheme *scheme = CSchemeManager::findScheme(QStringLiteral("DMC"));
    if (!scheme || scheme->count() == 0) {
        std::fprintf(stderr, "pdf: no DMC scheme\n");
        return;
    }
    CPatternGrid grid;
    CPatternPalette palette;
    makePattern(size, scheme, grid, palette);
    std::vector<double> seconds;
    std::vector<double> megabytes;
    for (int i = 0; i < RUNS; ++i) {
        const PdfRun run = exportPdf(size, scheme, grid, palette);
        seconds.push_back(run.seconds);
        megabytes.push_back(run.megabytes);
    }
    const std::string prefix = "pdf_" + std::to_string(size);
    printFigure((prefix + "_s").c_str(), median(seconds), "s");
    printFigure((prefix + "_mb").c_str(), median(megabytes), "MB");
}

} // namespace

void benchPdf()
{
    registerApplicationFonts();
    benchPdfSize(200);
    benchPdfSize(500);
    benchPdfSize(1000);
}
