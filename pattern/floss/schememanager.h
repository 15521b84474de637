#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class CFlossScheme;
class QIODevice;

// The process-wide owner of all floss schemes. Created on first use, when it reads the built-in
// scheme files; lives until the process ends.
class CSchemeManager : public QObject
{
    Q_OBJECT

public:
    // How a message is to be shown: a critical box (a scheme file failed to read) or an
    // information box (no writable folder for a scheme).
    enum class MessageKind { Critical, Information };
    // Shows one message to the user; title is the box's window title, text its text.
    using MessageReporter = std::function<void(MessageKind kind, const QString &title, const QString &text)>;

    ~CSchemeManager() override;

    static CSchemeManager *instance();

    // Titles in list order, duplicates included.
    static QStringList schemeNames();
    // First scheme whose title equals name exactly; null when none. Owned by the manager.
    static CFlossScheme *findScheme(const QString &name);
    // A new empty scheme of that title, owned by the manager and listed last; null when the title
    // is taken.
    static CFlossScheme *createScheme(const QString &name);
    // Reads one scheme file (resource or file system path). The caller owns the result; null after
    // a failure, which is reported. The scheme is not added to the list.
    static CFlossScheme *readScheme(const QString &fileName);
    // Reads a scheme from an open or openable device without reporting anything. The caller owns
    // the result; null after a failure, whose text goes to error when given.
    static CFlossScheme *parseScheme(QIODevice *device, QString *error);
    // Writes the loaded scheme of that title to "<program folder>/schemes/<title lower case>.xml".
    // False, with nothing written, when there is no writable folder, the title is not a plain file
    // name, the scheme holds a text or colour the reader would not give back unchanged, or the
    // file cannot be opened.
    static bool writeScheme(const QString &name);
    // Writes the scheme under that title in the scheme file format. False, with nothing written,
    // when the title, a floss text or a colour would not read back unchanged (white space that
    // is not single blanks between words, control characters, an invalid colour); false too when
    // the device fails.
    static bool writeScheme(QIODevice *device, const QString &title, const CFlossScheme &scheme);

    // The reporter used for messages; the default writes them with qWarning. The widget layer
    // installs one that shows message boxes. An empty function restores the default.
    static void setMessageReporter(MessageReporter reporter);

private:
    CSchemeManager();
    void loadBuiltInSchemes();
    static void report(MessageKind kind, const QString &title, const QString &text);

    static CSchemeManager *m_instance;
    QList<CFlossScheme *> m_schemes;
};
