/*
 * Keeps a list of flosses and looks them up by name, by exact colour or by nearest colour. The
 * nearest match runs on a palette image that, like the colour array, is built from the list on
 * first request and then kept. Whatever changes the list here must therefore end in dropCaches, or
 * both would go on describing the old flosses.
 */
#include "flossscheme.h"

#include "floss.h"

#include <QByteArray>

CFlossScheme::CFlossScheme() = default;

CFlossScheme::~CFlossScheme()
{
    qDeleteAll(m_flosses);
    dropCaches();
}

QString CFlossScheme::name() const
{
    return m_name;
}

void CFlossScheme::setName(const QString &name)
{
    m_name = name;
}

QList<CFloss *> &CFlossScheme::flosses()
{
    return m_flosses;
}

int CFlossScheme::count() const
{
    return int(m_flosses.size());
}

void CFlossScheme::addFloss(CFloss *floss)
{
    m_flosses.append(floss);
    dropCaches();
}

void CFlossScheme::clear()
{
    qDeleteAll(m_flosses);
    m_flosses.clear();
    dropCaches();
}

CFloss *CFlossScheme::findFloss(const QString &name) const
{
    for (CFloss *floss : m_flosses) {
        if (floss->name() == name)
            return floss;
    }
    return nullptr;
}

QString CFlossScheme::flossName(const QColor &color) const
{
    for (const CFloss *floss : m_flosses) {
        if (floss->color() == color)
            return floss->name();
    }
    return QString();
}

CFloss *CFlossScheme::nearestFloss(const QColor &color)
{
    const Magick::Image *palette = paletteImage();

    const unsigned char rgb[3] = { static_cast<unsigned char>(color.red()),
        static_cast<unsigned char>(color.green()), static_cast<unsigned char>(color.blue()) };
    Magick::Image pixel(1, 1, "RGB", Magick::CharPixel, rgb);
    // Dithering is off, so the single pixel becomes exactly one of the palette's colours.
    pixel.map(*palette, false);

    unsigned short mapped[3] = { 0, 0, 0 };
    pixel.write(0, 0, 1, 1, "RGB", Magick::ShortPixel, mapped);
    // Dividing by 257 brings 16-bit samples back to 8 bits: 200 is held as 51400, and 51400 / 257
    // = 200.
    const QColor nearest(mapped[0] / 257, mapped[1] / 257, mapped[2] / 257, 255);

    for (CFloss *floss : m_flosses) {
        if (floss->color() == nearest)
            return floss;
    }
    return nullptr;
}

Magick::Image *CFlossScheme::paletteImage()
{
    if (m_paletteImage)
        return m_paletteImage;

    QByteArray pixels;
    pixels.reserve(4 * count() + 4);
    for (const CFloss *floss : m_flosses) {
        const QColor &c = floss->color();
        pixels.append(char(c.red()));
        pixels.append(char(c.green()));
        pixels.append(char(c.blue()));
        pixels.append(char(255));
    }
    // The extra pixel keeps the image at least 1 wide, even with no flosses. Two flosses give 12
    // bytes, read below as 3 pixels.
    pixels.append(char(255));
    pixels.append(char(255));
    pixels.append(char(255));
    pixels.append(char(0));

    // If the constructor throws, the member is still null and the next call builds afresh.
    m_paletteImage = new Magick::Image(size_t(count() + 1), 1, "RGBA", Magick::CharPixel, pixels.constData());
    return m_paletteImage;
}

QColor *CFlossScheme::colors()
{
    if (!m_colors) {
        m_colors = new QColor[size_t(count())];
        for (int i = 0; i < count(); ++i) {
            const QColor &c = m_flosses.at(i)->color();
            m_colors[i] = QColor(c.red(), c.green(), c.blue(), 255);
        }
    }
    return m_colors;
}

QVector<QRgb> &CFlossScheme::colorTable()
{
    // Callers share this one vector, so a later call rewrites what an earlier caller still refers
    // to.
    m_colorTable.clear();
    for (const CFloss *floss : m_flosses)
        m_colorTable.append(floss->color().rgb());
    return m_colorTable;
}

void CFlossScheme::dropCaches()
{
    // Resetting to null is what makes the next request rebuild, and it keeps a repeated call
    // harmless.
    delete m_paletteImage;
    m_paletteImage = nullptr;
    delete[] m_colors;
    m_colors = nullptr;
}
