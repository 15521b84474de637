/*
 * Pins down the binary record format of the pattern classes: exact bytes, round trips, and what a
 * reader does with damaged input. The describe() overloads turn an object into a string, so that
 * its state before and after a read can be compared in one step. For the damage tests recordKind()
 * supplies a sample writer and a reader that starts from an object with content; a refused record
 * must leave that content as it was. Palette records also depend on the global configuration,
 * which init() puts into a known state before each test runs.
 */
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QStringList>
#include <QTest>

#include <functional>

#include "configuration.h"
#include "patterntestsupport.h"
#include "stitches/paletteentry.h"
#include "stitches/patternpalette.h"
#include "stitches/patternstreams.h"
#include "stitches/stitch.h"
#include "stitches/stitchcell.h"
#include "stitches/stitchlayers.h"

namespace {

// Writes with Qt's defaults (big-endian, current stream version) unless told otherwise.
using Writer = std::function<void(QDataStream &)>;

// The byte order is set before the writer runs. A writer may put several records one after
// another, which the tests use to see whether a reader stops exactly at the end of its own.
QByteArray bytesOf(const Writer &write, QDataStream::ByteOrder order = QDataStream::BigEndian)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(order);
    write(stream);
    return bytes;
}

// Name, #aarrggbb colour, symbol code, backstitch style, stitch strands, backstitch strands. The
// entry "kept" with symbol k becomes kept|#ff010203|107|2|2|3.
QString describe(const CPaletteEntry &entry)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(entry.name(), entry.color().name(QColor::HexArgb))
        .arg(entry.symbol().unicode())
        .arg(entry.backstitchStyle())
        .arg(entry.stitchStrands())
        .arg(entry.backstitchStrands());
}

