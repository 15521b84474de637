#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "coverpage.h"
#include "testsupport.h"

namespace {

const QColor RED(255, 0, 0);

CCoverFonts fonts()
{
    const QString family = QStringLiteral("DejaVu Sans");
    return CCoverFonts { QFont(family, 26, QFont::Bold), QFont(family, 18, QFont::Bold),
        QFont(family, 12, QFont::Bold), QFont(family, 12, QFont::Normal, true) };
}

QPixmap photo(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(RED);
    return pixmap;
}

// Bounding box of the red pixels; null when there are none.
QRect redArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) == RED)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

QImage drawCover(const CCoverTexts &texts, const QPixmap &picture, int *newPages)
{
    QImage image(400, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    printCoverPage(&painter, QRect(0, 0, 400, 600), texts, picture, fonts(), 20, [newPages] { ++*newPages; });
    return image;
}

// Writes the cover of the texts and a 600 × 400 red photo to an A4 PDF at 96 dots per inch.
bool writeCoverPdf(const QString &fileName, const CCoverTexts &texts, int *newPages)
{
    QPdfWriter writer(fileName);
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QRect page(QPoint(0, 0), writer.pageLayout().paintRectPixels(96).size());
    printCoverPage(
        &painter, page, texts, photo(600, 400), fonts(), QFontMetrics(fonts().copyright).lineSpacing(), [&] {
            ++*newPages;
            writer.newPage();
        });
    return painter.end();
}

// Top and bottom (points) of the first word on the first page that reads text; -1 when none.
QPair<qreal, qreal> wordSpan(const QString &fileName, const QString &text)
{
    for (const TestSupport::PdfWord &word : TestSupport::pdfWords(fileName, 1)) {
        if (word.text == text)
            return { word.box.top(), word.box.bottom() };
    }
    return { -1, -1 };
}

} // namespace

class TestCoverPage : public QObject
{
    Q_OBJECT

private slots:
    void emptyTextsPlaceThePicture();
    void tallPictureIsCentred();
    void textsAboveAndBelow();
    void noRoomNoPicture();
    void longInstructionsContinue_data();
    void longInstructionsContinue();
    void longWordsStayWhole_data();
    void longWordsStayWhole();
};

void TestCoverPage::emptyTextsPlaceThePicture()
{
    int newPages = 0;
    const QImage image = drawCover(CCoverTexts(), photo(200, 50), &newPages);
    QCOMPARE(newPages, 1);

    // A wide photo fills the box's width, from 110 below the top (10 + 100 under empty title and author).
    const QRect red = redArea(image);
    QCOMPARE(red.top(), 110);
    QCOMPARE(red.left(), 0);
    QCOMPARE(red.width(), 400);
    QCOMPARE(red.height(), 100);

    // The rule: one gap (20) above the bottom edge, 2 pixels wide, across the whole page.
    int ruleRows = 0;
    for (int y = 570; y < 600; ++y)
        ruleRows += qGray(image.pixel(200, y)) < 60 ? 1 : 0;
    QCOMPARE(ruleRows, 2);
    QVERIFY(qGray(image.pixel(2, 579)) < 60 || qGray(image.pixel(2, 580)) < 60);
}

void TestCoverPage::tallPictureIsCentred()
{
    int newPages = 0;
    const QImage image = drawCover(CCoverTexts(), photo(50, 1000), &newPages);
    const QRect red = redArea(image);
    QCOMPARE(red.top(), 110);
    QVERIFY(red.width() < 400);
    QVERIFY(qAbs((red.left() + red.right()) / 2 - 200) <= 1);
}

void TestCoverPage::textsAboveAndBelow()
{
    CCoverTexts texts;
    texts.title = QStringLiteral("Harbour at Dusk");
    texts.author = QStringLiteral("A. Stitcher");
    texts.copyright = QStringLiteral("(c) 2024");
    texts.instructions = QStringLiteral("Use two strands.\nStart in the middle.");
    int newPages = 0;
    const QImage image = drawCover(texts, photo(200, 50), &newPages);
    const QRect red = redArea(image);
    QVERIFY(red.top() > 150); // below title and author
    // Something dark above the picture (the title) and below it (instructions, rule, copyright).
    int darkAbove = 0;
    int darkBelow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 60)
                continue;
            if (y < red.top())
                ++darkAbove;
            else if (y > red.bottom())
                ++darkBelow;
        }
    }
    QVERIFY(darkAbove > 50);
    QVERIFY(darkBelow > 50);
}

void TestCoverPage::noRoomNoPicture()
{
    // A title that fills the page leaves the picture no room; the instructions still print, after
    // the cover.
    CCoverTexts texts;
    texts.title = QStringLiteral("A very long title ").repeated(30);
    texts.instructions = QStringLiteral("Line\n").repeated(40);
    int newPages = 0;
    const QImage image = drawCover(texts, photo(200, 50), &newPages);
    QVERIFY(redArea(image).isNull());
    QVERIFY(newPages >= 2);
}

