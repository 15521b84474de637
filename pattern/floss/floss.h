#pragma once

#include <QColor>
#include <QString>

// One thread colour of a maker's range. Owned by the CFlossScheme that holds it.
class CFloss
{
public:
    CFloss(const QString &name, const QString &description, const QColor &color);

    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    const QColor &color() const { return m_color; }

    void setName(const QString &name) { m_name = name; }
    void setDescription(const QString &description) { m_description = description; }
    void setColor(const QColor &color) { m_color = color; }

private:
    QString m_name; // maker's code, such as "310" or "Ecru"
    QString m_description; // colour name, such as "Snow White"
    QColor m_color; // RGB, alpha 255
};
