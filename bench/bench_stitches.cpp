/*
 * Times convertToStitches() on a synthetic image and prints one figure. The colours come from the
 * DMC scheme without duplicates, a seeded generator spreads them over the image, and the same
 * image and settings then go through five conversions, whose median is reported.
 */
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QVector>

#include <algorithm>

#include "benchmarks.h"
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "stitches/stitchconversion.h"

// The stitch conversion without its dialog: a 1000 x 1000 pattern image in 400 DMC colours, scattered
// at random so that neighbouring cells rarely share a colour.
void benchStitches()
{
    const int size = 1000;
    const int colourCount = 400;

    CFlossScheme *scheme = CSchemeManager::findScheme(QStringLiteral("DMC"));
    QVector<QRgb> colours;
    QSet<QRgb> seen;
    if (scheme) {
        for (const CFloss *floss : scheme->flosses()) {
            const QRgb rgb = floss->color().rgba();
            // Flosses with equal RGB values count once, or the palette could end up with fewer
            // entries than colourCount.
            if (!seen.contains(rgb) && colours.size() < colourCount) {
                seen.insert(rgb);
                colours.append(rgb);
            }
        }
    }
    for (int i = 0; colours.size() < colourCount; ++i) {
        const QRgb rgb = qRgb(i % 256, (i * 7) % 256, 255 - i % 256);
        if (!seen.contains(rgb)) {
            seen.insert(rgb);
            colours.append(rgb);
        }
    }

    QImage image(size, size, QImage::Format_ARGB32);
    // The fixed seed gives the same cells on each start, so figures from different builds compare.
    QRandomGenerator random(20240611);
    for (int y = 0; y < size; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x)
            line[x] = colours.at(int(random.bounded(colourCount)));
    }

    CStitchConversionSettings settings;
    settings.flossName = [scheme](const QColor &c) { return scheme ? scheme->flossName(c) : QString(); };
    int rowsSeen = 0;
    settings.beforeRow = [&rowsSeen](int) {
        ++rowsSeen;
        return true;
    };

    QVector<double> times;
    int entries = 0;
    for (int run = 0; run < 5; ++run) {
        // Each run gets an empty grid and palette, made before the timer starts.
        CPatternGrid grid;
        CPatternPalette palette;
        QElapsedTimer timer;
        timer.start();
        convertToStitches(image, grid, palette, settings);
        times.append(double(timer.nsecsElapsed()) / 1.0e6);
        entries = palette.entries().size();
    }
    std::sort(times.begin(), times.end());
    // With 1,000,000 cells each colour is expected about 2,500 times, so practically all 400
    // occur. A mismatch is only reported; the figure is still printed.
    if (entries != colourCount)
        std::fprintf(stderr, "stitches: %d palette entries, expected %d\n", entries, colourCount);
    printFigure("stitch_conversion_1000_ms", times.at(times.size() / 2), "ms");
}
