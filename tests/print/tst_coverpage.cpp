#include <QImage>
#include <QPainter>
#include <QTest>

#include "coverpage.h"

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

} // namespace

class TestCoverPage : public QObject
{
    Q_OBJECT

private slots:
    void emptyTextsPlaceThePicture();
    void tallPictureIsCentred();
    void textsAboveAndBelow();
    void noRoomNoPicture();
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
    CCoverTexts texts;
    texts.instructions = QStringLiteral("Line\n").repeated(40);
    int newPages = 0;
    const QImage image = drawCover(texts, photo(200, 50), &newPages);
    QVERIFY(redArea(image).isNull());
    QCOMPARE(newPages, 1);
}

QTEST_MAIN(TestCoverPage)
#include "tst_coverpage.moc"
