#pragma once

#include <QHash>
#include <QList>
#include <QListIterator>
#include <QMap>
#include <QPoint>
#include <QRect>

#include "patternstatistics.h"
#include "stitch.h"
#include "stitchcell.h"

// The layered stitch model of a pattern. Layers are int keys chosen by the caller; each holds a sparse
// set of stitch cells addressed by column and row (cells), a list of backstitches and a list of French
// knots (half-cell lattice points). Positions may be negative.
//
// The model owns every cell, backstitch and knot it holds. take...() and replaceCell() hand the record
// that leaves the model to the caller; every other record that leaves the model is deleted. Not copyable.
class CStitchLayers
{
public:
    // Layer to column x to row y to cell. A row slot may hold null after takeCell().
    using CellHash = QHash<int, QHash<int, QHash<int, CStitchCell *>>>;

    // Width and height 0, no layers.
    CStitchLayers();
    ~CStitchLayers();
    CStitchLayers(const CStitchLayers &) = delete;
    CStitchLayers &operator=(const CStitchLayers &) = delete;

    // Deletes every cell, backstitch and knot; width and height stay.
    void clear();

    // Size of the pattern the model belongs to, in cells. Nothing else in the model uses it.
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setSize(int width, int height);

    // In cells: everything the model holds, counting row slots that hold null or an empty cell too.
    // An empty model gives the single cell (0, 0, 1, 1).
    QRect boundingRect() const;
    // Moves all content by dx columns and dy rows; width and height stay.
    void move(int dx, int dy);

    // Adds the stitch to the cell at that position, creating the cell; returns its record count.
    int addStitch(int layer, const QPoint &cell, int type, int color);
    // CStitchCell::remove(type, color), color -1 for any. A cell left empty is deleted, and a column
    // or layer left without keys is removed with it.
    void removeStitch(int layer, const QPoint &cell, int type, int color);
    // Null when there is none; the model keeps ownership and no key is created.
    CStitchCell *cellAt(int layer, const QPoint &cell) const;
    // The cell, now the caller's; its slot keeps its key and holds null. Null when there is no cell.
    CStitchCell *takeCell(int layer, const QPoint &cell);
    // Stores newCell (owned) at that position and returns the cell that was there, now the caller's,
    // or null. Storing the cell that is already there returns null.
    CStitchCell *replaceCell(int layer, const QPoint &cell, CStitchCell *newCell);

    void addBackstitch(int layer, const QPoint &from, const QPoint &to, int color);
    // The first backstitch with both a and b as ends (either order) and of the colour (-1 for any),
    // now the caller's; null when none matches. A list left empty is removed.
    CBackstitch *takeBackstitch(int layer, const QPoint &a, const QPoint &b, int color);
    // Replaces a knot of any colour at that position on the layer.
    void addKnot(int layer, const QPoint &position, int color);
    // The first knot at that position and of the colour (-1 for any), now the caller's; null when none
    // matches. A list left empty is removed.
    CKnot *takeKnot(int layer, const QPoint &position, int color);

    // Layer keys in the hashes' own order.
    QList<int> stitchLayers() const { return m_cells.keys(); }
    QList<int> backstitchLayers() const { return m_backstitches.keys(); }
    QList<int> knotLayers() const { return m_knots.keys(); }

    // These four create an empty list for a layer that has none, so the layer is listed afterwards.
    // The records stay the model's.
    QListIterator<CBackstitch *> backstitches(int layer);
    QListIterator<CKnot *> knots(int layer);
    int backstitchCount(int layer);
    int knotCount(int layer);

    // Per palette index, ascending. Backstitch lengths are in half cells.
    QMap<int, CPatternStatistics> statistics() const;

    // Read access for the stream writer; the cells stay the model's.
    const CellHash &cells() const { return m_cells; }

private:
    int m_width;
    int m_height;
    CellHash m_cells;
    QHash<int, QList<CBackstitch *>> m_backstitches;
    QHash<int, QList<CKnot *>> m_knots;
};
