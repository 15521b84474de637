/*
 * Exercises a floss palette's whole life: filling, editing, scheme changes, saving as a scheme,
 * its own binary stream and the import of PCStitch palettes. Most tests build a small palette on
 * the DMC scheme, take a text snapshot of it, run one operation and compare results or snapshots.
 * Floss pointers are compared directly, so the palette must refer to the very objects its scheme
 * owns. QtTest calls init before each test function or data row, which resets the scheme folder,
 * the strand settings and the recorded reports and questions. The scheme manager keeps its state
 * across tests, so a test that alters DMC has to put it back before it ends.
 */
#include "configuration.h"
#include "floss/floss.h"
#include "floss/flosspalette.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"

#include "patterntestsupport.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

const QString dmcTitle = QStringLiteral("DMC");

// Looked up on each call instead of being kept, so it gives null while DMC is renamed in
// importWithoutDmcKeepsPalette.
CFlossScheme *dmc()
{
    return CSchemeManager::findScheme(dmcTitle);
}

// Gives null for a name DMC lacks, which several tests rely on, but DMC itself must be loaded
// because its pointer is used unchecked.
CFloss *dmcFloss(const QString &name)
{
    return dmc()->findFloss(name);
}

// A palette on DMC holding the named flosses at indexes 0, 1, 2 ...
CFlossPalette dmcPalette(const QStringList &names)
{
    // Goes through addColor, so symbols come out as $, + and 0 for the first three entries and the
    // strands are those configured at this moment. Names must exist in DMC, since the floss is
    // dereferenced, and a repeated one would take no new index.
    CFlossPalette palette;
    palette.setSchemeName(dmcTitle);
    for (const QString &name : names)
        palette.addColor(dmcFloss(name)->color());
    return palette;
}

// Everything a palette holds, for comparing a palette before and after an operation.
QString contents(const CFlossPalette &palette)
{
    // The current index is part of the text, so a test that moves it has to move it back before
    // comparing snapshots.
    QString text = QStringLiteral("%1 current %2:").arg(palette.schemeName()).arg(palette.current());
    // Starts at -1 and runs well past the handful of entries most tests use, so that a stray entry
    // left at an unexpected index shows up too.
    for (int index = -1; index < 600; ++index) {
        const CFloss *floss = palette.floss(index);
        const QChar symbol = palette.symbol(index);
        // An index counts as used if it has a floss or a symbol. An import can leave a symbol
        // without a floss, and such an entry appears with "-" as its name.
        if (!floss && symbol.isNull())
            continue;
        text += QStringLiteral(" %1=%2/%3/%4/%5")
                    .arg(index)
                    .arg(floss ? floss->name() : QStringLiteral("-"))
                    .arg(symbol.unicode())
                    .arg(palette.stitchStrands(index))
                    .arg(palette.backstitchStrands(index));
    }
    return text;
}

// One floss record of a PCStitch palette.
struct Record
{
    QColor color;
    QByteArray name; // up to 30 bytes
    QByteArray description; // up to 50 bytes
    quint8 symbol;
};

// Cuts or zero-fills to exactly size bytes, as the record fields have fixed widths: "310" padded
// to 30 gets 27 zero bytes. Because the text is cut first, the fill length can't be negative.
QByteArray padded(const QByteArray &text, int size)
{
    QByteArray field = text.left(size);
    field.append(QByteArray(size - field.size(), '\0'));
    return field;
}

// A PCStitch 5 floss palette written with the given stream settings.
QByteArray pcstitchPalette(const QList<Record> &records, QDataStream::Version version = QDataStream::Qt_3_3,
    QDataStream::ByteOrder order = QDataStream::LittleEndian)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Version and byte order must be set before anything is streamed, and the reader needs the
    // same two settings. The version decides how many bytes a QColor takes: 4 with Qt_3_3, 11 with
    // the Qt 5 and Qt 6 formats.
    out.setVersion(version);
    out.setByteOrder(order);
    const QByteArray block("block");
    // writeRawData adds no length prefix, unlike streaming a QByteArray, so the 25 characters
    // stand alone without a terminating zero.
    out.writeRawData("PCStitch 5 Floss Palette!", 25);
    out << qint16(records.size());
    out.writeRawData(QByteArray(30, 'x').constData(), 30);
    // The block carries its own length, so a reader must use this number to find the records. With
    // the 5-byte block here the header takes 25 + 2 + 30 + 2 + 5 + 4 = 68 bytes.
    out << qint16(block.size());
    out.writeRawData(block.constData(), int(block.size()));
    out << quint32(0xcafe);
    // A record takes 85 bytes besides its colour (30 + 50 + 1 + 4), which makes 89 with Qt_3_3
    // colours. importBrokenStreams_data cuts off exactly that many to drop a record.
    for (const Record &record : records) {
        out << record.color;
        out.writeRawData(padded(record.name, 30).constData(), 30);
        out.writeRawData(padded(record.description, 50).constData(), 50);
        out << record.symbol << quint32(0xbeef);
    }
    return bytes;
}

// A device that takes nothing.
class CFailingDevice : public QIODevice
{
public:
    // Opened for writing at once, so that writes get as far as writeData and fail there, not
    // because the device is closed.
    CFailingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

// These make the types usable as test data columns in importFields_data. The macro has to stand at
// global scope, hence after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(QDataStream::Version)
Q_DECLARE_METATYPE(QDataStream::ByteOrder)

// Runs from its own program folder, whose "schemes" folder receives the scheme files it writes.
// Works on the one scheme manager of the process; flosses added to DMC are taken out again.
class TestFlossPalette : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    // QtTest finds tests among the private slots and runs them in the order declared here. It
    // treats initTestCase, init and cleanupTestCase as hooks, and a slot ending in _data as the
    // supplier of rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyPalette();
    void symbolsSkipPunctuationAndUsedOnes();
    void nextFreeIndexFillsGaps();
    void addColor();
    void addColorWithoutScheme();
    void addNearestColor();
    void retainIndexes_data();
    void retainIndexes();
    void swapWithCurrent();
    void setSchemeNameAndClear();
    void changeScheme();
    void changeSchemeWithoutNearestKeepsPalette();
    void loadScheme();

