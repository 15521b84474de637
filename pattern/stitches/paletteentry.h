#pragma once

#include <QChar>
#include <QColor>
#include <QString>

// One colour of a pattern: the floss name, its colour, chart symbol, backstitch pen style and strand
// counts.
class CPaletteEntry
{
public:
    // Empty name, invalid colour, null symbol, style 1, one strand each.
    CPaletteEntry();
    // The colour stays invalid until setColor().
    CPaletteEntry(
        const QString &name, QChar symbol, int backstitchStyle, int stitchStrands, int backstitchStrands);

    QString name() const { return m_name; }
    QColor color() const { return m_color; }
    QChar symbol() const { return m_symbol; }
    // A Qt::PenStyle value.
    int backstitchStyle() const { return m_backstitchStyle; }
    int stitchStrands() const { return m_stitchStrands; }
    int backstitchStrands() const { return m_backstitchStrands; }

    void setName(const QString &name) { m_name = name; }
    void setColor(const QColor &color) { m_color = color; }
    void setSymbol(QChar symbol) { m_symbol = symbol; }
    void setBackstitchStyle(int style) { m_backstitchStyle = style; }
    void setStitchStrands(int strands) { m_stitchStrands = strands; }
    void setBackstitchStrands(int strands) { m_backstitchStrands = strands; }

    // Compares everything but the colour.
    bool operator==(const CPaletteEntry &other) const;
    bool operator!=(const CPaletteEntry &other) const { return !(*this == other); }

private:
    QString m_name;
    QColor m_color;
    QChar m_symbol;
    int m_backstitchStyle;
    int m_stitchStrands;
    int m_backstitchStrands;
};
