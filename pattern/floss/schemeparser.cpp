/*
 * Turns the events of one XML parse into a floss scheme. checkProlog looks at the decoded text
 * first; then startDocument creates the scheme, each start tag pushes its name, characters gathers
 * text, and each end tag pops the name and files the text under it. The filed texts wait in
 * m_texts until the end of a floss element turns them into a CFloss. Handlers report a problem
 * through fail, whose false result stops the reader, and errorString words the first problem
 * afterwards.
 */
#include "schemeparser.h"

#include "floss.h"
#include "flossscheme.h"

#include <QColor>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

const QStringList &vocabulary()
{
    static const QStringList names = { QStringLiteral("flossScheme"), QStringLiteral("title"),
        QStringLiteral("floss"), QStringLiteral("name"), QStringLiteral("description"),
        QStringLiteral("color"), QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue") };
    return names;
}

bool isControlCharacter(QChar c)
{
    // Tab, line feed and carriage return pass because simplified() later folds them into single
    // blanks.
    return c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n')
        && c != QLatin1Char('\r');
}

bool isNonCharacter(QChar c)
{
    return c.unicode() == 0xFFFE || c.unicode() == 0xFFFF;
}

// The position just past the first end after from; the document's size when there is none.
qsizetype skipPast(QStringView document, qsizetype from, QStringView end)
{
    const qsizetype at = document.indexOf(end, from);
    return at < 0 ? document.size() : at + end.size();
}

// True when a document type declaration in the prolog (among white space, comments, processing
// instructions and other document type declarations, before the root element) opens an internal
// subset. Its quoted literals may hold '[' and '>'. Stray text is stepped over: the reader
// refuses it anyway.
bool hasInternalSubset(QStringView document)
{
    // For <!DOCTYPE flossScheme SYSTEM "flossScheme.dtd"> the scan skips the quoted literal whole,
    // meets '>' and goes on to the root element, so the answer is false. A '[' outside quotes
    // makes it true.
    qsizetype at = 0;
    while (at < document.size()) {
        const QStringView rest = document.mid(at);
        if (rest.startsWith(u"<?")) {
            at = skipPast(document, at + 2, u"?>");
        } else if (rest.startsWith(u"<!--")) {
            at = skipPast(document, at + 4, u"-->");
        } else if (rest.startsWith(u"<!DOCTYPE")) {
            at += 9;
            while (at < document.size() && document.at(at) != u'>') {
                const QChar c = document.at(at);
                if (c == u'[')
                    return true;
                // The search is for the same kind of quote that opened the literal, so the other
                // kind may stand inside it. An unclosed literal moves the position to the end of
                // the document.
                at = c == u'"' || c == u'\'' ? skipPast(document, at + 1, QStringView(&c, 1)) : at + 1;
            }
            // Steps over the '>'. After an unterminated declaration this lands one past the size,
            // which the outer condition also takes as the end.
            ++at;
        } else if (rest.startsWith(u'<')) {
            return false; // the root element
        } else {
            ++at;
        }
    }
    return false;
}

bool isColorComponent(const QString &element)
{
    return element == QLatin1String("red") || element == QLatin1String("green")
        || element == QLatin1String("blue");
}

// A colour component from 0 to 255; a text that is no number reads as 0. False for a number
// outside 0..255.
bool readComponent(const QString &text, int &value)
{
    value = 0;
    // A leading sign is not counted as a digit, so "+12" reads as 12, while a lone "-" is no
    // number and gives 0. "12.5" gives 0 as well, because of its point.
    int digits = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    const bool isNumber = text.size() > digits
        && std::all_of(text.cbegin() + digits, text.cend(), [](QChar c) { return c.isDigit(); });
    if (!isNumber)
        return true;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    // A digit string too long for 64 bits clears ok and is refused like 256 or -5.
    if (!ok || number < 0 || number > 255)
        return false;
    value = int(number);
    return true;
}

} // namespace

CSchemeParser::CSchemeParser() = default;

CSchemeParser::~CSchemeParser()
{
    // Names are left here only when the parse stopped inside open elements. The scheme is not
    // deleted, since it belongs to whoever calls scheme().
    qDeleteAll(m_elements);
}

bool CSchemeParser::fail(int code)
{
    // Later failures leave the code alone, so the message names the cause and not a consequence.
    if (m_errorCode == SCHEME_ERROR_NONE)
        m_errorCode = code;
    return false;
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
    if (!vocabulary().contains(element))
        return fail(SCHEME_ERROR_UNKNOWN_TAG);
    // Tested before the push: with four elements open, a fifth is refused.
    if (m_elements.size() >= SCHEME_MAX_DEPTH)
        return fail(SCHEME_ERROR_NESTED_TOO_DEEP);
    m_elements.push(new QString(element));
    // Drops text that stood before a child tag, such as the line break and indentation between
    // elements.
    m_text.clear();
    return true;
}

bool CSchemeParser::characters(const QString &ch)
{
    if (std::any_of(ch.cbegin(), ch.cend(), isControlCharacter))
        return fail(SCHEME_ERROR_CONTROL_CHARACTER);
    // One element's text can arrive in several calls, so it is appended and judged as a whole at
    // the end tag.
    m_text += ch;
    return true;
}

