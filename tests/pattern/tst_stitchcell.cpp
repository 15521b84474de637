/*
 * Checks how a stitch cell merges, splits and removes its records, and which thread factor belongs
 * to a stitch code. The add and remove tests share one path: a _data slot supplies rows, fill()
 * puts the starting records straight into the queue, one call changes the cell, and recordsOf()
 * turns the result into values that can be compared. Codes 1, 2, 4 and 8 are the four quarters and
 * combine as bits, so 15 is the full stitch. Record order is part of the expected result.
 */
#include <QList>
#include <QPair>
#include <QTest>

#include "stitches/stitch.h"
#include "stitches/stitchcell.h"

namespace {

// (type, palette index) of each record in queue order.
using Records = QList<QPair<int, int>>;

constexpr int RED = 3;
constexpr int BLUE = 7;
// As the colour argument of remove(), -1 matches records of whatever colour.
constexpr int ANY = -1;

// Copies type and colour out of the pointed-to stitches, so QCOMPARE compares contents and not
// addresses.
Records recordsOf(const CStitchCell &cell)
{
    Records records;
    for (const CStitch *stitch : cell.stitches)
        records.append(qMakePair(stitch->type, stitch->color));
    return records;
}

// Bypasses add(), so the cell starts with exactly the given records; add() could merge or split
// them first.
void fill(CStitchCell &cell, const Records &records)
{
    for (const auto &record : records)
        cell.stitches.enqueue(new CStitch(record.first, record.second));
}

} // namespace

class TestStitchCell : public QObject
{
    Q_OBJECT

private slots:
    void add_data();
    void add();
    void remove_data();
    void remove();
    void addSequence();
    void copyIsIndependent();
    void threadFactors_data();
    void threadFactors();
    void backstitchAndKnot();
};

void TestStitchCell::add_data()
{
    QTest::addColumn<Records>("before");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("color");
    QTest::addColumn<Records>("after");

    QTest::newRow("full into empty cell") << Records() << 15 << RED << Records { { 15, RED } };
    QTest::newRow("same colour quarters stay two records")
        << Records { { 1, RED } } << 2 << RED << Records { { 1, RED }, { 2, RED } };
    // 1 | 2 | 4 = 7 is a single stitch, so the records collapse into one; 1 | 2 = 3 is not, which
    // is why the row above keeps two.
    QTest::newRow("third quarter merges to three-quarter")
        << Records { { 1, RED }, { 2, RED } } << 4 << RED << Records { { 7, RED } };
    QTest::newRow("fourth quarter merges to full")
        << Records { { 7, RED } } << 8 << RED << Records { { 15, RED } };
    QTest::newRow("two halves merge to full")
        << Records { { 6, RED } } << 9 << RED << Records { { 15, RED } };
    QTest::newRow("other colour takes a quarter")
        << Records { { 15, RED } } << 1 << BLUE << Records { { 1, BLUE }, { 14, RED } };
    // Both the added mask 3 and the remainder 15 - 3 = 12 cover one side of the cell, which no
    // single stitch does, so they are stored as quarters 1, 2 and 4, 8.
    QTest::newRow("two-quarter mask splits both sides")
        << Records { { 15, RED } } << 3 << BLUE
        << Records { { 1, BLUE }, { 2, BLUE }, { 4, RED }, { 8, RED } };
    // 65 is a petite in the first quarter. It still takes bit 1 from the full stitch but stays a
    // separate record, so 65 and 14 do not join to 15.
    QTest::newRow("petite does not merge with its own colour")
        << Records { { 15, RED } } << 65 << RED << Records { { 65, RED }, { 14, RED } };
    QTest::newRow("full replaces a petite")
        << Records { { 65, RED } } << 15 << BLUE << Records { { 15, BLUE } };
    QTest::newRow("knot covers every quarter")
        << Records { { 15, BLUE }, { 65, RED } } << 255 << RED << Records { { 255, RED } };
    // 2 and 8 share a side, so they stay two records. Both red ones go ahead, while 1 and 4 of the
    // other colours keep their relative order.
    QTest::newRow("other colours keep their order") << Records { { 1, BLUE }, { 2, RED },
        { 4, 9 } } << 8 << RED << Records { { 2, RED }, { 8, RED }, { 1, BLUE }, { 4, 9 } };
    QTest::newRow("split keeps the record's place") << Records { { 13, BLUE },
        { 2, RED } } << 1 << 9 << Records { { 1, 9 }, { 4, BLUE }, { 8, BLUE }, { 2, RED } };
}

