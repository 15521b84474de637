#pragma once

#include "imaging/imageconversion.h"

#include <QElapsedTimer>
#include <QPointer>

class QProgressBar;
class QProgressDialog;

// The conversions as the wizard calls them. The pattern library converts with a row callback
// (imageconversion.h) so that it needs no widgets; these overloads supply the callback, which
// processes pending events once per row and advances the dialog to row × width. The dialog's
// bar is redrawn at most once per frame of its screen while the conversion runs.

// dialog: advanced once per row; may be null (then only events are processed). Not owned.
Magick::Image toImage(const QImage &image, QProgressDialog *dialog);
// dialog: advanced once per row only when showProgress is true; may be null. Not owned.
// Pending events are processed once per row either way.
QImage toQImage(const Magick::Image &image, QProgressDialog *dialog, bool showProgress);

// The row callback of one conversion with a dialog. The dialog's value advances once per row and
// events are processed once per row, but its bar is redrawn at most once per frame of its
// screen: the style draws the bar anew for every percent, which costs more than a small
// conversion itself, and the screen shows no more than one frame per refresh anyway. The bar is
// redrawn normally again once this object is gone. The dialog is watched: an event handled
// between rows may close and delete it.
class CDialogProgress
{
public:
    // dialog: may be null (then only events are processed); not owned. showProgress false:
    // the dialog is left alone.
    CDialogProgress(QProgressDialog *dialog, bool showProgress);
    ~CDialogProgress();
    CDialogProgress(const CDialogProgress &) = delete;
    CDialogProgress &operator=(const CDialogProgress &) = delete;

    // The callback for a conversion; valid while this object lives.
    RowProgress callback();

private:
    void advance(int value);

    QPointer<QProgressDialog> dialog;
    QPointer<QProgressBar> bar;
    bool showProgress;
    qint64 frameNs = 0;
    QElapsedTimer frame; // since the bar's last chance to be redrawn
};

// Puts a dialog that has been shown on the screen before a step that processes no events: waits up to
// half a second for the window system to expose its window, then paints it at once. Does nothing for
// a null or hidden dialog.
void paintProgressNow(QProgressDialog *dialog);
