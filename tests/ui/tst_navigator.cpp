/*
 * Checks how the navigator maps between three spaces: pattern cells, pixels of the scaled
 * thumbnail, and widget pixels. Each test starts from the same state, a 100 x 50 pattern in a 200
 * x 200 widget, so the scale is 2 and the drawn image starts at (0, 50). Cells reported by the
 * editor go in through setVisibleCells() and become the frame; mouse presses and moves shift the
 * frame and come out as a cell in the clicked signal. The tests read the navigator's members
 * directly as well as its signal and its rendered pixels.
 */
#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

#include "editor/navigator.h"
#include "uitestsupport.h"

class tst_Navigator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void frameFromVisibleCells();
    void pressMovesFrame_data();
    void pressMovesFrame();
    void dragEmitsPerMove();
    void otherButtonsEmitNothing();
    void reportsIgnoredWhileDragging();
    void wholePatternVisible();
    void paintsThumbnailAndFrame();
    void withoutThumbnail();

private:
    // Made in init() and deleted in cleanup(), so no frame or drag state passes from one test or
    // data row to the next.
    CNavigator *navigator = nullptr;
};

void tst_Navigator::initTestCase()
{
    // The navigator logs the thumbnail size at every report of the editor.
    QLoggingCategory::setFilterRules(QStringLiteral("pelmaro.navigator.debug=false"));
}

void tst_Navigator::init()
{
    // A 100 x 50 cell pattern in the 200 x 200 navigator of the Preview page.
    navigator = new CNavigator;
    navigator->setFixedSize(200, 200);
    QImage pattern(100, 50, QImage::Format_ARGB32);
    pattern.fill(QColor(0, 128, 0));
    navigator->setThumbnail(QPixmap::fromImage(pattern));
    // At scale 2 these cells give the frame (20, 10, 60 x 40) that several tests take as their
    // starting point.
    navigator->setVisibleCells(QRect(10, 5, 30, 20));
}

void tst_Navigator::cleanup()
{
    delete navigator;
    navigator = nullptr;
}

void tst_Navigator::frameFromVisibleCells()
{
    QCOMPARE(navigator->thumbnailSize, QSize(100, 50));
    QCOMPARE(navigator->scaledSize, QSize(200, 100));
    // The scaled image is 100 high in a widget of 200, so (200 - 100) / 2 = 50 rows stay free
    // above it. The frame below is relative to the image and leaves this offset out.
    QCOMPARE(navigator->offset, QPoint(0, 50));
    QCOMPARE(navigator->visibleFrame, QRect(20, 10, 60, 40));
}

void tst_Navigator::pressMovesFrame_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("cell");

    // Centred on (100, 50) of the drawn image; 71 x 0.5 and 31 x 0.5 round half up.
    QTest::newRow("middle") << QPoint(100, 100) << QRect(71, 31, 60, 40) << QPoint(36, 16);
    // Centring here would push the frame out of the image, so it stops at the edge. The opposite
    // corner stops at 200 - 60 = 140 and 100 - 40 = 60, which are cells 70 and 30.
    QTest::newRow("top-left corner") << QPoint(1, 1) << QRect(0, 0, 60, 40) << QPoint(0, 0);
    QTest::newRow("bottom-right corner") << QPoint(199, 199) << QRect(140, 60, 60, 40) << QPoint(70, 30);
}

void tst_Navigator::pressMovesFrame()
{
    QFETCH(QPoint, press);
    QFETCH(QRect, frame);
    QFETCH(QPoint, cell);

    QSignalSpy clicked(navigator, &CNavigator::clicked);
    QTest::mousePress(navigator, Qt::LeftButton, Qt::NoModifier, press);
    QCOMPARE(navigator->visibleFrame, frame);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toPoint(), cell);
    QVERIFY(navigator->dragging);
    QCOMPARE(navigator->cursor().shape(), Qt::SizeAllCursor);

    QTest::mouseRelease(navigator, Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(!navigator->dragging);
    QCOMPARE(navigator->cursor().shape(), Qt::ArrowCursor);
}