// The current index comes first, then key=entry for the entries, so two palettes that differ in
// their current index alone already give different strings.
QString describe(const CPatternPalette &palette)
{
    QStringList parts { QString::number(palette.current()) };
    for (auto it = palette.entries().cbegin(); it != palette.entries().cend(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(describe(*it.value()));
    return parts.join(QLatin1Char(';'));
}

// Type and colour index as numbers: a full stitch of colour 6 reads 15/6.
QString describe(const CStitch &stitch)
{
    return QStringLiteral("%1/%2").arg(stitch.type).arg(stitch.color);
}

QString describe(const CBackstitch &b)
{
    return QStringLiteral("(%1,%2)-(%3,%4)/%5")
        .arg(b.from.x())
        .arg(b.from.y())
        .arg(b.to.x())
        .arg(b.to.y())
        .arg(b.color);
}

QString describe(const CKnot &knot)
{
    return QStringLiteral("(%1,%2)/%3").arg(knot.position.x()).arg(knot.position.y()).arg(knot.color);
}

// Stitches appear in queue order, so a reader that reorders them is noticed. An empty cell gives
// an empty string.
QString describe(const CStitchCell &cell)
{
    QStringList records;
    for (const CStitch *stitch : cell.stitches)
        records << describe(*stitch);
    return records.join(QLatin1Char(' '));
}

// Size, then every slot sorted; backstitches and knots are left out (not part of the record).
QString describe(const CStitchLayers &layers)
{
    // The lambda picks the overload for cells; the bare name describe would be ambiguous here. A 2
    // x 3 model with one full stitch on layer 1 reads 2x3;1 1,1: 15/7.
    return TestSupport::describeLayers(layers, [](const CStitchCell &cell) { return describe(cell); });
}

// The strand counts 2 and 3 differ, so swapping the two fields shows up. The caller takes over the
// entry, either by inserting it into a palette or by deleting it.
CPaletteEntry *sampleEntry(const QString &name, QRgb rgb, char16_t symbol)
{
    auto *entry = new CPaletteEntry(name, QChar(symbol), Qt::DashLine, 2, 3);
    entry->setColor(QColor::fromRgba(rgb));
    return entry;
}

void fillPalette(CPatternPalette &palette)
{
    // Keys are inserted out of order, and the third entry has no name and a partly transparent
    // colour, so the sample also covers a null string and an alpha below 255.
    palette.insert(4, sampleEntry(QStringLiteral("310"), qRgb(0, 0, 0), u'A'));
    palette.insert(0, sampleEntry(QStringLiteral("Blanc"), qRgb(252, 251, 248), u'\u2665'));
    palette.insert(9, sampleEntry(QString(), qRgba(10, 20, 30, 40), u'7'));
    // Set after the inserts, since the first insert into a new palette makes the current index 0.
    palette.setCurrent(9);
}

void fillCell(CStitchCell &cell)
{
    // Enqueued directly rather than through add(), so the cell holds exactly these two stitches in
    // this order, described as 1/4 14/2.
    cell.stitches.enqueue(new CStitch(STITCH_QUARTER_TL, 4));
    cell.stitches.enqueue(new CStitch(STITCH_THREE_QUARTER_BR, 2));
}

void fillLayers(CStitchLayers &layers)
{
    // The sample mixes a negative layer, positions outside the 30 x 20 size and a slot with two
    // half stitches. In that slot the stitch added last is described first: 9/3 6/2.
    layers.setSize(30, 20);
    layers.addStitch(0, QPoint(0, 0), STITCH_FULL, 1);
    layers.addStitch(0, QPoint(0, 1), STITCH_HALF_SLASH, 2);
    layers.addStitch(0, QPoint(0, 1), STITCH_HALF_BACKSLASH, 3);
    layers.addStitch(0, QPoint(-5, 12), STITCH_PETITE_BR, 4);
    layers.addStitch(6, QPoint(29, 19), STITCH_FULL, 1);
    layers.addStitch(-2, QPoint(3, -3), STITCH_QUARTER_BL, 0);
}

// One kind of record: writes a sample, and reads bytes into an object that already holds other
// content, describing that object afterwards.
struct RecordKind
{
    Writer writeSample;
    // Has to return the description after a failed read as well, since the damage tests compare it
    // with the string in filled.
    std::function<QString(QDataStream &)> readIntoFilled;
    // The filled object before any reading.
    QString filled;
};

// Looks a kind up by its name in RECORD_KINDS. A name that matches none of the branches falls
// through to the layer model, so a new kind needs a branch here as well as an entry in the list.
RecordKind recordKind(const QString &name)
{
    if (name == QLatin1String("palette entry")) {
        return { [](QDataStream &s) {
                    // The temporary unique_ptr lives until the end of the whole statement, so the
                    // entry is freed after it has been written.
                    s << *std::unique_ptr<CPaletteEntry>(
                        sampleEntry(QStringLiteral("Ecru"), qRgb(240, 234, 218), u'#'));
                },
            [](QDataStream &s) {
                CPaletteEntry entry(QStringLiteral("old"), QChar(u'o'), 1, 1, 1);
                s >> entry;
                return describe(entry);
            },
            describe(CPaletteEntry(QStringLiteral("old"), QChar(u'o'), 1, 1, 1)) };
    }
    if (name == QLatin1String("pattern palette")) {
        return { [](QDataStream &s) {
                    CPatternPalette palette;
                    fillPalette(palette);
                    s << palette;
                },
            [](QDataStream &s) {
                CPatternPalette palette;
                // Inserting key 2 into a new palette makes the current index 0, which is why the
                // description of the filled palette starts with 0.
                palette.insert(2, sampleEntry(QStringLiteral("kept"), qRgb(1, 2, 3), u'k'));
                s >> palette;
                return describe(palette);
            },
            QStringLiteral("0;2=kept|#ff010203|107|2|2|3") };
    }
    if (name == QLatin1String("stitch")) {
        return { [](QDataStream &s) { s << CStitch(STITCH_FULL, 3); },
            [](QDataStream &s) {
                CStitch stitch(STITCH_QUARTER_TR, 8);
                s >> stitch;
                return describe(stitch);
            },
            QStringLiteral("2/8") };
    }
    if (name == QLatin1String("backstitch")) {
        return { [](QDataStream &s) { s << CBackstitch(QPoint(-1, 2), QPoint(3, 4), 5); },
            [](QDataStream &s) {
                CBackstitch backstitch(QPoint(7, 7), QPoint(8, 8), 9);
                s >> backstitch;
                return describe(backstitch);
            },
            QStringLiteral("(7,7)-(8,8)/9") };
    }
    if (name == QLatin1String("knot")) {
        return { [](QDataStream &s) { s << CKnot(QPoint(5, -6), 2); },
            [](QDataStream &s) {
                CKnot knot(QPoint(1, 1), 9);
                s >> knot;
                return describe(knot);
            },
            QStringLiteral("(1,1)/9") };
    }
    if (name == QLatin1String("stitch cell")) {
        return { [](QDataStream &s) {
                    CStitchCell cell;
                    fillCell(cell);
                    s << cell;
                },
            [](QDataStream &s) {
                CStitchCell cell;
                cell.add(STITCH_FULL, 6);
                s >> cell;
                return describe(cell);
            },
            QStringLiteral("15/6") };
    }
    // layer model
    return { [](QDataStream &s) {
                CStitchLayers layers;
                fillLayers(layers);
                s << layers;
            },
        [](QDataStream &s) {
            CStitchLayers layers;
            layers.setSize(2, 3);
            layers.addStitch(1, QPoint(1, 1), STITCH_FULL, 7);
            s >> layers;
            return describe(layers);
        },
        QStringLiteral("2x3;1 1,1: 15/7") };
}

// A name added here is run by the wrong version, truncation and failed stream tests without
// further changes.
const QStringList RECORD_KINDS { QStringLiteral("palette entry"), QStringLiteral("pattern palette"),
    QStringLiteral("stitch"), QStringLiteral("backstitch"), QStringLiteral("knot"),
    QStringLiteral("stitch cell"), QStringLiteral("layer model") };

void addKindRows()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : RECORD_KINDS)
        QTest::newRow(qPrintable(kind)) << kind;
}

} // namespace

