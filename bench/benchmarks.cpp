/*
 * Supplies what the benchmark groups share: the table from names to functions, and a synthetic
 * picture. The picture is built in layers on one image: gradients written pixel by pixel, shapes
 * painted over them, then noise added to the result. Shapes and noise draw from one seeded
 * generator, so an added or removed draw changes everything after it.
 */
#include "benchmarks.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <random>

void benchEditor();
void benchStitches();
void benchPipeline();
void benchPdf();
void benchPreview();
void benchPhoto();
void benchOpen();

std::map<std::string, std::function<void()>> allBenchmarks()
{
    // std::map iterates in key order, so the groups run as editor, open, pdf, photo, pipeline,
    // preview, stitches, whatever the order here.
    std::map<std::string, std::function<void()>> benchmarks;
    benchmarks["editor"] = benchEditor;
    benchmarks["stitches"] = benchStitches;
    benchmarks["pipeline"] = benchPipeline;
    benchmarks["pdf"] = benchPdf;
    benchmarks["preview"] = benchPreview;
    benchmarks["photo"] = benchPhoto;
    benchmarks["open"] = benchOpen;
    return benchmarks;
}

QImage makePhoto(int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    // Sky-like and ground-like gradients.
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            // The top left pixel gets (60, 110, 230); towards the bottom right the values near
            // (240, 130, 80).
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
        // For a shorter side of 1000 pixels the radius runs from 20 to 140.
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
            // Three to seven corners: i = 5 gives 3, i = 4 gives 7. The first is already set at
            // angle 0, so the loop starts at k = 1.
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
    // The painter has to finish with the image before its pixels are changed directly below.
    painter.end();

    // Fine sensor-like noise.
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            // Red and blue share this draw while green gets its own, so the noise shifts the hue
            // too. The clamp matters near the ends: 252 + 6 becomes 255, where qRgb() would wrap
            // 258 to 2.
            const int n = noise(random);
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + noise(random), 0, 255),
                std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return photo;
}
