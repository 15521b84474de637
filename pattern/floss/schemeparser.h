#pragma once

#include <QMap>
#include <QStack>
#include <QString>
#include <QXmlDefaultHandler>

class CFlossScheme;

enum {
    SCHEME_ERROR_NONE = 0,
    SCHEME_ERROR_FLOSS_INCOMPLETE = 1,
    SCHEME_ERROR_UNMATCHED_TAG = 2,
    SCHEME_ERROR_UNKNOWN_TAG = 3,
    SCHEME_ERROR_INVALID_COLOR = 4,
    SCHEME_ERROR_CONTROL_CHARACTER = 5,
    SCHEME_ERROR_NESTED_TOO_DEEP = 6,
    SCHEME_ERROR_INTERNAL_SUBSET = 7,
    SCHEME_ERROR_INVALID_CHARACTER = 8,
    SCHEME_ERROR_UNDECLARED_ENTITY = 9
};

// The deepest nesting of elements a scheme file has: flossScheme, floss, color, red.
constexpr int SCHEME_MAX_DEPTH = 4;

// Builds one CFlossScheme from the events of one parse and keeps the code of the first problem.
class CSchemeParser : public QXmlDefaultHandler
{
public:
    CSchemeParser();
    ~CSchemeParser() override;

    bool startDocument() override;
    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
        const QXmlAttributes &atts) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &ch) override;
    // Called for a reference to an undeclared entity, which a scheme file cannot hold.
    bool skippedEntity(const QString &name) override;
    // Called by the XML reader when it refuses the document itself (or after a handler above
    // stopped the parse); keeps the reader's own account of the first such refusal.
    bool fatalError(const QXmlParseException &exception) override;

    // To be called with the whole decoded document before the parse: false, with the error code
    // set, when a document type declaration carries an internal subset. A scheme file needs no
    // declarations, and the reader would parse them by unbounded recursion.
    bool checkProlog(QStringView document);

    // True when a scheme file carries the text as it stands: no control character but tab, line
    // feed and carriage return, no unpaired surrogate, neither U+FFFE nor U+FFFF.
    static bool isSchemeText(const QString &text);

    using QXmlDefaultHandler::errorString;
    // The text of this parser's error code; an invalid colour names its floss. Where no handler
    // failed but the XML reader refused the document, the reader's message with its place.
    virtual QString errorString();

    // The scheme built so far; null before the document started. Not owned by the parser.
    CFlossScheme *scheme();

private:
    bool fail(int code);

    int m_errorCode = SCHEME_ERROR_NONE;
    CFlossScheme *m_scheme = nullptr;
    QMap<QString, QString> m_texts;
    QStack<QString *> m_elements; // owned heap copies
    // The text read since the last start or end tag, in all its pieces (CDATA sections, text
    // around comments and references); an element's text when its end tag comes.
    QString m_text;
    QString m_invalidFloss; // the name of the floss whose colour is invalid
    QString m_readerError; // the XML reader's message and place, when it refused the document
};
