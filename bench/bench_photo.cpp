// The "photo" benchmark group: the user's road with a real photo, through the real main window
// (offscreen, progress dialogs included). The photos are the bench photo (makePhoto) written as
// JPEG files of quality 90.
//
// Figures (medians of RUNS runs; a ratio is the median of the ratios of RUNS pairs, the program
// and the command line taking turns at going first, after a warm-up of both):
//   photo_to_preview_vs_cli_ratio         import of a 24 MP JPEG through the Image page plus Next
//                                         to the Pattern page, against ImageMagick's command line
//                                         doing the same operations on the same file
//   rerender_nolimit_24mp_vs_cli_ratio    the Pattern page's forced render (as Next forces it)
//                                         with the colour limit off, 24 MP photo at its default
//                                         scale, against "convert sample.miff +dither -remap
//                                         palette.png null:" on the same sample and palette
//   render_nolimit_4mp_vs_cli_ratio       the same for a pattern of about 2500 x 1650 stitches
//   limit_change_to_pattern_ms            from a step of the colour-limit box (a key press) to the
//                                         new pattern image on the page, 20 MP photo: the page's
//                                         500 ms timer and the render after it
//   rerender_limit_20mp_after_timer_ms    of that, from the firing of the page's timer to the new
//                                         pattern image (the reduction may have run meanwhile)
//   rerender_limit_20mp_flush_ms          the render forced straight after the change (as Next
//                                         forces it), so that nothing could be done while waiting
//   peak_rss_24mp_mb                      peak resident size of a child process that imports the
//                                         24 MP photo and goes on with Next and Next to the
//                                         Preview page
//   rotate_24mp_ms                        a click on Rotate Right or Rotate Left (in turns) with a
//                                         24 MP photo on the Image page until the view has
//                                         repainted: Qt's rotation of the photo into a new
//                                         picture of 96 MB (QImage::transformed, most of it),
//                                         the view's new pixmap of it, the store of the picture
//                                         and the repaint

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <Magick++.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "configuration.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "wizard/mainwindow.h"
#include "wizard/pageimage.h"
#include "wizard/pagepattern.h"

namespace {

const int RUNS = 5;
const char *const PEAK_CHILD = "PELMARO_BENCH_PEAK_CHILD";

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    return file.readLine().split(' ').value(0).toDouble();
}

// Writes the bench photo of the size as a JPEG of quality 90; false when it cannot.
bool writePhoto(const QString &fileName, int width, int height)
{
    return makePhoto(width, height).save(fileName, "JPG", 90);
}

// Answers the file dialog of the Image page's import with the file, as a user would; calls
// accepted just before the dialog is accepted.
class CImportAnswerer
{
public:
    CImportAnswerer(const QString &fileName, std::function<void()> accepted)
        : fileName(fileName)
        , accepted(std::move(accepted))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(1);
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        timer.stop();
        name->setText(fileName);
        accepted();
        static_cast<QDialog *>(dialog)->accept();
    }

    QString fileName;
    std::function<void()> accepted;
    QTimer timer;
};

// A fresh configuration and main window on the Image page.
struct CWizard
{
    CWizard()
    {
        CConfiguration::reset();
        window = std::make_unique<CMainWindow>();
        window->show();
        QTest::mouseClick(window->btnNext, Qt::LeftButton);
    }

    // Imports the photo through the browse button; the result is the time in milliseconds from
    // the file dialog's acceptance to the photo being shown and stored.
    double import(const QString &fileName)
    {
        QElapsedTimer timer;
        CImportAnswerer answerer(fileName, [&timer] { timer.start(); });
        QTest::mouseClick(window->widgetImage->buttonBrowseImage, Qt::LeftButton);
        return timer.nsecsElapsed() / 1e6;
    }

    std::unique_ptr<CMainWindow> window;
};

// Restarts sinceFired whenever the watched object receives a timer event.
class CTimerWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            sinceFired.start();
        return QObject::eventFilter(watched, event);
    }

    QElapsedTimer sinceFired;
};

// The import and Next to the Pattern page, in milliseconds.
double photoToPatternPageMs(const QString &fileName)
{
    CWizard wizard;
    QElapsedTimer timer;
    const double importMs = wizard.import(fileName);
    timer.start();
    QTest::mouseClick(wizard.window->btnNext, Qt::LeftButton);
    const double nextMs = timer.nsecsElapsed() / 1e6;
    if (wizard.window->currentPage != 2)
        std::fprintf(stderr, "photo: Next did not reach the Pattern page\n");
    return importMs + nextMs;
}

