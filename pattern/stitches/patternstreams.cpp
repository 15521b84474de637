/*
 * Writes and reads pattern parts as binary records, each starting with RECORD_VERSION; layers
 * contain cells and cells contain stitches, and a palette contains entries, as nested records with
 * versions of their own. Fields must be read in exactly the order they are written, so a change to
 * one operator needs the same change in its partner. The readers collect a record in local
 * variables and change the target only after the whole record has been read and checked. A failure
 * therefore leaves the target as it was and shows only in the stream's status, which callers have
 * to test.
 */
#include "patternstreams.h"

#include <memory>
#include <utility>
#include <vector>

#include <QChar>
#include <QColor>
#include <QPoint>
#include <QString>

#include "paletteentry.h"
#include "patternpalette.h"
#include "stitch.h"
#include "stitchcell.h"
#include "stitchlayers.h"

namespace {

std::function<CPaletteRecordSettings()> &paletteRecordSource()
{
    // A local static is constructed on first use, so it is ready even for a call made during
    // static initialisation. It starts as an empty function, which the palette writer tests for.
    static std::function<CPaletteRecordSettings()> source;
    return source;
}

bool readable(const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

// Reads the version; false (with the stream's status set) unless it is RECORD_VERSION.
bool readVersion(QDataStream &stream)
{
    if (!readable(stream))
        return false;
    qint32 version = 0;
    stream >> version;
    if (!readable(stream))
        return false;
    // Only the exact version is accepted; older and newer records both count as corrupt. Raising
    // RECORD_VERSION thus makes existing records unreadable unless this test learns to accept
    // them.
    if (version != RECORD_VERSION) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

// Reads a count of repeated parts; false (with the stream's status set) when it fails or is negative.
bool readCount(QDataStream &stream, qint32 &count)
{
    count = 0;
    stream >> count;
    if (!readable(stream))
        return false;
    if (count < 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

// False, with the stream's status set to corrupt data, when value lies outside -limit..limit.
bool withinLimit(QDataStream &stream, qint64 value, qint64 limit)
{
    // Both sides are 64-bit, so negating or doubling a 32-bit limit cannot overflow. The bounds
    // themselves are accepted: with a limit of 100, -100 and 100 pass and 101 fails.
    if (value >= -limit && value <= limit)
        return true;
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

// Allows twice the range of a cell position, as two half cells make up one cell.
bool isHalfCellPoint(QDataStream &stream, const QPoint &point)
{
    return withinLimit(stream, point.x(), 2 * qint64(RECORD_POSITION_LIMIT))
        && withinLimit(stream, point.y(), 2 * qint64(RECORD_POSITION_LIMIT));
}

bool readEntry(QDataStream &stream, CPaletteEntry &entry)
{
    if (!readVersion(stream))
        return false;
    QString name;
    QColor color;
    QChar symbol;
    qint32 style = 0;
    qint32 stitchStrands = 0;
    qint32 backstitchStrands = 0;
    stream >> name >> color >> symbol >> style >> stitchStrands >> backstitchStrands;
    if (!readable(stream))
        return false;
    entry.setName(name);
    entry.setColor(color);
    entry.setSymbol(symbol);
    entry.setBackstitchStyle(style);
    entry.setStitchStrands(stitchStrands);
    entry.setBackstitchStrands(backstitchStrands);
    return true;
}

bool readStitch(QDataStream &stream, CStitch &stitch)
{
    if (!readVersion(stream))
        return false;
    qint32 type = 0;
    qint32 color = 0;
    stream >> type >> color;
    if (!readable(stream))
        return false;
    stitch.type = type;
    stitch.color = color;
    return true;
}

// Appends the records read to cell only when the whole record was read.
bool readCell(QDataStream &stream, CStitchCell &cell)
{
    if (!readVersion(stream))
        return false;
    qint32 count = 0;
    if (!readCount(stream, count))
        return false;
    CStitchCell incoming;
    for (qint32 i = 0; i < count; ++i) {
        // The unique_ptr frees this stitch if reading it fails; release() hands it to the queue
        // only once it is complete.
        auto stitch = std::make_unique<CStitch>();
        if (!readStitch(stream, *stitch))
            return false;
        incoming.stitches.enqueue(stitch.release());
    }
    cell.stitches.append(incoming.stitches);
    // The pointers now belong to cell. Clearing only empties this queue without deleting the
    // stitches, so incoming no longer refers to them when it goes out of scope.
    incoming.stitches.clear();
    return true;
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const CPaletteEntry &entry)
{
    // The qint32 casts fix each number at four bytes in the stream, matching the qint32 variables
    // in readEntry().
    stream << RECORD_VERSION << entry.name() << entry.color() << entry.symbol()
           << qint32(entry.backstitchStyle()) << qint32(entry.stitchStrands())
           << qint32(entry.backstitchStrands());
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CPaletteEntry &entry)
{
    // The bool result can be dropped because a failure is already recorded in the stream's status.
    readEntry(stream, entry);
    return stream;
}

void setPaletteRecordSettings(std::function<CPaletteRecordSettings()> source)
{
    paletteRecordSource() = std::move(source);
}

QDataStream &operator<<(QDataStream &stream, const CPatternPalette &palette)
{
    const QMap<int, CPaletteEntry *> &entries = palette.entries();
    // Null entries are skipped below, so they must not be counted either: with three keys and one
    // null entry the count is 2. A wrong count would make the reader stop early or run into the
    // data that follows.
    qint32 count = 0;
    for (const CPaletteEntry *entry : entries) {
        if (entry != nullptr)
            ++count;
    }
    // The source is asked anew for every palette written; without one, default settings go into
    // the record.
    const CPaletteRecordSettings settings = paletteRecordSource() ? paletteRecordSource()() : CPaletteRecordSettings();
    stream << RECORD_VERSION << settings.scheme << qint32(palette.current()) << settings.paletteFlag << count;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value() != nullptr)
            stream << qint32(it.key()) << *it.value();
    }
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CPatternPalette &palette)
{
    if (!readVersion(stream))
        return stream;
    // The scheme and the flag are read to move the stream past them; neither is stored in the
    // palette.
    QString scheme;
    qint32 current = -1;
    bool flag = false;
    stream >> scheme >> current >> flag;
    if (!readable(stream))
        return stream;
    qint32 count = 0;
    if (!readCount(stream, count))
        return stream;

    // Nothing is reserved from count, so memory grows only with entries actually read, and a count
    // larger than the data ends in a read error. On an early return the unique_ptrs free what was
    // read.
    std::vector<std::pair<int, std::unique_ptr<CPaletteEntry>>> read;
    for (qint32 i = 0; i < count; ++i) {
        qint32 index = 0;
        stream >> index;
        auto entry = std::make_unique<CPaletteEntry>();
        if (!readable(stream) || !readEntry(stream, *entry))
            return stream;
        read.emplace_back(index, std::move(entry));
    }

    // The order matters: insert() turns a current index of -1 into 0, so setCurrent() has to come
    // last to restore the recorded value. If an index occurs twice in the record, insert() deletes
    // the earlier entry and the later one stays.
    palette.clear();
    for (auto &item : read)
        palette.insert(item.first, item.second.release());
    palette.setCurrent(current);
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const CStitch &stitch)
{
    stream << RECORD_VERSION << qint32(stitch.type) << qint32(stitch.color);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CStitch &stitch)
{
    readStitch(stream, stitch);
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const CBackstitch &backstitch)
{
    stream << RECORD_VERSION << backstitch.from << backstitch.to << qint32(backstitch.color);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CBackstitch &backstitch)
{
    if (!readVersion(stream))
        return stream;
    QPoint from;
    QPoint to;
    qint32 color = 0;
    stream >> from >> to >> color;
    // The status is tested first, because after a failed read the points hold no usable values. A
    // point out of range marks the stream as corrupt.
    if (!readable(stream) || !isHalfCellPoint(stream, from) || !isHalfCellPoint(stream, to))
        return stream;
    backstitch.from = from;
    backstitch.to = to;
    backstitch.color = color;
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const CKnot &knot)
{
    stream << RECORD_VERSION << knot.position << qint32(knot.color);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CKnot &knot)
{
    if (!readVersion(stream))
        return stream;
    QPoint position;
    qint32 color = 0;
    stream >> position >> color;
    if (!readable(stream) || !isHalfCellPoint(stream, position))
        return stream;
    knot.position = position;
    knot.color = color;
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const CStitchCell &cell)
{
    // All queued stitches are counted and dereferenced, so none may be null, unlike the cells of a
    // layer.
    stream << RECORD_VERSION << qint32(cell.stitches.size());
    for (const CStitch *stitch : cell.stitches)
        stream << *stitch;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CStitchCell &cell)
{
    readCell(stream, cell);
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const CStitchLayers &layers)
{
    const CStitchLayers::CellHash &cells = layers.cells();
    // The last number counts layers, not cells; the loops below write a column count for each
    // layer and a cell count for each column.
    stream << RECORD_VERSION << qint32(layers.width()) << qint32(layers.height()) << qint32(cells.size());
    for (auto layer = cells.cbegin(); layer != cells.cend(); ++layer) {
        stream << qint32(layer->size());
        for (auto column = layer->cbegin(); column != layer->cend(); ++column) {
            // A slot left null by takeCell() has no cell to write.
            qint32 count = 0;
            for (const CStitchCell *cell : *column) {
                if (cell != nullptr)
                    ++count;
            }
            // A column with only null slots is still written, with count 0, because the layer's
            // column count includes it.
            stream << count;
            for (auto row = column->cbegin(); row != column->cend(); ++row) {
                if (row.value() != nullptr) {
                    // Each cell carries its full address, column key before row key, which the
                    // reader takes as x and y.
                    stream << qint32(layer.key()) << qint32(column.key()) << qint32(row.key())
                           << *row.value();
                }
            }
        }
    }
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CStitchLayers &layers)
{
    if (!readVersion(stream))
        return stream;
    qint32 width = 0;
    qint32 height = 0;
    stream >> width >> height;
    if (!readable(stream))
        return stream;
    if (width < 0 || height < 0 || !withinLimit(stream, width, RECORD_POSITION_LIMIT)
        || !withinLimit(stream, height, RECORD_POSITION_LIMIT)) {
        // Needed for negative sizes, which set no status by themselves. After a failed
        // withinLimit() it changes nothing, since a stream keeps its first error.
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    // Holds a cell with its address until the whole record is read; the unique_ptr frees it if a
    // later part fails.
    struct ReadCell
    {
        int layer;
        QPoint position;
        std::unique_ptr<CStitchCell> cell;
    };
    std::vector<ReadCell> read;
    qint32 layerCount = 0;
    if (!readCount(stream, layerCount))
        return stream;
    for (qint32 l = 0; l < layerCount; ++l) {
        qint32 columnCount = 0;
        if (!readCount(stream, columnCount))
            return stream;
        for (qint32 c = 0; c < columnCount; ++c) {
            qint32 cellCount = 0;
            if (!readCount(stream, cellCount))
                return stream;
            // The counts only drive the loops. Where a cell goes is decided by the layer, x and y
            // stored with it.
            for (qint32 i = 0; i < cellCount; ++i) {
                qint32 layer = 0;
                qint32 x = 0;
                qint32 y = 0;
                stream >> layer >> x >> y;
                if (!readable(stream) || !withinLimit(stream, x, RECORD_POSITION_LIMIT)
                    || !withinLimit(stream, y, RECORD_POSITION_LIMIT))
                    return stream;
                auto cell = std::make_unique<CStitchCell>();
                if (!readCell(stream, *cell))
                    return stream;
                read.push_back(ReadCell { layer, QPoint(x, y), std::move(cell) });
            }
        }
    }

    layers.setSize(width, height);
    // release() passes the cell to layers, and the pointer that replaceCell() returns is deleted
    // here.
    for (ReadCell &item : read)
        delete layers.replaceCell(item.layer, item.position, item.cell.release());
    return stream;
}