void TestCoverPage::longInstructionsContinue_data()
{
    QTest::addColumn<QString>("instructions");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");

    const auto numbered = [](int count, const QString &separator) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines.append(QStringLiteral("Line %1 of the instructions.").arg(i));
        return lines.join(separator);
    };
    QTest::newRow("3 lines fit the cover") << numbered(3, QStringLiteral("\n")) << 3 << 1;
    QTest::newRow("40 lines") << numbered(40, QStringLiteral("\n")) << 40 << 2;
    QTest::newRow("80 lines") << numbered(80, QStringLiteral("\n")) << 80 << 3;
    QTest::newRow("one long paragraph") << numbered(150, QStringLiteral(" ")) << 150 << 2;
}

void TestCoverPage::longInstructionsContinue()
{
    QFETCH(QString, instructions);
    QFETCH(int, lines);
    QFETCH(int, pages);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("cover.pdf"));
    CCoverTexts texts;
    texts.title = QStringLiteral("Harbour at Dusk");
    texts.author = QStringLiteral("Ann Stitcher");
    texts.copyright = QStringLiteral("Copyright 2024");
    texts.instructions = instructions;
    int newPages = 0;
    QVERIFY(writeCoverPdf(fileName, texts, &newPages));
    QCOMPARE(newPages, pages);

    // Everything typed is there, in order: title, author, heading and every line.
    const QStringList pageTexts = TestSupport::pdfPageTexts(fileName);
    QCOMPARE(pageTexts.size(), pages + 1);
    // The copyright line sits below the instructions on the cover; leave it out of the reading order.
    QString all = pageTexts.join(QLatin1Char(' '));
    QVERIFY(all.contains(texts.copyright));
    all = all.remove(texts.copyright).simplified();
    QStringList expected { texts.title, texts.author, QStringLiteral("*Instructions") };
    for (int i = 1; i <= lines; ++i)
        expected.append(QStringLiteral("Line %1 of the instructions.").arg(i));
    qsizetype at = 0;
    for (const QString &text : std::as_const(expected)) {
        const qsizetype found = all.indexOf(text, at);
        QVERIFY2(found >= 0, qPrintable(text + QStringLiteral(" missing or out of order")));
        at = found + text.size();
    }
    QVERIFY(pageTexts[0].contains(texts.title));
    QVERIFY(pageTexts[0].contains(texts.copyright));
    QVERIFY(pageTexts[0].contains(QStringLiteral("Line 1 of")));

    // The picture stays on the cover, below the author and above the heading and the instructions.
    const QString prefix = dir.filePath(QStringLiteral("cover"));
    TestSupport::popplerOutput(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
            fileName, prefix });
    QImage cover(prefix + QStringLiteral(".png"));
    QVERIFY(!cover.isNull());
    QRect red;
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            const QColor c(cover.pixel(x, y));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!red.isNull());
    const auto author = wordSpan(fileName, QStringLiteral("Stitcher"));
    const auto heading = wordSpan(fileName, QStringLiteral("*Instructions"));
    QVERIFY(author.second > 0);
    QVERIFY(heading.first > 0);
    QVERIFY2(red.top() * 0.75 > author.second, qPrintable(QString::number(red.top())));
    QVERIFY2(red.bottom() * 0.75 < heading.first, qPrintable(QString::number(red.bottom())));
}

void TestCoverPage::longWordsStayWhole_data()
{
    QTest::addColumn<QString>("text"); // which text holds the word
    QTest::addColumn<int>("length");

    QTest::newRow("title") << QStringLiteral("title") << 200;
    QTest::newRow("author") << QStringLiteral("author") << 200;
    QTest::newRow("copyright") << QStringLiteral("copyright") << 200;
    QTest::newRow("instructions") << QStringLiteral("instructions") << 300;
}

void TestCoverPage::longWordsStayWhole()
{
    QFETCH(QString, text);
    QFETCH(int, length);

    // A web address far wider than the page, its characters never repeating in the same order.
    QString word = QStringLiteral("https://example.org/");
    for (int i = 1; word.size() < length; ++i)
        word += QString::number(i);
    word.truncate(length);
    CCoverTexts texts;
    texts.title = QStringLiteral("Harbour");
    texts.author = QStringLiteral("Ann");
    texts.copyright = QStringLiteral("Copyright 2024");
    texts.instructions = QStringLiteral("Use two strands.");
    QString &field = text == QLatin1String("title") ? texts.title
        : text == QLatin1String("author")           ? texts.author
        : text == QLatin1String("copyright")        ? texts.copyright
                                                    : texts.instructions;
    field = QStringLiteral("See ") + word + QStringLiteral(" and go on.");

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("cover.pdf"));
    int newPages = 0;
    QVERIFY(writeCoverPdf(fileName, texts, &newPages));
    QCOMPARE(newPages, 1);

    // Every character is on the page, in order, on lines inside the page's width; the words
    // around it stay whole.
    const QStringList pages = TestSupport::pdfPageTexts(fileName);
    QVERIFY(!pages.isEmpty());
    QString cover = pages.first();
    cover.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(cover.contains(QStringLiteral("See") + word + QStringLiteral("andgoon.")), qPrintable(cover));
    const qreal pageWidth = QPageSize(QPageSize::A4).size(QPageSize::Point).width();
    for (const TestSupport::PdfWord &line : TestSupport::pdfWords(fileName, 1))
        QVERIFY2(line.box.left() >= 0 && line.box.right() <= pageWidth, qPrintable(line.text));
}

QTEST_MAIN(TestCoverPage)
#include "tst_coverpage.moc"