    void saveAsScheme();
    void saveAsSchemeOverExistingScheme();
    void saveAsSchemeRefusesBadTitle();
    void saveAsSchemeReportsUnwrittenFile();

    void streamRoundTrip_data();
    void streamRoundTrip();
    void readOldVersionsTakeConfiguredStrands_data();
    void readOldVersionsTakeConfiguredStrands();
    void readRefusesUnknownVersion_data();
    void readRefusesUnknownVersion();
    void readFailureKeepsPalette_data();
    void readFailureKeepsPalette();
    void writeFailureIsReported();

    void importFixture();
    void importFields_data();
    void importFields();
    void importAddsAcceptedFloss();
    void importPrefersBlancWhenTheSchemeHasIt();
    void importBrokenFiles_data();
    void importBrokenFiles();
    void importBrokenStreams_data();
    void importBrokenStreams();
    void importWithoutDmcKeepsPalette();

private:
    QString schemesFolder() const;
    void removeFromDmc(const QString &name);

    // Messages the scheme manager reported since init, such as a scheme file that could not be
    // written.
    QList<TestSupport::SchemeReport> m_reports;
    // Texts of the questions the palette asked since init. An empty list shows that an import
    // never got as far as offering a floss.
    QStringList m_questions;
    // What the question handler replies. With false an unknown floss is declined, and a test that
    // wants it added sets true first.
    bool m_answer = false;
};

QString TestFlossPalette::schemesFolder() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/schemes");
}

// Takes a floss added by a test out of DMC again. No nearest-floss search runs on DMC while the
// added floss is in it, so its cached palette image holds no trace of it.
void TestFlossPalette::removeFromDmc(const QString &name)
{
    // The floss leaves the list before it is deleted, so DMC never holds a dangling pointer. A
    // palette that took this floss does keep one, so its entry must not be used after this call.
    CFloss *floss = dmcFloss(name);
    QVERIFY(floss);
    dmc()->flosses().removeOne(floss);
    delete floss;
}

void TestFlossPalette::initTestCase()
{
    // Scheme files are written beside the program, and init deletes that folder with all it
    // contains. If this check fails, QtTest runs none of the test functions.
    QVERIFY2(QCoreApplication::applicationDirPath().endsWith(QStringLiteral("/flosspalette")),
        "the test needs a program folder of its own");
    QVERIFY(CConfiguration::create());
    TestSupport::recordSchemeReports(&m_reports);
    // The handler captures this object, so cleanupTestCase replaces it with an empty one before
    // the object goes away.
    CFlossPalette::setQuestionHandler([this](const QString &text) {
        m_questions.append(text);
        return m_answer;
    });
    QVERIFY(dmc());
    // The imports that expect "White" to give DMC's White depend on there being no Blanc, since
    // Blanc would be preferred.
    QCOMPARE(dmcFloss(QStringLiteral("Blanc")), nullptr);
}

// Brings back what tests change outside their own palettes. The scheme manager is not reset:
// schemes made by earlier tests can still be there, which is why the saving tests use a different
// title each.
void TestFlossPalette::init()
{
    // The result is ignored, as only the state afterwards matters; mkpath then makes an empty
    // folder.
    QDir(schemesFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(schemesFolder()));
    // Two different numbers, so that swapping stitch and backstitch strands by mistake would show.
    // Tests that expect 3 and 2 take them from here.
    CConfiguration::set(CFG_STITCH_STRANDS, 3);
    CConfiguration::set(CFG_BACKSTITCH_STRANDS, 2);
    m_reports.clear();
    m_questions.clear();
    m_answer = false;
}

void TestFlossPalette::cleanupTestCase()
{
    QDir(schemesFolder()).removeRecursively();
    CFlossPalette::setQuestionHandler({});
    CSchemeManager::setMessageReporter({});
}

void TestFlossPalette::emptyPalette()
{
    const CFlossPalette palette;
    QCOMPARE(palette.current(), -1);
    QCOMPARE(palette.count(), 0);
    QVERIFY(palette.schemeName().isEmpty());
    QCOMPARE(palette.floss(0), nullptr);
    QVERIFY(palette.symbol(0).isNull());
    QCOMPARE(palette.stitchStrands(0), 0);
    QCOMPARE(palette.backstitchStrands(0), 0);
    // Counted a second time because looking up an absent index must not create an entry there.
    QCOMPARE(palette.count(), 0);
    QCOMPARE(palette.nextFreeIndex(), 0);
    QCOMPARE(palette.indexOf(QColor(0, 0, 0)), -1);
    QVERIFY(!palette.containsFloss(QStringLiteral("310")));
}

void TestFlossPalette::symbolsSkipPunctuationAndUsedOnes()
{
    CFlossPalette palette = dmcPalette({});
    // Candidates come in character code order. The characters ! " # are punctuation, which makes $
    // the first; % to * are punctuation too, so + follows; then , to / are passed over and 0 is
    // third.
    QCOMPARE(palette.nextFreeSymbol(), QLatin1Char('$'));

    palette = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru") });
    QCOMPARE(palette.symbol(0), QLatin1Char('$'));
    QCOMPARE(palette.symbol(1), QLatin1Char('+'));
    QCOMPARE(palette.nextFreeSymbol(), QLatin1Char('0'));

    // A symbol that left with its entry is free again.
    palette.retainIndexes({ 1 });
    QCOMPARE(palette.nextFreeSymbol(), QLatin1Char('$'));
}

void TestFlossPalette::nextFreeIndexFillsGaps()
{
    CFlossPalette palette = dmcPalette(
        { QStringLiteral("310"), QStringLiteral("Ecru"), QStringLiteral("150"), QStringLiteral("151") });
    // Entries sit at 0 to 3, so the next index is 4. Dropping index 2 opens a gap, which is filled
    // before the palette grows.
    QCOMPARE(palette.nextFreeIndex(), 4);
    QVERIFY(palette.retainIndexes({ 0, 1, 3 }));
    QCOMPARE(palette.nextFreeIndex(), 2);

    QCOMPARE(palette.addColor(dmcFloss(QStringLiteral("152"))->color()), 2);
    QCOMPARE(palette.floss(2), dmcFloss(QStringLiteral("152")));
    // Index 2 had the symbol 0 before it was dropped, the others being $, + and 1. That makes 0
    // the first free symbol again for the new entry.
    QCOMPARE(palette.symbol(2), QLatin1Char('0'));
    QCOMPARE(palette.nextFreeIndex(), 4);
}

