// The record readers of the pattern model. The first input byte chooses the record and the byte
// order. A failed read leaves the object as it was (it holds something of its own beforehand); a
// record read is written and read back into a new object unchanged.

#include "fuzzsupport.h"
#include "patterntestsupport.h"

#include "stitches/paletteentry.h"
#include "stitches/patternpalette.h"
#include "stitches/patternstatistics.h"
#include "stitches/patternstreams.h"
#include "stitches/stitch.h"
#include "stitches/stitchcell.h"
#include "stitches/stitchlayers.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>

#include <functional>
#include <memory>

namespace {

// The object's own record, as its writer puts it, in hexadecimal.
template<typename Record> QString describe(const Record &record, QDataStream::ByteOrder order)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(order);
    out << record;
    FUZZ_CHECK(out.status() == QDataStream::Ok);
    return QString::fromLatin1(bytes.toHex());
}

// The layer model's record follows its hashes' order, which depends on how they grew: compared
// as every cell's record, sorted.
QString describe(const CStitchLayers &layers, QDataStream::ByteOrder order)
{
    return TestSupport::describeLayers(
        layers, [order](const CStitchCell &cell) { return describe(cell, order); });
}

// Reads one record into filled, then checks the contract; make() gives a new object, fill()
// gives it content of its own. check() looks at a record that was read.
template<typename Record>
void fuzzRecord(const QByteArray &input, QDataStream::ByteOrder order,
    const std::function<void(Record &)> &fill, const std::function<void(Record &)> &check = {})
{
    auto filled = std::make_unique<Record>();
    fill(*filled);
    const QString before = describe(*filled, order);

    QDataStream in(input);
    in.setByteOrder(order);
    auto read = std::make_unique<Record>();
    in >> *read;
    QDataStream again(input);
    again.setByteOrder(order);
    again >> *filled;
    if (again.status() != QDataStream::Ok) {
        FUZZ_CHECK_EQUAL(describe(*filled, order), before);
        return;
    }
    if (check)
        check(*read);

    // Written and read back into a new object, the record read comes out the same.
    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        out.setByteOrder(order);
        out << *read;
    }
    QDataStream back(written);
    back.setByteOrder(order);
    auto reread = std::make_unique<Record>();
    back >> *reread;
    FUZZ_CHECK(back.status() == QDataStream::Ok);
    FUZZ_CHECK(back.atEnd());
    FUZZ_CHECK_EQUAL(describe(*reread, order), describe(*read, order));
}

void fillLayers(CStitchLayers &layers)
{
    layers.setSize(30, 20);
    layers.addStitch(0, QPoint(0, 0), STITCH_FULL, 1);
    layers.addStitch(2, QPoint(-5, 12), STITCH_PETITE_BR, 4);
}

// The model's own arithmetic over everything a record can hold.
void checkLayers(CStitchLayers &layers)
{
    const QRect bounds = layers.boundingRect();
    FUZZ_CHECK(bounds.width() >= 1 && bounds.height() >= 1);
    layers.statistics();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = FuzzSupport::bytes(data + 1, size - 1);
    const QDataStream::ByteOrder order = data[0] & 0x80 ? QDataStream::LittleEndian : QDataStream::BigEndian;

    switch (data[0] % 7) {
    case 0: fuzzRecord<CStitch>(input, order, [](CStitch &s) { s = CStitch(STITCH_QUARTER_TR, 8); }); break;
    case 1:
        fuzzRecord<CBackstitch>(
            input, order, [](CBackstitch &b) { b = CBackstitch(QPoint(7, 7), QPoint(8, 8), 9); });
        break;
    case 2: fuzzRecord<CKnot>(input, order, [](CKnot &k) { k = CKnot(QPoint(1, 1), 9); }); break;
    case 3: fuzzRecord<CStitchCell>(input, order, [](CStitchCell &c) { c.add(STITCH_FULL, 6); }); break;
    case 4: fuzzRecord<CStitchLayers>(input, order, fillLayers, checkLayers); break;
    case 5:
        fuzzRecord<CPaletteEntry>(input, order, [](CPaletteEntry &e) {
            e = CPaletteEntry(QStringLiteral("old"), QChar(u'o'), 1, 1, 1);
            e.setColor(QColor(1, 2, 3));
        });
        break;
    default:
        fuzzRecord<CPatternPalette>(input, order, [](CPatternPalette &p) {
            p.insert(2, new CPaletteEntry(QStringLiteral("kept"), QChar(u'k'), 2, 2, 3));
            p.setCurrent(2);
        });
        break;
    }
    return 0;
}
