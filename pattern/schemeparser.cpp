/*
 * Turns the XML reader's callbacks into a floss scheme. startDocument() creates the scheme,
 * startElement() pushes each known tag name, characters() files text under the innermost open
 * name, and endElement() pops that name and, at a closing floss, builds a CFloss from the texts
 * collected so far. A callback that finds a problem sets m_errorCode and returns false, which
 * makes the reader stop; errorString() then puts the code into words.
 */
#include "schemeparser.h"

#include "floss.h"
#include "flossscheme.h"

#include <QColor>
#include <QStringList>

namespace {

const QStringList &vocabulary()
{
    static const QStringList names = { QStringLiteral("flossScheme"), QStringLiteral("title"),
        QStringLiteral("floss"), QStringLiteral("name"), QStringLiteral("description"),
        QStringLiteral("color"), QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue") };
    return names;
}

} // namespace

CSchemeParser::CSchemeParser() = default;

CSchemeParser::~CSchemeParser()
{
    // Names are left on the stack when a parse stops inside open elements. m_scheme is not deleted
    // here, so whoever calls scheme() has to take care of it.
    qDeleteAll(m_elements);
}

bool CSchemeParser::startDocument()
{
    m_scheme = new CFlossScheme;
    return true;
}

bool CSchemeParser::startElement(
    const QString &, const QString &, const QString &qName, const QXmlAttributes &)
{
    const QString element = qName.simplified();
    if (!vocabulary().contains(element)) {
        m_errorCode = SCHEME_ERROR_UNKNOWN_TAG;
        return false;
    }
    m_elements.push(new QString(element));
    return true;
}

bool CSchemeParser::characters(const QString &ch)
{
    // Indentation between tags also arrives as text. It simplifies to an empty string and is
    // dropped, or it would be stored as the text of the enclosing element.
    const QString text = ch.simplified();
    if (text.isEmpty())
        return true;

    // Text outside every element cannot reach here: the XML reader rejects it.
    const QString element = m_elements.isEmpty() ? QString() : *m_elements.top();
    if (element == QLatin1String("title"))
        m_scheme->setName(text);
    else
        m_texts.insert(element, text);

    // 255 passes, 256 stops the parse.
    if ((element == QLatin1String("red") || element == QLatin1String("green")
            || element == QLatin1String("blue"))
        && text.toInt(nullptr, 10) > 255) {
        m_errorCode = SCHEME_ERROR_INVALID_COLOR;
        return false;
    }
    return true;
}

bool CSchemeParser::endElement(const QString &, const QString &, const QString &qName)
{
    const QString element = qName.simplified();
    // Popping hands the heap copy to this method, so every path below must reach the delete at the
    // end.
    QString *open = m_elements.isEmpty() ? nullptr : m_elements.pop();

    if (!open || *open != element) {
        m_errorCode = SCHEME_ERROR_UNMATCHED_TAG;
    } else if (element == QLatin1String("floss")) {
        static const char *const keys[] = { "name", "description", "red", "green", "blue" };
        bool complete = true;
        for (const char *key : keys)
            complete = complete && m_texts.contains(QLatin1String(key));
        if (complete) {
            const QColor color(m_texts.value(QStringLiteral("red")).toInt(nullptr, 10),
                m_texts.value(QStringLiteral("green")).toInt(nullptr, 10),
                m_texts.value(QStringLiteral("blue")).toInt(nullptr, 10), 255);
            m_scheme->addFloss(new CFloss(
                m_texts.value(QStringLiteral("name")), m_texts.value(QStringLiteral("description")), color));
            // Makes the next floss supply all five texts itself; otherwise one without a red would
            // silently reuse the red of the floss before it.
            m_texts.clear();
        } else {
            m_errorCode = SCHEME_ERROR_FLOSS_INCOMPLETE;
        }
    }
    delete open;
    // The code is not reset between events, so one error keeps this false.
    return m_errorCode == SCHEME_ERROR_NONE;
}

QString CSchemeParser::errorString()
{
    switch (m_errorCode) {
    case SCHEME_ERROR_NONE: return QStringLiteral("No error");
    case SCHEME_ERROR_FLOSS_INCOMPLETE: return QStringLiteral("Floss not completely defined");
    case SCHEME_ERROR_UNMATCHED_TAG: return QStringLiteral("Unmatched element tags");
    case SCHEME_ERROR_UNKNOWN_TAG: return QStringLiteral("Unknown element tag");
    case SCHEME_ERROR_INVALID_COLOR: return QStringLiteral("Color value is invalid");
    default: return QStringLiteral("Unknown error code");
    }
}

CFlossScheme *CSchemeParser::scheme()
{
    return m_scheme;
}
