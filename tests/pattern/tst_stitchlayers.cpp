/*
 * Checks the layered stitch model: cells kept under layer, column and row, and backstitches and
 * knots kept in lists per layer. Cells use whole positions, while backstitches and knots use half
 * cells, so a move by one cell shifts them by two. The describe helpers turn the model into text
 * that shows contents as well as leftover null slots and empty columns. Several tests follow
 * ownership: what takeCell(), takeKnot(), takeBackstitch() or replaceCell() hands back belongs to
 * the caller. They also fix when a missing key is created, kept or dropped.
 */
#include <QLine>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTest>

#include <memory>

#include "stitches/stitch.h"
#include "stitches/stitchcell.h"
#include "stitches/stitchlayers.h"

namespace {

using Points = QList<QPoint>;
// Backstitches as (from, to) in half cells.
using Lines = QList<QLine>;

constexpr int RED = 3;
constexpr int BLUE = 7;

// Keeps a null slot, a cell without records and a filled cell apart, so tests can tell which one
// is left. A full stitch of colour 3 reads "15/3".
QString describeCell(const CStitchCell *cell)
{
    if (cell == nullptr)
        return QStringLiteral("null");
    QStringList records;
    for (const CStitch *stitch : cell->stitches)
        records << QStringLiteral("%1/%2").arg(stitch->type).arg(stitch->color);
    return records.isEmpty() ? QStringLiteral("empty") : records.join(QLatin1Char(' '));
}

// Every cell slot as "layer x,y: records", sorted, so hash order does not matter.
QStringList describeCells(const CStitchLayers &layers)
{
    QStringList lines;
    const CStitchLayers::CellHash &cells = layers.cells();
    for (auto layer = cells.cbegin(); layer != cells.cend(); ++layer) {
        for (auto column = layer->cbegin(); column != layer->cend(); ++column) {
            // A column whose hash has no rows would otherwise leave no trace; move() can produce
            // one. A layer without columns still gives no line, so stitchLayers() has to be
            // checked for that.
            if (column->isEmpty())
                lines << QStringLiteral("%1 %2: no rows").arg(layer.key()).arg(column.key());
            for (auto row = column->cbegin(); row != column->cend(); ++row) {
                lines << QStringLiteral("%1 %2,%3: %4")
                             .arg(layer.key())
                             .arg(column.key())
                             .arg(row.key())
                             .arg(describeCell(row.value()));
            }
        }
    }
    // String order counts in the expected lists: '-' sorts before digits, so "1 -1,-1" comes ahead
    // of "1 0,0".
    lines.sort();
    return lines;
}

// The lines keep the order of the list and are not sorted, because tests check it. The model is
// not const here, as reading a layer's list may create it.
QStringList describeBackstitches(CStitchLayers &layers, int layer)
{
    QStringList lines;
    QListIterator<CBackstitch *> it = layers.backstitches(layer);
    while (it.hasNext()) {
        const CBackstitch *b = it.next();
        lines << QStringLiteral("(%1,%2)-(%3,%4)/%5")
                     .arg(b->from.x())
                     .arg(b->from.y())
                     .arg(b->to.x())
                     .arg(b->to.y())
                     .arg(b->color);
    }
    return lines;
}

// Asking for an unused layer adds an empty list for it, so check knotLayers() before calling this.
QStringList describeKnots(CStitchLayers &layers, int layer)
{
    QStringList lines;
    QListIterator<CKnot *> it = layers.knots(layer);
    while (it.hasNext()) {
        const CKnot *k = it.next();
        lines << QStringLiteral("(%1,%2)/%3").arg(k->position.x()).arg(k->position.y()).arg(k->color);
    }
    return lines;
}

// Works on a copy. Layer keys come from a hash, whose order is not defined.
QList<int> sorted(QList<int> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

class TestStitchLayers : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel();
    void boundingRect_data();
    void boundingRect();
    void move_data();
    void move();
    void moveDropsEmptyCellsAndNullSlots();
    void addAndRemoveStitches();
    void removeMissingChangesNothing_data();
    void removeMissingChangesNothing();
    void takeCell();
    void replaceCell();
    void knots();
    void takeBackstitch_data();
    void takeBackstitch();
    void perLayerGettersCreateLists();
    void statistics();
    void clearKeepsSize();
};

void TestStitchLayers::emptyModel()
{
    CStitchLayers layers;
    QCOMPARE(layers.width(), 0);
    QCOMPARE(layers.height(), 0);
    // Without content the bounds are one cell at the origin, not an empty rectangle.
    QCOMPARE(layers.boundingRect(), QRect(0, 0, 1, 1));
    QVERIFY(layers.statistics().isEmpty());
    QVERIFY(layers.stitchLayers().isEmpty());
    QVERIFY(layers.backstitchLayers().isEmpty());
    QVERIFY(layers.knotLayers().isEmpty());
    // A lookup creates no keys.
    QCOMPARE(layers.cellAt(0, QPoint(0, 0)), nullptr);
    QVERIFY(layers.stitchLayers().isEmpty());
}

void TestStitchLayers::boundingRect_data()
{
    QTest::addColumn<Points>("cells");
    QTest::addColumn<Lines>("backstitches");
    QTest::addColumn<Points>("knots");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("one cell") << Points { { 3, 4 } } << Lines() << Points() << QRect(3, 4, 1, 1);
    QTest::newRow("two cells") << Points { { 0, 0 }, { 2, 1 } } << Lines() << Points() << QRect(0, 0, 3, 2);
    QTest::newRow("cells on two layers")
        << Points { { 5, 5 }, { -1, 7 } } << Lines() << Points() << QRect(-1, 5, 7, 3);
    // Positions in half cells are halved: (4, 2) becomes the cell corner (2, 1).
    QTest::newRow("one backstitch") << Points() << Lines { QLine(0, 0, 4, 2) } << Points()
                                    << QRect(0, 0, 2, 1);
    // 0.5 is rounded down to 0 for left and top and up to 1 for right and bottom, so the knot
    // takes in its whole cell.
    QTest::newRow("knot at a cell centre") << Points() << Lines() << Points { { 1, 1 } } << QRect(0, 0, 1, 1);
    // Position 2 halves to exactly 1 on both sides, so nothing is rounded and the size is 0.
    QTest::newRow("knot at a cell corner") << Points() << Lines() << Points { { 2, 2 } } << QRect(1, 1, 0, 0);
    QTest::newRow("backstitch beyond the cells")
        << Points { { 1, 1 } } << Lines { QLine(0, 0, 9, 3) } << Points() << QRect(0, 0, 5, 2);
    QTest::newRow("knot left of the cells")
        << Points { { 4, 0 } } << Lines() << Points { { 1, 1 } } << QRect(0, 0, 5, 1);
    // Negative positions even out away from the content, like positive ones.
    QTest::newRow("negative cell") << Points { { -2, -3 } } << Lines() << Points() << QRect(-2, -3, 1, 1);
    QTest::newRow("negative knot at a cell centre")
        << Points() << Lines() << Points { { -1, -1 } } << QRect(-1, -1, 1, 1);
    // From -3 and -1 the lower bounds are -2 and -1, from 1 and 3 the upper bounds are 1 and 2.
    // Integer division alone would turn -3 / 2 into -1 and cut off half a cell.
    QTest::newRow("backstitch across the origin")
        << Points() << Lines { QLine(-3, -1, 1, 3) } << Points() << QRect(-2, -1, 3, 3);
}

void TestStitchLayers::boundingRect()
{
    QFETCH(Points, cells);
    QFETCH(Lines, backstitches);
    QFETCH(Points, knots);
    QFETCH(QRect, expected);

    CStitchLayers layers;
    // Gives the items layers of their own, so the bounds have to be joined across layers and
    // kinds.
    int layer = 0;
    for (const QPoint &cell : cells)
        layers.addStitch(layer++, cell, STITCH_FULL, RED);
    for (const QLine &line : backstitches)
        layers.addBackstitch(layer++, line.p1(), line.p2(), RED);
    for (const QPoint &knot : knots)
        layers.addKnot(layer++, knot, RED);

    QCOMPARE(layers.boundingRect(), expected);
}

void TestStitchLayers::move_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<Points>("cells");
    QTest::addColumn<QStringList>("expectedCells");

