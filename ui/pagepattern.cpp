#include "pagepattern.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTimerEvent>

#include "configuration.h"
#include "imageprogress.h"
#include "schememanager.h"

CPagePattern::CPagePattern(QWidget *parent)
    : QWidget(parent)
    , timerId(-1)
    , reductionTimerId(-1)
{
    setupUi(this);
    initControls();
}

CPagePattern::~CPagePattern() = default;

void CPagePattern::initControls()
{
    {
        const QSignalBlocker blockScheme(FlossScheme);
        const QSignalBlocker blockUseMaximum(UseMaximumColors);
        const QSignalBlocker blockMaximum(MaximumColors);
        const QSignalBlocker blockScale(PatternScale);

        FlossScheme->addItems(CSchemeManager::schemeNames());
        FlossScheme->setCurrentIndex(FlossScheme->findText(
            CConfiguration::get(CFG_FLOSS_SCHEME).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        PatternScale->setValue(CConfiguration::get(CFG_PATTERN_SCALE).toInt());
        const bool useMaximum = CConfiguration::get(CFG_USE_MAX_COLORS).toBool();
        UseMaximumColors->setChecked(useMaximum);
        MaximumColors->setValue(CConfiguration::get(CFG_MAX_COLORS).toInt());
        MaximumColors->setEnabled(useMaximum);
    }
    graphicsViewPattern->setCropEnabled(false);
}

void CPagePattern::resetControls()
{
    stopTimer(timerId);
    stopTimer(reductionTimerId);
    {
        const QSignalBlocker blockScheme(FlossScheme);
        FlossScheme->clear();
    }
    initControls();
    preview = QPixmap();
    graphicsViewPattern->reset();
    FinalSize->clear();
}

void CPagePattern::updatePreview()
{
    renderPreview();
    updateSizeLabel();
}

void CPagePattern::showConvertedPattern()
{
    renderPreview(false);
    updateSizeLabel();
}

void CPagePattern::updateScale()
{
    const QSignalBlocker block(PatternScale);
    PatternScale->setValue(CConfiguration::get(CFG_PATTERN_SCALE).toInt());
}

void CPagePattern::flushPendingRender()
{
    // A reduction started now would only compete with the render's own.
    stopTimer(reductionTimerId);
    if (timerId == -1)
        return;
    stopTimer(timerId);
    updatePreview();
}

void CPagePattern::restartTimer()
{
    stopTimer(timerId);
    timerId = startTimer(500);
}

void CPagePattern::restartReductionTimer()
{
    stopTimer(reductionTimerId);
    reductionTimerId = startTimer(150);
}

void CPagePattern::stopTimer(int &id)
{
    if (id == -1)
        return;
    killTimer(id);
    id = -1;
}

void CPagePattern::on_FlossScheme_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    CConfiguration::set(CFG_FLOSS_SCHEME, FlossScheme->itemText(index));
    renderPreview();
}

void CPagePattern::on_UseMaximumColors_toggled(bool checked)
{
    MaximumColors->setEnabled(checked);
    CConfiguration::set(CFG_USE_MAX_COLORS, checked);
    restartTimer();
    // The colour reduction runs while the timer waits; the render picks it up.
    restartReductionTimer();
}

void CPagePattern::on_MaximumColors_valueChanged(int value)
{
    CConfiguration::set(CFG_MAX_COLORS, value);
    restartTimer();
    restartReductionTimer();
}

void CPagePattern::on_PatternScale_valueChanged(int patternScale)
{
    CConfiguration::set(CFG_PATTERN_SCALE, patternScale);
    restartTimer();
}

void CPagePattern::timerEvent(QTimerEvent *event)
{
    // While a mouse button is down (on a spin box arrow that repeats its steps, say) both timers
    // wait: a render's progress dialog would take the focus and end the gesture.
    const bool buttonDown = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (event->timerId() == reductionTimerId && reductionTimerId != -1) {
        // Settled for a moment: a quick Next or a further change has not come.
        if (buttonDown) {
            restartReductionTimer();
            return;
        }
        stopTimer(reductionTimerId);
        CConfiguration::reduceColorsAhead();
        return;
    }
    if (event->timerId() != timerId || timerId == -1) {
        QWidget::timerEvent(event);
        return;
    }
    if (buttonDown) {
        // Asked again after the next half second, so the render comes after the release.
        restartTimer();
        return;
    }
    stopTimer(timerId);
    updatePreview();
}

void CPagePattern::renderPreview(bool convert)
{
    // Nothing to render until a photo was converted (also after a restart).
    if (!CConfiguration::hasSource())
        return;

    // ImageMagick errors (such as a pattern beyond its size limits) end the render with a
    // message; the page, the settings and the last complete pattern image stay usable.
    QString error;
    try {
        // The pattern's size, from the sample (kept for the pipeline) that leaves the pattern
        // image alone until the whole pipeline has succeeded.
        const Magick::Image sampled = CConfiguration::sampledImage();
        const int stitches = int(sampled.columns() * sampled.rows());

        QProgressDialog dialog(tr("Rendering preview"), tr("Cancel"), 0, stitches + 1, this);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(0);
        dialog.setValue(1);
        // The pipeline processes no events: the dialog goes on the screen before it starts.
        paintProgressNow(&dialog);

        // Cancel only closes the dialog; the render runs to its end.
        if (convert)
            CConfiguration::convertToPatternColors();
        const QImage image = toQImage(CConfiguration::patternImage(), &dialog, true);
        preview = QPixmap::fromImage(image);
        graphicsViewPattern->setImage(preview);
        dialog.close();
    } catch (const Magick::Exception &exception) {
        error = QString::fromLocal8Bit(exception.what());
    }
    if (!error.isEmpty()) {
        QMessageBox::warning(this, tr("Pattern Preview"),
            tr("The pattern could not be made with these settings.\n\n%1").arg(error));
    }
}

void CPagePattern::updateSizeLabel()
{
    // The real size of the pattern image, in whole stitches.
    const Magick::Image pattern = CConfiguration::patternImage();
    FinalSize->setText(QStringLiteral("%1 x %2 %3")
                           .arg(qulonglong(pattern.columns()))
                           .arg(qulonglong(pattern.rows()))
                           .arg(tr("Stitches")));
}
