/*
 * Checks the scheme manager end to end: loading the built-in schemes, finding and creating schemes
 * by title, and writing them as XML that must read back unchanged. Most write cases write a scheme
 * to the folder beside the test program or to a buffer, then compare the bytes, the scheme read
 * back, or both with the source. Qt Test runs the private slots in declaration order, and the
 * cases rely on it: the exact list of built-in titles is compared before anything is added, and
 * the case that deletes the folder comes last. A recorder set up at the start collects the
 * manager's messages, so a case can also require silence.
 */
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"

#include "patterntestsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// Title shared by two built-in files, coats.xml and jp_coates.xml. Its ampersand has to be escaped
// in the XML text but stays as it is in the name of the written file.
const QString jpCoates = QStringLiteral("J&P Coates");

// Reads the raw bytes without text translation, so a carriage return in a file would show up. A
// file that cannot be opened gives an empty array, which then fails the caller's comparison with
// the expected content.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares floss by floss in list order. A failed QCOMPARE leaves only this function, not the test
// that called it, so the callers make this their last statement.
void compareFlosses(CFlossScheme *actual, CFlossScheme *expected)
{
    // Has to come first: the loop runs to the expected count and would index past the end of a
    // shorter actual list.
    QCOMPARE(actual->count(), expected->count());
    for (int i = 0; i < expected->count(); ++i) {
        const CFloss *a = actual->flosses().at(i);
        const CFloss *e = expected->flosses().at(i);
        QCOMPARE(a->name(), e->name());
        QCOMPARE(a->description(), e->description());
        QCOMPARE(a->color(), e->color());
    }
}

} // namespace

// Works on the one manager of the process: built-in checks come first, then the cases that add
// schemes to its list.
class TestSchemeManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three itself: initTestCase once before the first case, init before each
    // case and each data row, cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void builtInSchemesLoadWithoutMessages();
    void builtInFiles_data();
    void builtInFiles();
    void findSchemeIsCaseSensitive();
    void duplicateTitleFindsTheFirst();
    void createScheme();

    void writeBuiltInRoundTrip();
    void writerLayoutIsExact();
    void writeEscapesEntities();
    void writeRefusesTitlesThatAreNoPlainFileName_data();
    void writeRefusesTitlesThatAreNoPlainFileName();
    void writeRoundTripsEmptyTexts();
    void writeRefusesWhatReadsBackChanged_data();
    void writeRefusesWhatReadsBackChanged();
    void writeUnknownTitleFails();
    void writeWithoutFolderShowsMessage();

private:
    QString schemesFolder() const;

    // Filled through the pointer given to the recorder, so the list has to stay in place for as
    // long as the recorder is installed.
    QList<TestSupport::SchemeReport> m_reports;
    // True only if initTestCase made the folder. It decides whether the tests may delete the
    // folder, since one that was there before may hold other files.
    bool m_createdFolder = false;
};

// Folder in which the cases look for what writeScheme(title) has written. The file name they
// expect is the title in lower case plus ".xml", so "DMC" gives dmc.xml.
QString TestSchemeManager::schemesFolder() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/schemes");
}

// Installs the recorder before any case asks for the manager, so that messages from loading the
// built-in schemes are caught as well.
void TestSchemeManager::initTestCase()
{
    TestSupport::recordSchemeReports(&m_reports);
    QDir dir(QCoreApplication::applicationDirPath());
    if (!dir.exists(QStringLiteral("schemes"))) {
        QVERIFY(dir.mkdir(QStringLiteral("schemes")));
        m_createdFolder = true;
    }
}

// Gives each case and each data row an empty list, so a check for no message or for exactly one
// speaks of that case alone.
void TestSchemeManager::init()
{
    m_reports.clear();
}

// Deletes the folder only if this run made it; the last case may have removed it already. The
// recorder is taken out because it points to a member of this object.
void TestSchemeManager::cleanupTestCase()
{
    if (m_createdFolder)
        QDir(schemesFolder()).removeRecursively();
    CSchemeManager::setMessageReporter({});
}

