/*
 * Loads the bundled font files from the Qt resources into the font database, then adds
 * substitutions that lead requests for the program's family names to them. The application object
 * must exist first.
 */
#include "applicationfonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>

void registerApplicationFonts()
{
    static const char *const files[] = {
        ":/Fonts/Resources/Fonts/MetaOffcPro-Bold.ttf",
        ":/Fonts/Resources/Fonts/MetaOffcPro-BoldIta.ttf",
        ":/Fonts/Resources/Fonts/MetaOffcPro-Medi.ttf",
        ":/Fonts/Resources/Fonts/MetaOffcPro-MediIta.ttf",
        ":/Fonts/Resources/Fonts/MetaOffcPro-Norm.ttf",
        ":/Fonts/Resources/Fonts/MetaOffcPro-NormIta.ttf",
    };
    for (const char *file : files)
        QFontDatabase::addApplicationFont(QLatin1String(file));

    // The bundled files are Fira Sans, kept unmodified; the program's names resolve to them.
    QFont::insertSubstitution(QStringLiteral("Meta Offc Pro"), QStringLiteral("Fira Sans"));
    // Substitution goes by the family name, so the medium face, requested under its own, needs a
    // second entry.
    QFont::insertSubstitution(QStringLiteral("Meta Offc Pro Medium"), QStringLiteral("Fira Sans Medium"));
}
