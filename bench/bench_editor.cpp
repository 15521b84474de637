// The "editor" benchmark group: repainting the pattern editor.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <vector>

#include "benchmarks.h"
#include "configuration.h"
#include "editor/editor.h"
#include "imaging/imageconversion.h"
#include "wizard/pagepreview.h"

namespace {

// A 500 x 500 pattern of 64 colours in bands, converted by the Preview page as the wizard does.
void loadPattern(CPagePreview &page)
{
    QImage image(500, 500, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x / 63) * 32, (y / 63) * 32, ((x + y) % 4) * 64));
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(image));
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::setSourceImage(toImage(image, {}));
    CConfiguration::scaleImage();
    page.convert();
}

// Median time of one synchronous repaint of the editor's visible part, in milliseconds.
double editorRepaintMs()
{
    CConfiguration::create();
    CPagePreview page;
    loadPattern(page);

    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *editor = new CEditor(&area);
    area.setWidget(editor);
    area.resize(1640, 1040);
    area.show();
    QApplication::processEvents();
    area.resize(area.size() + (QSize(1600, 1000) - area.viewport()->size()));
    editor->setPage(&page);
    editor->setZoom(10);
    // Somewhere in the middle of the pattern.
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() / 2);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();

    const QRect visible(-editor->pos(), area.viewport()->size());
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        editor->repaint(visible);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

void benchEditor()
{
    printFigure("editor_repaint_zoom10_ms", editorRepaintMs(), "ms");
}
