#pragma once

// The floss palette targets: a palette that holds something before each read, and a description
// of everything a palette holds, for comparing before and after.

#include "configuration.h"
#include "floss/floss.h"
#include "floss/flosspalette.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "fuzzsupport.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QString>

namespace FuzzSupport {

// Everything the palette holds, as its own stream writer puts it (version 7), in hexadecimal.
inline QString describe(const CFlossPalette &palette)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    FUZZ_CHECK(palette.write(out));
    return QString::fromLatin1(bytes.toHex());
}

// Three Anchor flosses, the second one current.
inline CFlossPalette filledPalette()
{
    CFlossPalette palette;
    palette.setSchemeName(QStringLiteral("Anchor"));
    const CFlossScheme *anchor = CSchemeManager::findScheme(QStringLiteral("Anchor"));
    for (int i = 0; i < 3 && i < anchor->count(); ++i)
        palette.addColor(anchor->flosses().at(i * 7)->color());
    palette.setCurrent(1);
    return palette;
}

inline void initializePalettes()
{
    CConfiguration::create();
    CSchemeManager::instance();
    // A floss the "DMC" scheme lacks would be added to it on Yes; the targets keep the schemes as
    // they are, so every question is answered No.
    CFlossPalette::setQuestionHandler([](const QString &) { return false; });
}

} // namespace FuzzSupport
