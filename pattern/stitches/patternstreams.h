#pragma once

#include <QDataStream>
#include <QString>

#include <functional>

class CBackstitch;
class CKnot;
class CPaletteEntry;
class CPatternPalette;
class CStitch;
class CStitchCell;
class CStitchLayers;

// Stream records of the pattern model. Every record opens with the version RECORD_VERSION; integers are
// qint32 and Qt types use the stream's own format, so the caller's byte order and stream version apply.
//
// Readers change their object only when the whole record was read. A wrong version, a negative count
// or data that ends early sets the stream's status (ReadCorruptData or ReadPastEnd) and leaves the
// object as it was; the stream then stands where reading stopped. Nothing is read from a stream whose
// status is not Ok.
constexpr qint32 RECORD_VERSION = 100;

// The range of positions and sizes the records accept, so that the model's arithmetic on them (half
// cells, bounding rectangles, widths) stays far from overflow: cell columns and rows from
// -RECORD_POSITION_LIMIT to RECORD_POSITION_LIMIT, pattern width and height from 0 to it, and
// half-cell points of backstitches and knots within twice it. Anything outside is corrupt data.
constexpr qint32 RECORD_POSITION_LIMIT = 1 << 28;

QDataStream &operator<<(QDataStream &stream, const CPaletteEntry &entry);
QDataStream &operator>>(QDataStream &stream, CPaletteEntry &entry);

// The floss scheme title and palette flag a palette record carries.
struct CPaletteRecordSettings
{
    QString scheme;
    bool paletteFlag = false;
};
// Where the palette records take them from (asked for each record); without a source, an empty
// title and false. An empty function restores that default. The program sets the configured ones.
void setPaletteRecordSettings(std::function<CPaletteRecordSettings()> source);

// Also records the floss scheme title and palette flag of the settings source. Reading replaces the
// palette's entries and current index; the scheme title and flag are read over and not applied.
QDataStream &operator<<(QDataStream &stream, const CPatternPalette &palette);
QDataStream &operator>>(QDataStream &stream, CPatternPalette &palette);

QDataStream &operator<<(QDataStream &stream, const CStitch &stitch);
QDataStream &operator>>(QDataStream &stream, CStitch &stitch);

QDataStream &operator<<(QDataStream &stream, const CBackstitch &backstitch);
QDataStream &operator>>(QDataStream &stream, CBackstitch &backstitch);

QDataStream &operator<<(QDataStream &stream, const CKnot &knot);
QDataStream &operator>>(QDataStream &stream, CKnot &knot);

// Reading appends the records read behind those the cell already holds.
QDataStream &operator<<(QDataStream &stream, const CStitchCell &cell);
QDataStream &operator>>(QDataStream &stream, CStitchCell &cell);

// Width, height and the cells of every layer; backstitches and knots are not part of the record.
// A size or cell position outside RECORD_POSITION_LIMIT is corrupt data.
// Slots that hold no cell are not written. Reading sets the size and stores the cells read, each
// replacing (and deleting) a cell at its position; everything else the model held stays.
QDataStream &operator<<(QDataStream &stream, const CStitchLayers &layers);
QDataStream &operator>>(QDataStream &stream, CStitchLayers &layers);
