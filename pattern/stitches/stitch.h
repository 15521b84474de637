#pragma once

#include <QMap>
#include <QPoint>

// Stitch type codes. The low four bits are the quarters of the cell a stitch covers (1 top-left,
// 2 top-right, 4 bottom-left, 8 bottom-right); 0x40 and 0x80 mark a petite stitch inside its one quarter.
enum {
    STITCH_NONE = 0,
    STITCH_QUARTER_TL = 1,
    STITCH_QUARTER_TR = 2,
    STITCH_QUARTERS_TOP = 3,
    STITCH_QUARTER_BL = 4,
    STITCH_QUARTERS_LEFT = 5,
    STITCH_HALF_SLASH = 6,
    STITCH_THREE_QUARTER_TL = 7,
    STITCH_QUARTER_BR = 8,
    STITCH_HALF_BACKSLASH = 9,
    STITCH_QUARTERS_RIGHT = 10,
    STITCH_THREE_QUARTER_TR = 11,
    STITCH_QUARTERS_BOTTOM = 12,
    STITCH_THREE_QUARTER_BL = 13,
    STITCH_THREE_QUARTER_BR = 14,
    STITCH_FULL = 15,
    STITCH_FLAG_HALF_PETITE = 0x40,
    STITCH_FLAG_PETITE = 0x80,
    STITCH_HALF_PETITE_TL = STITCH_FLAG_HALF_PETITE | STITCH_QUARTER_TL,
    STITCH_HALF_PETITE_TR = STITCH_FLAG_HALF_PETITE | STITCH_QUARTER_TR,
    STITCH_HALF_PETITE_BL = STITCH_FLAG_HALF_PETITE | STITCH_QUARTER_BL,
    STITCH_HALF_PETITE_BR = STITCH_FLAG_HALF_PETITE | STITCH_QUARTER_BR,
    STITCH_PETITE_TL = STITCH_FLAG_PETITE | STITCH_QUARTER_TL,
    STITCH_PETITE_TR = STITCH_FLAG_PETITE | STITCH_QUARTER_TR,
    STITCH_PETITE_BL = STITCH_FLAG_PETITE | STITCH_QUARTER_BL,
    STITCH_PETITE_BR = STITCH_FLAG_PETITE | STITCH_QUARTER_BR,
    STITCH_FRENCH_KNOT = 255
};

// Thread length of one stitch of each type, in cell units. Codes not listed count with 0.0.
extern const QMap<int, double> STITCH_THREAD_FACTORS;

// STITCH_THREAD_FACTORS' value for type, 0.0 for a code it does not list.
double stitchThreadFactor(int type);

// One stitch inside a cell: its type code and the palette index of its floss. Owned by its cell.
class CStitch
{
public:
    // STITCH_NONE, palette index -1; for readers that fill the record at once.
    CStitch();
    CStitch(int type, int color);

    int type;
    int color;
};

// A straight stitch between two points of the half-cell lattice (the cell (x, y) spans (2x, 2y) to
// (2x + 2, 2y + 2)). Owned by the layer model.
class CBackstitch
{
public:
    // Both ends (0, 0), palette index -1.
    CBackstitch();
    CBackstitch(const QPoint &from, const QPoint &to, int color);

    bool hasEnd(const QPoint &point) const { return from == point || to == point; }
    // Offset in half cells.
    void move(const QPoint &offset);

    QPoint from;
    QPoint to;
    int color;
};

// A French knot at a point of the half-cell lattice. Owned by the layer model.
class CKnot
{
public:
    // Position (0, 0), palette index -1.
    CKnot();
    CKnot(const QPoint &position, int color);

    // Offset in half cells.
    void move(const QPoint &offset);

    QPoint position;
    int color;
};
