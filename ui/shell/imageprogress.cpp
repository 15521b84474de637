/*
 * Connects a conversion's row callback to a progress dialog. Each overload keeps a CDialogProgress
 * on its stack for the length of the call; per row it handles events, then sets the dialog's
 * value, letting the bar redraw only when a screen frame has passed.
 */
#include "imageprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QThread>
#include <QWindow>

CDialogProgress::CDialogProgress(QProgressDialog *dialog, bool showProgress)
    : dialog(dialog)
    , bar(dialog && showProgress ? dialog->findChild<QProgressBar *>() : nullptr)
    , showProgress(showProgress)
{
    const QScreen *screen = dialog ? dialog->screen() : nullptr;
    const qreal rate = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
    // Nanoseconds per frame: 60 Hz gives 16666666.
    frameNs = qint64(1e9 / rate);
}

CDialogProgress::~CDialogProgress()
{
    // The last row may have left updates off; turning them on also schedules a redraw with the
    // final value.
    if (bar)
        bar->setUpdatesEnabled(true);
}

RowProgress CDialogProgress::callback()
{
    return [this](int value) { advance(value); };
}

void CDialogProgress::advance(int value)
{
    // Comes before the checks, since an event may delete the dialog and so null the guarded
    // pointers.
    QCoreApplication::processEvents();
    if (!showProgress || !dialog)
        return;
    if (bar) {
        const bool due = !frame.isValid() || frame.nsecsElapsed() >= frameNs;
        if (due)
            frame.start();
        // With updates off, setValue still stores the value but the bar is not redrawn.
        bar->setUpdatesEnabled(due);
    }
    dialog->setValue(value);
}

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

void paintProgressNow(QProgressDialog *dialog)
{
    const QPointer<QProgressDialog> watched(dialog);
    if (!watched || !watched->isVisible())
        return;
    // A window is mapped some time after show(); until its first expose event nothing drawn reaches
    // the screen, and a step that processes no events would leave it blank.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents();
        if (!watched || !watched->isVisible())
            return;
        const QWindow *window = watched->window()->windowHandle();
        if ((window && window->isExposed()) || clock.elapsed() >= 500)
            break;
        QThread::msleep(5);
    }
    // Paints before returning, whereas update() would wait for event processing.
    watched->repaint();
}
