// The "preview" benchmark group: Next from the Pattern page to the Preview page, as the user waits for
// it. The real main window (offscreen) converts a photo-like picture to a pattern of the given size
// in cells; then Next on the Pattern page is timed until the Preview page has been painted, progress
// dialogs included, and Back returns for the next run.
//
// Each size runs in a child process of its own (the same program with PELMARO_BENCH_PREVIEW_CHILD set
// to the size), so that its peak resident size says what this path costs and nothing else.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchmarks.h"
#include "configuration.h"
#include "wizard/mainwindow.h"
#include "wizard/pagepreview.h"

namespace {

const int RUNS = 5;
const char CHILD_VARIABLE[] = "PELMARO_BENCH_PREVIEW_CHILD";

long residentKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(status.readAll());
    const QRegularExpression pattern(QStringLiteral("%1:\\s*(\\d+)").arg(QLatin1String(field)));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// CPU time of the calling thread, in milliseconds: on a busy machine it says what the step costs
// apart from the waits for a free core.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Lets the high-water mark of the resident size start again from the current size.
void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// In the child: converts a width × height photo at scale 100 with Next on the Image page, then times
// RUNS times Next on the Pattern page. Prints the medians of the wall and the thread CPU time, the
// peak resident size while those Nexts ran and the resident size before them.
void runChild(int width, int height)
{
    QSettings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"))
        .setValue(QStringLiteral("License"), true);
    CConfiguration::create();
    CMainWindow window;
    window.resize(1280, 900);
    window.show();

    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(makePhoto(width, height)));
    CConfiguration::set(CFG_IMAGE_MODIFIED, true);
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    window.currentPage = 1;
    window.ui_stackedWidget->setCurrentIndex(1);
    window.updateNavigation();
    window.btnNext->click();
    QApplication::processEvents();
    if (window.currentPage != 2) {
        std::fprintf(stderr, "preview: the picture was not converted\n");
        return;
    }

    const long before = residentKb("VmRSS");
    resetPeakResident();
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        window.btnNext->click();
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpuTimes.push_back(threadCpuMs() - cpuStart);
        // PELMARO_BENCH_VERBOSE shows every run.
        if (qEnvironmentVariableIsSet("PELMARO_BENCH_VERBOSE"))
            std::fprintf(stderr, "preview run %d: %.1f ms, %d colours\n", run, times.back(),
                int(window.widgetPreview->patternPalette()->entries().size()));
        const CPatternGrid grid = window.widgetPreview->grid();
        if (window.currentPage != 3 || grid.width() != width || grid.height() != height) {
            std::fprintf(stderr, "preview: Next did not reach a %d x %d pattern\n", width, height);
            return;
        }
        window.btnPrevious->click();
        QApplication::processEvents();
    }
    const long peak = residentKb("VmHWM");
    std::printf(
        "ms %.3f\ncpu_ms %.3f\npeak_kb %ld\nbefore_kb %ld\n", median(times), median(cpuTimes), peak, before);
}

// Runs one size in a child process and prints its figures.
void measure(int width, int height)
{
    QTemporaryDir config;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("%1x%2").arg(width).arg(height));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("preview") });
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "preview: the %d x %d child failed\n", width, height);
        return;
    }
    double ms = -1;
    double cpuMs = -1;
    double peakKb = -1;
    double beforeKb = -1;
    const QStringList lines = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() != 2)
            continue;
        if (parts[0] == QLatin1String("ms"))
            ms = parts[1].toDouble();
        else if (parts[0] == QLatin1String("cpu_ms"))
            cpuMs = parts[1].toDouble();
        else if (parts[0] == QLatin1String("peak_kb"))
            peakKb = parts[1].toDouble();
        else if (parts[0] == QLatin1String("before_kb"))
            beforeKb = parts[1].toDouble();
    }
    if (ms < 0) {
        std::fprintf(stderr, "preview: no figures from the %d x %d child\n", width, height);
        return;
    }
    const std::string prefix = "preview_" + std::to_string(width) + "x" + std::to_string(height);
    printFigure((prefix + "_ms").c_str(), ms, "ms");
    printFigure((prefix + "_cpu_ms").c_str(), cpuMs, "ms");
    printFigure((prefix + "_peak_mb").c_str(), peakKb / 1024.0, "MB");
    printFigure((prefix + "_added_mb").c_str(), (peakKb - beforeKb) / 1024.0, "MB");
}

} // namespace

void benchPreview()
{
    const QString child = qEnvironmentVariable(CHILD_VARIABLE);
    if (!child.isEmpty()) {
        const QStringList size = child.split(QLatin1Char('x'));
        if (size.size() == 2)
            runChild(size[0].toInt(), size[1].toInt());
        return;
    }
    measure(3000, 2000);
    measure(6000, 4000);
}
