/*
 * Stores a pattern's cells, backstitches and knots by layer and owns them through bare pointers.
 * Cells sit in nested maps from layer to column to row, addressed in whole cells, while
 * backstitches and knots use half cells, so code that handles both doubles the cell values. The
 * take methods and replaceCell pass ownership of what they return to the caller; whatever remains
 * is deleted by clear. Taking a cell leaves a null slot behind, so code that follows a stored cell
 * pointer has to test it first.
 */
#include "stitchlayers.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Remainder of floor division by 2: 0 for even, 1 for odd values, negative ones too.
int oddness(int value)
{
    // In two's complement the low bit of -3 is 1, whereas -3 % 2 would give -1 and round the wrong
    // way.
    return value & 1;
}

// Widens r (half cells) by the box of points. An invalid r becomes the box.
void uniteWithPoints(QRect &r, const QList<QPoint> &points)
{
    if (points.isEmpty())
        return;
    int minX = points.first().x();
    int maxX = minX;
    int minY = points.first().y();
    int maxY = minY;
    for (const QPoint &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // A single point gives a rectangle of width and height 1, which is valid, so later points
    // widen it instead of replacing it.
    if (r.isValid()) {
        if (minX < r.left())
            r.setLeft(minX);
        if (minY < r.top())
            r.setTop(minY);
        if (maxX > r.right())
            r.setRight(maxX);
        if (maxY > r.bottom())
            r.setBottom(maxY);
    } else {
        r.setCoords(minX, minY, maxX, maxY);
    }
}

// Keys in the order a move visits them: descending when the offset is 0 or more, so a moved key
// never lands on one not yet visited.
QList<int> visitOrder(QList<int> keys, int offset)
{
    // With keys 1 and 2 and offset 1, 2 moves to 3 before 1 moves to 2; in ascending order the
    // first move would overwrite the entry at 2.
    if (offset < 0)
        std::sort(keys.begin(), keys.end());
    else
        std::sort(keys.begin(), keys.end(), std::greater<int>());
    return keys;
}

} // namespace

CStitchLayers::CStitchLayers()
    : m_width(0)
    , m_height(0)
{ }

CStitchLayers::~CStitchLayers()
{
    clear();
}

void CStitchLayers::clear()
{
    // Null slots need no test here, since deleting a null pointer does nothing. The width and
    // height are left as they are.
    for (const auto &columns : std::as_const(m_cells)) {
        for (const auto &rows : columns)
            qDeleteAll(rows);
    }
    m_cells.clear();
    for (const auto &list : std::as_const(m_backstitches))
        qDeleteAll(list);
    m_backstitches.clear();
    for (const auto &list : std::as_const(m_knots))
        qDeleteAll(list);
    m_knots.clear();
}

void CStitchLayers::setSize(int width, int height)
{
    // Only the numbers change; cells outside the new size are neither moved nor deleted.
    m_width = width;
    m_height = height;
}

QRect CStitchLayers::boundingRect() const
{
    // Half cells; right and bottom inclusive.
    QRect r;
    bool first = true;
    for (const auto &columns : m_cells) {
        for (auto column = columns.cbegin(); column != columns.cend(); ++column) {
            for (auto row = column->cbegin(); row != column->cend(); ++row) {
                // Cell (3, 4) becomes the half cells 6 to 7 across and 8 to 9 down.
                const QRect slot(2 * column.key(), 2 * row.key(), 2, 2);
                r = first ? slot : r.united(slot);
                first = false;
            }
        }
    }
    for (const auto &list : m_backstitches) {
        QList<QPoint> ends;
        for (const CBackstitch *backstitch : list)
            ends << backstitch->from << backstitch->to;
        uniteWithPoints(r, ends);
    }
    for (const auto &list : m_knots) {
        QList<QPoint> positions;
        for (const CKnot *knot : list)
            positions << knot->position;
        uniteWithPoints(r, positions);
    }

    // A default QRect has width and height 0, so an empty model is given a one-cell rectangle at
    // the origin.
    if (r.width() == 0)
        r.setRight(r.left() + 1);
    if (r.height() == 0)
        r.setBottom(r.top() + 1);

    // Even out to cell boundaries: left and top down, right and bottom up, for negative values too.
    r.setLeft(r.left() - oddness(r.left()));
    r.setTop(r.top() - oddness(r.top()));
    r.setRight(r.right() + oddness(r.right()));
    r.setBottom(r.bottom() + oddness(r.bottom()));

    // Right and bottom are inclusive and now even, so width and height are odd and the division
    // drops the extra half cell. For cell (3, 4), left 6 and right 8 give width 3, hence 1. Left
    // and top are even, so they divide exactly, negative ones too.
    return QRect(r.left() / 2, r.top() / 2, r.width() / 2, r.height() / 2);
}

