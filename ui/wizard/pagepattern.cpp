#include "pagepattern.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <limits>

#include "configuration.h"
#include "floss/schememanager.h"
#include "imaging/magicklimits.h"
#include "shell/imageprogress.h"
#include "shell/waitcursorclass.h"

CPagePattern::CPagePattern(QWidget *parent)
    : QWidget(parent)
    , timerId(-1)
    , reductionTimerId(-1)
{
    setupUi(this);
    initControls();
    PatternScale->installEventFilter(this);
    MaximumColors->installEventFilter(this);
}

CPagePattern::~CPagePattern() = default;

void CPagePattern::initControls()
{
    {
        const QSignalBlocker blockScheme(FlossScheme);
        FlossScheme->addItems(CSchemeManager::schemeNames());
    }
    showConfiguredSettings();
    graphicsViewPattern->setCropEnabled(false);
}

void CPagePattern::showConfiguredSettings()
{
    const QSignalBlocker blockScheme(FlossScheme);
    const QSignalBlocker blockUseMaximum(UseMaximumColors);
    const QSignalBlocker blockMaximum(MaximumColors);
    const QSignalBlocker blockScale(PatternScale);

    FlossScheme->setCurrentIndex(FlossScheme->findText(
        CConfiguration::get(CFG_FLOSS_SCHEME).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    PatternScale->setValue(CConfiguration::get(CFG_PATTERN_SCALE).toInt());
    const bool useMaximum = CConfiguration::get(CFG_USE_MAX_COLORS).toBool();
    UseMaximumColors->setChecked(useMaximum);
    MaximumColors->setValue(CConfiguration::get(CFG_MAX_COLORS).toInt());
    MaximumColors->setEnabled(useMaximum);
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
    shown = CShownSettings();
    preview = QPixmap();
    graphicsViewPattern->reset();
    FinalSize->clear();
}

bool CPagePattern::updatePreview()
{
    const bool rendered = renderPreview();
    updateSizeLabel();
    return rendered;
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

bool CPagePattern::flushPendingRender()
{
    // A reduction started now would only compete with the render's own.
    stopTimer(reductionTimerId);
    if (timerId == -1)
        return true;
    stopTimer(timerId);
    return updatePreview();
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

bool CPagePattern::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A held key repeats its presses (and, on some window systems, releases) marked as
        // repeats; only the first press and the last release count.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            break;
        if (event->type() == QEvent::KeyPress)
            heldKeys.insert(key->key());
        else
            heldKeys.remove(key->key());
        break;
    }
    case QEvent::FocusOut:
        // The release goes elsewhere.
        heldKeys.clear();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void CPagePattern::timerEvent(QTimerEvent *event)
{
    // While a mouse button is down (on a spin box arrow that repeats its steps, say) or a key is
    // held on a spin box (its arrow keys repeat too) both timers wait: a render's progress dialog
    // would take the focus and end the gesture.
    const bool buttonDown = QGuiApplication::mouseButtons() != Qt::NoButton || !heldKeys.isEmpty();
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

namespace {

// The maximum of the render's progress dialog for a pattern of size stitches: one step for the
// pipeline, one a stitch for the conversion to the preview.
int progressMaximum(const QSize &size)
{
    const qint64 stitches = qint64(qMax(0, size.width())) * qMax(0, size.height());
    return int(qMin<qint64>(stitches + 1, std::numeric_limits<int>::max()));
}

} // namespace

bool CPagePattern::renderPreview(bool convert)
{
    // Nothing to render until a photo was converted (also after a restart).
    if (!CConfiguration::hasSource())
        return true;

    // A refusal of the size waits for the user: it comes before the busy cursor.
    if (convert && !patternFits())
        return false;

    // ImageMagick errors that its limits did not foretell end the render with a message; the
    // page and the last complete pattern image stay usable, and the settings go back to it.
    QString error;
    {
        const CWaitCursorClass waitCursor;
        // The dialog is on the screen before the sampling, which takes seconds for a new size of a
        // large photo; its range is the pattern's size as far as the settings tell it until the
        // sample tells it exactly.
        const QSize box = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
        QProgressDialog dialog(tr("Rendering preview"), tr("Cancel"), 0, progressMaximum(box), this);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(0);
        dialog.setValue(1);
        // The pipeline processes no events: the dialog goes on the screen before it starts.
        paintProgressNow(&dialog);
        try {
            // The pattern's size, from the sample (kept for the pipeline) that leaves the pattern
            // image alone until the whole pipeline has succeeded. It is not held here: a large
            // render may reduce the sample's own pixels.
            {
                const Magick::Image sampled = CConfiguration::sampledImage();
                dialog.setMaximum(progressMaximum(QSize(int(sampled.columns()), int(sampled.rows()))));
            }

            // Cancel only closes the dialog; the render runs to its end.
            if (convert)
                CConfiguration::convertToPatternColors();
            const QImage image = toQImage(CConfiguration::patternImage(), &dialog, true);
            preview = QPixmap::fromImage(image);
            graphicsViewPattern->setImage(preview);
        } catch (const Magick::Exception &exception) {
            error = plainMagickError(exception);
        }
        dialog.close();
    }
    if (!error.isEmpty()) {
        putBackShown();
        QString text = tr("The pattern could not be made with these settings.\n\n%1").arg(error);
        // The pattern shown, let go for the render, could not be made again either: the preview
        // stays, but there is no pattern image until a render succeeds.
        if (CConfiguration::hasSource() && CConfiguration::patternImage().columns() == 0)
            text += QStringLiteral("\n\n")
                + tr("Nor could the pattern shown be made again. Change a setting to render a pattern.");
        QMessageBox::warning(this, tr("Pattern Preview"), text);
        return false;
    }
    keepShown();
    return true;
}

namespace {

// The sentence that names the limit a pattern of size passes.
QString limitText(CPatternLimit limit, const QSize &size)
{
    switch (limit) {
    case CPatternLimit::Width:
        return CPagePattern::tr(
            "A pattern of %1 x %2 stitches is wider than ImageMagick's limit of %3 stitches.")
            .arg(size.width())
            .arg(size.height())
            .arg(qulonglong(Magick::ResourceLimits::width()));
    case CPatternLimit::Height:
        return CPagePattern::tr(
            "A pattern of %1 x %2 stitches is taller than ImageMagick's limit of %3 stitches.")
            .arg(size.width())
            .arg(size.height())
            .arg(qulonglong(Magick::ResourceLimits::height()));
    default: break;
    }
    if (magickDiskRoomIsFreeSpace()) {
        // The folder, not a setting of ImageMagick, is what a user can change.
        const MagickCore::MagickSizeType memory
            = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
        // ImageMagick's "unlimited" is the largest signed 64-bit number.
        const MagickCore::MagickSizeType unlimited = std::numeric_limits<qint64>::max();
        const auto bytes = [unlimited](MagickCore::MagickSizeType count) {
            return QLocale().formattedDataSize(qint64(qMin(count, unlimited)), 1);
        };
        return CPagePattern::tr(
            "A pattern of %1 x %2 stitches needs more memory and disk space than ImageMagick has on "
            "this computer: %3 of memory, a setting of ImageMagick here, and the %4 free in its "
            "folder for temporary files, %5.")
            .arg(size.width())
            .arg(size.height())
            .arg(memory >= unlimited ? CPagePattern::tr("any amount") : bytes(memory))
            .arg(bytes(magickDiskRoom()), QDir::toNativeSeparators(magickTemporaryFolder()));
    }
    return CPagePattern::tr(
        "A pattern of %1 x %2 stitches needs more memory and disk space than ImageMagick's limits "
        "allow on this computer.")
        .arg(size.width())
        .arg(size.height());
}

} // namespace

bool CPagePattern::patternFits()
{
    const QSize size = CConfiguration::get(CFG_PATTERN_SIZE).toSize();
    const bool colourLimit = CConfiguration::get(CFG_USE_MAX_COLORS).toBool();
    const QSize picture(
        CConfiguration::get(CFG_IMAGE_WIDTH).toInt(), CConfiguration::get(CFG_IMAGE_HEIGHT).toInt());
    const CPatternLimit limit = patternSizeLimit(size, colourLimit, picture);
    if (limit == CPatternLimit::None)
        return true;

    const int scale = CConfiguration::get(CFG_PATTERN_SCALE).toInt();
    const int fitting = largestFittingScale(picture, scale - 1, colourLimit);
    QString text = limitText(limit, size);
    text += QStringLiteral("\n\n");
    text += fitting > 0 ? tr("The largest scale that fits is %1.").arg(fitting)
                        : tr("No scale of this picture fits.");
    // The limit that stops the next scale up decides the largest one: named when it is another.
    const int above = fitting + 1;
    if (above < scale) {
        const QSize aboveSize = patternSizeAt(picture, above);
        const CPatternLimit aboveLimit = patternSizeLimit(aboveSize, colourLimit, picture);
        if (aboveLimit != limit && aboveLimit != CPatternLimit::None)
            text += QLatin1Char(' ') + tr("At scale %1:").arg(above) + QLatin1Char(' ')
                + limitText(aboveLimit, aboveSize);
    }
    putBackShown();
    QMessageBox::warning(this, tr("Pattern Preview"), text);
    return false;
}

void CPagePattern::keepShown()
{
    shown.valid = true;
    shown.scheme = CConfiguration::get(CFG_FLOSS_SCHEME).toString();
    shown.scale = CConfiguration::get(CFG_PATTERN_SCALE).toInt();
    shown.useMaximum = CConfiguration::get(CFG_USE_MAX_COLORS).toBool();
    shown.maximum = CConfiguration::get(CFG_MAX_COLORS).toInt();
}

void CPagePattern::putBackShown()
{
    stopTimer(timerId);
    stopTimer(reductionTimerId);
    if (!shown.valid)
        return;
    CConfiguration::set(CFG_FLOSS_SCHEME, shown.scheme);
    CConfiguration::set(CFG_PATTERN_SCALE, shown.scale);
    CConfiguration::set(CFG_USE_MAX_COLORS, shown.useMaximum);
    CConfiguration::set(CFG_MAX_COLORS, shown.maximum);
    showConfiguredSettings();
}

void CPagePattern::updateSizeLabel()
{
    // The real size of the pattern image, in whole stitches; without one (a failed render whose
    // pattern shown could not be made again) the label stays as it was.
    const Magick::Image pattern = CConfiguration::patternImage();
    if (pattern.columns() == 0 && CConfiguration::hasSource())
        return;
    FinalSize->setText(QStringLiteral("%1 x %2 %3")
                           .arg(qulonglong(pattern.columns()))
                           .arg(qulonglong(pattern.rows()))
                           .arg(tr("Stitches")));
}