void TestSchemeManager::builtInSchemesLoadWithoutMessages()
{
    QVERIFY(CSchemeManager::instance());
    QCOMPARE(CSchemeManager::instance(), CSchemeManager::instance());
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(CSchemeManager::instance()->metaObject()->className(), "CSchemeManager");

    // The titles follow the alphabetical order of their files, from anchor.xml to jp_coates.xml,
    // which puts the shared title at positions 1 and 5. The duplicate-title case relies on these
    // positions.
    const QStringList expected = { QStringLiteral("Anchor"), jpCoates, QStringLiteral("DMC"),
        QStringLiteral("DMC Light Effects"), QStringLiteral("DMC Satin"), jpCoates };
    QCOMPARE(CSchemeManager::schemeNames(), expected);
}

// One row for each built-in file: its title, its number of flosses, and the texts and colour of
// its first floss.
void TestSchemeManager::builtInFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QColor>("color");

    QTest::newRow("anchor") << "anchor.xml"
                            << "Anchor" << 470 << "1"
                            << "Snow White" << QColor(253, 251, 255);
    QTest::newRow("coats") << "coats.xml" << jpCoates << 288 << "1001"
                           << "White" << QColor(255, 255, 255);
    QTest::newRow("dmc") << "dmc.xml"
                         << "DMC" << 454 << "Ecru"
                         << "Ecru" << QColor(240, 234, 218);
    QTest::newRow("dmcle") << "dmcle.xml"
                           << "DMC Light Effects" << 24 << "E155"
                           << "Amethyst" << QColor(151, 116, 182);
    QTest::newRow("dmcsatin") << "dmcsatin.xml"
                              << "DMC Satin" << 60 << "S211"
                              << "Lavender Light" << QColor(227, 203, 227);
    QTest::newRow("jp_coates") << "jp_coates.xml" << jpCoates << 288 << "1001"
                               << "White" << QColor(255, 255, 255);
}

void TestSchemeManager::builtInFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QColor, color);

    // Reads the resource file into a separate scheme that this test owns, so the manager's own
    // list plays no part in the result.
    std::unique_ptr<CFlossScheme> scheme(
        CSchemeManager::readScheme(QStringLiteral(":/schemes/Resources/schemes/") + file));
    QVERIFY(scheme);
    QCOMPARE(scheme->name(), title);
    QCOMPARE(scheme->count(), count);
    const CFloss *first = scheme->flosses().first();
    QCOMPARE(first->name(), name);
    QCOMPARE(first->description(), description);
    QCOMPARE(first->color(), color);

    // Shipped files are plain ASCII, and every floss has all five texts.
    const QByteArray bytes = fileContents(QStringLiteral(":/schemes/Resources/schemes/") + file);
    // The cast matters where char is signed: a byte of 0xC3 would be -61 there and would pass a
    // plain comparison with 128.
    for (const char c : bytes)
        QVERIFY2(static_cast<unsigned char>(c) < 128, "non-ASCII byte");
    for (const CFloss *floss : scheme->flosses()) {
        QVERIFY(!floss->name().isEmpty());
        QVERIFY(!floss->description().isEmpty());
        QVERIFY(floss->color().isValid());
    }
}

// A title has to match exactly: neither a change of case nor a trailing blank is forgiven, and a
// title that is not in the list gives a null pointer.
void TestSchemeManager::findSchemeIsCaseSensitive()
{
    CFlossScheme *dmc = CSchemeManager::findScheme(QStringLiteral("DMC"));
    QVERIFY(dmc);
    QCOMPARE(dmc->name(), QStringLiteral("DMC"));
    QCOMPARE(dmc->count(), 454);
    QCOMPARE(CSchemeManager::findScheme(QStringLiteral("dmc")), nullptr);
    QCOMPARE(CSchemeManager::findScheme(QStringLiteral("DMC ")), nullptr);
    QCOMPARE(CSchemeManager::findScheme(QStringLiteral("Madeira")), nullptr);

    // A row without a colour name got its floss name as description.
    const CFloss *anchor1060
        = CSchemeManager::findScheme(QStringLiteral("Anchor"))->findFloss(QStringLiteral("1060"));
    QVERIFY(anchor1060);
    QCOMPARE(anchor1060->description(), QStringLiteral("1060"));
}

