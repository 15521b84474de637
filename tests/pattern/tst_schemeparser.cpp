/*
 * Checks how scheme XML is read, from data files, from text in a buffer and by driving the parser
 * directly. Each table row gives either the floss values to expect or the exact error text, and a
 * failed read through the manager has to give no scheme at all. Reading by path reports a failure
 * through the message recorder, while reading from a device hands the error text back through a
 * pointer. The last tables cover the start of the document: a plain document type declaration is
 * accepted, one with an internal subset is refused in whatever position or encoding it comes.
 */
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "floss/schemeparser.h"

#include "patterntestsupport.h"
#include "testsupport.h"

#include <QBuffer>
#include <QXmlInputSource>
#include <QXmlSimpleReader>
#include <QtTest>

#include <memory>

// The cases do not depend on each other or on their order: each installs its own recorder and
// reads its own input.
class TestSchemeParser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newParser();
    void readScheme_data();
    void readScheme();
    void failedParseKeepsFlossesReadBefore();
    void parsesText_data();
    void parsesText();
    void readsDocumentTypeWithoutSubset_data();
    void readsDocumentTypeWithoutSubset();
    void refusesHostileDocuments_data();
    void refusesHostileDocuments();

private:
    // Messages recorded during the current case; only the case that reads by path looks at them.
    QList<TestSupport::SchemeReport> m_reports;
};

void TestSchemeParser::init()
{
    m_reports.clear();
    TestSupport::recordSchemeReports(&m_reports);
}

// Takes the recorder out after each case, so the manager holds no pointer to the list between
// cases or after this object is gone.
void TestSchemeParser::cleanup()
{
    CSchemeManager::setMessageReporter({});
}

// Before any parse there is no scheme, and the error text is "No error". A failed read that still
// showed this text would tell the user nothing, which is why the tables ask for exact messages.
void TestSchemeParser::newParser()
{
    CSchemeParser parser;
    QCOMPARE(parser.scheme(), nullptr);
    QCOMPARE(parser.errorString(), QStringLiteral("No error"));
}

// An empty error means the file has to read. In rows with an error the remaining columns are only
// fillers, since the test returns before it compares them.
void TestSchemeParser::readScheme_data()
{
    QTest::addColumn<QString>("file"); // below tests/data/schemes
    QTest::addColumn<QString>("error"); // empty: reads
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name"); // of the first floss
    QTest::addColumn<QString>("description");
    QTest::addColumn<QColor>("color");

    const QString testTitle = QStringLiteral("Test & Co");
    const QString pale = QStringLiteral("Very pale white <1>");
    QTest::newRow("indented layout, texts simplified")
        << "indented.xml" << QString() << testTitle << 2 << "Snow White" << pale << QColor(253, 251, 255);
    QTest::newRow("writer layout") << "compact.xml" << QString() << testTitle << 2 << "Snow White" << pale
                                   << QColor(253, 251, 255);
    // A title is not required: the scheme reads and has an empty name.
    QTest::newRow("no title") << "no_title.xml" << QString() << QString() << 1 << "1"
                              << "One" << QColor(255, 0, 7);
    // Text that is no number at all counts as 0, so this colour is (0, 2, 3). A number outside the
    // range is treated differently and fails the whole file, as the rows for 256 and -1 show.
    QTest::newRow("red abc reads as 0") << "red_abc.xml" << QString() << "Red" << 1 << "1"
                                        << "One" << QColor(0, 2, 3);
    // This error and those of the next rows come from the scheme parser's own checks and carry no
    // line or column, unlike the XML reader's errors further down.
    QTest::newRow("unknown tag") << "unknown_tag.xml"
                                 << "Unknown element tag" << QString() << 0 << QString() << QString()
                                 << QColor();
    // Element names are matched by case, so a known name in other letters counts as unknown.
    QTest::newRow("tag in wrong case")
        << "wrong_case_tag.xml"
        << "Unknown element tag" << QString() << 0 << QString() << QString() << QColor();
    QTest::newRow("floss without description")
        << "incomplete_floss.xml"
        << "Floss not completely defined" << QString() << 0 << QString() << QString() << QColor();
    // A colour component runs from 0 to 255, and the rows take one value beyond each end. The
    // message names the floss so that the user can find it in the file.
    QTest::newRow("red 256") << "red_256.xml"
                             << "Color value of floss \"1\" is invalid" << QString() << 0 << QString()
                             << QString() << QColor();
    QTest::newRow("red -1") << "red_negative.xml"
                            << "Color value of floss \"1\" is invalid" << QString() << 0 << QString()
                            << QString() << QColor();
    // Files the XML reader itself refuses: its own account and place, not "No error".
    QTest::newRow("not well-formed") << "not_well_formed.xml"
                                     << "Tag mismatch (line 4, column 14)" << QString() << 0 << QString()
                                     << QString() << QColor();
    QTest::newRow("empty file") << "empty.xml"
                                << "Unexpected end of file (line 1, column 1)" << QString() << 0 << QString()
                                << QString() << QColor();
    QTest::newRow("malformed character reference")
        << "bad_character_reference.xml"
        << "Error occurred while parsing reference (line 3, column 18)" << QString() << 0 << QString()
        << QString() << QColor();
    QTest::newRow("document type in lower case") << "lowercase_doctype.xml"
                                                 << "Error occurred while parsing element (line 1, column 3)"
                                                 << QString() << 0 << QString() << QString() << QColor();
    // EBCDIC, which the reader cannot decode.
    QTest::newRow("unknown encoding") << "unknown_encoding.xml"
                                      << "Error occurred while parsing element (line 1, column 1)"
                                      << QString() << 0 << QString() << QString() << QColor();
    // The text after the colon is the reason for the failed open, here as Unix-like systems word
    // it.
    QTest::newRow("missing file") << "no_such_file.xml"
                                  << "The file cannot be opened: No such file or directory" << QString() << 0
                                  << QString() << QString() << QColor();
}