void CStitchLayers::move(int dx, int dy)
{
    for (auto &columns : m_cells) {
        // The key lists are snapshots, so the maps can be changed while they are walked. Each
        // column is taken out whole, its rows are shifted, and it goes back under its new key.
        const QList<int> columnKeys = visitOrder(columns.keys(), dx);
        for (int x : columnKeys) {
            QHash<int, CStitchCell *> column = columns.take(x);
            const QList<int> rowKeys = visitOrder(column.keys(), dy);
            for (int y : rowKeys) {
                CStitchCell *cell = column.take(y);
                // A move also tidies up: null slots left by takeCell and cells without stitches
                // are not put back.
                if (cell == nullptr)
                    continue;
                if (cell->stitches.isEmpty()) {
                    delete cell;
                    continue;
                }
                column.insert(y + dy, cell);
            }
            columns.insert(x + dx, column);
        }
    }

    // Cell offsets are doubled to half cells so that backstitches and knots keep their place
    // relative to the cells.
    const QPoint offset(2 * dx, 2 * dy);
    for (const auto &list : std::as_const(m_backstitches)) {
        for (CBackstitch *backstitch : list)
            backstitch->move(offset);
    }
    for (const auto &list : std::as_const(m_knots)) {
        for (CKnot *knot : list)
            knot->move(offset);
    }
}

int CStitchLayers::addStitch(int layer, const QPoint &cell, int type, int color)
{
    // The index operators create any missing layer, column and row, the last as a null pointer.
    // The reference lets the new cell be stored straight into its slot, which may also be one that
    // takeCell emptied.
    CStitchCell *&slot = m_cells[layer][cell.x()][cell.y()];
    if (slot == nullptr)
        slot = new CStitchCell;
    return slot->add(type, color);
}

void CStitchLayers::removeStitch(int layer, const QPoint &cell, int type, int color)
{
    // Looks up with find at each level, so removing from an empty place creates no entries.
    const auto layerIt = m_cells.find(layer);
    if (layerIt == m_cells.end())
        return;
    const auto columnIt = layerIt->find(cell.x());
    if (columnIt == layerIt->end())
        return;
    const auto rowIt = columnIt->find(cell.y());
    if (rowIt == columnIt->end() || *rowIt == nullptr)
        return;
    if ((*rowIt)->remove(type, color) > 0)
        return;

    // The last stitch is gone, so the cell is deleted and the emptied maps are erased from the
    // inside out; each iterator is used before its own entry goes.
    delete *rowIt;
    columnIt->erase(rowIt);
    if (columnIt->isEmpty()) {
        layerIt->erase(columnIt);
        if (layerIt->isEmpty())
            m_cells.erase(layerIt);
    }
}

CStitchCell *CStitchLayers::cellAt(int layer, const QPoint &cell) const
{
    const auto layerIt = m_cells.constFind(layer);
    if (layerIt == m_cells.cend())
        return nullptr;
    const auto columnIt = layerIt->constFind(cell.x());
    if (columnIt == layerIt->cend())
        return nullptr;
    // A missing row and a slot emptied by takeCell both come back as null.
    return columnIt->value(cell.y(), nullptr);
}

CStitchCell *CStitchLayers::takeCell(int layer, const QPoint &cell)
{
    // Checked first because the index operators below would insert entries for a cell that does
    // not exist.
    if (cellAt(layer, cell) == nullptr)
        return nullptr;
    CStitchCell *&slot = m_cells[layer][cell.x()][cell.y()];
    CStitchCell *taken = slot;
    slot = nullptr;
    return taken;
}

CStitchCell *CStitchLayers::replaceCell(int layer, const QPoint &cell, CStitchCell *newCell)
{
    CStitchCell *&slot = m_cells[layer][cell.x()][cell.y()];
    CStitchCell *old = slot;
    slot = newCell;
    // Storing the cell that is already there returns null, so a caller that deletes the result
    // does not destroy the cell still in use.
    return old == newCell ? nullptr : old;
}

