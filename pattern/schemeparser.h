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
    SCHEME_ERROR_INVALID_COLOR = 4
};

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

    using QXmlDefaultHandler::errorString;
    // The text of this parser's error code.
    virtual QString errorString();

    // The scheme built so far; null before the document started. Not owned by the parser.
    CFlossScheme *scheme();

private:
    int m_errorCode = SCHEME_ERROR_NONE;
    CFlossScheme *m_scheme = nullptr;
    QMap<QString, QString> m_texts;
    QStack<QString *> m_elements; // owned heap copies
};