// Reads through the manager by path, so both results can be seen: the scheme itself, or a null
// pointer together with one recorded message.
void TestSchemeParser::readScheme()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QColor, color);

    const QString path = TestSupport::dataPath(QStringLiteral("schemes/") + file);
    std::unique_ptr<CFlossScheme> scheme(CSchemeManager::readScheme(path));

    if (!error.isEmpty()) {
        QCOMPARE(scheme.get(), nullptr);
        QCOMPARE(m_reports.size(), 1);
        QCOMPARE(m_reports.first().kind, CSchemeManager::MessageKind::Critical);
        // The details stand in the message title, and the text is a fixed sentence. For
        // red_256.xml the title ends with: Color value of floss "1" is invalid. The full stop
        // comes from the pattern, so the error texts in the table have none. Both arguments are
        // put in at once, so a percent sign in the path cannot be taken for a place marker.
        QCOMPARE(m_reports.first().title, QStringLiteral("Error reading scheme %1\n%2.").arg(path, error));
        QCOMPARE(m_reports.first().text, QStringLiteral("Error reading floss scheme."));
        return;
    }

    QVERIFY(scheme);
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(scheme->name(), title);
    QCOMPARE(scheme->count(), count);
    // Taking the first floss needs a list that is not empty; the rows that read expect one or two,
    // and the count has just been compared.
    const CFloss *first = scheme->flosses().first();
    QCOMPARE(first->name(), name);
    QCOMPARE(first->description(), description);
    QCOMPARE(first->color(), color);
    QCOMPARE(first->color().alpha(), 255);

    // Only the indented and the compact file have two flosses. Both hold the same list, so these
    // values apply to either layout.
    if (count == 2) {
        // Children in any order; trailing " - " simplified.
        const CFloss *second = scheme->flosses().at(1);
        QCOMPARE(second->name(), QStringLiteral("E155"));
        QCOMPARE(second->description(), QStringLiteral("Golden Olive -"));
        QCOMPARE(second->color(), QColor(1, 2, 3));
    }
}

void TestSchemeParser::failedParseKeepsFlossesReadBefore()
{
    // The parser itself: the scheme it built up to the failure stays with whoever takes it.
    QFile file(TestSupport::dataPath(QStringLiteral("schemes/red_256.xml")));
    // The file is not opened here; the input source opens it when the reader asks for data.
    QXmlInputSource source(&file);
    QXmlSimpleReader reader;
    CSchemeParser parser;
    reader.setContentHandler(&parser);

    QVERIFY(!reader.parse(&source));
    QCOMPARE(parser.errorString(), QStringLiteral("Color value of floss \"1\" is invalid"));
    // The parser gives up the scheme to its caller, and the test has to delete it. The manager
    // returns null for this same file, so it must drop such a partial scheme itself.
    std::unique_ptr<CFlossScheme> scheme(parser.scheme());
    QVERIFY(scheme);
    QCOMPARE(scheme->name(), QStringLiteral("Red"));
    // The title came before the bad colour and is kept. The floss with red 256 was never added, so
    // the list is empty.
    QCOMPARE(scheme->count(), 0);
}