bool CSchemeParser::skippedEntity(const QString &)
{
    // Going on would silently lose the reference from the text.
    return fail(SCHEME_ERROR_UNDECLARED_ENTITY);
}

bool CSchemeParser::fatalError(const QXmlParseException &exception)
{
    // The reader also reports here after a handler returned false. The handler's code then says
    // more, so the reader's message is kept only when no code is set.
    if (m_errorCode == SCHEME_ERROR_NONE && m_readerError.isEmpty()) {
        QString message = exception.message();
        if (!message.isEmpty())
            message[0] = message.at(0).toUpper();
        m_readerError = QStringLiteral("%1 (line %2, column %3)")
                            .arg(message)
                            .arg(exception.lineNumber())
                            .arg(exception.columnNumber());
    }
    return false;
}

bool CSchemeParser::checkProlog(QStringView document)
{
    // fail runs only when a subset was found; it sets the code and supplies the false result.
    return !hasInternalSubset(document) || fail(SCHEME_ERROR_INTERNAL_SUBSET);
}

bool CSchemeParser::isSchemeText(const QString &text)
{
    // CSchemeManager tests texts with this before writing them, so a change here shifts what can
    // be written as well as what can be read.
    return text.isValidUtf16() && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return isControlCharacter(c) || isNonCharacter(c);
    });
}

bool CSchemeParser::endElement(const QString &, const QString &, const QString &qName)
{
    const QString element = qName.simplified();
    // Taking the popped copy into a unique_ptr frees it on every return below. The stack is
    // checked first because pop() needs an element.
    std::unique_ptr<QString> open(m_elements.isEmpty() ? nullptr : m_elements.pop());
    const QString text = m_text.simplified();
    m_text.clear();

    if (!open || *open != element)
        return fail(SCHEME_ERROR_UNMATCHED_TAG);
    // Checked on the joined text, so a surrogate pair whose halves came in separate calls counts
    // as whole.
    if (!isSchemeText(text))
        return fail(SCHEME_ERROR_INVALID_CHARACTER);

    if (element == QLatin1String("title")) {
        if (!text.isEmpty())
            m_scheme->setName(text);
    } else if (element == QLatin1String("floss")) {
        static const char *const keys[] = { "name", "description", "red", "green", "blue" };
        // The presence of a key is what counts: an empty description was stored and passes, but an
        // empty red was not stored and leaves the floss incomplete.
        for (const char *key : keys) {
            if (!m_texts.contains(QLatin1String(key)))
                return fail(SCHEME_ERROR_FLOSS_INCOMPLETE);
        }
        int red = 0;
        int green = 0;
        int blue = 0;
        if (!readComponent(m_texts.value(QStringLiteral("red")), red)
            || !readComponent(m_texts.value(QStringLiteral("green")), green)
            || !readComponent(m_texts.value(QStringLiteral("blue")), blue)) {
            // Kept apart for errorString, which puts the floss's name into its message.
            m_invalidFloss = m_texts.value(QStringLiteral("name"));
            return fail(SCHEME_ERROR_INVALID_COLOR);
        }
        m_scheme->addFloss(new CFloss(m_texts.value(QStringLiteral("name")),
            m_texts.value(QStringLiteral("description")), QColor(red, green, blue, 255)));
        // Without this, a floss lacking an element would quietly take over the previous one's
        // value.
        m_texts.clear();
    } else if (!text.isEmpty() || !isColorComponent(element)) {
        // An empty name or description is an empty text; an empty colour component is none.
        m_texts.insert(element, text);
    }
    return true;
}

QString CSchemeParser::errorString()
{
    switch (m_errorCode) {
    case SCHEME_ERROR_NONE: return m_readerError.isEmpty() ? QStringLiteral("No error") : m_readerError;
    case SCHEME_ERROR_FLOSS_INCOMPLETE: return QStringLiteral("Floss not completely defined");
    case SCHEME_ERROR_UNMATCHED_TAG: return QStringLiteral("Unmatched element tags");
    case SCHEME_ERROR_UNKNOWN_TAG: return QStringLiteral("Unknown element tag");
    case SCHEME_ERROR_INVALID_COLOR:
        return QStringLiteral("Color value of floss \"%1\" is invalid").arg(m_invalidFloss);
    case SCHEME_ERROR_CONTROL_CHARACTER: return QStringLiteral("Control character in text");
    case SCHEME_ERROR_NESTED_TOO_DEEP: return QStringLiteral("Elements nested too deeply");
    case SCHEME_ERROR_INTERNAL_SUBSET:
        return QStringLiteral("Document type declaration with internal subset");
    case SCHEME_ERROR_INVALID_CHARACTER: return QStringLiteral("Invalid character in text");
    case SCHEME_ERROR_UNDECLARED_ENTITY: return QStringLiteral("Undeclared entity reference");
    default: return QStringLiteral("Unknown error code");
    }
}

CFlossScheme *CSchemeParser::scheme()
{
    // After a failure this is the partly filled scheme, which the caller still has to delete.
    return m_scheme;
}