void tst_Navigator::dragEmitsPerMove()
{
    QSignalSpy clicked(navigator, &CNavigator::clicked);
    QTest::mousePress(navigator, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The move is 20 right and 10 down, so the frame goes from (71, 31) to (91, 41), and 45.5 and
    // 20.5 round up to cell (46, 21).
    TestSupport::sendMouse(navigator, QEvent::MouseMove, QPoint(120, 110), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(navigator->visibleFrame, QRect(91, 41, 60, 40));
    QCOMPARE(clicked.at(1).at(0).toPoint(), QPoint(46, 21));

    // A move that leaves the frame where it is still reports it.
    TestSupport::sendMouse(navigator, QEvent::MouseMove, QPoint(120, 110), Qt::LeftButton);
    QCOMPARE(clicked.count(), 3);
    QCOMPARE(clicked.at(2).at(0).toPoint(), QPoint(46, 21));
}

void tst_Navigator::otherButtonsEmitNothing()
{
    QSignalSpy clicked(navigator, &CNavigator::clicked);
    QTest::mousePress(navigator, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseRelease(navigator, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    TestSupport::sendMouse(navigator, QEvent::MouseMove, QPoint(120, 110), Qt::NoButton);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(navigator->visibleFrame, QRect(20, 10, 60, 40));
}

void tst_Navigator::reportsIgnoredWhileDragging()
{
    QTest::mousePress(navigator, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // A report during a drag must not pull the frame away from the mouse. The same report counts
    // again after the release, where 10 x 10 cells become 20 x 20 pixels.
    navigator->setVisibleCells(QRect(0, 0, 10, 10));
    QCOMPARE(navigator->visibleFrame, QRect(71, 31, 60, 40));

    QTest::mouseRelease(navigator, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    navigator->setVisibleCells(QRect(0, 0, 10, 10));
    QCOMPARE(navigator->visibleFrame, QRect(0, 0, 20, 20));
}

void tst_Navigator::wholePatternVisible()
{
    // The editor's report reaches one column and one row past the pattern.
    navigator->setVisibleCells(QRect(QPoint(0, 0), QPoint(100, 50)));
    QCOMPARE(navigator->visibleFrame, QRect(0, 0, 202, 102));
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    navigator->render(&image);
    // Row 50 is where the top edge of the frame would be drawn; no red there means that a frame
    // around the whole pattern is left out.
    for (int x = 0; x < 200; ++x)
        QVERIFY2(image.pixel(x, 50) != qRgb(255, 0, 0), qPrintable(QString::number(x)));

    QSignalSpy clicked(navigator, &CNavigator::clicked);
    QTest::mousePress(navigator, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QCOMPARE(clicked.count(), 1);
    const QPoint cell = clicked.at(0).at(0).toPoint();
    QVERIFY(cell.x() <= 0 || cell.y() <= 0);
}

void tst_Navigator::paintsThumbnailAndFrame()
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    navigator->render(&image);
    // The thumbnail fills rows 50 to 149; above and below it the label's background shows.
    QCOMPARE(image.pixel(5, 60), qRgb(0, 128, 0));
    QVERIFY(image.pixel(5, 40) != qRgb(0, 128, 0));
    // The red frame (20, 10, 60 x 40) of the thumbnail, drawn at offset (0, 50).
    QCOMPARE(image.pixel(20, 80), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(50, 60), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(50, 80), qRgb(0, 128, 0));
}

void tst_Navigator::withoutThumbnail()
{
    CNavigator empty;
    empty.resize(200, 200);
    empty.setVisibleCells(QRect(10, 5, 30, 20));
    QCOMPARE(empty.visibleFrame, QRect());
    QCOMPARE(empty.scaledSize, QSize(0, 0));

    QSignalSpy clicked(&empty, &CNavigator::clicked);
    QTest::mousePress(&empty, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The signal is still sent with nothing to navigate, so a receiver has to cope with a click
    // that comes without a pattern.
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(tst_Navigator)
#include "tst_navigator.moc"