    // The first cell lands on the place the second one is leaving, so writing into the same hash
    // in the wrong order would lose a cell. The next row tests the opposite direction.
    QTest::newRow("right by one, neighbours in a row")
        << 1 << 0 << Points { { 3, 0 }, { 4, 0 } } << QStringList { "1 4,0: 15/3", "1 5,0: 1/7 14/3" };
    QTest::newRow("left by one, neighbours in a row")
        << -1 << 0 << Points { { 3, 0 }, { 4, 0 } } << QStringList { "1 2,0: 15/3", "1 3,0: 1/7 14/3" };
    QTest::newRow("down by one, neighbours in a column")
        << 0 << 1 << Points { { 0, 3 }, { 0, 4 } } << QStringList { "1 0,4: 15/3", "1 0,5: 1/7 14/3" };
    QTest::newRow("up by two, neighbours in a column")
        << 0 << -2 << Points { { 0, 3 }, { 0, 4 } } << QStringList { "1 0,1: 15/3", "1 0,2: 1/7 14/3" };
    // Positions may become negative: 3 - 4 = -1 in both directions, and nothing is clipped to the
    // size.
    QTest::newRow("diagonal into negative positions")
        << -4 << -4 << Points { { 3, 3 }, { 4, 4 } } << QStringList { "1 -1,-1: 15/3", "1 0,0: 1/7 14/3" };
    QTest::newRow("no move") << 0 << 0 << Points { { 3, 0 }, { 4, 0 } }
                             << QStringList { "1 3,0: 15/3", "1 4,0: 1/7 14/3" };
}

