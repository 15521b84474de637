#include <QImage>
#include <QPainter>
#include <QtTest>

#include "editor/scale.h"

class tst_Scale : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void ticks_data();
    void ticks();
    void zeroStepDrawsNoTick();
    void horizontalPixels();
    void verticalPixels();
    void crowdedLabelsLeftOut();
    void labelsOnlyWhole_data();
    void labelsOnlyWhole();
    void labelsKeepTheirPlacesWhenScrolled();
};

namespace {

// Rows of black pixels in one column (vertical == false: columns of black pixels in one row).
QList<int> darkRuns(const QImage &image, bool alongRow, int fixed)
{
    QList<int> runs;
    const int n = alongRow ? image.width() : image.height();
    bool inRun = false;
    for (int i = 0; i < n; ++i) {
        const QRgb pixel = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
        const bool dark = qGray(pixel) < 100;
        if (dark && !inRun)
            runs.append(i);
        inRun = dark;
    }
    return runs;
}

QImage renderRuler(CScale &ruler, const QSize &size)
{
    ruler.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ruler.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Runs of inked lines across a band of the image, split where at least 3 blank lines lie between:
// along x (columns with ink between rows from and to) or along y (rows with ink between columns
// from and to). Each run as its first and last line.
QList<QPair<int, int>> inkRuns(const QImage &image, bool alongX, int from, int to)
{
    QList<QPair<int, int>> runs;
    int blank = 100;
    const int n = alongX ? image.width() : image.height();
    for (int i = 0; i < n; ++i) {
        bool ink = false;
        for (int j = from; j <= to; ++j)
            ink = ink || qGray(alongX ? image.pixel(i, j) : image.pixel(j, i)) < 128;
        if (ink) {
            if (blank >= 3)
                runs.append({ i, i });
            runs.last().second = i;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return runs;
}

} // namespace

void tst_Scale::construction()
{
    CScale horizontal(SCALE_HORIZONTAL);
    QCOMPARE(horizontal.parent(), nullptr);
    QCOMPARE(horizontal.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(horizontal.contentsMargins(), QMargins(3, 0, 0, 0));
    QCOMPARE(horizontal.minimumHeight(), 40);
    QCOMPARE(horizontal.sizeHint(), QSize(500, 30));
    QCOMPARE(horizontal.units, int(SCALE_STITCHES));
    QCOMPARE(horizontal.offset, 0.0);

    CScale vertical(SCALE_VERTICAL);
    QCOMPARE(vertical.contentsMargins(), QMargins(0, 3, 0, 0));
    QCOMPARE(vertical.minimumWidth(), 40);
    QCOMPARE(vertical.sizeHint(), QSize(30, 500));
}

void tst_Scale::ticks_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("cellSize");
    QTest::addColumn<int>("cellCount");
    QTest::addColumn<double>("fabricCount");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("step");
    QTest::addColumn<QList<int>>("mediumTicks");
    QTest::addColumn<QList<int>>("majorTicks");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("tickCount");

    QList<int> everyTick;
    for (int i = 0; i <= 25; ++i)
        everyTick << i;
    QTest::newRow("25 stitches at 9.5 px")
        << int(SCALE_STITCHES) << 9.5 << 25 << 16.0 << 0.0 << 9.5 << everyTick << QList<int> { 0, 10, 20 }
        << QStringList { "0", "10", "20" } << 26;
    QTest::newRow("scrolled left by 40 px")
        << int(SCALE_STITCHES) << 9.5 << 25 << 16.0 << -40.0 << 9.5 << everyTick << QList<int> { 0, 10, 20 }
        << QStringList { "0", "10", "20" } << 26;
    QTest::newRow("no cells") << int(SCALE_STITCHES) << 9.5 << 0 << 16.0 << 0.0 << 9.5 << QList<int> { 0 }
                              << QList<int> { 0 } << QStringList { "0" } << 1;
    // Two inches of 16-count fabric: a tick every sixteenth, medium every quarter, labelled every inch.
    QTest::newRow("inches") << int(SCALE_INCHES) << 9.5 << 32 << 16.0 << 0.0 << 9.5
                            << QList<int> { 0, 4, 8, 12, 16, 20, 24, 28, 32 } << QList<int> { 0, 16, 32 }
                            << QStringList { "0", "1", "2" } << 33;
    // 25.4-count fabric at 10 px per cell: one millimetre is 10 px; 21 mm of pattern.
    QTest::newRow("centimetres") << int(SCALE_CENTIMETERS) << 10.0 << 21 << 25.4 << 0.0 << 10.0
                                 << QList<int> { 0, 5, 10, 15, 20 } << QList<int> { 0, 10, 20 }
                                 << QStringList { "0", "1", "2" } << 22;
}

void tst_Scale::ticks()
{
    QFETCH(int, units);
    QFETCH(double, cellSize);
    QFETCH(int, cellCount);
    QFETCH(double, fabricCount);
    QFETCH(double, offset);
    QFETCH(double, step);
    QFETCH(QList<int>, mediumTicks);
    QFETCH(QList<int>, majorTicks);
    QFETCH(QStringList, labels);
    QFETCH(int, tickCount);

    CScale ruler(SCALE_HORIZONTAL);
    ruler.setUnits(units);
    ruler.setCellSize(cellSize);
    ruler.setCellCount(cellCount);
    ruler.setFabricCount(fabricCount);
    ruler.setMajorStep(10);
    ruler.setOffset(offset);

    const QVector<CScaleTick> ticks = ruler.ticks();
    QCOMPARE(ticks.size(), tickCount);
    QStringList seenLabels;
    for (int i = 0; i < ticks.size(); ++i) {
        QCOMPARE(ticks.at(i).position, i * step + offset);
        const int expected = majorTicks.contains(i) ? 9 : mediumTicks.contains(i) ? 6 : 3;
        QVERIFY2(ticks.at(i).length == expected, qPrintable(QStringLiteral("tick %1").arg(i)));
        QCOMPARE(ticks.at(i).label.isEmpty(), !majorTicks.contains(i));
        if (!ticks.at(i).label.isEmpty())
            seenLabels << ticks.at(i).label;
    }
    QCOMPARE(seenLabels, labels);
}

void tst_Scale::zeroStepDrawsNoTick()
{
    CScale stitches(SCALE_HORIZONTAL);
    stitches.setCellCount(25);
    QVERIFY(stitches.ticks().isEmpty());

    CScale inches(SCALE_HORIZONTAL);
    inches.setUnits(SCALE_INCHES);
    inches.setCellSize(9.5);
    inches.setCellCount(25);
    QVERIFY(inches.ticks().isEmpty());

    // The baseline and the centre mark are still drawn.
    const QImage image = renderRuler(stitches, QSize(300, 40));
    QVERIFY(qGray(image.pixel(150, 39)) < 100);
}

void tst_Scale::horizontalPixels()
{
    CScale ruler(SCALE_HORIZONTAL);
    ruler.setCellSize(9.5);
    ruler.setCellCount(25);
    ruler.setMajorStep(10);
    const QImage image = renderRuler(ruler, QSize(300, 40));

    // Contents start at x = 3 and end at y = 39. Row 32 crosses only the 9-pixel major ticks.
    QCOMPARE(darkRuns(image, true, 32), (QList<int> { 3, 98, 193 }));
    // Row 36 crosses every tick (6 pixels) and the centre triangle around 3 + 118.75.
    const QList<int> runs = darkRuns(image, true, 36);
    QVERIFY2(runs.size() >= 20, qPrintable(QString::number(runs.size())));
    QVERIFY(qGray(image.pixel(122, 37)) < 100);
    // Labels sit left of their tick's top: some dark pixels right of the "10" tick above row 30.
    bool labelInk = false;
    for (int x = 99; x < 115; ++x)
        for (int y = 15; y < 30; ++y)
            labelInk = labelInk || qGray(image.pixel(x, y)) < 128;
    QVERIFY(labelInk);

    // Scrolled by -95 px: the "10" tick moves onto the left edge of the contents.
    ruler.setOffset(-95);
    const QImage scrolled = renderRuler(ruler, QSize(300, 40));
    QCOMPARE(darkRuns(scrolled, true, 32), (QList<int> { 3, 98 }));
}

void tst_Scale::verticalPixels()
{
    CScale ruler(SCALE_VERTICAL);
    ruler.setCellSize(9.5);
    ruler.setCellCount(25);
    ruler.setMajorStep(10);
    const QImage image = renderRuler(ruler, QSize(40, 300));

    // Contents start at y = 3 and the baseline is column 39; column 32 crosses the major ticks.
    QCOMPARE(darkRuns(image, false, 32), (QList<int> { 3, 98, 193 }));
    // The label "10" is drawn at the left edge just below its tick.
    bool labelInk = false;
    for (int x = 0; x < 20; ++x)
        for (int y = 99; y < 115; ++y)
            labelInk = labelInk || qGray(image.pixel(x, y)) < 128;
    QVERIFY(labelInk);
}

void tst_Scale::crowdedLabelsLeftOut()
{
    // 120 cells at zoom 1 (2.46 px): labels every 24.6 px, narrower than "100" and its neighbour.
    CScale ruler(SCALE_HORIZONTAL);
    ruler.setCellSize(2.46);
    ruler.setCellCount(120);
    ruler.setMajorStep(10);
    QCOMPARE(ruler.ticks().size(), 121);
    const QImage image = renderRuler(ruler, QSize(320, 40));

    // Columns with ink in the label band, grouped into words separated by at least 3 blank columns.
    const QList<QPair<int, int>> words = inkRuns(image, true, 10, 29);
    const int widest = QFontMetrics(ruler.font()).horizontalAdvance(QStringLiteral("120")) + 2;
    QVERIFY2(words.size() >= 5, qPrintable(QString::number(words.size())));
    for (const auto &word : words)
        QVERIFY2(
            word.second - word.first <= widest, qPrintable(QStringLiteral("word at %1").arg(word.first)));
}

void tst_Scale::labelsOnlyWhole_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("offset");

    // 400 cells of 10 pixels on a ruler of 300: scrolled to the end, the tick of 400 lies 10 pixels
    // before the ruler's end; scrolled elsewhere, the tick of 340 lies 5 pixels before its start.
    QTest::newRow("horizontal, at the end") << int(SCALE_HORIZONTAL) << -3713.0;
    QTest::newRow("horizontal, tick before the start") << int(SCALE_HORIZONTAL) << -3408.0;
    QTest::newRow("vertical, at the end") << int(SCALE_VERTICAL) << -3708.0;
    QTest::newRow("vertical, tick before the start") << int(SCALE_VERTICAL) << -3409.0;
}

void tst_Scale::labelsOnlyWhole()
{
    QFETCH(int, orientation);
    QFETCH(double, offset);

    CScale ruler(orientation);
    ruler.setCellSize(10);
    ruler.setCellCount(400);
    ruler.setMajorStep(10);
    ruler.setOffset(offset);
    const bool horizontal = orientation == SCALE_HORIZONTAL;
    const QImage image = renderRuler(ruler, horizontal ? QSize(300, 40) : QSize(40, 300));

    // The labels' band, clear of the ticks (9 pixels at the baseline, the last row or column).
    const QList<QPair<int, int>> labels = inkRuns(image, horizontal, 0, 39 - 10);
    QVERIFY2(labels.size() >= 2, qPrintable(QString::number(labels.size())));
    // Every label seen is a whole three-digit number: as wide (tall) as one drawn alone, and clear
    // of the ruler's ends.
    int smallest = 1000;
    for (int label = 300; label <= 400; label += 10) {
        QImage alone(60, 40, QImage::Format_ARGB32);
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(ruler.font());
        painter.drawText(QPointF(10, 30), QString::number(label));
        painter.end();
        const QList<QPair<int, int>> runs = inkRuns(alone, horizontal, 0, horizontal ? 39 : 59);
        QCOMPARE(runs.size(), 1);
        smallest = qMin(smallest, runs.first().second - runs.first().first + 1);
    }
    for (const auto &label : labels) {
        QVERIFY(label.first > 0 && label.second < (horizontal ? image.width() : image.height()) - 1);
        QVERIFY2(label.second - label.first + 1 >= smallest,
            qPrintable(QStringLiteral("label at %1 is %2 pixels, a whole one %3")
                           .arg(label.first)
                           .arg(label.second - label.first + 1)
                           .arg(smallest)));
    }
}

// Crowded labels are left out in the same places whatever the scroll position: a label cut at the
// ruler's start must not decide which of the following ones show.
void tst_Scale::labelsKeepTheirPlacesWhenScrolled()
{
    // 2 pixels a cell: four-digit labels 20 pixels apart crowd out most of their neighbours.
    CScale ruler(SCALE_HORIZONTAL);
    ruler.setCellSize(2);
    ruler.setCellCount(4000);
    ruler.setMajorStep(10);
    const auto labelStarts = [&ruler](double offset, int width) {
        ruler.setOffset(offset);
        QList<int> starts;
        for (const auto &run : inkRuns(renderRuler(ruler, QSize(width, 40)), true, 0, 39 - 10))
            starts.append(qRound(run.first - offset));
        return starts;
    };
    // Ruler positions of the labels between 7000 and 9000 pixels, seen on a wide ruler.
    const QList<int> all = labelStarts(-7000, 2000);
    QVERIFY2(all.size() > 20, qPrintable(QString::number(all.size())));
    for (int scrolled = 7500; scrolled < 7540; ++scrolled) {
        const QList<int> seen = labelStarts(-scrolled, 300);
        QVERIFY(seen.size() >= 2);
        for (const int start : seen) {
            QVERIFY2(all.contains(start),
                qPrintable(QStringLiteral("scrolled by %1: a label at %2").arg(scrolled).arg(start)));
        }
    }
}

QTEST_MAIN(tst_Scale)
#include "tst_scale.moc"
