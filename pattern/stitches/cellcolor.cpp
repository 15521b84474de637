/*
 * Builds a cell colour from separate channels, a QRgb or a QColor, and converts it back to a
 * QColor, to its complement or to text. The constructors leave index at -1 and the symbol null, so
 * a colour carries no floss until those are set.
 */
#include "cellcolor.h"

CCellColor::CCellColor()
    : m_red(0)
    , m_green(0)
    , m_blue(0)
    , m_alpha(1)
    , m_valid(false)
    , index(-1)
{ }

CCellColor::CCellColor(int r, int g, int b)
    : m_red(quint8(r & 0xff))
    , m_green(quint8(g & 0xff))
    , m_blue(quint8(b & 0xff))
    , m_alpha(1)
    , m_valid(true)
    , index(-1)
{ }

CCellColor::CCellColor(QRgb rgb)
    : m_red(quint8(qRed(rgb)))
    , m_green(quint8(qGreen(rgb)))
    , m_blue(quint8(qBlue(rgb)))
    , m_alpha(quint8(qAlpha(rgb)))
    , m_valid(true)
    , index(-1)
{ }

CCellColor::CCellColor(const QColor &c)
    : m_red(quint8(c.red()))
    , m_green(quint8(c.green()))
    , m_blue(quint8(c.blue()))
    , m_alpha(quint8(c.alpha()))
    , m_valid(c.isValid())
    , index(-1)
{ }

QColor CCellColor::toQColor() const
{
    return QColor(m_red, m_green, m_blue, m_alpha);
}

CCellColor CCellColor::complementary() const
{
    // Pure red has hue 0 and gives 180, cyan. A grey has hue -1, so (-1 + 180) % 360 is 179.
    const int hue = QColor(m_red, m_green, m_blue, 255).hue();
    return CCellColor(QColor::fromHsv((hue + 180) % 360, 255, 255, 255));
}

QString CCellColor::toString() const
{
    return QString::asprintf("%3d %3d %3d %3d", int(m_red), int(m_green), int(m_blue), int(m_alpha));
}
