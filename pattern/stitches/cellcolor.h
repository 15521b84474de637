#pragma once

#include <QChar>
#include <QColor>
#include <QRgb>
#include <QString>

// The colour of one pattern cell and, once the cell is converted to a stitch, the palette index and
// chart symbol of its floss. A small value type kept inline in the grid's rows.
class CCellColor
{
public:
    // Black, alpha 1, not valid.
    CCellColor();
    // Opaque-ish colour with alpha 1; each channel keeps its low 8 bits. Valid.
    CCellColor(int r, int g, int b);
    // Channels and alpha of the pixel value. Valid.
    explicit CCellColor(QRgb rgb);
    // Channels and alpha of the colour; valid as the QColor is.
    explicit CCellColor(const QColor &c);

    int red() const { return m_red; }
    int green() const { return m_green; }
    int blue() const { return m_blue; }
    int alpha() const { return m_alpha; }
    bool isValid() const { return m_valid; }

    // red + green + blue, 0..765.
    int sum() const { return m_red + m_green + m_blue; }
    // qRgba(red, green, blue, alpha).
    QRgb rgba() const { return qRgba(m_red, m_green, m_blue, m_alpha); }
    // Always a valid QColor, whatever isValid() says.
    QColor toQColor() const;
    // Opaque colour of the opposite hue at full saturation and value; greys give hue 179.
    CCellColor complementary() const;
    // "rrr ggg bbb aaa", for diagnostics.
    QString toString() const;

private:
    quint8 m_red;
    quint8 m_green;
    quint8 m_blue;
    quint8 m_alpha;
    bool m_valid;

public:
    // Palette index of the cell's floss, -1 for none.
    int index;
    // Chart symbol of that floss, null for none.
    QChar symbol;
};
