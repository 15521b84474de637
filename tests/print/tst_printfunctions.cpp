/*
 * Checks the small colour, number, rounding and font helpers used in printing. Most slots are
 * table-driven: Qt Test calls the slot with the _data suffix first, then runs its partner once per
 * row, fetching columns by name. Only the font test needs a painter, and it measures text without
 * drawing any.
 */
#include <QImage>
#include <QPainter>
#include <QTest>

#include "printfunctions.h"

class TestPrintFunctions : public QObject
{
    Q_OBJECT

private slots:
    void contrast_data();
    void contrast();
    void average();
    void numbers();
    void rounding_data();
    void rounding();
    void fitFont_data();
    void fitFont();
};

void TestPrintFunctions::contrast_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("black") << QColor(0, 0, 0) << QColor(Qt::white);
    QTest::newRow("largest 127") << QColor(127, 20, 127) << QColor(Qt::white);
    // The largest component decides, and 128 is the first value that calls for black; with 127
    // above it is still white.
    QTest::newRow("largest 128") << QColor(10, 128, 10) << QColor(Qt::black);
    // Blue counts as much as any other component here, although a luminance formula would rate
    // this colour dark.
    QTest::newRow("strong blue") << QColor(0, 0, 200) << QColor(Qt::black);
    QTest::newRow("white") << QColor(255, 255, 255) << QColor(Qt::black);
    // Alpha plays no part: the result is the same as for opaque black.
    QTest::newRow("transparent dark") << QColor(0, 0, 0, 0) << QColor(Qt::white);
}

void TestPrintFunctions::contrast()
{
    QFETCH(QColor, color);
    QTEST(contrastColor(color), "expected");
}

void TestPrintFunctions::average()
{
    // Halves are cut off, 21 / 2 = 10 and 255 / 2 = 127, and the result is opaque whatever the two
    // alphas are.
    QCOMPARE(averageColor(QColor(10, 21, 255, 3), QColor(0, 0, 0, 200)), QColor(5, 10, 127, 255));
}

void TestPrintFunctions::numbers()
{
    QCOMPARE(numberText(0), QStringLiteral("0"));
    QCOMPARE(numberText(555), QStringLiteral("555"));
    QCOMPARE(numberText(-42), QStringLiteral("-42"));
}

void TestPrintFunctions::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");

    QTest::newRow("metres of 100 crosses") << 1.53307 << 2 << 1.53;
    // 0.125 is exact in binary, so this is a true tie; rounding half to even would give 0.12.
    QTest::newRow("half up") << 0.125 << 2 << 0.13;
    QTest::newRow("half away from zero") << -2.5 << 0 << -3.0;
    QTest::newRow("positive half") << 2.5 << 0 << 3.0;
    QTest::newRow("one decimal") << 7.06 << 1 << 7.1;
}

void TestPrintFunctions::rounding()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    // QTest compares doubles with a relative tolerance, so 0.13 need not match to the last bit.
    QTEST(roundTo(value, decimals), "expected");
}

void TestPrintFunctions::fitFont_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("legend row 15") << 15;
    QTest::newRow("legend row 35") << 35;
    // This row and the next reach the ends of the size range, 4 and 99 points.
    QTest::newRow("tiny") << 1;
    QTest::newRow("huge") << 100000;
}

void TestPrintFunctions::fitFont()
{
    QFETCH(int, height);
    QImage image(50, 50, QImage::Format_ARGB32);
    QPainter painter(&image);
    fitFontToHeight(&painter, height);

    const int size = painter.font().pointSize();
    // Measures "@" at a trial size; save and restore keep the painter's fitted font unchanged
    // between calls.
    const auto atHeight = [&painter](int pointSize) {
        QFont font = painter.font();
        font.setPointSize(pointSize);
        painter.save();
        painter.setFont(font);
        const int h = painter.boundingRect(QRect(), Qt::AlignCenter, QStringLiteral("@")).height();
        painter.restore();
        return h;
    };
    // At the limits "largest size that fits" cannot be tested: 4 points is already too high for 1
    // pixel, and at 100000 a size of 100 would fit too.
    if (height == 1) {
        QCOMPARE(size, 4);
    } else if (height == 100000) {
        QCOMPARE(size, 99);
    } else {
        QVERIFY2(atHeight(size) <= height, qPrintable(QString::number(size)));
        // Together with the check above this proves the size is the largest that fits, not merely
        // one that does.
        QVERIFY(atHeight(size + 1) > height);
    }
}

QTEST_MAIN(TestPrintFunctions)
#include "tst_printfunctions.moc"
