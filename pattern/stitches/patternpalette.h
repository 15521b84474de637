#pragma once

#include <QMap>
#include <QVector>

#include "paletteentry.h"

// The palette of a pattern: palette index to entry, and a current index (-1 for none). The palette
// owns every entry in its map; an entry that leaves the map is deleted. Not copyable: its owner
// holds it by value and hands out pointers.
class CPatternPalette
{
public:
    CPatternPalette();
    ~CPatternPalette();
    CPatternPalette(const CPatternPalette &) = delete;
    CPatternPalette &operator=(const CPatternPalette &) = delete;

    // Deletes every entry; current index -1.
    void clear();

    // Ascending palette index. The pointers belong to the palette.
    QMap<int, CPaletteEntry *> &entries() { return m_entries; }
    const QMap<int, CPaletteEntry *> &entries() const { return m_entries; }

    // Takes ownership of entry, deleting one already stored under index. A current index of -1
    // becomes 0 (not index).
    void insert(int index, CPaletteEntry *entry);
    // Deletes the entry under index, if any; an empty palette gets current index -1. Returns 0.
    int remove(int index);
    // Deletes the entry under index, if any, and stores entry there (owned). Current index unchanged.
    // Returns 0.
    int replace(int index, CPaletteEntry *entry);

    int current() const { return m_current; }
    // Stored without checking it against the map.
    void setCurrent(int index) { m_current = index; }
    // Null when the current index has no entry; the palette keeps ownership.
    CPaletteEntry *currentEntry() const;

    // Palette indexes ordered by entry name: shorter names first, then by code unit; equal names keep
    // ascending index order.
    QVector<int> sortedIndexes() const;

private:
    int m_current;
    QMap<int, CPaletteEntry *> m_entries;
};