void TestStitchLayers::move()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(Points, cells);
    QFETCH(QStringList, expectedCells);

    // The second cell gets two records so a swap of cells would show.
    CStitchLayers layers;
    layers.addStitch(1, cells.at(0), STITCH_FULL, RED);
    layers.addStitch(1, cells.at(1), STITCH_FULL, RED);
    layers.addStitch(1, cells.at(1), STITCH_QUARTER_TL, BLUE);
    layers.setSize(10, 12);

    layers.move(dx, dy);

    QCOMPARE(describeCells(layers), expectedCells);
    QCOMPARE(layers.width(), 10);
    QCOMPARE(layers.height(), 12);
}

void TestStitchLayers::moveDropsEmptyCellsAndNullSlots()
{
    CStitchLayers layers;
    layers.addStitch(0, QPoint(3, 4), STITCH_FULL, RED);
    layers.addBackstitch(0, QPoint(0, 0), QPoint(2, 2), RED);
    layers.addKnot(5, QPoint(7, 9), BLUE);
    // A null slot, and an empty cell stored by a caller.
    std::unique_ptr<CStitchCell> taken(layers.takeCell(0, QPoint(3, 4)));
    layers.addStitch(0, QPoint(1, 1), STITCH_FULL, RED);
    QCOMPARE(layers.replaceCell(0, QPoint(1, 2), new CStitchCell), nullptr);
    layers.addStitch(0, QPoint(6, 0), STITCH_HALF_SLASH, BLUE);

    // Cells go by (2, -1), but half-cell positions by (4, -2): the knot goes from (7, 9) to (11,
    // 7).
    layers.move(2, -1);

    // The null slot at (3, 4) is dropped while its column survives as 5 with no rows. The empty
    // cell at (1, 2) goes as well, and its column, now 3, keeps only row 0.
    QCOMPARE(describeCells(layers), (QStringList { "0 3,0: 15/3", "0 5: no rows", "0 8,-1: 6/7" }));
    QCOMPARE(describeBackstitches(layers, 0), QStringList { "(4,-2)-(6,0)/3" });
    QCOMPARE(describeKnots(layers, 5), QStringList { "(11,7)/7" });
}