void TestStitchCell::add()
{
    QFETCH(Records, before);
    QFETCH(int, type);
    QFETCH(int, color);
    QFETCH(Records, after);

    CStitchCell cell;
    fill(cell, before);
    // add() returns the number of records the cell holds afterwards, not the number added.
    QCOMPARE(cell.add(type, color), after.size());
    QCOMPARE(recordsOf(cell), after);
}

void TestStitchCell::remove_data()
{
    QTest::addColumn<Records>("before");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("color");
    QTest::addColumn<Records>("after");

    QTest::newRow("quarter from full") << Records { { 15, RED } } << 1 << RED << Records { { 14, RED } };
    QTest::newRow("top from full, any colour")
        << Records { { 15, RED } } << 3 << ANY << Records { { 4, RED }, { 8, RED } };
    QTest::newRow("other colour untouched")
        << Records { { 15, RED } } << 15 << BLUE << Records { { 15, RED } };
    QTest::newRow("type 0 any colour empties")
        << Records { { 15, RED }, { 1, BLUE } } << 0 << ANY << Records();
    QTest::newRow("type 0 removes one colour")
        << Records { { 1, RED }, { 2, BLUE }, { 4, RED } } << 0 << RED << Records { { 2, BLUE } };
    // Bits the record lacks are ignored: 1 without 3 leaves nothing, and no quarter 2 appears.
    QTest::newRow("wider mask empties, adds nothing") << Records { { 1, RED } } << 3 << RED << Records();
    // 65 contains bit 1, yet petites are matched by their whole code, so removing quarter 1 must
    // not touch it; 14 lacks that bit.
    QTest::newRow("petite ignores a quarter")
        << Records { { 65, RED }, { 14, RED } } << 1 << RED << Records { { 65, RED }, { 14, RED } };
    QTest::newRow("petite leaves by its code")
        << Records { { 65, RED }, { 14, RED } } << 65 << RED << Records { { 14, RED } };
    QTest::newRow("exact match any colour")
        << Records { { 6, RED }, { 9, BLUE } } << 9 << ANY << Records { { 6, RED } };
    QTest::newRow("split keeps the record's place") << Records { { 1, BLUE }, { 7, RED },
        { 8, BLUE } } << 2 << RED << Records { { 1, BLUE }, { 1, RED }, { 4, RED }, { 8, BLUE } };
    QTest::newRow("disjoint quarters untouched")
        << Records { { 6, RED } } << 9 << RED << Records { { 6, RED } };
}

void TestStitchCell::remove()
{
    QFETCH(Records, before);
    QFETCH(int, type);
    QFETCH(int, color);
    QFETCH(Records, after);

    CStitchCell cell;
    fill(cell, before);
    QCOMPARE(cell.remove(type, color), after.size());
    QCOMPARE(recordsOf(cell), after);
}

void TestStitchCell::addSequence()
{
    CStitchCell cell;
    QCOMPARE(cell.add(STITCH_QUARTER_TL, RED), 1);
    // The count goes up to 2 here, as the top two quarters have no joint stitch, and falls back to
    // 1 with the third quarter.
    QCOMPARE(cell.add(STITCH_QUARTER_TR, RED), 2);
    QCOMPARE(cell.add(STITCH_QUARTER_BL, RED), 1);
    QCOMPARE(recordsOf(cell), (Records { { STITCH_THREE_QUARTER_TL, RED } }));
    QCOMPARE(cell.add(STITCH_QUARTER_BR, RED), 1);
    QCOMPARE(recordsOf(cell), (Records { { STITCH_FULL, RED } }));
}

