#pragma once

#include <QPixmap>
#include <QSet>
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

    // Renders the preview, then shows the pattern size. False when the render was refused (a
    // pattern larger than ImageMagick may make) or failed: the user has been told, and the controls
    // show the settings of the pattern shown again.
    bool updatePreview();
    // As updatePreview, for a pattern image the pipeline has just made with the current
    // settings: shows it without running the pipeline again.
    void showConvertedPattern();
    // Shows CFG_PATTERN_SCALE in the scale box; starts no render.
    void updateScale();
    // Runs a render that is still waiting for the restart timer now, so the pattern image matches
    // the controls. Called before the stitch conversion reads the pattern image. False when that
    // render was refused or failed (as updatePreview).
    bool flushPendingRender();
    // After the configuration was reset: drops a pending render, fills the controls again from the
    // configuration and clears the preview and the size label.
    void resetControls();

protected:
    void timerEvent(QTimerEvent *event) override;
    // Follows the keys held on the two spin boxes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // Qt 6 combo boxes signal the index only; the scheme title is the item's text.
    void on_FlossScheme_currentIndexChanged(int index);
    void on_UseMaximumColors_toggled(bool checked);
    void on_MaximumColors_valueChanged(int);
    void on_PatternScale_valueChanged(int patternScale);

private:
    void initControls();
    // Shows the configuration's scheme, scale and colour limit in the controls, without reacting.
    void showConfiguredSettings();
    void restartTimer();
    // Starts the 150 ms timer of the colour reduction ahead of the render, or starts it again.
    void restartReductionTimer();
    // Kills the timer id names, if one is pending, and sets id to -1.
    void stopTimer(int &id);
    // Runs the pipeline (unless convert is false) and shows the pattern image. False when the
    // pattern size was refused or ImageMagick failed: the settings are put back (putBackShown).
    bool renderPreview(bool convert = true);
    // True when ImageMagick's limits let the pipeline make the pattern of the settings; else tells
    // the user, naming the largest scale that fits and the limit that decides it.
    bool patternFits();
    void updateSizeLabel();
    // The settings of the pattern image shown, kept after every render.
    void keepShown();
    // Puts the settings of the pattern image shown back into the configuration and the controls,
    // and drops the pending timers.
    void putBackShown();

    // The settings that made the pattern image shown.
    struct CShownSettings
    {
        bool valid = false; // false until a pattern image was shown
        QString scheme;
        int scale = 0;
        bool useMaximum = false;
        int maximum = 0;
    };

    int timerId; // the pending restart timer, -1 when none is pending
    int reductionTimerId; // the pending timer of the reduction ahead, -1 when none is pending
    QPixmap preview;
    CShownSettings shown;
    QSet<int> heldKeys; // keys held down on a spin box (auto-repeating, perhaps)
};