void CStitchLayers::addBackstitch(int layer, const QPoint &from, const QPoint &to, int color)
{
    m_backstitches[layer].append(new CBackstitch(from, to, color));
}

CBackstitch *CStitchLayers::takeBackstitch(int layer, const QPoint &a, const QPoint &b, int color)
{
    const auto it = m_backstitches.find(layer);
    if (it == m_backstitches.end())
        return nullptr;
    for (int i = 0; i < it->size(); ++i) {
        CBackstitch *backstitch = it->at(i);
        // The ends match in either order, so the direction in which the stitch was drawn does not
        // matter. Among several matches the one added first is taken.
        if (backstitch->hasEnd(a) && backstitch->hasEnd(b) && (color == -1 || backstitch->color == color)) {
            it->removeAt(i);
            if (it->isEmpty())
                m_backstitches.erase(it);
            return backstitch;
        }
    }
    return nullptr;
}

void CStitchLayers::addKnot(int layer, const QPoint &position, int color)
{
    // Removes a knot of whatever colour from this position, so adding never stacks two knots on
    // one point of a layer. Taking may erase the layer's list, which the next line creates again.
    delete takeKnot(layer, position, -1);
    m_knots[layer].append(new CKnot(position, color));
}

CKnot *CStitchLayers::takeKnot(int layer, const QPoint &position, int color)
{
    const auto it = m_knots.find(layer);
    if (it == m_knots.end())
        return nullptr;
    for (int i = 0; i < it->size(); ++i) {
        CKnot *knot = it->at(i);
        if (knot->position == position && (color == -1 || knot->color == color)) {
            it->removeAt(i);
            if (it->isEmpty())
                m_knots.erase(it);
            return knot;
        }
    }
    return nullptr;
}

QListIterator<CBackstitch *> CStitchLayers::backstitches(int layer)
{
    // The iterator keeps its own implicitly shared copy of the list, so later additions and
    // removals do not disturb it, but the knots or stitches it points to still belong to the
    // model. Asking for an unknown layer inserts an empty list, which is why this method is not
    // const.
    return QListIterator<CBackstitch *>(m_backstitches[layer]);
}

QListIterator<CKnot *> CStitchLayers::knots(int layer)
{
    return QListIterator<CKnot *>(m_knots[layer]);
}

int CStitchLayers::backstitchCount(int layer)
{
    return m_backstitches[layer].size();
}

int CStitchLayers::knotCount(int layer)
{
    return m_knots[layer].size();
}

QMap<int, CPatternStatistics> CStitchLayers::statistics() const
{
    // Totals run over all layers together and are grouped by palette index. Two adjacent quarters
    // in a cell are two records and count as two quarter stitches.
    QMap<int, CPatternStatistics> result;
    for (const auto &columns : m_cells) {
        for (const auto &rows : columns) {
            for (const CStitchCell *cell : rows) {
                if (cell == nullptr)
                    continue;
                for (const CStitch *stitch : cell->stitches) {
                    CPatternStatistics &s = result[stitch->color];
                    s.counts[stitch->type] += 1;
                    s.lengths[stitch->type] += stitchThreadFactor(stitch->type);
                }
            }
        }
    }
    for (const auto &list : m_backstitches) {
        for (const CBackstitch *backstitch : list) {
            CPatternStatistics &s = result[backstitch->color];
            s.backstitchCount += 1;
            // Adds the horizontal and vertical distances in half cells: from (0, 0) to (2, 2)
            // counts 4, not the length of the diagonal.
            s.backstitchLength += std::abs(backstitch->from.x() - backstitch->to.x())
                + std::abs(backstitch->from.y() - backstitch->to.y());
        }
    }
    for (const auto &list : m_knots) {
        for (const CKnot *knot : list) {
            CPatternStatistics &s = result[knot->color];
            // Knots share the per-type tables with the cell stitches, under their own type code.
            s.counts[STITCH_FRENCH_KNOT] += 1;
            s.lengths[STITCH_FRENCH_KNOT] += stitchThreadFactor(STITCH_FRENCH_KNOT);
        }
    }
    return result;
}
