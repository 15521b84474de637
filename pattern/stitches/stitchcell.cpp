/*
 * Keeps the stitch records of one cell so that a new stitch displaces what lies under it. Adding
 * and removing both work on the quarter bits of the type code and turn the queue round once,
 * rewriting, splitting or deleting each old record as it passes. Two adjacent quarters have no
 * stitch of their own, so such a mask is stored as two quarter records.
 */
#include "stitchcell.h"

namespace {

constexpr int FLAG_BITS = STITCH_FLAG_HALF_PETITE | STITCH_FLAG_PETITE;
constexpr int QUARTER_BITS = 15;

bool isTwoQuarterMask(int mask)
{
    return mask == STITCH_QUARTERS_TOP || mask == STITCH_QUARTERS_LEFT || mask == STITCH_QUARTERS_RIGHT
        || mask == STITCH_QUARTERS_BOTTOM;
}

// Appends the record (mask, color), or its two quarter records, lower bit first, for a two-quarter mask.
void enqueueSplit(QQueue<CStitch *> &queue, int mask, int color)
{
    if (isTwoQuarterMask(mask)) {
        // Isolates the lowest set bit: mask 10 gives 2, and the XOR below leaves 8. The diagonal
        // masks 6 and 9 are real half stitches and stay whole.
        const int low = mask & -mask;
        queue.enqueue(new CStitch(low, color));
        queue.enqueue(new CStitch(mask ^ low, color));
    } else {
        queue.enqueue(new CStitch(mask, color));
    }
}

} // namespace

CStitchCell::CStitchCell() = default;

CStitchCell::~CStitchCell()
{
    qDeleteAll(stitches);
}

CStitchCell::CStitchCell(const CStitchCell &other)
{
    for (const CStitch *stitch : other.stitches)
        stitches.enqueue(new CStitch(stitch->type, stitch->color));
}

CStitchCell &CStitchCell::operator=(const CStitchCell &other)
{
    if (this != &other) {
        QQueue<CStitch *> copy;
        // The copy is complete before the old records are deleted. The queues hold bare pointers,
        // so assigning the copy hands its records over.
        for (const CStitch *stitch : other.stitches)
            copy.enqueue(new CStitch(stitch->type, stitch->color));
        qDeleteAll(stitches);
        stitches = copy;
    }
    return *this;
}

int CStitchCell::add(int type, int color)
{
    // A plain stitch absorbs the plain records of its colour: with quarter 1 present, adding 8
    // gives 9, a half stitch. The absorbed records are then fully covered and deleted in the loop
    // below. Petite stitches neither absorb nor get absorbed.
    if ((type & FLAG_BITS) == 0) {
        for (const CStitch *stitch : std::as_const(stitches)) {
            if ((stitch->type & FLAG_BITS) == 0 && stitch->color == color)
                type |= stitch->type;
        }
    }

    // The new records go behind the old ones; the old ones then rotate from the front to the back,
    // so the new records end up first.
    const int older = stitches.size();
    enqueueSplit(stitches, type, color);
    for (int i = 0; i < older; ++i) {
        CStitch *stitch = stitches.dequeue();
        const int quarters = stitch->type & QUARTER_BITS;
        if ((quarters & type) == 0) {
            stitches.enqueue(stitch);
            continue;
        }
        // What stays visible of the old stitch: a full stitch (15) under a new quarter 1 keeps 14,
        // a three-quarter stitch.
        const int rest = quarters & ~type;
        if (rest == 0) {
            delete stitch;
        } else if (isTwoQuarterMask(rest)) {
            enqueueSplit(stitches, rest, stitch->color);
            delete stitch;
        } else {
            stitch->type = rest;
            stitches.enqueue(stitch);
        }
    }
    return stitches.size();
}

int CStitchCell::remove(int type, int color)
{
    // Fixed before the loop, so pieces put back at the end are not visited again and the order is
    // kept.
    const int count = stitches.size();
    for (int i = 0; i < count; ++i) {
        CStitch *stitch = stitches.dequeue();
        const bool colorMatches = color == -1 || stitch->color == color;
        if (type == STITCH_NONE) {
            if (colorMatches)
                delete stitch;
            else
                stitches.enqueue(stitch);
            continue;
        }
        if (stitch->type == type && colorMatches) {
            delete stitch;
            continue;
        }
        // A petite record goes only on an exact type match above; removing a plain quarter leaves
        // it alone.
        if ((stitch->type & type) == 0 || !colorMatches || (stitch->type & FLAG_BITS) != 0) {
            stitches.enqueue(stitch);
            continue;
        }
        const int rest = stitch->type & ~type;
        if (rest != 0)
            enqueueSplit(stitches, rest, stitch->color);
        delete stitch;
    }
    return stitches.size();
}