void TestSchemeManager::duplicateTitleFindsTheFirst()
{
    CFlossScheme *coats = CSchemeManager::findScheme(jpCoates);
    QVERIFY(coats);
    QCOMPARE(CSchemeManager::findScheme(jpCoates), coats);

    // Renaming the found scheme shows which list entry it is: the second, from coats.xml.
    coats->setName(QStringLiteral("renamed"));
    // The titles are copied while the scheme is renamed, and the old title is put back before the
    // comparisons. A failed QCOMPARE returns at once and would otherwise leave the shared scheme
    // renamed for the later cases.
    const QStringList names = CSchemeManager::schemeNames();
    coats->setName(jpCoates);
    QCOMPARE(names.at(1), QStringLiteral("renamed"));
    QCOMPARE(names.at(5), jpCoates);

    // Two flosses of one colour: the earlier names it.
    QCOMPARE(coats->flossName(QColor(181, 0, 81)), QStringLiteral("3000"));
}

// A title can be created only once: a second try gives null and leaves the list as it was. The new
// scheme starts empty, goes to the end of the list and stays there for the cases that follow.
void TestSchemeManager::createScheme()
{
    const QStringList before = CSchemeManager::schemeNames();
    QCOMPARE(CSchemeManager::createScheme(QStringLiteral("DMC")), nullptr);
    QCOMPARE(CSchemeManager::schemeNames(), before);

    CFlossScheme *mine = CSchemeManager::createScheme(QStringLiteral("My Scheme"));
    QVERIFY(mine);
    QCOMPARE(mine->name(), QStringLiteral("My Scheme"));
    QCOMPARE(mine->count(), 0);
    QCOMPARE(CSchemeManager::schemeNames(), before + QStringList { QStringLiteral("My Scheme") });
    QCOMPARE(CSchemeManager::findScheme(QStringLiteral("My Scheme")), mine);
    QCOMPARE(CSchemeManager::createScheme(QStringLiteral("My Scheme")), nullptr);
    QCOMPARE(CSchemeManager::schemeNames().size(), before.size() + 1);
}

void TestSchemeManager::writeBuiltInRoundTrip()
{
    QVERIFY(CSchemeManager::writeScheme(QStringLiteral("DMC")));
    QVERIFY(m_reports.isEmpty());

    const QString path = schemesFolder() + QStringLiteral("/dmc.xml");
    const QByteArray bytes = fileContents(path);
    QVERIFY(!bytes.contains('\r'));
    QVERIFY(bytes.endsWith("</flossScheme>\n"));
    // Each floss takes one line. The other four are the document type, the opening tag, the title
    // and the closing tag, so 454 flosses give 458 line feeds.
    QCOMPARE(bytes.count('\n'), 454 + 4);

    std::unique_ptr<CFlossScheme> back(CSchemeManager::readScheme(path));
    QVERIFY(back);
    QCOMPARE(back->name(), QStringLiteral("DMC"));
    compareFlosses(back.get(), CSchemeManager::findScheme(QStringLiteral("DMC")));
}

