#include "schememanager.h"

#include "floss.h"
#include "flossscheme.h"
#include "schemeparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlInputSource>
#include <QXmlSimpleReader>
#include <QtDebug>

#include <memory>
#include <utility>

CSchemeManager *CSchemeManager::m_instance = nullptr;

namespace {

CSchemeManager::MessageReporter &messageReporter()
{
    static CSchemeManager::MessageReporter reporter;
    return reporter;
}

// The built-in scheme files in load order. Only the ranges whose colour data ships are listed.
const char *const builtInSchemeFiles[] = {
    "anchor.xml",
    "coats.xml",
    "dmc.xml",
    "dmcle.xml",
    "dmcsatin.xml",
    "jp_coates.xml",
};

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            result += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            result += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            result += QLatin1String("&gt;");
        else
            result += c;
    }
    return result;
}

// The reader simplifies white space and refuses what a scheme file cannot carry; a text it
// would change or refuse cannot be written.
bool readsBackUnchanged(const QString &text)
{
    return text == text.simplified() && CSchemeParser::isSchemeText(text);
}

// A title becomes a file name directly in the schemes folder only when it names no other place.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

CSchemeManager::CSchemeManager()
    : QObject(nullptr)
{
    loadBuiltInSchemes();
}

CSchemeManager::~CSchemeManager()
{
    qDeleteAll(m_schemes);
    if (m_instance == this)
        m_instance = nullptr;
}

CSchemeManager *CSchemeManager::instance()
{
    if (!m_instance)
        m_instance = new CSchemeManager;
    return m_instance;
}

QStringList CSchemeManager::schemeNames()
{
    QStringList names;
    for (const CFlossScheme *scheme : instance()->m_schemes)
        names.append(scheme->name());
    return names;
}

CFlossScheme *CSchemeManager::findScheme(const QString &name)
{
    for (CFlossScheme *scheme : instance()->m_schemes) {
        if (scheme->name() == name)
            return scheme;
    }
    return nullptr;
}

CFlossScheme *CSchemeManager::createScheme(const QString &name)
{
    if (findScheme(name))
        return nullptr;
    auto *scheme = new CFlossScheme;
    scheme->setName(name);
    instance()->m_schemes.append(scheme);
    return scheme;
}

CFlossScheme *CSchemeManager::readScheme(const QString &fileName)
{
    QFile file(fileName);
    QString error;
    CFlossScheme *scheme = parseScheme(&file, &error);
    if (!scheme) {
        report(MessageKind::Critical, QStringLiteral("Error reading scheme %1\n%2.").arg(fileName, error),
            QStringLiteral("Error reading floss scheme."));
    }
    return scheme;
}

CFlossScheme *CSchemeManager::parseScheme(QIODevice *device, QString *error)
{
    // The whole document, decoded as the reader decodes it (byte order marks, the encoding its
    // declaration names), so that the parser can look at the prolog before the parse starts.
    QXmlInputSource source;
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The file cannot be opened: %1").arg(device->errorString());
        return nullptr;
    }
    source.setData(device->readAll());

    // The parser hears the reader's own refusals too, so that their text is not lost.
    CSchemeParser parser;
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);

    const bool ok = parser.checkProlog(source.data()) && reader.parse(&source);
    std::unique_ptr<CFlossScheme> scheme(parser.scheme()); // null when the parse did not start
    if (!ok) {
        if (error)
            *error = parser.errorString();
        return nullptr;
    }
    return scheme.release();
}

bool CSchemeManager::writeScheme(const QString &name)
{
    if (!isPlainFileName(name))
        return false;
    CFlossScheme *scheme = findScheme(name);
    if (!scheme)
        return false;

    const QString folder = QStringLiteral("%1/schemes").arg(QCoreApplication::applicationDirPath());
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isWritable()) {
        report(MessageKind::Information, QString(),
            QCoreApplication::translate(
                "QObject", "Unable to locate a writable directory\nto store the scheme."));
        return false;
    }

    // Written aside and renamed over the old file on commit, so a failed write keeps the old one.
    QSaveFile file(QStringLiteral("%1/%2.xml").arg(folder, name.toLower()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!writeScheme(&file, name, *scheme))
        return false;
    return file.commit();
}

bool CSchemeManager::writeScheme(QIODevice *device, const QString &title, const CFlossScheme &scheme)
{
    if (!readsBackUnchanged(title))
        return false;
    for (const CFloss *floss : scheme.flosses()) {
        if (!readsBackUnchanged(floss->name()) || !readsBackUnchanged(floss->description())
            || !floss->color().isValid())
            return false;
    }

    QTextStream out(device);
    out << "<!DOCTYPE flossScheme SYSTEM \"flossScheme.dtd\">\n";
    out << "<flossScheme>\n";
    out << "<title>" << escaped(title) << "</title>\n";
    for (const CFloss *floss : scheme.flosses()) {
        const QColor &color = floss->color();
        out << "<floss><name>" << escaped(floss->name()) << "</name><description>"
            << escaped(floss->description()) << "</description><color><red>" << color.red() << "</red><green>"
            << color.green() << "</green><blue>" << color.blue() << "</blue></color></floss>\n";
    }
    out << "</flossScheme>\n";
    out.flush();
    return out.status() == QTextStream::Ok;
}

void CSchemeManager::setMessageReporter(MessageReporter reporter)
{
    messageReporter() = std::move(reporter);
}

void CSchemeManager::loadBuiltInSchemes()
{
    for (const char *file : builtInSchemeFiles) {
        CFlossScheme *scheme
            = readScheme(QStringLiteral(":/schemes/Resources/schemes/") + QLatin1String(file));
        if (scheme)
            m_schemes.append(scheme);
    }
}

void CSchemeManager::report(MessageKind kind, const QString &title, const QString &text)
{
    if (messageReporter()) {
        messageReporter()(kind, title, text);
        return;
    }
    if (kind == MessageKind::Critical)
        qWarning().noquote() << title << text;
    else
        qWarning().noquote() << text;
}
