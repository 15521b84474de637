#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

#include <Magick++.h>

class CFloss;

// One maker's range: a title and its flosses in file order. Owns its flosses and both caches.
class CFlossScheme
{
public:
    CFlossScheme();
    ~CFlossScheme();
    CFlossScheme(const CFlossScheme &) = delete;
    CFlossScheme &operator=(const CFlossScheme &) = delete;

    QString name() const;
    void setName(const QString &name);

    // The list itself, for iteration; add through addFloss so the caches stay right.
    QList<CFloss *> &flosses();
    const QList<CFloss *> &flosses() const { return m_flosses; }
    int count() const;

    // Takes ownership and appends; drops the palette image and the colour array.
    void addFloss(CFloss *floss);
    // Deletes every floss and drops both caches; the title stays.
    void clear();

    // First floss of exactly that name (case-sensitive); null when none.
    CFloss *findFloss(const QString &name) const;
    // Name of the first floss whose colour equals color (alpha included); a null string when none.
    QString flossName(const QColor &color) const;
    // The floss whose colour a remap onto the palette image picks; null when the pick is the
    // transparent white pixel and no floss is exactly white. Magick++ exceptions pass through.
    CFloss *nearestFloss(const QColor &color);

    // 1 pixel high, count() + 1 wide: floss colours with alpha 255, then transparent white.
    // Owned by the scheme; invalid after the next addFloss or clear.
    Magick::Image *paletteImage();
    // count() colours, alpha 255. Owned by the scheme; invalid after the next addFloss or clear.
    QColor *colors();
    // Rebuilt on every call: one opaque QRgb per floss.
    QVector<QRgb> &colorTable();

private:
    void dropCaches();

    QString m_name;
    QList<CFloss *> m_flosses;
    Magick::Image *m_paletteImage = nullptr;
    QColor *m_colors = nullptr;
    QVector<QRgb> m_colorTable;
};