// Each body is placed in a flossScheme element after the title "T". The rows that read have
// exactly one floss.
void TestSchemeParser::parsesText_data()
{
    QTest::addColumn<QByteArray>("body"); // the floss elements inside <flossScheme>
    QTest::addColumn<QString>("error"); // empty: reads
    QTest::addColumn<QString>("name"); // of the only floss
    QTest::addColumn<QString>("description");
    QTest::addColumn<QColor>("color");

    // Three different values, so that components stored in the wrong order would be noticed.
    const QByteArray color = "<color><red>1</red><green>2</green><blue>3</blue></color>";
    // The reader may deliver the text of one element in several pieces, here "31" and "0". The
    // parser has to join them until the element ends; keeping only the last piece would give "0".
    QTest::newRow("text split by CDATA")
        << "<floss><name>31<![CDATA[0]]></name><description>Black</description>" + color + "</floss>"
        << QString() << "310"
        << "Black" << QColor(1, 2, 3);
    QTest::newRow("text split by a comment")
        << "<floss><name>310</name><description>Bla<!-- x -->ck</description>" + color + "</floss>"
        << QString() << "310"
        << "Black" << QColor(1, 2, 3);
    // References are resolved before blanks are simplified: the name becomes " A &  B " and then
    // "A & B".
    QTest::newRow("text split by references, blanks simplified")
        << "<floss><name> A &amp;  B </name><description>&lt;x&gt;</description>" + color + "</floss>"
        << QString() << "A & B"
        << "<x>" << QColor(1, 2, 3);
    // Colour text is joined in the same way: "2" and "5" make 25, where the last piece alone would
    // give 5.
    QTest::newRow("colour split by a comment")
        << QByteArray("<floss><name>1</name><description>D</description><color><red>2<!-- -->5</red>"
                      "<green>2</green><blue>3</blue></color></floss>")
        << QString() << "1"
        << "D" << QColor(25, 2, 3);
    // A name or description that is present but empty counts as given, in both spellings of an
    // empty element. For a colour component, as the next row shows, empty is the same as missing.
    QTest::newRow("empty name and description")
        << "<floss><name></name><description/>" + color + "</floss>" << QString() << ""
        << "" << QColor(1, 2, 3);
    QTest::newRow("empty colour component is none")
        << QByteArray("<floss><name>1</name><description>D</description><color><red></red>"
                      "<green>2</green><blue>3</blue></color></floss>")
        << "Floss not completely defined" << QString() << QString() << QColor();
    // The name follows the colour here, yet the message has to contain it. The error can therefore
    // be worded only once the whole floss has been read, not at the bad component.
    QTest::newRow("green -1") << QByteArray(
        "<floss><description>D</description><color><red>0</red><green>-1</green>"
        "<blue>3</blue></color><name>E155</name></floss>")
                              << "Color value of floss \"E155\" is invalid" << QString() << QString()
                              << QColor();
    // Too large for an integer, so the conversion fails just as it does for "abc". It still has to
    // be refused as out of range and must not turn into 0.
    QTest::newRow("blue beyond the integer range")
        << QByteArray("<floss><name>7</name><description>D</description><color><red>0</red><green>0</green>"
                      "<blue>99999999999999999999</blue></color></floss>")
        << "Color value of floss \"7\" is invalid" << QString() << QString() << QColor();
    QTest::newRow("control character reference")
        << "<floss><name>3&#1;10</name><description>D</description>" + color + "</floss>"
        << "Control character in text" << QString() << QString() << QColor();
    // Without the check for control characters this component would be text that is no number, and
    // would pass as 0.
    QTest::newRow("control character reference in a colour")
        << QByteArray("<floss><name>1</name><description>D</description><color><red>1&#27;</red>"
                      "<green>2</green><blue>3</blue></color></floss>")
        << "Control character in text" << QString() << QString() << QColor();
    // These three are the control characters allowed in text. The name arrives as 3, tab, 1, line
    // feed, 0, carriage return; each inner one becomes a blank and the last is trimmed, which
    // leaves "3 1 0".
    QTest::newRow("tab, line feed and carriage return are blanks")
        << "<floss><name>3&#9;1&#10;0&#13;</name><description>D</description>" + color + "</floss>"
        << QString() << "3 1 0"
        << "D" << QColor(1, 2, 3);
    QTest::newRow("reference to U+FFFF")
        << "<floss><name>310&#xFFFF;</name><description>D</description>" + color + "</floss>"
        << "Invalid character in text" << QString() << QString() << QColor();
    // The same rule with a decimal reference and in the description: 65534 is 0xFFFE.
    QTest::newRow("reference to U+FFFE")
        << "<floss><name>310</name><description>&#65534;</description>" + color + "</floss>"
        << "Invalid character in text" << QString() << QString() << QColor();
    QTest::newRow("reference to a lone surrogate")
        << "<floss><name>310</name><description>D&#xD800;</description>" + color + "</floss>"
        << "Invalid character in text" << QString() << QString() << QColor();
    // The title is checked like the floss texts. This is the second half of a pair standing alone,
    // where the row before has a first half.
    QTest::newRow("lone surrogate in the title")
        << "<title>&#xDC00;</title><floss><name>310</name><description>D</description>" + color + "</floss>"
        << "Invalid character in text" << QString() << QString() << QColor();
    // The two halves come from separate references, so surrogates have to be judged in the joined
    // text. Checked piece by piece, each half would look like a lone one. Together they give
    // 0x10000 + 0x3D * 0x400 + 0x08 = 0x1F408.
    QTest::newRow("surrogate pair by references is one character")
        << "<floss><name>&#xD83D;&#xDC08;</name><description>D</description>" + color + "</floss>"
        << QString() << QString::fromUcs4(U"\U0001F408") << "D" << QColor(1, 2, 3);
    // An entity that was merely skipped would leave "310", a believable but wrong name, so the
    // document has to fail instead.
    QTest::newRow("undeclared entity")
        << "<floss><name>31&x;0</name><description>D</description>" + color + "</floss>"
        << "Undeclared entity reference" << QString() << QString() << QColor();
    QTest::newRow("undeclared entity in a colour")
        << QByteArray("<floss><name>1</name><description>D</description><color><red>&x;</red>"
                      "<green>2</green><blue>3</blue></color></floss>")
        << "Undeclared entity reference" << QString() << QString() << QColor();
    // The format goes four levels deep: flossScheme, floss, color and a component such as red. The
    // inner red is the fifth level, and the error is about depth, although the element's name is
    // known.
    QTest::newRow("nested one deeper than the format")
        << QByteArray("<floss><name>1</name><description>D</description><color><red><red>1</red></red>"
                      "<green>2</green><blue>3</blue></color></floss>")
        << "Elements nested too deeply" << QString() << QString() << QColor();
}