// Writing by title takes the first scheme of that name, the one from coats.xml, yet the result has
// to equal jp_coates.xml byte for byte. Any change to the writer's layout therefore fails here.
void TestSchemeManager::writerLayoutIsExact()
{
    // jp_coates.xml ships in the writer's own layout, made from the same list as coats.xml.
    QVERIFY(CSchemeManager::writeScheme(jpCoates));
    const QByteArray written = fileContents(schemesFolder() + QStringLiteral("/j&p coates.xml"));
    QCOMPARE(written, fileContents(QStringLiteral(":/schemes/Resources/schemes/jp_coates.xml")));

    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.at(0), QByteArray("<!DOCTYPE flossScheme SYSTEM \"flossScheme.dtd\">"));
    QCOMPARE(lines.at(1), QByteArray("<flossScheme>"));
    QCOMPARE(lines.at(2), QByteArray("<title>J&amp;P Coates</title>"));
    QCOMPARE(lines.at(3),
        QByteArray("<floss><name>1001</name><description>White</description><color>"
                   "<red>255</red><green>255</green><blue>255</blue></color></floss>"));
}

// Covers "&", "<" and ">" in the title, in a floss name and in a description. The file name keeps
// these characters as they are; only the XML text is escaped, and reading has to restore the
// originals.
void TestSchemeManager::writeEscapesEntities()
{
    const QString title = QStringLiteral("A&B <x> Threads");
    CFlossScheme *scheme = CSchemeManager::createScheme(title);
    QVERIFY(scheme);
    scheme->addFloss(new CFloss(QStringLiteral("1&2"), QStringLiteral("<pale> & >dark<"), QColor(0, 9, 10)));
    scheme->addFloss(new CFloss(QStringLiteral("Ecru"), QStringLiteral("Ecru"), QColor(240, 234, 218)));

    QVERIFY(CSchemeManager::writeScheme(title));
    const QString path = schemesFolder() + QStringLiteral("/a&b <x> threads.xml");
    const QByteArray bytes = fileContents(path);
    QVERIFY(bytes.contains("<title>A&amp;B &lt;x&gt; Threads</title>\n"));
    QVERIFY(
        bytes.contains("<floss><name>1&amp;2</name><description>&lt;pale&gt; &amp; &gt;dark&lt;"
                       "</description><color><red>0</red><green>9</green><blue>10</blue></color></floss>\n"));

    std::unique_ptr<CFlossScheme> back(CSchemeManager::readScheme(path));
    QVERIFY(back);
    QCOMPARE(back->name(), title);
    compareFlosses(back.get(), scheme);
}

// The title becomes a file name, so a title with a path separator, the parent folder's name and an
// empty title must not be written. "../escaped" would end up beside the schemes folder instead of
// in it.
void TestSchemeManager::writeRefusesTitlesThatAreNoPlainFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("slash") << QStringLiteral("../escaped");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
}

void TestSchemeManager::writeRefusesTitlesThatAreNoPlainFileName()
{
    QFETCH(QString, title);
    // The scheme has to exist and hold a floss, so that the refusal can come only from its title
    // and not from an unknown or empty scheme.
    if (!CSchemeManager::findScheme(title))
        QVERIFY(CSchemeManager::createScheme(title));
    CSchemeManager::findScheme(title)->addFloss(
        new CFloss(QStringLiteral("1"), QStringLiteral("One"), Qt::red));

    const QDir folder(schemesFolder());
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The parent folder is listed too, because a title such as "../escaped" would leave its file
    // there and the schemes folder would look unchanged.
    const QStringList parentBefore = QDir(QCoreApplication::applicationDirPath()).entryList(QDir::AllEntries);

    QVERIFY(!CSchemeManager::writeScheme(title));
    // A refused title is reported through the return value alone; no message is shown.
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(QDir(QCoreApplication::applicationDirPath()).entryList(QDir::AllEntries), parentBefore);
}