void TestFlossPalette::addColor()
{
    CFlossPalette palette = dmcPalette({});
    const CFloss *black = dmcFloss(QStringLiteral("310"));

    QCOMPARE(palette.addColor(black->color()), 0);
    // A colour the palette already holds gives back its index without adding an entry, so the
    // count stays 1.
    QCOMPARE(palette.addColor(black->color()), 0);
    QCOMPARE(palette.count(), 1);
    QCOMPARE(palette.floss(0), black);
    QCOMPARE(palette.stitchStrands(0), 3);
    QCOMPARE(palette.backstitchStrands(0), 2);
    QVERIFY(palette.containsFloss(QStringLiteral("310")));
    // Names are compared exactly; a trailing space is enough to miss.
    QVERIFY(!palette.containsFloss(QStringLiteral("310 ")));
    QCOMPARE(palette.indexOf(black->color()), 0);

    // Strands are the configuration's at the moment of adding.
    CConfiguration::set(CFG_STITCH_STRANDS, 6);
    QCOMPARE(palette.addColor(dmcFloss(QStringLiteral("Ecru"))->color()), 1);
    QCOMPARE(palette.stitchStrands(1), 6);
    // The earlier entry keeps its 3 strands, since a changed setting affects later additions only.
    QCOMPARE(palette.stitchStrands(0), 3);

    // No floss of exactly that colour.
    QCOMPARE(palette.addColor(QColor(1, 2, 3)), -1);
    QCOMPARE(palette.count(), 2);
}

void TestFlossPalette::addColorWithoutScheme()
{
    const QColor black = dmcFloss(QStringLiteral("310"))->color();
    CFlossPalette palette;
    QCOMPARE(palette.addColor(black), -1);
    QCOMPARE(palette.addNearestColor(black), -1);
    // The name is accepted though no scheme is found under it, because the lookup heeds case.
    // Adding then fails just as it does with no name at all.
    palette.setSchemeName(QStringLiteral("dmc"));
    QCOMPARE(palette.addColor(black), -1);
    QCOMPARE(palette.addNearestColor(black), -1);
    QCOMPARE(palette.count(), 0);
}

void TestFlossPalette::addNearestColor()
{
    CFlossPalette palette = dmcPalette({});
    const QColor black = dmcFloss(QStringLiteral("310"))->color();
    const QColor nearBlack(black.red() + 1, black.green() + 1, black.blue());

    // A colour slightly off finds floss 310 and adds it at 0. Asking for the exact black
    // afterwards leads to the same floss, so it returns 0 again and adds nothing.
    QCOMPARE(palette.addNearestColor(nearBlack), 0);
    QCOMPARE(palette.floss(0), dmcFloss(QStringLiteral("310")));
    QCOMPARE(palette.addNearestColor(black), 0);
    QCOMPARE(palette.addNearestColor(QColor(255, 255, 254)), 1);
    QCOMPARE(palette.floss(1), dmcFloss(QStringLiteral("B5200")));
    QCOMPARE(palette.count(), 2);
}

// The return value tells whether an entry was removed, not whether the call succeeded, so keeping
// everything and starting empty both give false.
void TestFlossPalette::retainIndexes_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("retained");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<int>("currentAfter");

    QTest::newRow("empty list empties") << 3 << 1 << QList<int>() << true << QList<int>() << -1;
    QTest::newRow("empty palette") << 0 << -1 << QList<int>() << false << QList<int>() << -1;
    // Index 7 is not in the palette; naming it neither adds an entry nor counts as a change.
    QTest::newRow("all kept") << 3 << 2 << QList<int> { 0, 1, 2, 7 } << false << QList<int> { 0, 1, 2 } << 2;
    // The order of the list has no effect: { 2, 0 } keeps the entries 0 and 2 where they are.
    QTest::newRow("current kept") << 3 << 2 << QList<int> { 2, 0 } << true << QList<int> { 0, 2 } << 2;
    // Removing the current entry leaves no current entry, -1, rather than moving to a neighbour.
    QTest::newRow("current removed") << 3 << 1 << QList<int> { 0, 2 } << true << QList<int> { 0, 2 } << -1;
}

void TestFlossPalette::retainIndexes()
{
    QFETCH(int, entries);
    QFETCH(int, current);
    QFETCH(QList<int>, retained);
    QFETCH(bool, removed);
    QFETCH(QList<int>, left);
    QFETCH(int, currentAfter);

    const QStringList names = { QStringLiteral("310"), QStringLiteral("Ecru"), QStringLiteral("150") };
    // Takes the first entries names, so the palette has the indexes 0 to entries - 1, and none for
    // the "empty palette" row.
    CFlossPalette palette = dmcPalette(names.mid(0, entries));
    palette.setCurrent(current);

    QCOMPARE(palette.retainIndexes(retained), removed);
    QCOMPARE(palette.count(), left.size());
    QCOMPARE(palette.current(), currentAfter);
    // Each index that was filled is checked, so a removed entry must lose its floss, symbol and
    // strands together, while a kept one retains all of them at its old index.
    for (int index = 0; index < entries; ++index) {
        const bool kept = left.contains(index);
        QCOMPARE(palette.floss(index) != nullptr, kept);
        QCOMPARE(palette.symbol(index).isNull(), !kept);
        QCOMPARE(palette.stitchStrands(index), kept ? 3 : 0);
        QCOMPARE(palette.backstitchStrands(index), kept ? 2 : 0);
    }
}

