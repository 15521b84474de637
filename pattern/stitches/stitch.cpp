/*
 * Holds the plain records for stitches, backstitches and knots, and the table of thread used per
 * stitch type. The records carry a palette index, with -1 until one is set. Backstitches and knots
 * are placed in half cells, so a shift by one whole cell is an offset of 2.
 */
#include "stitch.h"

// The value follows the quarters covered: about 1.2071 for a quarter, twice that for a half, four
// times for a full stitch. The masks 3, 5, 10 and 12 have no entry because CStitchCell stores them
// as two quarters.
const QMap<int, double> STITCH_THREAD_FACTORS = {
    { STITCH_NONE, 0.0 },
    { STITCH_QUARTER_TL, 1.2071070000000002 },
    { STITCH_QUARTER_TR, 1.2071070000000002 },
    { STITCH_QUARTER_BL, 1.2071070000000002 },
    { STITCH_QUARTER_BR, 1.2071070000000002 },
    { STITCH_HALF_SLASH, 2.414213 },
    { STITCH_HALF_BACKSLASH, 2.414213 },
    { STITCH_THREE_QUARTER_TL, 3.62132 },
    { STITCH_THREE_QUARTER_TR, 3.62132 },
    { STITCH_THREE_QUARTER_BL, 3.62132 },
    { STITCH_THREE_QUARTER_BR, 3.62132 },
    { STITCH_FULL, 4.828426 },
    { STITCH_HALF_PETITE_TL, 1.2071070000000002 },
    { STITCH_HALF_PETITE_TR, 1.2071070000000002 },
    { STITCH_HALF_PETITE_BL, 1.2071070000000002 },
    { STITCH_HALF_PETITE_BR, 1.2071070000000002 },
    { STITCH_PETITE_TL, 2.4142140000000003 },
    { STITCH_PETITE_TR, 2.4142140000000003 },
    { STITCH_PETITE_BL, 2.4142140000000003 },
    { STITCH_PETITE_BR, 2.4142140000000003 },
    { STITCH_FRENCH_KNOT, 2.0 },
};

double stitchThreadFactor(int type)
{
    return STITCH_THREAD_FACTORS.value(type, 0.0);
}

CStitch::CStitch()
    : type(STITCH_NONE)
    , color(-1)
{ }

CStitch::CStitch(int type, int color)
    : type(type)
    , color(color)
{ }

CBackstitch::CBackstitch()
    : color(-1)
{ }

CBackstitch::CBackstitch(const QPoint &from, const QPoint &to, int color)
    : from(from)
    , to(to)
    , color(color)
{ }

void CBackstitch::move(const QPoint &offset)
{
    from += offset;
    to += offset;
}

CKnot::CKnot()
    : color(-1)
{ }

CKnot::CKnot(const QPoint &position, int color)
    : position(position)
    , color(color)
{ }

void CKnot::move(const QPoint &offset)
{
    position += offset;
}
