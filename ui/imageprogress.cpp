#include "imageprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QWindow>

namespace {

// The dialog is watched: an event handled between rows may close and delete it.
RowProgress dialogProgress(QProgressDialog *dialog, bool showProgress)
{
    QPointer<QProgressDialog> watched(dialog);
    return [watched, showProgress](int value) {
        QCoreApplication::processEvents();
        if (showProgress && watched)
            watched->setValue(value);
    };
}

} // namespace

Magick::Image toImage(const QImage &image, QProgressDialog *dialog)
{
    return toImage(image, dialogProgress(dialog, true));
}

QImage toQImage(const Magick::Image &image, QProgressDialog *dialog, bool showProgress)
{
    return toQImage(image, dialogProgress(dialog, showProgress));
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
    watched->repaint();
}