class TestPatternStreams : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void init();

    void bytes_data();
    void bytes();

    void roundTripEntryAndPalette();
    void roundTripRecords();
    void roundTripCell();
    void roundTripLayers();
    void layersWriterSkipsTakenSlots();
    void readingMergesIntoLayers();
    void readingAppendsToCell();

    void wrongVersion_data();
    void wrongVersion();
    void truncated_data();
    void truncated();
    void failedStreamReadsNothing_data();
    void failedStreamReadsNothing();
    void nestedBadStitchLeavesCell();
    void hugeCountsStopAtEnd_data();
    void hugeCountsStopAtEnd();
    void negativeCount_data();
    void negativeCount();
    void positionsOutOfRange_data();
    void positionsOutOfRange();
    void positionsAtTheLimit();

private:
    // Reads the row's bytes into a filled record of the row's kind: the stream reports corrupt data
    // and the record stays as it was.
    void refusedAsCorrupt();
};

// Qt Test calls this before each test function, and before each row of a data-driven one. The
// reset comes first, so that a palette flag switched on by one test does not reach the next.
void TestPatternStreams::init()
{
    CConfiguration::reset();
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
    CConfiguration::set(CFG_PALETTE_FLAG, false);
}

void TestPatternStreams::bytes_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    // The rows are written here, before init() runs for them.
    init();

    // The layout is version 0x64 (100), then type 15, then colour 3, each as a 32-bit integer.
    QTest::newRow("stitch") << bytesOf([](QDataStream &s) { s << CStitch(15, 3); })
                            << QByteArray::fromHex("00000064 0000000f 00000003");
    // The byte order belongs to the stream: the record does not force its own, so each integer is
    // reversed here.
    QTest::newRow("stitch, little-endian stream") << bytesOf([](QDataStream &s) { s << CStitch(15, 3); },
        QDataStream::LittleEndian) << QByteArray::fromHex("64000000 0f000000 03000000");
    // Negative coordinates are stored in two's complement, so -1 is ffffffff.
    QTest::newRow("backstitch") << bytesOf([](QDataStream &s) {
        s << CBackstitch(QPoint(-1, 2), QPoint(3, 4), 5);
    }) << QByteArray::fromHex("00000064 ffffffff 00000002 00000003 00000004 00000005");
    QTest::newRow("knot") << bytesOf([](QDataStream &s) { s << CKnot(QPoint(5, -6), 2); })
                          << QByteArray::fromHex("00000064 00000005 fffffffa 00000002");
    QTest::newRow("empty stitch cell")
        << bytesOf([](QDataStream &s) { s << CStitchCell(); }) << QByteArray::fromHex("00000064 00000000");
    // Version, count 2, then two complete stitch records that each carry a version of their own.
    // That makes 8 + 2 * 12 = 32 bytes, with the second stitch starting at byte 20.
    QTest::newRow("stitch cell of two") << bytesOf([](QDataStream &s) {
        CStitchCell cell;
        fillCell(cell);
        s << cell;
    })
                                        << QByteArray::fromHex("00000064 00000002"
                                                               "00000064 00000001 00000004"
                                                               "00000064 0000000e 00000002");
    // Backstitches and knots are not part of the layer model record.
    QTest::newRow("layer model without cells") << bytesOf([](QDataStream &s) {
        CStitchLayers layers;
        layers.setSize(10, 20);
        layers.addBackstitch(0, QPoint(0, 0), QPoint(2, 2), 1);
        layers.addKnot(1, QPoint(1, 1), 1);
        s << layers;
    }) << QByteArray::fromHex("00000064 0000000a 00000014 00000000");
    // Reads as version, width 5, height 6 and one layer; one column; one cell in that column, on
    // layer 1 at column 2, row -3 (fffffffd); then the nested cell record with its single stitch.
    QTest::newRow("layer model with one cell")
        << bytesOf([](QDataStream &s) {
               CStitchLayers layers;
               layers.setSize(5, 6);
               layers.addStitch(1, QPoint(2, -3), STITCH_FULL, 4);
               s << layers;
           })
        << QByteArray::fromHex("00000064 00000005 00000006 00000001"
                               "00000001"
                               "00000001 00000001 00000002 fffffffd"
                               "00000064 00000001 00000064 0000000f 00000004");
    // Name "A", red QColor (QColor::Rgb, then alpha, red, green, blue, pad as 16 bits), symbol 'x',
    // dash style, 2 and 1 strands.
    const QByteArray entryBytes = QByteArray::fromHex("00000064 00000002 0041"
                                                      "01 ffff ffff 0000 0000 0000"
                                                      "0078 00000002 00000002 00000001");
    // The name is a QString: its length in bytes, 2, followed by the UTF-16 unit 0041. The 8-bit
    // channel value 255 is widened to ffff.
    QTest::newRow("palette entry") << bytesOf([](QDataStream &s) {
        CPaletteEntry entry(QStringLiteral("A"), QChar(u'x'), Qt::DashLine, 2, 1);
        entry.setColor(Qt::red);
        s << entry;
    }) << entryBytes;
    // Scheme title and palette flag come from the configuration.
    QTest::newRow("pattern palette") << bytesOf([](QDataStream &s) {
        // Set inside the writer because the palette record takes the flag from the configuration
        // while it is being written. In the expected bytes the title DMC is followed by current
        // index 0, flag 01, one entry and its key 3.
        CConfiguration::set(CFG_PALETTE_FLAG, true);
        CPatternPalette palette;
        auto *entry = new CPaletteEntry(QStringLiteral("A"), QChar(u'x'), Qt::DashLine, 2, 1);
        entry->setColor(Qt::red);
        palette.insert(3, entry);
        s << palette;
    }) << QByteArray::fromHex("00000064 00000006 0044 004d 0043 00000000 01 00000001 00000003") + entryBytes;
    // Without entries the current index is -1, stored as ffffffff, followed by flag 00 and a count
    // of 0.
    QTest::newRow("empty pattern palette") << bytesOf([](QDataStream &s) {
        CConfiguration::set(CFG_PALETTE_FLAG, false);
        s << CPatternPalette();
    }) << QByteArray::fromHex("00000064 00000006 0044 004d 0043 ffffffff 00 00000000");
}