void TestStitchLayers::addAndRemoveStitches()
{
    CStitchLayers layers;
    QCOMPARE(layers.addStitch(2, QPoint(4, 5), STITCH_FULL, RED), 1);
    QCOMPARE(layers.addStitch(2, QPoint(4, 5), STITCH_QUARTER_TL, BLUE), 2);
    QCOMPARE(layers.addStitch(2, QPoint(4, 6), STITCH_FULL, RED), 1);
    QCOMPARE(layers.addStitch(7, QPoint(0, 0), STITCH_FULL, RED), 1);
    QCOMPARE(describeCell(layers.cellAt(2, QPoint(4, 5))), QStringLiteral("1/7 14/3"));

    // Taking part of a cell keeps it.
    layers.removeStitch(2, QPoint(4, 5), STITCH_QUARTER_TL, -1);
    QCOMPARE(describeCell(layers.cellAt(2, QPoint(4, 5))), QStringLiteral("14/3"));

    // Emptied cells go, then their column, then their layer.
    layers.removeStitch(2, QPoint(4, 5), STITCH_NONE, RED);
    // STITCH_NONE as the type takes all records of the given colour, so the remaining 14 goes and
    // with it the cell.
    QCOMPARE(layers.cellAt(2, QPoint(4, 5)), nullptr);
    QCOMPARE(describeCells(layers), (QStringList { "2 4,6: 15/3", "7 0,0: 15/3" }));
    layers.removeStitch(2, QPoint(4, 6), STITCH_FULL, RED);
    // Column 4 held no other row and layer 2 no other column, so both keys disappear with the
    // cell.
    QCOMPARE(sorted(layers.stitchLayers()), QList<int> { 7 });
    QCOMPARE(describeCells(layers), QStringList { "7 0,0: 15/3" });
}

void TestStitchLayers::removeMissingChangesNothing_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QPoint>("cell");

    QTest::newRow("missing layer") << 9 << QPoint(1, 1);
    QTest::newRow("missing column") << 2 << QPoint(0, 1);
    QTest::newRow("missing row") << 2 << QPoint(1, 0);
    // A null slot is kept as it is; unlike an emptied cell it is not cleaned up.
    QTest::newRow("null slot") << 2 << QPoint(1, 2);
}

void TestStitchLayers::removeMissingChangesNothing()
{
    QFETCH(int, layer);
    QFETCH(QPoint, cell);

    CStitchLayers layers;
    layers.addStitch(2, QPoint(1, 1), STITCH_FULL, RED);
    layers.addStitch(2, QPoint(1, 2), STITCH_FULL, RED);
    delete layers.takeCell(2, QPoint(1, 2));
    const QStringList before = describeCells(layers);

    layers.removeStitch(layer, cell, STITCH_NONE, -1);

    QCOMPARE(describeCells(layers), before);
}

void TestStitchLayers::takeCell()
{
    CStitchLayers layers;
    layers.addStitch(0, QPoint(1, 1), STITCH_FULL, RED);
    layers.addStitch(0, QPoint(6, 3), STITCH_FULL, BLUE);
    QCOMPARE(layers.takeCell(0, QPoint(2, 2)), nullptr);
    QCOMPARE(layers.takeCell(4, QPoint(6, 3)), nullptr);

    std::unique_ptr<CStitchCell> taken(layers.takeCell(0, QPoint(6, 3)));
    QVERIFY(taken);
    QCOMPARE(describeCell(taken.get()), QStringLiteral("15/7"));
    QCOMPARE(layers.cellAt(0, QPoint(6, 3)), nullptr);
    // The key is still there with a null value; taking again returns null and not the same pointer
    // twice.
    QCOMPARE(layers.takeCell(0, QPoint(6, 3)), nullptr);

    // The slot still counts for the bounds but not for the statistics.
    QCOMPARE(layers.boundingRect(), QRect(1, 1, 6, 3));
    QCOMPARE(layers.statistics().keys(), QList<int> { RED });

    QCOMPARE(layers.addStitch(0, QPoint(6, 3), STITCH_HALF_SLASH, RED), 1);
    // The taken cell is still alive, so its address cannot have been reused and the comparison
    // proves that a new cell was made.
    QVERIFY(layers.cellAt(0, QPoint(6, 3)) != taken.get());
    QCOMPARE(describeCell(layers.cellAt(0, QPoint(6, 3))), QStringLiteral("6/3"));
    QCOMPARE(describeCell(taken.get()), QStringLiteral("15/7"));
}

