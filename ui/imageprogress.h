#pragma once

#include "imageconversion.h"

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
