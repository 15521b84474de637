// The "photo" benchmark group: the user's road with a real photo, through the real main window
// (offscreen, progress dialogs included). The photo is one the bench paints and writes as a JPEG
// of quality 90: smooth gradients, shapes with hard and soft edges, and fine noise, so that the
// decoder and the colour reduction work as they do on a camera picture.
//
// Figures (medians of RUNS runs):
//   photo_to_preview_vs_cli_ratio  import of a 24 MP JPEG through the Image page plus Next to the
//                                  Pattern page, against ImageMagick's command line doing the same
//                                  operations on the same file, A B A B in one process; the median
//                                  of the pair ratios
//   rerender_limit_20mp_ms         Pattern page render after a colour-limit change, 20 MP photo,
//                                  from the firing of the page's timer to the new pattern image
//   rerender_limit_20mp_flush_ms   the same render forced straight after the change (as Next
//                                  forces it), so that nothing could be done while waiting
//   peak_rss_24mp_mb               peak resident size of a child process that imports the 24 MP
//                                  photo and goes on with Next and Next to the Preview page
//   rotate_24mp_ms                 Rotate Right of a 24 MP photo until the view has repainted

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <Magick++.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "benchmarks.h"
#include "configuration.h"
#include "flossscheme.h"
#include "mainwindow.h"
#include "pageimage.h"
#include "pagepattern.h"
#include "schememanager.h"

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

// Writes a photo-like picture of the size as a JPEG of quality 90; false when it cannot.
bool writePhoto(const QString &fileName, int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    // Sky-like and ground-like gradients.
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const int r = int(60 + 150 * v + 30 * u);
            const int g = int(110 + 90 * (1 - v) * u + 20 * v);
            const int b = int(200 - 120 * v + 30 * (1 - u));
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }

    // Shapes: soft blobs, hard-edged polygons and thin lines, placed at random but the same each time.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width, height);
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(unit(random) * width, unit(random) * height);
        const double radius = side * (0.02 + 0.12 * unit(random));
        const QColor colour
            = QColor::fromHsvF(unit(random), 0.3 + 0.6 * unit(random), 0.2 + 0.8 * unit(random));
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0.0, colour.lighter(150));
        gradient.setColorAt(0.7, colour);
        gradient.setColorAt(1.0, colour.darker(200));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        if (i % 3 == 0) {
            painter.drawEllipse(centre, radius, radius * (0.5 + unit(random)));
        } else {
            QPainterPath path;
            path.moveTo(centre + QPointF(radius, 0));
            const int corners = 3 + i % 5;
            for (int k = 1; k < corners; ++k) {
                const double angle = 2 * M_PI * k / corners;
                const double reach = radius * (0.6 + 0.4 * unit(random));
                path.lineTo(centre + QPointF(reach * std::cos(angle), reach * std::sin(angle)));
            }
            path.closeSubpath();
            painter.drawPath(path);
        }
    }
    for (int i = 0; i < 200; ++i) {
        painter.setPen(QPen(QColor::fromHsvF(unit(random), 0.5, unit(random)), 1 + 4 * unit(random)));
        painter.drawLine(QPointF(unit(random) * width, unit(random) * height),
            QPointF(unit(random) * width, unit(random) * height));
    }
    painter.end();

    // Fine sensor-like noise.
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const int n = noise(random);
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + noise(random), 0, 255),
                std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return photo.save(fileName, "JPG", 90);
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
    Magick::InitializeMagick(nullptr);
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

    // The program against the command line, alternately.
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

        std::vector<double> ratios;
        std::vector<double> programMs;
        std::vector<double> cliMs;
        photoToPatternPageMs(photo24); // warm-up of the program's and the system's caches
        for (int i = 0; i < RUNS; ++i) {
            const double a = photoToPatternPageMs(photo24);
            QElapsedTimer timer;
            timer.start();
            const int exitCode = QProcess::execute(convert, arguments);
            const double b = timer.nsecsElapsed() / 1e6;
            if (exitCode != 0) {
                std::fprintf(stderr, "photo: convert failed\n");
                break;
            }
            programMs.push_back(a);
            cliMs.push_back(b);
            ratios.push_back(a / b);
        }
        if (!ratios.empty()) {
            printFigure("photo_to_pattern_page_24mp_ms", median(programMs), "ms");
            printFigure("photo_cli_24mp_ms", median(cliMs), "ms");
            printFigure("photo_to_preview_vs_cli_ratio", median(ratios), "x");
        }
    }

    // Renders after a colour-limit change: as the user meets them, from the firing of the page's
    // half-second timer to the new pattern image (the colour reduction may have run while the
    // timer waited), and forced straight after the change, as Next forces a pending render.
    {
        CWizard wizard;
        wizard.import(photo20);
        QTest::mouseClick(wizard.window->btnNext, Qt::LeftButton);
        CPagePattern *page = wizard.window->widgetPattern;
        CTimerWatch watch;
        page->installEventFilter(&watch);
        std::vector<double> times;
        for (int i = 0; i < RUNS; ++i) {
            const MagickCore::Image *before = CConfiguration::patternImage().constImage();
            page->MaximumColors->setValue(i % 2 ? 10 : 12);
            while (CConfiguration::patternImage().constImage() == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            times.push_back(watch.sinceFired.nsecsElapsed() / 1e6);
        }
        page->removeEventFilter(&watch);
        printFigure("rerender_limit_20mp_ms", median(times), "ms");

        times.clear();
        for (int i = 0; i < RUNS; ++i) {
            page->MaximumColors->setValue(i % 2 ? 10 : 12);
            QElapsedTimer timer;
            timer.start();
            page->flushPendingRender();
            times.push_back(timer.nsecsElapsed() / 1e6);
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