void TestStitchLayers::replaceCell()
{
    CStitchLayers layers;
    auto *first = new CStitchCell;
    first->add(STITCH_FULL, RED);
    // From here on the model owns first; null means the slot held nothing before.
    QCOMPARE(layers.replaceCell(3, QPoint(-1, 2), first), nullptr);
    QCOMPARE(layers.cellAt(3, QPoint(-1, 2)), first);
    QCOMPARE(sorted(layers.stitchLayers()), QList<int> { 3 });

    auto *second = new CStitchCell;
    second->add(STITCH_HALF_SLASH, BLUE);
    std::unique_ptr<CStitchCell> old(layers.replaceCell(3, QPoint(-1, 2), second));
    QCOMPARE(old.get(), first);
    QCOMPARE(layers.cellAt(3, QPoint(-1, 2)), second);

    // Storing the cell that is already there hands nothing back, so the caller cannot delete a cell
    // the model still holds.
    QCOMPARE(layers.replaceCell(3, QPoint(-1, 2), second), nullptr);
    QCOMPARE(layers.cellAt(3, QPoint(-1, 2)), second);
}

void TestStitchLayers::knots()
{
    CStitchLayers layers;
    layers.addKnot(1, QPoint(4, 4), RED);
    layers.addKnot(1, QPoint(5, 4), RED);
    layers.addKnot(1, QPoint(4, 4), BLUE);
    // The blue knot replaces the red one at (4, 4), as a position holds one knot per layer, and
    // goes to the end of the list.
    QCOMPARE(describeKnots(layers, 1), (QStringList { "(5,4)/3", "(4,4)/7" }));

    QCOMPARE(layers.takeKnot(1, QPoint(4, 4), RED), nullptr);
    // Asking a missing layer must not create a list for it, or knotLayers() would not be empty at
    // the end.
    QCOMPARE(layers.takeKnot(2, QPoint(4, 4), -1), nullptr);
    std::unique_ptr<CKnot> knot(layers.takeKnot(1, QPoint(4, 4), BLUE));
    QVERIFY(knot);
    QCOMPARE(knot->color, BLUE);
    knot.reset(layers.takeKnot(1, QPoint(5, 4), -1));
    QVERIFY(knot);
    QCOMPARE(knot->position, QPoint(5, 4));
    QVERIFY(layers.knotLayers().isEmpty());
}

void TestStitchLayers::takeBackstitch_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<int>("color");
    QTest::addColumn<bool>("found");

    QTest::newRow("ends in order") << QPoint(0, 0) << QPoint(2, 2) << BLUE << true;
    // The search ignores direction, but the backstitch found keeps its stored from and to.
    QTest::newRow("ends reversed") << QPoint(2, 2) << QPoint(0, 0) << BLUE << true;
    QTest::newRow("any colour") << QPoint(2, 2) << QPoint(0, 0) << -1 << true;
    QTest::newRow("other colour") << QPoint(0, 0) << QPoint(2, 2) << RED << false;
    // (0, 0) is an end of the stored line and (2, 0) is not; both have to match.
    QTest::newRow("one end only") << QPoint(0, 0) << QPoint(2, 0) << -1 << false;
}

void TestStitchLayers::takeBackstitch()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(int, color);
    QFETCH(bool, found);

    CStitchLayers layers;
    layers.addBackstitch(4, QPoint(0, 0), QPoint(2, 2), BLUE);
    // A missing layer gives null and leaves no key 5, which the checks of backstitchLayers() below
    // would show.
    QCOMPARE(layers.takeBackstitch(5, a, b, color), nullptr);

    std::unique_ptr<CBackstitch> taken(layers.takeBackstitch(4, a, b, color));
    QCOMPARE(bool(taken), found);
    if (found) {
        QCOMPARE(taken->from, QPoint(0, 0));
        QCOMPARE(taken->to, QPoint(2, 2));
        QCOMPARE(taken->color, BLUE);
        QVERIFY(layers.backstitchLayers().isEmpty());
    } else {
        QCOMPARE(layers.backstitchLayers(), QList<int> { 4 });
    }
}

