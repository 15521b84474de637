// The image-to-pattern pipeline on a 12-megapixel photo, against ImageMagick's command line doing
// the same operations (sample, optional reduction in the transparent colour space, remap onto
// the DMC palette without dithering) on an uncompressed copy of the same photo; and what a
// request for the colour reduction ahead costs the GUI thread.

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "benchmarks.h"
#include "configuration.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "imaging/quantizeahead.h"
#include "shell/imageprogress.h"

namespace {

const int PHOTO_WIDTH = 4000;
const int PHOTO_HEIGHT = 3000;
const int RUNS = 5;

// Median of RUNS, in milliseconds.
double medianMs(const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

void benchPipeline()
{
    CConfiguration::create();
    CFlossScheme *dmc = CSchemeManager::findScheme(QStringLiteral("DMC"));
    if (!dmc) {
        std::fprintf(stderr, "pipeline: the DMC scheme is not loaded\n");
        return;
    }

    const QImage photo = makePhoto(PHOTO_WIDTH, PHOTO_HEIGHT);
    const double pixels = double(photo.width()) * photo.height();
    QProgressDialog *noDialog = nullptr;

    Magick::Image source;
    const double toImageMs = medianMs([&] { source = toImage(photo, noDialog); });
    printFigure("to_image_ns_per_pixel", toImageMs * 1e6 / pixels, "ns");

    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(photo));
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
    CConfiguration::computeDefaultScale();
    CConfiguration::setSourceImage(source);
    const int maxColors = 10;
    CConfiguration::set(CFG_MAX_COLORS, maxColors);

    CConfiguration::set(CFG_USE_MAX_COLORS, true);
    const double limitMs = medianMs([] { CConfiguration::convertToPatternColors(); });
    printFigure("convert_limit10_ms", limitMs, "ms");

    QImage pattern;
    const double toQImageMs
        = medianMs([&] { pattern = toQImage(CConfiguration::patternImage(), noDialog, true); });

    CConfiguration::set(CFG_USE_MAX_COLORS, false);
    const double noLimitMs = medianMs([] { CConfiguration::convertToPatternColors(); });
    printFigure("convert_nolimit_ms", noLimitMs, "ms");
    printFigure("to_qimage_ms", toQImageMs, "ms");

    // What a request for the colour reduction ahead costs the calling (GUI) thread, for the sample
    // of a 24 MP photo at 100 %: the worker copies the pixels, not the request.
    {
        const Magick::Image large = toImage(makePhoto(6000, 4000), noDialog);
        CQuantizeAhead ahead;
        std::vector<double> times;
        for (int i = 0; i < RUNS; ++i) {
            QElapsedTimer timer;
            timer.start();
            ahead.request(1, maxColors + i, large);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        printFigure("reduction_request_24mp_ms", median(times), "ms");
    }

    // The command line reads an uncompressed copy (PAM), so that its reading stands against toImage.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    if (convert.isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "pipeline: ImageMagick's convert is not available\n");
        return;
    }
    const QString photoPath = dir.filePath(QStringLiteral("photo.pam"));
    const QString palettePath = dir.filePath(QStringLiteral("palette.png"));
    Magick::Image(source).write("pam:" + photoPath.toStdString());
    Magick::Image(*dmc->paletteImage()).write("png32:" + palettePath.toStdString());

    const QSize box = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
    const QStringList arguments { photoPath, QStringLiteral("-sample"),
        QStringLiteral("%1x%2").arg(box.width()).arg(box.height()), QStringLiteral("-quantize"),
        QStringLiteral("transparent"), QStringLiteral("+dither"), QStringLiteral("-colors"),
        QString::number(maxColors), QStringLiteral("+dither"), QStringLiteral("-remap"), palettePath,
        QStringLiteral("pam:") + dir.filePath(QStringLiteral("pattern.pam")) };
    bool cliOk = true;
    const double cliMs = medianMs([&] { cliOk = cliOk && QProcess::execute(convert, arguments) == 0; });
    if (!cliOk) {
        std::fprintf(stderr, "pipeline: convert failed\n");
        return;
    }
    printFigure("cli_same_ops_ms", cliMs, "ms");
    printFigure("conversion_vs_cli_ratio", (toImageMs + limitMs + toQImageMs) / cliMs, "x");
}
