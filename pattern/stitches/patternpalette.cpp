/*
 * Keeps the palette's entries by index and deletes them when they are replaced, removed or
 * cleared. The current index is tracked separately from the map, so it may name an index without
 * an entry.
 */
#include "patternpalette.h"

#include <utility>

CPatternPalette::CPatternPalette()
    : m_current(-1)
{ }

CPatternPalette::~CPatternPalette()
{
    clear();
}

void CPatternPalette::clear()
{
    qDeleteAll(m_entries);
    m_entries.clear();
    m_current = -1;
}

void CPatternPalette::insert(int index, CPaletteEntry *entry)
{
    CPaletteEntry *old = m_entries.value(index, nullptr);
    // Storing the same pointer again must not delete it, since it goes back into the map below.
    if (old != entry)
        delete old;
    m_entries.insert(index, entry);
    if (m_current == -1)
        m_current = 0;
}

int CPatternPalette::remove(int index)
{
    // take() gives null for an unknown index, and deleting null does nothing.
    delete m_entries.take(index);
    if (m_entries.isEmpty())
        m_current = -1;
    return 0;
}

int CPatternPalette::replace(int index, CPaletteEntry *entry)
{
    CPaletteEntry *old = m_entries.value(index, nullptr);
    if (old != entry)
        delete old;
    m_entries.insert(index, entry);
    return 0;
}

CPaletteEntry *CPatternPalette::currentEntry() const
{
    if (m_current == -1)
        return nullptr;
    return m_entries.value(m_current, nullptr);
}

QVector<int> CPatternPalette::sortedIndexes() const
{
    QVector<int> order = m_entries.keys();
    const int n = order.size();
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            const QString a = m_entries.value(order.at(i))->name();
            const QString b = m_entries.value(order.at(i + 1))->name();
            // The strict comparison never swaps equal names, which keeps their index order and
            // lets the loop end. By length first, "310" comes before "3799" and also before
            // "1000". Each stored entry must be non-null, as name() is called on it.
            if (a.size() > b.size() || (a.size() == b.size() && a > b)) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
    return order;
}
