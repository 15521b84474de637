#pragma once

#include <QChar>
#include <QColor>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>

#include "patterngrid.h"
#include "patternpalette.h"

// Whether c may serve as a chart symbol: printable, no white space, no punctuation.
bool isStitchSymbolCandidate(QChar c);

// The first symbol candidate, counting code points up from 0, that is not in used.
QChar nextStitchSymbol(const QSet<QChar> &used);

// What a conversion needs besides the image.
struct CStitchConversionSettings
{
    // Floss name of a colour; an empty name when unset or when it finds none.
    std::function<QString(const QColor &)> flossName;
    int stitchStrands = 2;
    int backstitchStrands = 1;
    // Called before row y (0 .. height - 1) is converted; returning false stops the conversion there,
    // leaving that row and the rows below without palette index. May be unset.
    std::function<bool(int y)> beforeRow;
};

// Builds the grid from the image (one cell per pixel; a grid of the image's size is written over in
// place, every cell as new) and gives every cell whose alpha is not 0 the
// palette index and symbol of its colour. Colours are numbered 0, 1, 2 ... as first met row by row,
// each new one gets the next free symbol and a new entry in palette (which should be empty; its
// current index becomes 0 at the first entry). Returns the number of rows converted.
int convertToStitches(const QImage &image, CPatternGrid &grid, CPatternPalette &palette,
    const CStitchConversionSettings &settings);