void TestFlossPalette::swapWithCurrent()
{
    CFlossPalette palette = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru") });
    // Gives index 2 different strands from index 0, 5 against 3, so the test can tell whether
    // strands move in a swap.
    CConfiguration::set(CFG_STITCH_STRANDS, 5);
    palette.addColor(dmcFloss(QStringLiteral("150"))->color());
    const QString before = contents(palette);

    // Nothing happens without a current entry or without an entry at index.
    palette.swapWithCurrent(0);
    palette.setCurrent(0);
    palette.swapWithCurrent(9);
    // The snapshot was taken with no current entry, so that has to be restored for the texts to
    // match.
    palette.setCurrent(-1);
    QCOMPARE(contents(palette), before);

    palette.setCurrent(0);
    // Floss and symbol change places, but strands stay with the index. Index 0 goes from 310, $
    // and 3 to 150, 0 and 3, while index 2 ends with 310, $ and 5. The current index remains 0 and
    // thus now means floss 150.
    palette.swapWithCurrent(2);
    QCOMPARE(palette.floss(0), dmcFloss(QStringLiteral("150")));
    QCOMPARE(palette.floss(2), dmcFloss(QStringLiteral("310")));
    QCOMPARE(palette.symbol(0), QLatin1Char('0'));
    QCOMPARE(palette.symbol(2), QLatin1Char('$'));
    QCOMPARE(palette.stitchStrands(0), 3);
    QCOMPARE(palette.stitchStrands(2), 5);
    QCOMPARE(palette.current(), 0);
}

void TestFlossPalette::setSchemeNameAndClear()
{
    CFlossPalette palette = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru") });
    palette.setCurrent(1);
    // Clearing drops the entries and the current index but keeps the scheme, so flosses can be
    // added again straight away.
    palette.clear();
    QCOMPARE(palette.count(), 0);
    QCOMPARE(palette.current(), -1);
    QCOMPARE(palette.schemeName(), dmcTitle);
    QVERIFY(palette.symbol(0).isNull());
    QCOMPARE(palette.stitchStrands(0), 0);

    palette = dmcPalette({ QStringLiteral("310") });
    palette.setCurrent(0);
    // Setting a scheme name also empties the palette, as its entries belong to the old scheme.
    // Carrying them over to another scheme is what changeScheme does.
    palette.setSchemeName(QStringLiteral("Anchor"));
    QCOMPARE(palette.schemeName(), QStringLiteral("Anchor"));
    QCOMPARE(palette.count(), 0);
    QCOMPARE(palette.current(), -1);
    QVERIFY(palette.symbol(0).isNull());
}

void TestFlossPalette::changeScheme()
{
    CFlossPalette palette
        = dmcPalette({ QStringLiteral("310"), QStringLiteral("B5200"), QStringLiteral("150") });
    palette.setCurrent(1);
    CFlossScheme *anchor = CSchemeManager::findScheme(QStringLiteral("Anchor"));
    QVERIFY(anchor);

    // Each entry is replaced in place by the nearest floss of the new scheme. Indexes, symbols,
    // strands and the current index stay, so a pattern that refers to indexes keeps its meaning.
    QVERIFY(palette.changeScheme(QStringLiteral("Anchor")));
    QCOMPARE(palette.schemeName(), QStringLiteral("Anchor"));
    QCOMPARE(palette.count(), 3);
    QCOMPARE(palette.current(), 1);
    const QStringList names = { QStringLiteral("310"), QStringLiteral("B5200"), QStringLiteral("150") };
    for (int index = 0; index < 3; ++index) {
        CFloss *floss = palette.floss(index);
        QVERIFY(anchor->flosses().contains(floss));
        // The expected floss is worked out with the scheme's own search, so the test depends on no
        // particular Anchor names.
        QCOMPARE(floss, anchor->nearestFloss(dmcFloss(names.at(index))->color()));
        QCOMPARE(palette.stitchStrands(index), 3);
    }
    QCOMPARE(palette.symbol(0), QLatin1Char('$'));
    QCOMPARE(palette.symbol(2), QLatin1Char('0'));

    const QString before = contents(palette);
    // No scheme of this name is loaded, so the change is refused and the Anchor palette stays as
    // it was.
    QVERIFY(!palette.changeScheme(QStringLiteral("Madeira")));
    QCOMPARE(contents(palette), before);
}

void TestFlossPalette::changeSchemeWithoutNearestKeepsPalette()
{
    // A scheme without flosses has no nearest floss for anything.
    const QString emptyTitle = QStringLiteral("Empty range");
    // This scheme stays with the manager for the rest of the run.
    QVERIFY(CSchemeManager::createScheme(emptyTitle));

    CFlossPalette palette = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru") });
    const QString before = contents(palette);
    QVERIFY(!palette.changeScheme(emptyTitle));
    QCOMPARE(contents(palette), before);
    QCOMPARE(palette.schemeName(), dmcTitle);

    // After the refused change the palette still works on DMC: the colour is nearest to 310, which
    // is already held, so its existing index comes back.
    QCOMPARE(
        palette.addNearestColor(QColor(1, 2, 3)), palette.indexOf(dmcFloss(QStringLiteral("310"))->color()));
    palette.setSchemeName(emptyTitle);
    QCOMPARE(palette.addNearestColor(QColor(1, 2, 3)), -1);
}

void TestFlossPalette::loadScheme()
{
    CFlossPalette palette = dmcPalette({ QStringLiteral("310") });
    palette.setCurrent(0);
    const QString before = contents(palette);
    QVERIFY(!palette.loadScheme(QStringLiteral("dmc")));
    QCOMPARE(contents(palette), before);

    // Loading replaces the entries by the scheme's whole range, in scheme order from index 0, with
    // fresh symbols, the configured strands and no current entry.
    QVERIFY(palette.loadScheme(QStringLiteral("DMC Satin")));
    CFlossScheme *satin = CSchemeManager::findScheme(QStringLiteral("DMC Satin"));
    QCOMPARE(palette.schemeName(), QStringLiteral("DMC Satin"));
    QCOMPARE(palette.count(), satin->count());
    QCOMPARE(palette.current(), -1);
    for (int index = 0; index < satin->count(); ++index)
        QCOMPARE(palette.floss(index), satin->flosses().at(index));
    QCOMPARE(palette.symbol(0), QLatin1Char('$'));
    QCOMPARE(palette.symbol(1), QLatin1Char('+'));
    QCOMPARE(palette.symbol(2), QLatin1Char('0'));
    QCOMPARE(palette.stitchStrands(satin->count() - 1), 3);
    QCOMPARE(palette.backstitchStrands(satin->count() - 1), 2);
}

