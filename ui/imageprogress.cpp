#include "imageprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>

namespace {

// The row callback of one conversion. The dialog's value advances once per row and events are
// processed once per row, but its bar is redrawn at most once per frame of its screen: the style
// draws the bar anew for every percent, which costs more than a small conversion itself, and the
// screen shows no more than one frame per refresh anyway. The bar is redrawn normally again when
// the conversion ends. The dialog is watched: an event handled between rows may close and delete
// it.
class CDialogProgress
{
public:
    CDialogProgress(QProgressDialog *dialog, bool showProgress)
        : dialog(dialog)
        , bar(dialog && showProgress ? dialog->findChild<QProgressBar *>() : nullptr)
        , showProgress(showProgress)
    {
        const QScreen *screen = dialog ? dialog->screen() : nullptr;
        const qreal rate = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
        frameNs = qint64(1e9 / rate);
    }

    ~CDialogProgress()
    {
        if (bar)
            bar->setUpdatesEnabled(true);
    }

    CDialogProgress(const CDialogProgress &) = delete;
    CDialogProgress &operator=(const CDialogProgress &) = delete;

    // A callback for the conversion; valid while this object lives.
    RowProgress callback()
    {
        return [this](int value) { advance(value); };
    }

private:
    void advance(int value)
    {
        QCoreApplication::processEvents();
        if (!showProgress || !dialog)
            return;
        if (bar) {
            const bool due = !frame.isValid() || frame.nsecsElapsed() >= frameNs;
            if (due)
                frame.start();
            bar->setUpdatesEnabled(due);
        }
        dialog->setValue(value);
    }

    QPointer<QProgressDialog> dialog;
    QPointer<QProgressBar> bar;
    bool showProgress;
    qint64 frameNs = 0;
    QElapsedTimer frame; // since the bar's last chance to be redrawn
};

} // namespace

Magick::Image toImage(const QImage &image, QProgressDialog *dialog)
{
    CDialogProgress progress(dialog, true);
    return toImage(image, progress.callback());
}

QImage toQImage(const Magick::Image &image, QProgressDialog *dialog, bool showProgress)
{
    CDialogProgress progress(dialog, showProgress);
    return toQImage(image, progress.callback());
}