void TestPatternStreams::bytes()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex text, so that a failure prints bytes that can be read against the
    // rows above.
    QCOMPARE(written.toHex(' '), expected.toHex(' '));
}

void TestPatternStreams::roundTripEntryAndPalette()
{
    CPatternPalette written;
    fillPalette(written);
    // The stitch at the end is a marker: it reads back as 1/2 only when the readers before it
    // consumed exactly their own bytes.
    QByteArray bytes
        = bytesOf([&](QDataStream &s) { s << *written.entries().value(0) << written << CStitch(1, 2); });

    QDataStream in(bytes);
    CPaletteEntry entry;
    CPatternPalette read;
    // Reading a palette replaces its content, so key 1 must be gone afterwards. Layers and cells
    // behave differently and keep what they hold.
    read.insert(1, sampleEntry(QStringLiteral("replaced"), qRgb(1, 1, 1), u'r'));
    CStitch after;
    in >> entry >> read >> after;

    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(describe(entry), describe(*written.entries().value(0)));
    // The whole palette record is read: the palette becomes the written one and the next record
    // follows intact.
    QCOMPARE(describe(read), describe(written));
    QCOMPARE(describe(after), QStringLiteral("1/2"));
}

void TestPatternStreams::roundTripRecords()
{
    const QByteArray bytes = bytesOf([](QDataStream &s) {
        s << CStitch(STITCH_PETITE_TL, 12) << CBackstitch(QPoint(-4, 0), QPoint(6, -2), 3)
          << CKnot(QPoint(9, 11), 0);
    });
    QDataStream in(bytes);
    CStitch stitch;
    CBackstitch backstitch;
    CKnot knot;
    in >> stitch >> backstitch >> knot;

    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    // Type 129 would not fit into a signed byte; the record stores types as full 32-bit integers.
    QCOMPARE(describe(stitch), QStringLiteral("129/12"));
    QCOMPARE(describe(backstitch), QStringLiteral("(-4,0)-(6,-2)/3"));
    QCOMPARE(describe(knot), QStringLiteral("(9,11)/0"));
}

