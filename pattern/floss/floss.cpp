/*
 * Stores the three values exactly as passed, without checking them.
 */
#include "floss.h"

CFloss::CFloss(const QString &name, const QString &description, const QColor &color)
    : m_name(name)
    , m_description(description)
    , m_color(color)
{ }