void TestStitchLayers::perLayerGettersCreateLists()
{
    CStitchLayers layers;
    // Unlike cellAt(), the count creates an empty list, so a mere query changes
    // backstitchLayers().
    QCOMPARE(layers.backstitchCount(9), 0);
    QCOMPARE(layers.backstitchLayers(), QList<int> { 9 });
    QVERIFY(!layers.knots(4).hasNext());
    QCOMPARE(layers.knotLayers(), QList<int> { 4 });

    layers.addBackstitch(9, QPoint(0, 0), QPoint(1, 0), RED);
    layers.addBackstitch(9, QPoint(1, 0), QPoint(1, 1), BLUE);
    QCOMPARE(layers.backstitchCount(9), 2);
    QCOMPARE(describeBackstitches(layers, 9), (QStringList { "(0,0)-(1,0)/3", "(1,0)-(1,1)/7" }));
    QCOMPARE(layers.knotCount(4), 0);
}

void TestStitchLayers::statistics()
{
    CStitchLayers layers;
    layers.addStitch(0, QPoint(0, 0), STITCH_FULL, 2);
    layers.addBackstitch(0, QPoint(0, 0), QPoint(2, 2), 2);

    QMap<int, CPatternStatistics> stats = layers.statistics();
    QCOMPARE(stats.keys(), QList<int> { 2 });
    QCOMPARE(stats[2].counts, (QMap<int, int> { { 15, 1 } }));
    QCOMPARE(stats[2].lengths.keys(), QList<int> { 15 });
    QCOMPARE(stats[2].lengths.value(15), 4.828426);
    QCOMPARE(stats[2].backstitchCount, 1);
    // Length is measured in half cells along the axes: 2 + 2 = 4, not the diagonal.
    QCOMPARE(stats[2].backstitchLength, 4.0);

    // Several layers, partial stitches, knots, and a code the factor table does not list.
    layers.addStitch(1, QPoint(0, 0), STITCH_QUARTER_TL, 5);
    // Quarters 1 and 8 merge into the half stitch 9, so colour 5 counts one record.
    layers.addStitch(1, QPoint(0, 0), STITCH_QUARTER_BR, 5);
    layers.addStitch(1, QPoint(-3, 8), STITCH_FULL, 2);
    // Put into the queue directly, because addStitch() would split mask 3 into two quarters. It
    // has no thread factor, so it is counted with length 0.
    layers.cellAt(1, QPoint(-3, 8))->stitches.enqueue(new CStitch(STITCH_QUARTERS_TOP, 7));
    layers.addKnot(3, QPoint(1, 1), 5);
    layers.addKnot(3, QPoint(3, 1), 5);
    // The length is 3 + 4 = 7 half cells; a straight line would give 5.
    layers.addBackstitch(2, QPoint(-1, 4), QPoint(2, 0), 7);

    stats = layers.statistics();
    QCOMPARE(stats.keys(), (QList<int> { 2, 5, 7 }));
    // Statistics are counted anew by the second call: adding to the earlier result would give 3
    // here.
    QCOMPARE(stats[2].counts, (QMap<int, int> { { 15, 2 } }));
    QCOMPARE(stats[2].lengths.value(15), 2 * 4.828426);
    QCOMPARE(stats[5].counts, (QMap<int, int> { { 9, 1 }, { 255, 2 } }));
    // Knots are counted under 255 with factor 2.0, so two make 4.0.
    QCOMPARE(stats[5].lengths.value(255), 4.0);
    QCOMPARE(stats[5].backstitchCount, 0);
    QCOMPARE(stats[7].counts, (QMap<int, int> { { 3, 1 } }));
    QCOMPARE(stats[7].lengths.value(3), 0.0);
    QCOMPARE(stats[7].backstitchCount, 1);
    QCOMPARE(stats[7].backstitchLength, 7.0);
}

void TestStitchLayers::clearKeepsSize()
{
    CStitchLayers layers;
    layers.setSize(40, 30);
    layers.addStitch(0, QPoint(1, 1), STITCH_FULL, RED);
    layers.addBackstitch(1, QPoint(0, 0), QPoint(2, 2), RED);
    layers.addKnot(2, QPoint(1, 1), RED);

    layers.clear();

    QCOMPARE(layers.width(), 40);
    QCOMPARE(layers.height(), 30);
    QVERIFY(layers.stitchLayers().isEmpty());
    QVERIFY(layers.backstitchLayers().isEmpty());
    QVERIFY(layers.knotLayers().isEmpty());
    QCOMPARE(layers.boundingRect(), QRect(0, 0, 1, 1));
}

QTEST_APPLESS_MAIN(TestStitchLayers)
#include "tst_stitchlayers.moc"