void TestFlossPalette::saveAsScheme()
{
    CFlossPalette palette
        = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru"), QStringLiteral("150") });
    // Leaves a gap at index 1. The scheme's list has no gaps, so palette index 2 corresponds to
    // position 1 in the scheme.
    palette.retainIndexes({ 0, 2 });
    palette.setCurrent(2);
    const QString title = QStringLiteral("My Palette");

    QVERIFY(palette.saveAsScheme(title));
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(palette.schemeName(), title);
    QCOMPARE(palette.current(), 2);
    CFlossScheme *scheme = CSchemeManager::findScheme(title);
    QVERIFY(scheme);
    QCOMPARE(scheme->count(), 2);
    QCOMPARE(palette.floss(0), scheme->flosses().at(0));
    QCOMPARE(palette.floss(2), scheme->flosses().at(1));
    // After saving, the palette refers to the new scheme's own floss objects and no longer to
    // those of DMC, even though name and colour are equal.
    QVERIFY(palette.floss(0) != dmcFloss(QStringLiteral("310")));
    QCOMPARE(palette.symbol(2), QLatin1Char('0'));

    // The file reads back as the same scheme.
    std::unique_ptr<CFlossScheme> written(
        CSchemeManager::readScheme(schemesFolder() + QStringLiteral("/my palette.xml")));
    QVERIFY(written);
    QCOMPARE(written->name(), title);
    QCOMPARE(written->count(), 2);
    const QStringList names = { QStringLiteral("310"), QStringLiteral("150") };
    for (int i = 0; i < 2; ++i) {
        const CFloss *original = dmcFloss(names.at(i));
        const CFloss *floss = written->flosses().at(i);
        QCOMPARE(floss->name(), original->name());
        QCOMPARE(floss->description(), original->description());
        QCOMPARE(floss->color(), original->color());
    }
}

void TestFlossPalette::saveAsSchemeOverExistingScheme()
{
    const QString title = QStringLiteral("Replaced");
    CFlossPalette first = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru") });
    QVERIFY(first.saveAsScheme(title));

    // Saving a palette that uses the scheme onto itself keeps its flosses.
    CFlossPalette palette = first;
    // Leaves Ecru alone at index 1. The floss to be saved belongs to the scheme about to be
    // replaced, so its data must survive the replacement. The scheme shrinks from two flosses to
    // one, and palette index 1 then corresponds to position 0.
    palette.retainIndexes({ 1 });
    QVERIFY(palette.saveAsScheme(title));
    CFlossScheme *scheme = CSchemeManager::findScheme(title);
    QCOMPARE(scheme->count(), 1);
    QCOMPARE(palette.floss(1), scheme->flosses().at(0));
    QCOMPARE(palette.floss(1)->name(), QStringLiteral("Ecru"));
    QCOMPARE(palette.floss(1)->color(), dmcFloss(QStringLiteral("Ecru"))->color());

    std::unique_ptr<CFlossScheme> written(
        CSchemeManager::readScheme(schemesFolder() + QStringLiteral("/replaced.xml")));
    QVERIFY(written);
    QCOMPARE(written->count(), 1);
    QCOMPARE(written->flosses().at(0)->name(), QStringLiteral("Ecru"));
}

void TestFlossPalette::saveAsSchemeRefusesBadTitle()
{
    CFlossPalette palette = dmcPalette({ QStringLiteral("310") });
    const QString before = contents(palette);
    // The title becomes the file name, so an empty one, the parent folder and both kinds of path
    // separator are refused. Nothing may be left behind by that: no scheme in memory, no file, and
    // an unchanged palette.
    const QStringList titles
        = { QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b") };
    for (const QString &title : titles) {
        QVERIFY(!palette.saveAsScheme(title));
        QCOMPARE(CSchemeManager::findScheme(title), nullptr);
    }
    QCOMPARE(contents(palette), before);
    QVERIFY(QDir(schemesFolder()).isEmpty());
}

void TestFlossPalette::saveAsSchemeReportsUnwrittenFile()
{
    // Removes the folder init has just made, so there is nowhere to write the file.
    QVERIFY(QDir(schemesFolder()).removeRecursively());
    CFlossPalette palette = dmcPalette({ QStringLiteral("310") });

    // False here does not mean that nothing changed, unlike for a refused title: only the file is
    // missing, while the scheme has been made and the palette has moved to it.
    QVERIFY(!palette.saveAsScheme(QStringLiteral("Unwritten")));
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports.at(0).kind, CSchemeManager::MessageKind::Information);
    QCOMPARE(
        m_reports.at(0).text, QStringLiteral("Unable to locate a writable directory\nto store the scheme."));
    // The scheme stands in memory, and the palette uses it with the same colours.
    QCOMPARE(palette.schemeName(), QStringLiteral("Unwritten"));
    QCOMPARE(CSchemeManager::findScheme(QStringLiteral("Unwritten"))->count(), 1);
    QCOMPARE(palette.floss(0)->color(), dmcFloss(QStringLiteral("310"))->color());
}

void TestFlossPalette::streamRoundTrip_data()
{
    // Versions 6 and 7 both read the layout that write produces, with two strand numbers in each
    // entry.
    QTest::addColumn<int>("version");
    QTest::newRow("version 6") << 6;
    QTest::newRow("version 7") << 7;
}

void TestFlossPalette::streamRoundTrip()
{
    QFETCH(int, version);

    CFlossPalette palette
        = dmcPalette({ QStringLiteral("310"), QStringLiteral("Ecru"), QStringLiteral("150") });
    CConfiguration::set(CFG_STITCH_STRANDS, 1);
    // Strand numbers are signed in the stream, and -4 checks that the sign survives. Only the
    // White entry, index 3, gets 1 and -4; the earlier three keep 3 and 2.
    CConfiguration::set(CFG_BACKSTITCH_STRANDS, -4);
    palette.addColor(dmcFloss(QStringLiteral("White"))->color());
    palette.retainIndexes({ 0, 2, 3 });
    palette.setCurrent(2);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        QVERIFY(palette.write(out));
    }
    CFlossPalette loaded = dmcPalette({ QStringLiteral("B5200") });
    // The target starts on another scheme, so the read has to set the scheme name as well as the
    // entries.
    loaded.setSchemeName(QStringLiteral("Anchor"));
    QDataStream in(bytes);
    QVERIFY(loaded.read(in, version));
    // Nothing may be left over, as unread bytes would mean that write and read disagree on the
    // layout.
    QVERIFY(in.atEnd());
    QCOMPARE(contents(loaded), contents(palette));
    QCOMPARE(loaded.backstitchStrands(3), -4);
    QCOMPARE(loaded.count(), 3);
}