void TestSchemeManager::writeRoundTripsEmptyTexts()
{
    // One floss with an empty name and description once made the whole written file unreadable.
    CFlossScheme scheme;
    scheme.addFloss(new CFloss(QStringLiteral("310"), QStringLiteral("Black"), QColor(0, 0, 0)));
    scheme.addFloss(new CFloss(QString(), QString(), QColor(1, 2, 3)));
    // The empty description has to come back empty and must not be filled in from the name.
    scheme.addFloss(new CFloss(QStringLiteral("Ecru"), QString(), QColor(240, 234, 218)));

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(CSchemeManager::writeScheme(&buffer, QStringLiteral("Empty texts"), scheme));
    // The buffer was open for writing only, so it is closed here and handed to parseScheme
    // unopened.
    buffer.close();
    QVERIFY(buffer.data().contains("<floss><name></name><description></description><color>"));

    QString error;
    std::unique_ptr<CFlossScheme> back(CSchemeManager::parseScheme(&buffer, &error));
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->name(), QStringLiteral("Empty texts"));
    compareFlosses(back.get(), &scheme);
}

// Each row spoils one value and leaves the other three good. Reading simplifies blanks, so "T "
// would come back as "T", and both "Bla  ck" and "Bla<tab>ck" as "Bla ck". The parser refuses
// control characters and lone surrogates, so such a file could not be read back at all.
void TestSchemeManager::writeRefusesWhatReadsBackChanged_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QColor>("color");

    const QString title = QStringLiteral("T");
    const QString name = QStringLiteral("310");
    const QString description = QStringLiteral("Black");
    const QColor black(0, 0, 0);
    QTest::newRow("title with a trailing blank") << QStringLiteral("T ") << name << description << black;
    QTest::newRow("name with a leading blank") << title << QStringLiteral(" 310") << description << black;
    QTest::newRow("description with two blanks") << title << name << QStringLiteral("Bla  ck") << black;
    QTest::newRow("description with a tab") << title << name << QStringLiteral("Bla\tck") << black;
    QTest::newRow("name with a control character")
        << title << QStringLiteral("3\x01") << description << black;
    QTest::newRow("name with a lone surrogate") << title << QString(QChar(0xD800)) << description << black;
    QTest::newRow("invalid colour") << title << name << description << QColor(-1, 0, 0);
}

void TestSchemeManager::writeRefusesWhatReadsBackChanged()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QColor, color);

    CFlossScheme scheme;
    // The good floss comes first so that the empty buffer at the end proves something: the whole
    // scheme has to be checked before the first byte goes out, or the header and this floss would
    // already be there.
    scheme.addFloss(new CFloss(QStringLiteral("1"), QStringLiteral("White"), QColor(255, 255, 255)));
    scheme.addFloss(new CFloss(name, description, color));
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(!CSchemeManager::writeScheme(&buffer, title, scheme));
    QVERIFY(buffer.data().isEmpty());
}

void TestSchemeManager::writeUnknownTitleFails()
{
    QVERIFY(!CSchemeManager::writeScheme(QStringLiteral("No Such Scheme")));
    QVERIFY(!QFile::exists(schemesFolder() + QStringLiteral("/no such scheme.xml")));
}

void TestSchemeManager::writeWithoutFolderShowsMessage()
{
    // The case has to delete the folder, which is allowed only if this run made it. It stands last
    // because the other cases that write by title need the folder.
    if (!m_createdFolder)
        QSKIP("a schemes folder beside the test program belongs to someone else");
    QVERIFY(QDir(schemesFolder()).removeRecursively());

    // DMC was written without trouble earlier, so the missing folder is the only reason to fail.
    // The manager must not make the folder itself, and shows one message for the user.
    QVERIFY(!CSchemeManager::writeScheme(QStringLiteral("DMC")));
    QVERIFY(!QDir(schemesFolder()).exists());
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.first().kind, CSchemeManager::MessageKind::Information);
    QVERIFY(m_reports.first().title.isEmpty());
    QCOMPARE(m_reports.first().text,
        QStringLiteral("Unable to locate a writable directory\nto store the scheme."));
}

// Runs with a QCoreApplication and no GUI, which is enough for QColor and gives applicationDirPath
// the application object it needs.
QTEST_GUILESS_MAIN(TestSchemeManager)
#include "tst_schememanager.moc"