void TestPatternStreams::roundTripCell()
{
    CStitchCell written;
    fillCell(written);
    // The empty cell behind the filled one shows that a count of 0 is a complete record, not an
    // error.
    const QByteArray bytes = bytesOf([&](QDataStream &s) { s << written << CStitchCell(); });

    QDataStream in(bytes);
    CStitchCell read;
    CStitchCell empty;
    in >> read >> empty;

    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(describe(read), QStringLiteral("1/4 14/2"));
    QVERIFY(empty.stitches.isEmpty());
}

void TestPatternStreams::roundTripLayers()
{
    CStitchLayers written;
    fillLayers(written);
    written.addBackstitch(0, QPoint(0, 0), QPoint(2, 2), 1);
    // A column left without rows by a move still writes a consistent record.
    written.move(1, 1);
    const QByteArray bytes = bytesOf([&](QDataStream &s) { s << written << CStitch(4, 4); });

    QDataStream in(bytes);
    CStitchLayers read;
    CStitch after;
    in >> read >> after;

    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(describe(read), describe(written));
    // The move by (1, 1) has shifted the stitches, for example (-5, 12) to (-4, 13) and (29, 19)
    // to (30, 20), while the size stays 30x20. A cell may therefore lie outside the stated size
    // and still be read back.
    QCOMPARE(describe(read),
        QStringLiteral("30x20;-2 4,-2: 4/0;0 -4,13: 136/4;0 1,1: 15/1;0 1,2: 9/3 6/2;6 30,20: 15/1"));
    // The backstitch added above was not written, so the model that was read has none.
    QVERIFY(read.backstitchLayers().isEmpty());
    QCOMPARE(describe(after), QStringLiteral("4/4"));
}

void TestPatternStreams::layersWriterSkipsTakenSlots()
{
    CStitchLayers written;
    written.addStitch(0, QPoint(1, 1), STITCH_FULL, 1);
    written.addStitch(0, QPoint(1, 2), STITCH_FULL, 2);
    // takeCell() passes the cell to the caller, who has to delete it. The slot stays behind
    // without a cell, and the writer must leave it out of both the count and the data.
    delete written.takeCell(0, QPoint(1, 2));
    const QByteArray bytes = bytesOf([&](QDataStream &s) { s << written << CStitch(4, 4); });
    // The first eight integers are version, width 0, height 0, one layer, one column, one cell,
    // layer 0 and column 1. A count that included the taken slot would say 2 there and make the
    // reader run into the next record.
    QCOMPARE(bytes.left(32).toHex(' '),
        QByteArray::fromHex("00000064 00000000 00000000 00000001 00000001 00000001 00000000 00000001")
            .toHex(' '));

    QDataStream in(bytes);
    CStitchLayers read;
    CStitch after;
    in >> read >> after;

    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(describe(read), QStringLiteral("0x0;0 1,1: 15/1"));
    QCOMPARE(describe(after), QStringLiteral("4/4"));
}