void TestFlossPalette::readOldVersionsTakeConfiguredStrands_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 3") << 3;
    QTest::newRow("version 4") << 4;
    QTest::newRow("version 5") << 5;
}

void TestFlossPalette::readOldVersionsTakeConfiguredStrands()
{
    QFETCH(int, version);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Scheme name, current index and entry count come first, then index, floss name and symbol
        // for each entry. These versions have no strand bytes. The casts fix the widths: 4 bytes
        // for numbers and 2 for a symbol.
        out << dmcTitle << qint32(4) << qint32(2);
        out << qint32(4) << QStringLiteral("310") << quint16('A');
        out << qint32(7) << QStringLiteral("Ecru") << quint16(0x263A);
    }
    // Set after the bytes were made and unlike the values from init, so the strands found below
    // can only come from the settings at the time of reading.
    CConfiguration::set(CFG_STITCH_STRANDS, 4);
    CConfiguration::set(CFG_BACKSTITCH_STRANDS, 1);
    CFlossPalette palette;
    QDataStream in(bytes);
    QVERIFY(palette.read(in, version));
    QVERIFY(in.atEnd());
    QCOMPARE(palette.schemeName(), dmcTitle);
    QCOMPARE(palette.current(), 4);
    QCOMPARE(palette.count(), 2);
    QCOMPARE(palette.floss(4), dmcFloss(QStringLiteral("310")));
    QCOMPARE(palette.floss(7), dmcFloss(QStringLiteral("Ecru")));
    QCOMPARE(palette.symbol(4), QLatin1Char('A'));
    QCOMPARE(palette.symbol(7), QChar(0x263A));
    QCOMPARE(palette.stitchStrands(7), 4);
    QCOMPARE(palette.backstitchStrands(7), 1);
}

void TestFlossPalette::readRefusesUnknownVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 8") << 8;
}

void TestFlossPalette::readRefusesUnknownVersion()
{
    QFETCH(int, version);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The bytes are a good palette, so the version number alone is the reason for the refusal.
        QVERIFY(dmcPalette({ QStringLiteral("150") }).write(out));
    }
    CFlossPalette palette = dmcPalette({ QStringLiteral("310") });
    const QString before = contents(palette);
    // Reading through a buffer of its own lets the test see the position, which must still be 0:
    // the version is checked before a byte is taken.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QDataStream in(&buffer);
    QVERIFY(!palette.read(in, version));
    QCOMPARE(contents(palette), before);
    QCOMPARE(buffer.pos(), qint64(0));
}

void TestFlossPalette::readFailureKeepsPalette_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The entry count is passed separately from the flosses, so a row can claim more entries than
    // it writes, or a negative number.
    const auto stream = [](const QString &scheme, qint32 entries, const QStringList &flosses, bool strands) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << scheme << qint32(0) << entries;
        for (int i = 0; i < flosses.size(); ++i) {
            out << qint32(i) << flosses.at(i) << quint16('x');
            if (strands)
                out << qint8(2) << qint8(1);
        }
        return bytes;
    };
    const QByteArray complete = stream(dmcTitle, 2, { QStringLiteral("310"), QStringLiteral("Ecru") }, true);

    QTest::newRow("scheme not loaded")
        << stream(QStringLiteral("Madeira"), 1, { QStringLiteral("310") }, true);
    // The first entry is good, so this row shows that entries read before the failure don't end up
    // in the palette.
    QTest::newRow("floss the scheme lacks after a good one")
        << stream(dmcTitle, 2, { QStringLiteral("310"), QStringLiteral("no such floss") }, true);
    QTest::newRow("more entries than the stream holds")
        << stream(dmcTitle, 3, { QStringLiteral("310"), QStringLiteral("Ecru") }, true);
    // The last byte is the second number of strands of the last entry; everything before it is
    // intact.
    QTest::newRow("ends inside an entry") << complete.left(complete.size() - 1);
    // Version 7 expects two more bytes after each symbol and takes them from the next index. All
    // that follows is then two bytes off: the length of "Ecru" is read as 0x00080045, far more
    // than the few bytes left.
    QTest::newRow("strands missing") << stream(
        dmcTitle, 2, { QStringLiteral("310"), QStringLiteral("Ecru") }, false);
    QTest::newRow("negative entry count") << stream(dmcTitle, -1, {}, true);
    QTest::newRow("empty") << QByteArray();
}

// Whatever stops a read, the palette keeps all it held before.
void TestFlossPalette::readFailureKeepsPalette()
{
    QFETCH(QByteArray, bytes);

    CFlossPalette palette = dmcPalette({ QStringLiteral("150"), QStringLiteral("151") });
    palette.setCurrent(1);
    const QString before = contents(palette);
    QDataStream in(bytes);
    QVERIFY(!palette.read(in, 7));
    QCOMPARE(contents(palette), before);
}

void TestFlossPalette::writeFailureIsReported()
{
    CFailingDevice device;
    // QDataStream throws no exception when a write fails but records it in its status, so write
    // has to turn that into its return value.
    QDataStream out(&device);
    QVERIFY(!dmcPalette({ QStringLiteral("310") }).write(out));
}

