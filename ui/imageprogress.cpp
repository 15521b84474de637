#include "imageprogress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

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
