/*
 * Sets up a palette entry, by default or from given values, and compares two entries.
 */
#include "paletteentry.h"

CPaletteEntry::CPaletteEntry()
    : m_backstitchStyle(1)
    , m_stitchStrands(1)
    , m_backstitchStrands(1)
{ }

CPaletteEntry::CPaletteEntry(
    const QString &name, QChar symbol, int backstitchStyle, int stitchStrands, int backstitchStrands)
    : m_name(name)
    , m_symbol(symbol)
    , m_backstitchStyle(backstitchStyle)
    , m_stitchStrands(stitchStrands)
    , m_backstitchStrands(backstitchStrands)
{ }

// An entry and its copy stay equal after setColor() on one of them, so this cannot tell whether a
// colour changed.
bool CPaletteEntry::operator==(const CPaletteEntry &other) const
{
    return m_name == other.m_name && m_symbol == other.m_symbol
        && m_backstitchStyle == other.m_backstitchStyle && m_stitchStrands == other.m_stitchStrands
        && m_backstitchStrands == other.m_backstitchStrands;
}
