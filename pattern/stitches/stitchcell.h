#pragma once

#include <QQueue>

#include "stitch.h"

// The stitches of one cell, kept consistent: stitches of one colour merge, and a new stitch takes the
// quarters it covers away from the others. The cell owns its records.
class CStitchCell
{
public:
    CStitchCell();
    ~CStitchCell();
    // Deep copies: new records of the same types and colours, in the same order.
    CStitchCell(const CStitchCell &other);
    CStitchCell &operator=(const CStitchCell &other);

    // Adds a stitch of the type and palette index; returns the number of records afterwards.
    int add(int type, int color);
    // Takes the quarters of type away from the records of palette index color (every colour for -1);
    // type 0 removes all of that colour's records. Returns the number of records left.
    int remove(int type, int color);

    QQueue<CStitch *> stitches;
};
