#pragma once

#include "imageconversion.h"

class QProgressDialog;

// The conversions as the wizard calls them. The pattern library converts with a row callback
// (imageconversion.h) so that it needs no widgets; these overloads supply the callback, which
// processes pending events once per row and advances the dialog to row × width.

// dialog: advanced once per row; may be null (then only events are processed). Not owned.
Magick::Image toImage(const QImage &image, QProgressDialog *dialog);
// dialog: advanced once per row only when showProgress is true; may be null. Not owned.
// Pending events are processed once per row either way.
QImage toQImage(const Magick::Image &image, QProgressDialog *dialog, bool showProgress);

// Puts a dialog that has been shown on the screen before a step that processes no events: waits up to
// half a second for the window system to expose its window, then paints it at once. Does nothing for
// a null or hidden dialog.
void paintProgressNow(QProgressDialog *dialog);
