#include "imageprogress.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>

CDialogProgress::CDialogProgress(QProgressDialog *dialog, bool showProgress)
    : dialog(dialog)
    , bar(dialog && showProgress ? dialog->findChild<QProgressBar *>() : nullptr)
    , showProgress(showProgress)
{
    const QScreen *screen = dialog ? dialog->screen() : nullptr;
    const qreal rate = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
    frameNs = qint64(1e9 / rate);
}

CDialogProgress::~CDialogProgress()
{
    if (bar)
        bar->setUpdatesEnabled(true);
}

RowProgress CDialogProgress::callback()
{
    return [this](int value) { advance(value); };
}

void CDialogProgress::advance(int value)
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