void TestStitchCell::copyIsIndependent()
{
    CStitchCell original;
    original.add(STITCH_FULL, RED);
    original.add(STITCH_QUARTER_TL, BLUE);

    CStitchCell copy(original);
    QCOMPARE(recordsOf(copy), recordsOf(original));
    // Equal contents at different addresses: the copy has its own stitches, so the recolouring
    // below cannot reach the original.
    QVERIFY(copy.stitches.first() != original.stitches.first());

    copy.add(STITCH_FULL, BLUE);
    copy.stitches.first()->color = 42;
    QCOMPARE(recordsOf(original), (Records { { 1, BLUE }, { 14, RED } }));

    CStitchCell assigned;
    assigned.add(STITCH_HALF_SLASH, 9);
    assigned = original;
    assigned.remove(0, ANY);
    QCOMPARE(recordsOf(original), (Records { { 1, BLUE }, { 14, RED } }));
    QVERIFY(assigned.stitches.isEmpty());
}

void TestStitchCell::threadFactors_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("factor");

    QTest::newRow("none") << int(STITCH_NONE) << 0.0;
    QTest::newRow("quarter") << int(STITCH_QUARTER_BR) << 1.2071070000000002;
    QTest::newRow("half") << int(STITCH_HALF_SLASH) << 2.414213;
    QTest::newRow("three-quarter") << int(STITCH_THREE_QUARTER_BL) << 3.62132;
    QTest::newRow("full") << int(STITCH_FULL) << 4.828426;
    QTest::newRow("half petite") << int(STITCH_HALF_PETITE_TR) << 1.2071070000000002;
    QTest::newRow("petite") << int(STITCH_PETITE_BL) << 2.4142140000000003;
    QTest::newRow("knot") << int(STITCH_FRENCH_KNOT) << 2.0;
    QTest::newRow("two-quarter mask") << int(STITCH_QUARTERS_LEFT) << 0.0;
    QTest::newRow("unknown code") << 99 << 0.0;
}

void TestStitchCell::threadFactors()
{
    QFETCH(int, type);
    QFETCH(double, factor);

    // Exact doubles: one unit in the last place above the nearest ones for the quarter and petite.
    QVERIFY(stitchThreadFactor(type) == factor);
    // Compared with == because QCOMPARE on doubles is fuzzy and would accept a neighbouring value.
    QVERIFY(STITCH_THREAD_FACTORS.value(type, 0.0) == factor);
    // Guards the literals themselves: if both parsed to one double, the exact checks would prove
    // nothing.
    QVERIFY(1.2071070000000002 != 1.207107);
    QCOMPARE(STITCH_THREAD_FACTORS.size(), 21);
}

void TestStitchCell::backstitchAndKnot()
{
    CBackstitch backstitch(QPoint(2, 4), QPoint(4, 4), RED);
    QVERIFY(backstitch.hasEnd(QPoint(2, 4)));
    QVERIFY(backstitch.hasEnd(QPoint(4, 4)));
    QVERIFY(!backstitch.hasEnd(QPoint(3, 4)));
    backstitch.move(QPoint(1, -2));
    QCOMPARE(backstitch.from, QPoint(3, 2));
    QCOMPARE(backstitch.to, QPoint(5, 2));
    QCOMPARE(backstitch.color, RED);
    QCOMPARE(CBackstitch().from, QPoint(0, 0));

    CKnot knot(QPoint(1, 1), BLUE);
    knot.move(QPoint(2, 3));
    QCOMPARE(knot.position, QPoint(3, 4));
    QCOMPARE(CKnot().position, QPoint(0, 0));
}

QTEST_APPLESS_MAIN(TestStitchCell)
#include "tst_stitchcell.moc"