void TestFlossPalette::importFixture()
{
    QFile file(TestSupport::dataPath(QStringLiteral("flosspalette/well-formed.pal")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDataStream in(&file);
    // The import uses the stream as it is handed over, so the caller sets the byte order and
    // version that match the file.
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);

    CFlossPalette palette = dmcPalette({ QStringLiteral("150") });
    palette.setSchemeName(QStringLiteral("Anchor"));
    palette.setCurrent(3);
    QVERIFY(palette.importPCStitch(in));
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());

    QCOMPARE(palette.schemeName(), dmcTitle);
    QCOMPARE(palette.current(), -1);
    // Only entries with a floss are counted. The fourth record's floss was declined, yet its
    // symbol stays at index 3, so later records would keep their positions.
    QCOMPARE(palette.count(), 3);
    QCOMPARE(palette.floss(0), dmcFloss(QStringLiteral("310")));
    QCOMPARE(palette.floss(1), dmcFloss(QStringLiteral("White")));
    QCOMPARE(palette.floss(2), dmcFloss(QStringLiteral("Ecru")));
    QCOMPARE(palette.floss(3), nullptr);
    QCOMPARE(palette.symbol(0), QLatin1Char('A'));
    // The symbol comes from the file as it is, even a punctuation character that nextFreeSymbol
    // would pass over.
    QCOMPARE(palette.symbol(1), QLatin1Char('#'));
    QCOMPARE(palette.symbol(2), QLatin1Char('+'));
    QCOMPARE(palette.symbol(3), QChar(0xE9));
    for (int index = 0; index < 4; ++index) {
        // Imported entries have 0 strands and not the configured 3 and 2.
        QCOMPARE(palette.stitchStrands(index), 0);
        QCOMPARE(palette.backstitchStrands(index), 0);
    }

    // Only the floss DMC lacks was offered, and declining it added nothing.
    QCOMPARE(m_questions, QStringList { QStringLiteral("Adding new floss (9999:Mystery Red:RGB(1,2,3))") });
    QCOMPARE(dmcFloss(QStringLiteral("9999")), nullptr);
    QVERIFY(QDir(schemesFolder()).isEmpty());
}

void TestFlossPalette::importFields_data()
{
    QTest::addColumn<Record>("record");
    QTest::addColumn<QDataStream::Version>("version");
    QTest::addColumn<QDataStream::ByteOrder>("order");
    // The rows below give plain character literals here; QtTest turns them into QString for this
    // column.
    QTest::addColumn<QString>("floss");
    QTest::addColumn<QChar>("symbol");

    const auto le = QDataStream::LittleEndian;
    const auto qt3 = QDataStream::Qt_3_3;
    // The records use black even for White and 150, which shows that a floss is found by its name
    // and not by its colour.
    const QColor black(0, 0, 0);
    // The first 10 characters are two spaces, 310 and five spaces; trimmed, that leaves "310".
    QTest::newRow("name longer than 10 keeps the first 10")
        << Record { black, "  310     Black thread", "Black", 'x' } << qt3 << le << "310" << QChar('x');
    // The length 9 is given because a QByteArray made from the bare literal would end at the zero
    // byte and lose the second "Ecru".
    QTest::newRow("name ends at a zero byte")
        << Record { black, QByteArray("Ecru\0Ecru", 9), "", 'x' } << qt3 << le << "Ecru" << QChar('x');
    QTest::newRow("White is DMC's white")
        << Record { black, "White", "White", 'x' } << qt3 << le << "White" << QChar('x');
    QTest::newRow("symbol byte 0x41 is A")
        << Record { black, "310", "", 0x41 } << qt3 << le << "310" << QChar('A');
    QTest::newRow("symbol byte 0xE9 is e acute")
        << Record { black, "310", "", 0xE9 } << qt3 << le << "310" << QChar(0xE9);
    // From here the colour takes 11 bytes instead of 4, so a reader that assumed a fixed size
    // would lose its place in the record.
    QTest::newRow("big-endian, Qt 6 colours") << Record { black, "150", "", 'q' } << QDataStream::Qt_6_0
                                              << QDataStream::BigEndian << "150" << QChar('q');
    QTest::newRow("little-endian, Qt 5 colours")
        << Record { black, "150", "", 'q' } << QDataStream::Qt_5_15 << le << "150" << QChar('q');
}

void TestFlossPalette::importFields()
{
    QFETCH(Record, record);
    QFETCH(QDataStream::Version, version);
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(QString, floss);
    QFETCH(QChar, symbol);

    // The second record's floss is unknown: its question shows how the colour was read.
    const Record probe { QColor(10, 20, 30), "0000", "Probe", 'z' };
    // The record comes again after the probe. It is found there only if the probe took exactly its
    // own bytes, 89 with Qt_3_3 colours and 96 with the newer ones.
    const QByteArray bytes = pcstitchPalette({ record, probe, record }, version, order);
    QDataStream in(bytes);
    in.setVersion(version);
    in.setByteOrder(order);
    CFlossPalette palette;
    QVERIFY(palette.importPCStitch(in));
    QVERIFY(in.atEnd());
    QCOMPARE(m_questions, QStringList { QStringLiteral("Adding new floss (0000:Probe:RGB(10,20,30))") });
    QCOMPARE(palette.count(), 2);
    QCOMPARE(palette.floss(0), dmcFloss(floss));
    QCOMPARE(palette.symbol(0), symbol);
    // Declining the probe leaves index 1 without a floss but with its symbol, and the next record
    // still goes to index 2.
    QCOMPARE(palette.floss(1), nullptr);
    QCOMPARE(palette.symbol(1), QLatin1Char('z'));
    QCOMPARE(palette.floss(2), dmcFloss(floss));
    QCOMPARE(palette.symbol(2), symbol);
}

void TestFlossPalette::importAddsAcceptedFloss()
{
    m_answer = true;
    const Record record { QColor(10, 200, 30), "8888", "  Spring   Green", '*' };
    // The same unknown floss comes twice but is asked about once, since the second record already
    // finds the one just added. Both entries then share one floss object, and DMC grows by one.
    const QByteArray bytes = pcstitchPalette({ record, record });
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);
    const int before = dmc()->count();

    CFlossPalette palette;
    QVERIFY(palette.importPCStitch(in));
    QCOMPARE(
        m_questions, QStringList { QStringLiteral("Adding new floss (8888:Spring Green:RGB(10,200,30))") });
    QCOMPARE(dmc()->count(), before + 1);
    CFloss *added = dmcFloss(QStringLiteral("8888"));
    QVERIFY(added);
    // Runs of spaces are reduced to one and the ends trimmed, so "  Spring   Green" becomes
    // "Spring Green" in the question and in the floss.
    QCOMPARE(added->description(), QStringLiteral("Spring Green"));
    QCOMPARE(added->color(), QColor(10, 200, 30));
    QCOMPARE(palette.floss(0), added);
    QCOMPARE(palette.floss(1), added);

    // DMC's file was written with the new floss.
    std::unique_ptr<CFlossScheme> written(
        CSchemeManager::readScheme(schemesFolder() + QStringLiteral("/dmc.xml")));
    QVERIFY(written);
    QCOMPARE(written->count(), before + 1);
    QVERIFY(written->findFloss(QStringLiteral("8888")));
    // Last, because the checks above still use the added floss, which is deleted here.
    removeFromDmc(QStringLiteral("8888"));
}