QString convertProgram()
{
    // The ImageMagick 6 program itself, not a wrapper script that may stand before it on the path.
    for (const char *name : { "convert-im6.q16", "convert-im6", "convert" }) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// Times program (in milliseconds, as it returns them) against the command line over RUNS pairs,
// after a warm-up of each; the two take turns at going first. Prints the medians of both times and
// of the pair ratios under the three names; false when the command line failed.
bool printPairedFigures(const std::function<double()> &program, const QString &convert,
    const QStringList &arguments, const std::string &programName, const std::string &cliName,
    const std::string &ratioName)
{
    const auto cli = [&]() {
        QElapsedTimer timer;
        timer.start();
        const int exitCode = QProcess::execute(convert, arguments);
        return exitCode == 0 ? timer.nsecsElapsed() / 1e6 : -1.0;
    };
    program();
    if (cli() < 0)
        return false;
    std::vector<double> ratios;
    std::vector<double> programTimes;
    std::vector<double> cliTimes;
    for (int i = 0; i < RUNS; ++i) {
        double a = 0;
        double b = 0;
        if (i % 2 == 0) {
            a = program();
            b = cli();
        } else {
            b = cli();
            a = program();
        }
        if (b < 0)
            return false;
        programTimes.push_back(a);
        cliTimes.push_back(b);
        ratios.push_back(a / b);
    }
    printFigure(programName.c_str(), median(programTimes), "ms");
    printFigure(cliName.c_str(), median(cliTimes), "ms");
    printFigure(ratioName.c_str(), median(ratios), "x");
    return true;
}

// The Pattern page's render forced with the colour limit off, as Next forces a pending render
// after the user switched the limit on and off again; in milliseconds.
double forcedRenderNoLimitMs(CPagePattern *page)
{
    page->UseMaximumColors->setChecked(true);
    page->UseMaximumColors->setChecked(false);
    const MagickCore::Image *before = CConfiguration::patternImage().constImage();
    QElapsedTimer timer;
    timer.start();
    page->flushPendingRender();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (CConfiguration::patternImage().constImage() == before)
        std::fprintf(stderr, "photo: the forced render did not render\n");
    return ms;
}

// Child mode: import, Next, Next; prints the peak resident size in megabytes.
void peakChild(const QString &fileName)
{
    {
        CWizard wizard;
        wizard.import(fileName);
        QTest::mouseClick(wizard.window->btnNext, Qt::LeftButton);
        QTest::mouseClick(wizard.window->btnNext, Qt::LeftButton);
        QApplication::processEvents();
        if (wizard.window->currentPage != 3)
            std::fprintf(stderr, "photo: the child did not reach the Preview page\n");
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            printFigure(
                "peak_rss_24mp_mb", line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0, "MB");
    }
}

} // namespace

