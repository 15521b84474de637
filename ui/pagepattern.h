#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "ui_pagepattern.h"

class QTimerEvent;

// Pattern page: floss scheme, pattern scale and colour limit, each stored in the configuration,
// with a preview of the pattern image (one pixel per stitch) and the pattern size in stitches.
// A scheme change renders at once; scale and colour-limit changes share one 500 ms restart timer.
// A colour-limit change that stays for 150 ms starts the colour reduction on a worker thread,
// for the render to pick up.
class CPagePattern : public QWidget, public Ui::CPagePattern
{
    Q_OBJECT

public:
    explicit CPagePattern(QWidget *parent = nullptr);
    ~CPagePattern() override;

    // Renders the preview, then shows the pattern size.
    void updatePreview();
    // As updatePreview, for a pattern image the pipeline has just made with the current
    // settings: shows it without running the pipeline again.
    void showConvertedPattern();
    // Shows CFG_PATTERN_SCALE in the scale box; starts no render.
    void updateScale();
    // Runs a render that is still waiting for the restart timer now, so the pattern image matches
    // the controls. Called before the stitch conversion reads the pattern image.
    void flushPendingRender();
    // After the configuration was reset: drops a pending render, fills the controls again from the
    // configuration and clears the preview and the size label.
    void resetControls();

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    // Qt 6 combo boxes signal the index only; the scheme title is the item's text.
    void on_FlossScheme_currentIndexChanged(int index);
    void on_UseMaximumColors_toggled(bool checked);
    void on_MaximumColors_valueChanged(int);
    void on_PatternScale_valueChanged(int patternScale);

private:
    void initControls();
    void restartTimer();
    // Starts the 150 ms timer of the colour reduction ahead of the render, or starts it again.
    void restartReductionTimer();
    // Kills the timer id names, if one is pending, and sets id to -1.
    void stopTimer(int &id);
    // Runs the pipeline (unless convert is false) and shows the pattern image.
    void renderPreview(bool convert = true);
    void updateSizeLabel();

    int timerId; // the pending restart timer, -1 when none is pending
    int reductionTimerId; // the pending timer of the reduction ahead, -1 when none is pending
    QPixmap preview;
};