void TestPatternStreams::readingMergesIntoLayers()
{
    CStitchLayers written;
    written.setSize(8, 9);
    written.addStitch(0, QPoint(1, 1), STITCH_FULL, 1);
    written.addStitch(2, QPoint(0, 0), STITCH_HALF_SLASH, 5);
    const QByteArray bytes = bytesOf([&](QDataStream &s) { s << written; });

    CStitchLayers read;
    // This slot is also in the record, whose cell takes its place instead of being added to it:
    // 1/7 gives way to 15/1. The stitch at (1, 2) and the knot on layer 3 are not in the record
    // and stay.
    read.addStitch(0, QPoint(1, 1), STITCH_QUARTER_TL, 7);
    read.addStitch(0, QPoint(1, 2), STITCH_FULL, 7);
    read.addKnot(3, QPoint(4, 4), 7);
    QDataStream in(bytes);
    in >> read;

    QCOMPARE(in.status(), QDataStream::Ok);
    // The size comes from the record; the model being read into had none set.
    QCOMPARE(describe(read), QStringLiteral("8x9;0 1,1: 15/1;0 1,2: 15/7;2 0,0: 6/5"));
    QCOMPARE(read.knotCount(3), 1);
}

void TestPatternStreams::readingAppendsToCell()
{
    CStitchCell written;
    fillCell(written);
    const QByteArray bytes = bytesOf([&](QDataStream &s) { s << written; });

    CStitchCell read;
    // The stitch already in the cell stays at the front, and the two that are read follow it in
    // their written order.
    read.add(STITCH_FULL, 9);
    QDataStream in(bytes);
    in >> read;

    QCOMPARE(describe(read), QStringLiteral("15/9 1/4 14/2"));
}

void TestPatternStreams::wrongVersion_data()
{
    addKindRows();
}

// A record of another version changes nothing and the reader stops right after the version.
void TestPatternStreams::wrongVersion()
{
    QFETCH(QString, kind);
    const RecordKind record = recordKind(kind);
    QByteArray bytes = bytesOf(record.writeSample);
    // Overwrites the leading version, 100 in the samples, with 99; the rest of the record stays
    // intact.
    bytes.replace(0, 4, QByteArray::fromHex("00000063"));

    QDataStream in(bytes);
    QCOMPARE(record.readIntoFilled(in), record.filled);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    // Position 4 means that nothing behind the version was consumed.
    QCOMPARE(in.device()->pos(), 4);
}

void TestPatternStreams::truncated_data()
{
    addKindRows();
}

// Cut at every byte, a record changes nothing and leaves the stream past its end.
void TestPatternStreams::truncated()
{
    QFETCH(QString, kind);
    const RecordKind record = recordKind(kind);
    const QByteArray bytes = bytesOf(record.writeSample);

    {
        QDataStream in(bytes);
        // Makes sure that the complete sample does change the object. Otherwise the loop below
        // would pass even for a reader that does nothing.
        QVERIFY(record.readIntoFilled(in) != record.filled);
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }
    for (int length = 0; length < bytes.size(); ++length) {
        QDataStream in(bytes.left(length));
        const QString result = record.readIntoFilled(in);
        // Checked by hand instead of with QCOMPARE, so that the message can say at which byte the
        // record was cut.
        if (result != record.filled || in.status() != QDataStream::ReadPastEnd)
            QFAIL(qPrintable(QStringLiteral("cut at %1 of %2 bytes: %3, status %4")
                                 .arg(length)
                                 .arg(bytes.size())
                                 .arg(result)
                                 .arg(in.status())));
    }
}

void TestPatternStreams::failedStreamReadsNothing_data()
{
    addKindRows();
}

void TestPatternStreams::failedStreamReadsNothing()
{
    QFETCH(QString, kind);
    const RecordKind record = recordKind(kind);
    const QByteArray bytes = bytesOf(record.writeSample);

    QDataStream in(bytes);
    // The bytes form a good record, but the stream already carries an error. The reader has to
    // look at the status before its first read, which position 0 confirms.
    in.setStatus(QDataStream::ReadCorruptData);
    QCOMPARE(record.readIntoFilled(in), record.filled);
    QCOMPARE(in.device()->pos(), 0);
}