void benchPhoto()
{
    const QByteArray child = qgetenv(PEAK_CHILD);

    // The main window keeps its settings (and the agreement) in a store of the bench's own.
    QTemporaryDir settingsDir;
    qputenv(
        "XDG_CONFIG_HOME", child.isEmpty() ? settingsDir.path().toLocal8Bit() : qgetenv("XDG_CONFIG_HOME"));
    {
        QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
        settings.setValue(QStringLiteral("License"), true);
    }
    CConfiguration::create();

    if (!child.isEmpty()) {
        peakChild(QString::fromLocal8Bit(child));
        return;
    }

    printFigure("photo_load_average_start", loadAverage(), "load");
    // PELMARO_BENCH_PHOTO_DIR keeps the photos there (and reuses them) for runs by hand.
    QTemporaryDir temporary;
    const QString keep = qEnvironmentVariable("PELMARO_BENCH_PHOTO_DIR");
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    const QString photo24 = dir.filePath(QStringLiteral("photo-24mp.jpg"));
    const QString photo20 = dir.filePath(QStringLiteral("photo-20mp.jpg"));
    const auto ensurePhoto = [](const QString &fileName, int width, int height) {
        return QFile::exists(fileName) || writePhoto(fileName, width, height);
    };
    if (!ensurePhoto(photo24, 6000, 4000) || !ensurePhoto(photo20, 5472, 3648)) {
        std::fprintf(stderr, "photo: cannot write the photos\n");
        return;
    }

    // The program against the command line.
    const QString convert = convertProgram();
    CFlossScheme *dmc = CSchemeManager::findScheme(QStringLiteral("DMC"));
    if (convert.isEmpty() || !dmc) {
        std::fprintf(stderr, "photo: no convert program or no DMC scheme\n");
    } else {
        const QString palette = dir.filePath(QStringLiteral("palette.png"));
        Magick::Image(*dmc->paletteImage()).write("png32:" + palette.toStdString());
        // The box of the default scale, as the wizard computes it.
        CConfiguration::reset();
        QImage probe(6000, 4000, QImage::Format_RGB32);
        CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(probe));
        CConfiguration::computeDefaultScale();
        const QSize box = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
        const QStringList arguments { photo24, QStringLiteral("-sample"),
            QStringLiteral("%1x%2").arg(box.width()).arg(box.height()), QStringLiteral("-quantize"),
            QStringLiteral("transparent"), QStringLiteral("+dither"), QStringLiteral("-colors"),
            QStringLiteral("10"), QStringLiteral("+dither"), QStringLiteral("-remap"), palette,
            dir.filePath(QStringLiteral("out.png")) };

        if (!printPairedFigures([&photo24] { return photoToPatternPageMs(photo24); }, convert, arguments,
                "photo_to_pattern_page_24mp_ms", "photo_cli_24mp_ms", "photo_to_preview_vs_cli_ratio"))
            std::fprintf(stderr, "photo: convert failed\n");

        // Renders with the colour limit off, at the default scale and at a scale that makes a
        // pattern of about 2500 x 1650 stitches, against the command line's remap of the sample.
        CWizard wizard;
        wizard.import(photo24);
        QTest::mouseClick(wizard.window->btnNext, Qt::LeftButton);
        CPagePattern *page = wizard.window->widgetPattern;
        const QString sample = dir.filePath(QStringLiteral("sample.miff"));
        const QStringList remap { sample, QStringLiteral("+dither"), QStringLiteral("-remap"), palette,
            QStringLiteral("null:") };
        const std::pair<int, const char *> sizes[] { { 0, "rerender_nolimit_24mp" },
            { 41, "render_nolimit_4mp" } };
        for (const auto &[scale, name] : sizes) {
            if (scale > 0) {
                page->PatternScale->setValue(scale);
                page->flushPendingRender();
            }
            Magick::Image(CConfiguration::sampledImage()).write("miff:" + sample.toStdString());
            const std::string prefix(name);
            if (!printPairedFigures([page] { return forcedRenderNoLimitMs(page); }, convert, remap,
                    prefix + "_ms", prefix + "_cli_ms", prefix + "_vs_cli_ratio"))
                std::fprintf(stderr, "photo: convert failed on the sample\n");
        }
    }

    // Colour-limit changes on the Pattern page of the 20 MP photo, as the user meets them: a key
    // press on the box, then the page's half-second timer (the colour reduction may run while it
    // waits) and the render to the new pattern image. Then the same render forced straight after
    // the change, as Next forces a pending render.
    {
        CWizard wizard;
        wizard.import(photo20);
        QTest::mouseClick(wizard.window->btnNext, Qt::LeftButton);
        CPagePattern *page = wizard.window->widgetPattern;
        CTimerWatch watch;
        page->installEventFilter(&watch);
        page->MaximumColors->setFocus();
        std::vector<double> changeTimes;
        std::vector<double> afterTimerTimes;
        for (int i = 0; i < RUNS; ++i) {
            const MagickCore::Image *before = CConfiguration::patternImage().constImage();
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(page->MaximumColors, i % 2 ? Qt::Key_Down : Qt::Key_Up);
            while (CConfiguration::patternImage().constImage() == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            page->graphicsViewPattern->viewport()->repaint();
            changeTimes.push_back(timer.nsecsElapsed() / 1e6);
            afterTimerTimes.push_back(watch.sinceFired.nsecsElapsed() / 1e6);
        }
        page->removeEventFilter(&watch);
        printFigure("limit_change_to_pattern_ms", median(changeTimes), "ms");
        printFigure("rerender_limit_20mp_after_timer_ms", median(afterTimerTimes), "ms");

        std::vector<double> times;
        for (int i = 0; i < RUNS; ++i) {
            // Always a new value, so that every run renders.
            page->MaximumColors->setValue(page->MaximumColors->value() == 10 ? 12 : 10);
            const MagickCore::Image *before = CConfiguration::patternImage().constImage();
            QElapsedTimer timer;
            timer.start();
            page->flushPendingRender();
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (CConfiguration::patternImage().constImage() == before)
                std::fprintf(stderr, "photo: the forced render did not render\n");
        }
        printFigure("rerender_limit_20mp_flush_ms", median(times), "ms");
    }

    // Rotations of the 24 MP photo on the Image page, until the view has been repainted.
    {
        CWizard wizard;
        wizard.import(photo24);
        QApplication::processEvents();
        std::vector<double> times;
        for (int i = 0; i < RUNS; ++i) {
            QPushButton *button = i % 2 ? wizard.window->widgetImage->buttonRotateLeft
                                        : wizard.window->widgetImage->buttonRotateRight;
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(button, Qt::LeftButton);
            wizard.window->widgetImage->graphicsView->viewport()->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        printFigure("rotate_24mp_ms", median(times), "ms");
    }

    // Peak memory in a child process of this program.
    std::vector<double> peaks;
    for (int i = 0; i < 3; ++i) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(PEAK_CHILD), photo24);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsDir.path());
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("photo") });
        process.waitForFinished(-1);
        const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
        if (parts.value(0) == "peak_rss_24mp_mb")
            peaks.push_back(parts.value(1).toDouble());
    }
    if (!peaks.empty())
        printFigure("peak_rss_24mp_mb", median(peaks), "MB");
    printFigure("photo_load_average_end", loadAverage(), "load");
}