void TestFlossPalette::importPrefersBlancWhenTheSchemeHasIt()
{
    dmc()->addFloss(new CFloss(QStringLiteral("Blanc"), QStringLiteral("White"), QColor(255, 255, 255)));
    // The file says "White" and DMC has both names at this point, so the result shows that Blanc
    // wins.
    const QByteArray bytes = pcstitchPalette({ { QColor(255, 255, 255), "White", "White", 'w' } });
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);
    CFlossPalette palette;
    const bool imported = palette.importPCStitch(in);
    const bool foundBlanc = palette.floss(0) == dmcFloss(QStringLiteral("Blanc"));
    // A failing QVERIFY leaves the function at once, so the results are first kept in variables
    // and Blanc is removed before any check. The comparison above has to come earlier still, as
    // this deletes the floss.
    removeFromDmc(QStringLiteral("Blanc"));

    QVERIFY(imported);
    QVERIFY(foundBlanc);
    QVERIFY(m_questions.isEmpty());
}

void TestFlossPalette::importBrokenFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("truncated") << "truncated.pal";
    QTest::newRow("wrong header") << "wrong-header.pal";
    QTest::newRow("empty") << "empty.pal";
}

void TestFlossPalette::importBrokenFiles()
{
    QFETCH(QString, file);

    QFile input(TestSupport::dataPath(QStringLiteral("flosspalette/") + file));
    QVERIFY(input.open(QIODevice::ReadOnly));
    QDataStream in(&input);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);

    CFlossPalette palette = dmcPalette({ QStringLiteral("150"), QStringLiteral("151") });
    palette.setSchemeName(QStringLiteral("Anchor"));
    // Fills the palette with the whole of DMC Satin, replacing what the lines above set up, so a
    // failed import has many entries it could damage.
    QVERIFY(palette.loadScheme(QStringLiteral("DMC Satin")));
    palette.setCurrent(2);
    const QString before = contents(palette);

    QVERIFY(!palette.importPCStitch(in));
    QCOMPARE(contents(palette), before);
    QVERIFY(m_questions.isEmpty());
}

void TestFlossPalette::importBrokenStreams_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const Record record { QColor(1, 2, 3), "310", "Black", 'A' };
    // The second floss is unknown to DMC. An import that asked while still reading would put its
    // question before it noticed a fault further on, and the test checks that none was asked.
    const QByteArray good = pcstitchPalette({ record, { QColor(1, 2, 3), "7777", "Unknown", 'B' } });
    // Header: magic 25, count 2, unused 30, block length 2, block 5, unused 4.
    const int countAt = 25;
    // Gives 57, where the low byte of the block length lies.
    const int blockLengthAt = 25 + 2 + 30;

    QByteArray negativeCount = good;
    // The stream is little-endian, so the low byte comes first: ff ff is -1 as a count, fe ff
    // below is -2 as a length, and ff 7f is 32767, while the file has only 68 + 2 * 89 = 246
    // bytes.
    negativeCount[countAt] = char(0xff);
    negativeCount[countAt + 1] = char(0xff);
    QByteArray negativeBlock = good;
    negativeBlock[blockLengthAt] = char(0xfe);
    negativeBlock[blockLengthAt + 1] = char(0xff);
    QByteArray longBlock = good;
    longBlock[blockLengthAt] = char(0xff);
    longBlock[blockLengthAt + 1] = char(0x7f);

    QTest::newRow("magic only") << good.left(25);
    QTest::newRow("magic cut short") << good.left(24);
    QTest::newRow("lower-case magic") << good.toLower();
    QTest::newRow("negative floss count") << negativeCount;
    QTest::newRow("negative block length") << negativeBlock;
    QTest::newRow("block longer than the file") << longBlock;
    QTest::newRow("last record without its unused bytes") << good.left(good.size() - 1);
    // Ends exactly between two records, leaving 157 bytes, so the shortage shows only against the
    // count of 2 in the header.
    QTest::newRow("second record missing") << good.left(good.size() - 89);
}

void TestFlossPalette::importBrokenStreams()
{
    QFETCH(QByteArray, bytes);

    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);
    CFlossPalette palette = dmcPalette({ QStringLiteral("150") });
    const QString before = contents(palette);

    QVERIFY(!palette.importPCStitch(in));
    QCOMPARE(contents(palette), before);
    // A file found broken asks nothing, so it cannot add a floss to DMC.
    QVERIFY(m_questions.isEmpty());
}

void TestFlossPalette::importWithoutDmcKeepsPalette()
{
    QFile file(TestSupport::dataPath(QStringLiteral("flosspalette/well-formed.pal")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);
    CFlossPalette palette = dmcPalette({ QStringLiteral("150") });
    // Palette and snapshot are made before the renaming, since the helpers find their flosses
    // through DMC's name.
    const QString before = contents(palette);

    // Renaming hides DMC from lookups without destroying it, so the palette's floss pointers stay
    // valid.
    dmc()->setName(QStringLiteral("DMC away"));
    const bool imported = palette.importPCStitch(in);
    // The scheme has to be looked up under its temporary name, because dmc() gives null now. The
    // name is put back before the checks, so a failing one can't leave later tests without DMC.
    CSchemeManager::findScheme(QStringLiteral("DMC away"))->setName(dmcTitle);

    QVERIFY(!imported);
    QCOMPARE(contents(palette), before);
    QVERIFY(m_questions.isEmpty());
}

// Supplies main with an application object, which the application folder lookup needs. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFlossPalette)
#include "tst_flosspalette.moc"