// A stitch record of another version inside a cell leaves no default record behind.
void TestPatternStreams::nestedBadStitchLeavesCell()
{
    QByteArray bytes = bytesOf([](QDataStream &s) {
        CStitchCell cell;
        fillCell(cell);
        s << cell;
    });
    // Byte 20 is the version of the second stitch: 4 bytes of version, 4 of count and 12 for the
    // first stitch come before it. That first stitch is good but must be dropped along with the
    // bad one.
    bytes.replace(20, 4, QByteArray::fromHex("00000063"));

    CStitchCell cell;
    cell.add(STITCH_FULL, 6);
    QDataStream in(bytes);
    in >> cell;
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QCOMPARE(describe(cell), QStringLiteral("15/6"));

    CStitchLayers layers;
    layers.addStitch(0, QPoint(0, 0), STITCH_FULL, 6);
    // Wraps the damaged cell into a layer model record of size 1 x 1, with the cell at the
    // position that is already taken. The error inside must undo the whole record: the size stays
    // 0x0 and the old stitch remains.
    const QByteArray layerBytes = QByteArray::fromHex("00000064 00000001 00000001 00000001 00000001 00000001"
                                                      "00000000 00000000 00000000")
        + bytes;
    QDataStream layerIn(layerBytes);
    layerIn >> layers;
    QCOMPARE(layerIn.status(), QDataStream::ReadCorruptData);
    QCOMPARE(describe(layers), QStringLiteral("0x0;0 0,0: 15/6"));
}

void TestPatternStreams::hugeCountsStopAtEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("layerModel");

    // The count claims 2147483647 stitches, but the data holds a single one.
    QTest::newRow("cell") << QByteArray::fromHex("00000064 7fffffff 00000064 00000001 00000001") << false;
    QTest::newRow("layers") << QByteArray::fromHex("00000064 00000001 00000001 7fffffff 00000000 00000000")
                            << true;
    QTest::newRow("columns") << QByteArray::fromHex("00000064 00000001 00000001 00000001 7fffffff 00000000")
                             << true;
    // One complete empty cell follows the huge count, so the reader fails at the second cell and
    // must not keep the first.
    QTest::newRow("cells of a column") << QByteArray::fromHex(
        "00000064 00000001 00000001 00000001 00000001 7fffffff 00000000 00000000 00000000"
        "00000064 00000000") << true;
}

// Counts far beyond the data end at the first failed read instead of filling in zeros.
void TestPatternStreams::hugeCountsStopAtEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, layerModel);

    QDataStream in(bytes);
    if (layerModel) {
        CStitchLayers layers;
        in >> layers;
        // Still 0x0 although the size of 1 x 1 was read without trouble: the model takes over
        // nothing until the whole record has been read.
        QCOMPARE(describe(layers), QStringLiteral("0x0"));
    } else {
        CStitchCell cell;
        in >> cell;
        QVERIFY(cell.stitches.isEmpty());
    }
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
}

void TestPatternStreams::negativeCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    QTest::newRow("cell") << QByteArray::fromHex("00000064 ffffffff") << QStringLiteral("stitch cell");
    QTest::newRow("layers") << QByteArray::fromHex("00000064 00000001 00000001 fffffffe")
                            << QStringLiteral("layer model");
    // 80000000 is the lowest 32-bit integer, the one whose sign cannot be flipped without
    // overflow.
    QTest::newRow("columns") << QByteArray::fromHex("00000064 00000001 00000001 00000001 80000000")
                             << QStringLiteral("layer model");
    // The first ffffffff is how QString marks a null string and is valid as a title; the last one
    // is the entry count, -1.
    QTest::newRow("palette entries") << QByteArray::fromHex("00000064 ffffffff 00000000 00 ffffffff")
                                     << QStringLiteral("pattern palette");
}

// Needs the columns bytes and kind, so it works just for tests whose data function defines both. A
// failed QCOMPARE returns from this helper and not from the calling slot, so the callers do
// nothing after it.
void TestPatternStreams::refusedAsCorrupt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    const RecordKind record = recordKind(kind);

    QDataStream in(bytes);
    QCOMPARE(record.readIntoFilled(in), record.filled);
    // Corrupt data, not the end of the stream: the value itself is refused before a further read
    // can run out of bytes.
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
}

