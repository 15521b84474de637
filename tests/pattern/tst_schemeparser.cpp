#include "floss.h"
#include "flossscheme.h"
#include "schememanager.h"
#include "schemeparser.h"

#include "patterntestsupport.h"
#include "testsupport.h"

#include <QXmlInputSource>
#include <QXmlSimpleReader>
#include <QtTest>

#include <memory>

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
    void negativeColorGivesInvalidColor();

private:
    QList<TestSupport::SchemeReport> m_reports;
};

void TestSchemeParser::init()
{
    m_reports.clear();
    TestSupport::recordSchemeReports(&m_reports);
}

void TestSchemeParser::cleanup()
{
    CSchemeManager::setMessageReporter({});
}

void TestSchemeParser::newParser()
{
    CSchemeParser parser;
    QCOMPARE(parser.scheme(), nullptr);
    QCOMPARE(parser.errorString(), QStringLiteral("No error"));
}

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
    QTest::newRow("no title") << "no_title.xml" << QString() << QString() << 1 << "1"
                              << "One" << QColor(255, 0, 7);
    QTest::newRow("red abc reads as 0") << "red_abc.xml" << QString() << "Red" << 1 << "1"
                                        << "One" << QColor(0, 2, 3);
    QTest::newRow("unknown tag") << "unknown_tag.xml"
                                 << "Unknown element tag" << QString() << 0 << QString() << QString()
                                 << QColor();
    QTest::newRow("tag in wrong case")
        << "wrong_case_tag.xml"
        << "Unknown element tag" << QString() << 0 << QString() << QString() << QColor();
    QTest::newRow("floss without description")
        << "incomplete_floss.xml"
        << "Floss not completely defined" << QString() << 0 << QString() << QString() << QColor();
    QTest::newRow("red 256") << "red_256.xml"
                             << "Color value is invalid" << QString() << 0 << QString() << QString()
                             << QColor();
    QTest::newRow("not well-formed") << "not_well_formed.xml"
                                     << "No error" << QString() << 0 << QString() << QString() << QColor();
    QTest::newRow("empty file") << "empty.xml"
                                << "No error" << QString() << 0 << QString() << QString() << QColor();
    QTest::newRow("missing file") << "no_such_file.xml"
                                  << "No error" << QString() << 0 << QString() << QString() << QColor();
}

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
        QCOMPARE(m_reports.first().title, QStringLiteral("Error reading scheme %1\n%2.").arg(path, error));
        QCOMPARE(m_reports.first().text, QStringLiteral("Error reading floss scheme."));
        return;
    }

    QVERIFY(scheme);
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(scheme->name(), title);
    QCOMPARE(scheme->count(), count);
    const CFloss *first = scheme->flosses().first();
    QCOMPARE(first->name(), name);
    QCOMPARE(first->description(), description);
    QCOMPARE(first->color(), color);
    QCOMPARE(first->color().alpha(), 255);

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
    QXmlInputSource source(&file);
    QXmlSimpleReader reader;
    CSchemeParser parser;
    reader.setContentHandler(&parser);

    QVERIFY(!reader.parse(&source));
    QCOMPARE(parser.errorString(), QStringLiteral("Color value is invalid"));
    std::unique_ptr<CFlossScheme> scheme(parser.scheme());
    QVERIFY(scheme);
    QCOMPARE(scheme->name(), QStringLiteral("Red"));
    QCOMPARE(scheme->count(), 0);
}

void TestSchemeParser::negativeColorGivesInvalidColor()
{
    std::unique_ptr<CFlossScheme> scheme(
        CSchemeManager::readScheme(TestSupport::dataPath(QStringLiteral("schemes/red_negative.xml"))));
    QVERIFY(scheme);
    QCOMPARE(scheme->count(), 1);
    QVERIFY(!scheme->flosses().first()->color().isValid());
    QVERIFY(scheme->flossName(QColor(0, 2, 3)).isNull());
}

QTEST_GUILESS_MAIN(TestSchemeParser)
#include "tst_schemeparser.moc"