void TestSchemeParser::parsesText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QColor, color);

    QBuffer buffer;
    // The buffer is handed over unopened, as in the other cases that call parseScheme.
    buffer.setData("<flossScheme><title>T</title>" + body + "</flossScheme>");
    QString errorText;
    std::unique_ptr<CFlossScheme> scheme(CSchemeManager::parseScheme(&buffer, &errorText));
    if (!error.isEmpty()) {
        QCOMPARE(scheme.get(), nullptr);
        QCOMPARE(errorText, error);
        return;
    }
    QVERIFY2(scheme, qPrintable(errorText));
    QCOMPARE(scheme->count(), 1);
    QCOMPARE(scheme->flosses().first()->name(), name);
    QCOMPARE(scheme->flosses().first()->description(), description);
    QCOMPARE(scheme->flosses().first()->color(), color);
}

void TestSchemeParser::readsDocumentTypeWithoutSubset_data()
{
    QTest::addColumn<QByteArray>("prolog");

    QTest::newRow("the writer's") << QByteArray("<!DOCTYPE flossScheme SYSTEM \"flossScheme.dtd\">\n");
    // The bracket stands in a comment before the declaration and must not be taken for the start
    // of a subset.
    QTest::newRow("after declaration and comment")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- [ -->\n<!DOCTYPE flossScheme>\n");
    // The literal runs from one single quote to the next, so the bracket, the ">" and the double
    // quote inside it are plain text, and only the last ">" ends the declaration.
    QTest::newRow("'[' and '>' in a literal") << QByteArray("<!DOCTYPE flossScheme SYSTEM '[>\"'>");
}

void TestSchemeParser::readsDocumentTypeWithoutSubset()
{
    QFETCH(QByteArray, prolog);

    QBuffer buffer;
    // The document has a title but no floss, which is enough for a scheme to be read.
    buffer.setData(prolog + "<flossScheme><title>T</title></flossScheme>");
    QString error;
    std::unique_ptr<CFlossScheme> scheme(CSchemeManager::parseScheme(&buffer, &error));
    QVERIFY2(scheme, qPrintable(error));
    QCOMPARE(scheme->name(), QStringLiteral("T"));
}

void TestSchemeParser::refusesHostileDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");

    // Shared by the rows below whose document type has an internal subset. The subset is refused
    // as a whole, whatever it declares.
    const QString subset = QStringLiteral("Document type declaration with internal subset");

    // 20,000 nested elements overflowed the stack inside the XML reader.
    QByteArray deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<floss>";
    // None of these elements is closed. The error has to be about depth, so reading must stop
    // there and not run on to the unexpected end of the document.
    QTest::newRow("20000 nested elements") << "<flossScheme>" + deep << "Elements nested too deeply";

    // The reader parses an element declaration's content model by recursion: 70,000 nested
    // groups overflowed the stack before any handler ran.
    const QByteArray groups = "<!DOCTYPE flossScheme [<!ELEMENT flossScheme " + QByteArray(70000, '(')
        + "title" + QByteArray(70000, ')') + ">]><flossScheme><title>T</title></flossScheme>";
    QTest::newRow("70000 nested groups") << groups << subset;
    // Everything that may precede the document type has to be passed over. The comment and the
    // processing instruction contain "<flossScheme>", which must not be taken for the root
    // element, where the search for a declaration could stop.
    QTest::newRow("after declaration, comments, processing instruction and white space")
        << "<?xml version=\"1.0\"?>\n<!-- <flossScheme> -->\r\n<?pi <flossScheme>?>\t" + groups << subset;
    // The first declaration has no subset and would be accepted alone, so the search must not end
    // with it.
    QTest::newRow("in a second declaration")
        << "<!DOCTYPE flossScheme SYSTEM \"flossScheme.dtd\">" + groups << subset;
    // Both literals consist of a ">". A search that took the first one for the end of the
    // declaration would miss the bracket behind it.
    QTest::newRow("after quoted '>'")
        << QByteArray("<!DOCTYPE flossScheme PUBLIC '>' \">\" [<!ELEMENT title (#PCDATA)>]><flossScheme/>")
        << subset;
    // Each character of this text takes two bytes, so the declaration can be recognised only after
    // decoding, not by comparing bytes.
    QStringEncoder toUtf16(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    QTest::newRow("in UTF-16 with byte order mark")
        << QByteArray(toUtf16.encode(QString::fromLatin1(groups))) << subset;
    // The bytes hold neither "<!" nor "[": UTF-7 writes them in base 64.
    QTest::newRow("in UTF-7") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADwAIQ-DOCTYPE "
        "flossScheme +AFsAPAAh-ELEMENT title (+ACM-PCDATA)>]><flossScheme/>")
                              << subset;

    // One 50 KB entity used 50,000 times would grow to gigabytes.
    QByteArray uses;
    for (int i = 0; i < 50000; ++i)
        uses += "&big;";
    // The document is about 300,000 bytes long: 50,000 for the entity and 50,000 times 5 for its
    // uses. Expanded, the title would have 50,000 * 50,000 = 2,500,000,000 characters.
    QTest::newRow("large entity used often") << "<!DOCTYPE flossScheme [<!ENTITY big \""
            + QByteArray(50000, 'x') + "\">]><flossScheme><title>" + uses
            + "</title></flossScheme>" << subset;
    // Expands to only 5 * 10 = 50 characters, so the refusal rests on the subset itself and not on
    // a limit for size.
    QTest::newRow("nested entities") << QByteArray(
        "<!DOCTYPE flossScheme [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
        "<flossScheme><title>&b;</title></flossScheme>")
                                     << subset;
    // The entity used in the title is declared only when the parameter entity is expanded, so the
    // declaration of "a" does not stand in the subset directly.
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE flossScheme [<!ENTITY % p \"<!ENTITY a 'b'>\">%p;]>"
                      "<flossScheme><title>&a;</title></flossScheme>")
        << subset;
    // The entity stands for the content of a local file. Since the document is refused for its
    // subset, no scheme comes back that could carry this content in its title.
    QTest::newRow("external entity") << QByteArray(
        "<!DOCTYPE flossScheme [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<flossScheme><title>&e;</title></flossScheme>")
                                     << subset;
}

void TestSchemeParser::refusesHostileDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);

    // The buffer works directly on the fetched array, which therefore has to outlive it.
    QBuffer buffer(&document);
    QString errorText;
    std::unique_ptr<CFlossScheme> scheme(CSchemeManager::parseScheme(&buffer, &errorText));
    QCOMPARE(scheme.get(), nullptr);
    // The exact text matters: a document refused for some other reason, such as a syntax error
    // further on, would not show that the intended check had stopped it.
    QCOMPARE(errorText, error);
}

QTEST_GUILESS_MAIN(TestSchemeParser)
#include "tst_schemeparser.moc"