void TestPatternStreams::negativeCount()
{
    refusedAsCorrupt();
}

void TestPatternStreams::positionsOutOfRange_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    // Layer model of size 1 x 1 with one empty cell on layer 0 at the column and row given.
    const auto oneCell = [](const char *x, const char *y) {
        return QByteArray::fromHex(
            QByteArray("00000064 00000001 00000001 00000001 00000001 00000001 00000000 ") + x + " " + y
            + " 00000064 00000000");
    };
    QTest::newRow("cell at column 2^30") << oneCell("40000000", "00000000") << QStringLiteral("layer model");
    QTest::newRow("cell at row -2^30") << oneCell("00000000", "c0000000") << QStringLiteral("layer model");
    // 10000001 is 2^28 + 1, one more than RECORD_POSITION_LIMIT allows.
    QTest::newRow("cell one column past the limit")
        << oneCell("10000001", "00000000") << QStringLiteral("layer model");
    QTest::newRow("cell at the lowest row")
        << oneCell("00000000", "80000000") << QStringLiteral("layer model");
    QTest::newRow("negative width") << QByteArray::fromHex("00000064 ffffffff 00000001 00000000")
                                    << QStringLiteral("layer model");
    // fffffff6 is -10; the height is checked as well as the width.
    QTest::newRow("negative height") << QByteArray::fromHex("00000064 00000001 fffffff6 00000000")
                                     << QStringLiteral("layer model");
    QTest::newRow("width past the limit")
        << QByteArray::fromHex("00000064 10000001 00000001 00000000") << QStringLiteral("layer model");
    // Just one coordinate of the end point is out of range, so both ends of a backstitch have to
    // be checked.
    QTest::newRow("backstitch ending at the largest column")
        << QByteArray::fromHex("00000064 00000000 00000000 7fffffff 00000000 00000005")
        << QStringLiteral("backstitch");
    QTest::newRow("knot at the lowest row")
        << QByteArray::fromHex("00000064 00000000 80000000 00000002") << QStringLiteral("knot");
}

// Positions and sizes whose arithmetic could overflow are corrupt data; the object stays as it was.
void TestPatternStreams::positionsOutOfRange()
{
    refusedAsCorrupt();
}

void TestPatternStreams::positionsAtTheLimit()
{
    CStitchLayers written;
    // The limit itself is still allowed, for the size as well as for positions with either sign.
    written.setSize(RECORD_POSITION_LIMIT, RECORD_POSITION_LIMIT);
    written.addStitch(0, QPoint(RECORD_POSITION_LIMIT, -RECORD_POSITION_LIMIT), STITCH_FULL, 1);
    written.addStitch(0, QPoint(-RECORD_POSITION_LIMIT, RECORD_POSITION_LIMIT), STITCH_FULL, 1);
    const QByteArray bytes = bytesOf([&written](QDataStream &s) { s << written; });

    QDataStream in(bytes);
    CStitchLayers read;
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(describe(read), describe(written));
    // From -limit to +limit with both ends included makes 2 * limit + 1 columns and rows. With a
    // limit of 2^28 that is 536870913, which still fits into an int.
    QCOMPARE(read.boundingRect(),
        QRect(-RECORD_POSITION_LIMIT, -RECORD_POSITION_LIMIT, 2 * RECORD_POSITION_LIMIT + 1,
            2 * RECORD_POSITION_LIMIT + 1));

    // Knots are accepted out to twice the limit for cells, so the two kinds of position must not
    // share one range check.
    const QPoint farthest(2 * RECORD_POSITION_LIMIT, -2 * RECORD_POSITION_LIMIT);
    const QByteArray knotBytes = bytesOf([&farthest](QDataStream &s) { s << CKnot(farthest, 3); });
    QDataStream knotIn(knotBytes);
    CKnot knot;
    knotIn >> knot;
    QCOMPARE(knotIn.status(), QDataStream::Ok);
    QCOMPARE(knot.position, farthest);
}

// Creates the application object before the test object and destroys it after, so the ImageMagick
// session held by the test class lives entirely within it.
QTEST_MAIN(TestPatternStreams)
#include "tst_patternstreams.moc"
