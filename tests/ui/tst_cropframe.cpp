// The crop frame over a photo in the image view, driven with mouse events on the view's viewport:
// corner picking, moving, resizing about the centre, clamping to the photo and applying the crop.

#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include "photoview/graphicscropitem.h"
#include "photoview/imagegraphicsview.h"
#include "testsupport.h"
#include "uitestsupport.h"

namespace {

// A photo whose pixels differ from place to place, so a wrong cut shows.
QPixmap makePhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + 8 * (y / 256)) * 16));
    return QPixmap::fromImage(image);
}

} // namespace

class TestCropFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handleSize_data();
    void handleSize();
    void pickCorner_data();
    void pickCorner();
    void overlappingAreasPickBottomCorner();
    void cursorShape_data();
    void cursorShape();
    void dragAgainstEdgeShrinks_data();
    void dragAgainstEdgeShrinks();
    void pointerLeavingRectangleStopsMove();
    void movesWithoutButtonChangeNothing();
    void cornerDragResizesAboutCentre();
    void cornerDragOnNarrowPhotoStaysInside();
    void doubleClickInsideCrops();
    void doubleClickOnFullFrameKeepsPhoto();
    void doubleClickOutsideIsPress();
    void gestureAroundCropKeepsNewFrameWhole_data();
    void gestureAroundCropKeepsNewFrameWhole();
    void paintShadesOutside();
    void handlesPaintInsideBoundingRect_data();
    void handlesPaintInsideBoundingRect();

    void nullPixmapKeepsPhoto();
    void croppingDisabledHasNoFrame();
    void resetEmptiesScene();
    void fitScale();
    void fitScaleWithoutPhotoKeepsTransform();

private:
    // Shows a photo of the size in a view large enough to show it at scale 1.
    void showPhoto(int width, int height);
    // Viewport position of a photo pixel.
    QPoint at(int x, int y) const;
    QWidget *viewport() const { return view->viewport(); }
    QGraphicsScene *viewScene() const { return static_cast<QGraphicsView *>(view)->scene(); }
    CGraphicsCropItem *frame() const;
    void press(int x, int y, Qt::MouseButton button = Qt::LeftButton);
    void moveTo(int x, int y);
    void release(int x, int y, Qt::MouseButton button = Qt::LeftButton);
    // Left drag in equal steps of at most 10 pixels, then release.
    void drag(QPoint from, QPoint to);
    void doubleClick(int x, int y);
    // A mouse event through the window system, as the platform delivers it: Qt makes a second
    // press soon after a first one a double-click. pos is in viewport pixels; the clock advances
    // by the milliseconds given.
    void systemMouse(QEvent::Type type, QPoint pos, Qt::MouseButtons held, int milliseconds = 20);

    CImageGraphicsView *view = nullptr;
    QPixmap photo;
};

void TestCropFrame::init()
{
    view = new CImageGraphicsView;
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TestCropFrame::cleanup()
{
    delete view;
    view = nullptr;
}

void TestCropFrame::showPhoto(int width, int height)
{
    view->resize(width + 200, height + 200);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    photo = makePhoto(width, height);
    QVERIFY(view->setImage(photo));
    QCOMPARE(view->mapToScene(at(0, 0)), QPointF(0, 0));
    QCOMPARE(view->mapToScene(at(width - 1, height - 1)), QPointF(width - 1, height - 1));
}

QPoint TestCropFrame::at(int x, int y) const
{
    return view->mapFromScene(QPointF(x, y));
}

CGraphicsCropItem *TestCropFrame::frame() const
{
    const QList<QGraphicsItem *> items = viewScene()->items();
    for (QGraphicsItem *item : items) {
        if (auto *crop = dynamic_cast<CGraphicsCropItem *>(item))
            return crop;
    }
    return nullptr;
}

void TestCropFrame::press(int x, int y, Qt::MouseButton button)
{
    QTest::mousePress(viewport(), button, Qt::NoModifier, at(x, y));
}

void TestCropFrame::moveTo(int x, int y)
{
    QTest::mouseMove(viewport(), at(x, y));
}

void TestCropFrame::release(int x, int y, Qt::MouseButton button)
{
    QTest::mouseRelease(viewport(), button, Qt::NoModifier, at(x, y));
}

void TestCropFrame::drag(QPoint from, QPoint to)
{
    press(from.x(), from.y());
    const QPoint distance = to - from;
    const int steps = std::max(1, (std::max(std::abs(distance.x()), std::abs(distance.y())) + 9) / 10);
    for (int i = 1; i <= steps; ++i)
        moveTo(from.x() + distance.x() * i / steps, from.y() + distance.y() * i / steps);
    release(to.x(), to.y());
}

void TestCropFrame::doubleClick(int x, int y)
{
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, at(x, y));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at(x, y));
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at(x, y));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at(x, y));
}

void TestCropFrame::systemMouse(QEvent::Type type, QPoint pos, Qt::MouseButtons held, int milliseconds)
{
    QWindow *window = view->window()->windowHandle();
    QVERIFY(window);
    QTest::lastMouseTimestamp += milliseconds;
    const QPoint local = viewport()->mapTo(view->window(), pos);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), held, button, type, Qt::NoModifier,
        QTest::lastMouseTimestamp);
}

void TestCropFrame::handleSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("smallestSide");

    QTest::newRow("1000 wide") << 1000 << 50 << 104;
    QTest::newRow("599 wide, raised to 30") << 599 << 30 << 64;
    QTest::newRow("620 wide") << 620 << 31 << 66;
}

void TestCropFrame::handleSize()
{
    QFETCH(int, width);
    QFETCH(int, handle);
    QFETCH(int, smallestSide);

    showPhoto(width, 400);
    QVERIFY(frame());
    QCOMPARE(frame()->handleSizePixels(), handle);
    QCOMPARE(view->cropRect(), QRect(0, 0, width, 400));

    // Dragging the top-left corner far inwards stops at the smallest side.
    press(5, 5);
    moveTo(5 + width / 2, 205);
    release(5 + width / 2, 205);
    QCOMPARE(view->cropRect().size(), QSize(smallestSide, smallestSide));
}

void TestCropFrame::pickCorner_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("movement");
    QTest::addColumn<QRect>("expected");

    // On the 1000 x 800 photo the handles are 50 pixels: the top-left area spans -25..74. Each
    // corner is dragged inwards, which shrinks the rectangle about its centre; a drag without a
    // corner moves the rectangle, which the photo's edges then cut.
    const QRect shrunk(10, 20, 980, 760);
    const QRect moved(10, 20, 990, 780);
    const QRect whole(0, 0, 1000, 800);
    QTest::newRow("top-left") << QPoint(10, 10) << Qt::LeftButton << QPoint(10, 20) << shrunk;
    QTest::newRow("bottom-right") << QPoint(990, 790) << Qt::LeftButton << QPoint(-10, -20) << shrunk;
    QTest::newRow("top-right") << QPoint(990, 10) << Qt::LeftButton << QPoint(-10, 20) << shrunk;
    QTest::newRow("bottom-left") << QPoint(10, 790) << Qt::LeftButton << QPoint(10, -20) << shrunk;
    QTest::newRow("top-left area's outer corner")
        << QPoint(-25, -25) << Qt::LeftButton << QPoint(10, 20) << shrunk;
    QTest::newRow("top-left area's inner corner")
        << QPoint(74, 74) << Qt::LeftButton << QPoint(10, 20) << shrunk;
    QTest::newRow("just past the top-left area")
        << QPoint(75, 75) << Qt::LeftButton << QPoint(10, 20) << moved;
    QTest::newRow("centre, no corner") << QPoint(500, 400) << Qt::LeftButton << QPoint(10, 20) << moved;
    QTest::newRow("outside the photo, no corner")
        << QPoint(-40, -40) << Qt::LeftButton << QPoint(10, 20) << whole;
    QTest::newRow("right button on a corner") << QPoint(10, 10) << Qt::RightButton << QPoint(10, 20) << whole;
    QTest::newRow("right button inside") << QPoint(500, 400) << Qt::RightButton << QPoint(10, 20) << whole;
}

void TestCropFrame::pickCorner()
{
    QFETCH(QPoint, pressAt);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, movement);
    QFETCH(QRect, expected);

    showPhoto(1000, 800);
    press(pressAt.x(), pressAt.y(), button);
    const QPoint to = pressAt + movement;
    moveTo(to.x(), to.y());
    release(to.x(), to.y(), button);
    QCOMPARE(view->cropRect(), expected);
}

void TestCropFrame::overlappingAreasPickBottomCorner()
{
    // Handles of 30 on a rectangle 70 high: the top-left area spans rows -15..44, the
    // bottom-left one rows 40..99.
    showPhoto(400, 70);
    press(5, 42);
    moveTo(15, 37);
    release(15, 37);
    // The bottom-left corner shrinks the width about the centre and keeps the top edge; the
    // height stays at the smallest side, 64.
    QCOMPARE(view->cropRect(), QRect(0, 0, 380, 64));
}

void TestCropFrame::cursorShape_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("shape");

    QTest::newRow("top-left") << QPoint(0, 0) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(999, 799) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(999, 0) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(0, 799) << int(Qt::SizeBDiagCursor);
    // The bottom-right area reaches one handle (50) past the rectangle.
    QTest::newRow("bottom-right area's far corner") << QPoint(1049, 849) << int(Qt::SizeFDiagCursor);
    QTest::newRow("just past the bottom-right area") << QPoint(1050, 849) << int(Qt::ForbiddenCursor);
    QTest::newRow("inside") << QPoint(500, 400) << int(Qt::SizeAllCursor);
    QTest::newRow("last pixel of the rectangle's edge") << QPoint(999, 400) << int(Qt::SizeAllCursor);
    QTest::newRow("outside") << QPoint(1000, 400) << int(Qt::ForbiddenCursor);
}

void TestCropFrame::cursorShape()
{
    QFETCH(QPoint, point);
    QFETCH(int, shape);

    showPhoto(1000, 800);
    QVERIFY(frame());
    QCOMPARE(int(frame()->cursorAt(point).shape()), shape);
}

void TestCropFrame::dragAgainstEdgeShrinks_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");

    // From (200, 150, 600, 500): the edge that meets the photo's edge stops, the other one keeps
    // following the pointer.
    QTest::newRow("left edge") << QPoint(300, 300) << QPoint(50, 300) << QRect(0, 150, 550, 500);
    QTest::newRow("right edge") << QPoint(500, 300) << QPoint(750, 300) << QRect(450, 150, 550, 500);
    QTest::newRow("top edge") << QPoint(300, 300) << QPoint(300, 100) << QRect(200, 0, 600, 450);
    QTest::newRow("bottom edge") << QPoint(300, 300) << QPoint(300, 500) << QRect(200, 350, 600, 450);
    QTest::newRow("inside, no edge reached")
        << QPoint(300, 300) << QPoint(370, 260) << QRect(270, 110, 600, 500);
}

void TestCropFrame::dragAgainstEdgeShrinks()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);

    showPhoto(1000, 800);
    press(990, 790);
    moveTo(790, 640);
    release(790, 640);
    QCOMPARE(view->cropRect(), QRect(200, 150, 600, 500));

    drag(from, to);
    QCOMPARE(view->cropRect(), expected);
}

void TestCropFrame::pointerLeavingRectangleStopsMove()
{
    showPhoto(1000, 800);
    press(990, 790);
    moveTo(790, 640);
    release(790, 640);
    const QRect start(200, 150, 600, 500);
    QCOMPARE(view->cropRect(), start);

    press(300, 300);
    moveTo(150, 300); // out of the rectangle in one step
    QCOMPARE(view->cropRect(), start);
    moveTo(120, 320);
    QCOMPARE(view->cropRect(), start);
    // Inside again: the rectangle moves by the whole step from the last position.
    moveTo(230, 320);
    QCOMPARE(view->cropRect(), QRect(310, 150, 600, 500));
    release(230, 320);
}

void TestCropFrame::movesWithoutButtonChangeNothing()
{
    showPhoto(1000, 800);
    press(990, 790);
    moveTo(790, 640);
    release(790, 640);
    const QRect start = view->cropRect();

    // Plain moves over a corner, inside and outside the rectangle.
    for (const QPoint &p : { QPoint(790, 640), QPoint(700, 600), QPoint(500, 400), QPoint(20, 20),
             QPoint(300, 300), QPoint(320, 330) }) {
        TestSupport::sendMouse(viewport(), QEvent::MouseMove, at(p.x(), p.y()), Qt::NoButton);
    }
    QCOMPARE(view->cropRect(), start);
}

void TestCropFrame::cornerDragResizesAboutCentre()
{
    showPhoto(1000, 800);
    press(990, 790);
    moveTo(790, 640);
    release(790, 640);
    QCOMPARE(view->cropRect(), QRect(200, 150, 600, 500));

    // Bottom-right corner 10 pixels to the right: 20 wider, the left edge 10 to the left.
    press(790, 640);
    moveTo(800, 640);
    QCOMPARE(view->cropRect(), QRect(190, 150, 620, 500));
    // Further down by 10: 20 higher, the top edge 10 up.
    moveTo(800, 650);
    QCOMPARE(view->cropRect(), QRect(190, 140, 620, 520));
    release(800, 650);

    // Top-left corner outwards until the photo's edges cut the rectangle.
    drag(QPoint(195, 145), QPoint(5, 5));
    QCOMPARE(view->cropRect(), QRect(0, 0, 1000, 800));
}

void TestCropFrame::cornerDragOnNarrowPhotoStaysInside()
{
    // 50 pixels wide, below the smallest side of 64.
    showPhoto(50, 40);
    press(45, 35);
    moveTo(47, 35);
    release(47, 35);
    QCOMPARE(view->cropRect(), QRect(0, 0, 50, 40));

    press(5, 5);
    moveTo(25, 20);
    release(25, 20);
    const QRect rect = view->cropRect();
    QVERIFY2(QRect(0, 0, 50, 40).contains(rect),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    QVERIFY(!rect.isEmpty());
}

void TestCropFrame::doubleClickInsideCrops()
{
    showPhoto(1000, 800);
    press(990, 790);
    moveTo(790, 640);
    release(790, 640);
    QSignalSpy cropped(view, &CImageGraphicsView::cropApplied);

    doubleClick(500, 400);
    QTRY_COMPARE(cropped.count(), 1);

    PELMARO_COMPARE_IMAGES(view->image(), photo.copy(200, 150, 600, 500).toImage());
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 600, 500));
    QCOMPARE(view->cropRect(), QRect(0, 0, 600, 500));
    QCOMPARE(view->transform().m11(), view->fitScale());
    QCOMPARE(view->transform().m22(), view->fitScale());
    QCOMPARE(frame()->handleSizePixels(), 30);

    // The new frame works as the first one did.
    press(5, 5);
    moveTo(15, 25);
    release(15, 25);
    QCOMPARE(view->cropRect(), QRect(10, 20, 580, 460));
}

void TestCropFrame::doubleClickOnFullFrameKeepsPhoto()
{
    showPhoto(300, 200);
    QSignalSpy cropped(view, &CImageGraphicsView::cropApplied);

    doubleClick(150, 100);
    QTRY_COMPARE(cropped.count(), 1);
    PELMARO_COMPARE_IMAGES(view->image(), photo.toImage());
    QCOMPARE(view->cropRect(), QRect(0, 0, 300, 200));
    QVERIFY(frame());
    QCOMPARE(viewScene()->items().size(), 2);
}

void TestCropFrame::doubleClickOutsideIsPress()
{
    showPhoto(1000, 800);
    press(990, 790);
    moveTo(790, 640);
    release(790, 640);
    QSignalSpy cropped(view, &CImageGraphicsView::cropApplied);

    doubleClick(100, 100);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(cropped.count(), 0);
    QCOMPARE(view->image().size(), QSize(1000, 800));
    QCOMPARE(view->cropRect(), QRect(200, 150, 600, 500));
}

void TestCropFrame::gestureAroundCropKeepsNewFrameWhole_data()
{
    QTest::addColumn<int>("queuedAfter");

    // The crop reaches the view through the event queue; the platform's mouse events of the same
    // gesture may come before or after it. Counted in the events of the double-click's second
    // half: press, move, release, move.
    QTest::newRow("crop right after the double-click press") << 1;
    QTest::newRow("crop after a move with the button held") << 2;
    QTest::newRow("crop after the release") << 3;
    QTest::newRow("crop after a move following the release") << 4;
}

void TestCropFrame::gestureAroundCropKeepsNewFrameWhole()
{
    QFETCH(int, queuedAfter);

    // A tall photo fitted into a smaller view, as on the Image page: the crop changes both the
    // photo's origin and the zoom factor under the pointer.
    view->resize(656, 432);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    photo = makePhoto(1280, 1920);
    QVERIFY(view->setImage(photo));
    view->setScale(view->fitScale());
    QSignalSpy cropped(view, &CImageGraphicsView::cropApplied);

    // Drag the bottom-right handle in by 30 x 60 screen pixels, about the centre.
    QPoint pointer = at(1270, 1910);
    systemMouse(QEvent::MouseButtonPress, pointer, Qt::LeftButton, 1000);
    for (int i = 0; i < 6; ++i) {
        pointer += QPoint(-5, -10);
        systemMouse(QEvent::MouseMove, pointer, Qt::LeftButton);
    }
    systemMouse(QEvent::MouseButtonRelease, pointer, Qt::NoButton);
    QVERIFY(view->cropRect().width() < 1280 && view->cropRect().height() < 1920);

    // A double-click inside the frame, with the hand moving a little between and after the clicks.
    pointer = at(640, 900);
    systemMouse(QEvent::MouseMove, pointer, Qt::NoButton, 1000);
    systemMouse(QEvent::MouseButtonPress, pointer, Qt::LeftButton);
    systemMouse(QEvent::MouseMove, pointer + QPoint(1, 0), Qt::LeftButton);
    systemMouse(QEvent::MouseButtonRelease, pointer + QPoint(1, 0), Qt::NoButton);
    QCOMPARE(cropped.count(), 0);
    // The first click's small drag moved the frame a little; what it frames now is the crop.
    const QRect chosen = view->cropRect();
    const QList<QPair<QEvent::Type, Qt::MouseButtons>> secondHalf = {
        { QEvent::MouseButtonPress, Qt::LeftButton },
        { QEvent::MouseMove, Qt::LeftButton },
        { QEvent::MouseButtonRelease, Qt::NoButton },
        { QEvent::MouseMove, Qt::NoButton },
    };
    for (int i = 0; i < secondHalf.size(); ++i) {
        pointer += QPoint(1, 1);
        systemMouse(secondHalf.at(i).first, pointer, secondHalf.at(i).second);
        if (i + 1 == queuedAfter) {
            QCOMPARE(cropped.count(), 0);
            QTRY_COMPARE(cropped.count(), 1);
        }
    }
    systemMouse(QEvent::MouseMove, pointer + QPoint(3, 2), Qt::NoButton);
    QCOMPARE(cropped.count(), 1);

    PELMARO_COMPARE_IMAGES(view->image(), photo.copy(chosen).toImage());
    QCOMPARE(view->cropRect(), QRect(QPoint(0, 0), chosen.size()));

    // A second double-click crops to the whole new photo, so the photo stays as it is.
    pointer += QPoint(5, 5);
    systemMouse(QEvent::MouseButtonPress, pointer, Qt::LeftButton, 1000);
    systemMouse(QEvent::MouseButtonRelease, pointer, Qt::NoButton);
    systemMouse(QEvent::MouseButtonPress, pointer, Qt::LeftButton);
    systemMouse(QEvent::MouseButtonRelease, pointer, Qt::NoButton);
    QTRY_COMPARE(cropped.count(), 2);
    PELMARO_COMPARE_IMAGES(view->image(), photo.copy(chosen).toImage());
    QCOMPARE(view->cropRect(), QRect(QPoint(0, 0), chosen.size()));
}

void TestCropFrame::paintShadesOutside()
{
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    view->resize(400, 300);
    QVERIFY(view->setImage(QPixmap::fromImage(white)));
    CGraphicsCropItem *crop = frame();
    QVERIFY(crop);
    crop->setFrameVisible(false);
    QVERIFY(!crop->isVisible());
    crop->setFrameVisible(true);

    // Shrink the frame about its centre with the real mouse.
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    press(195, 95);
    moveTo(155, 80);
    release(155, 80);
    QCOMPARE(view->cropRect(), QRect(40, 15, 120, 70));

    QImage rendered(200, 100, QImage::Format_RGB32);
    rendered.fill(Qt::black);
    {
        QPainter painter(&rendered);
        viewScene()->render(&painter, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100));
    }
    // Outside: grey 102 at 80 % over white.
    const QColor shaded = rendered.pixelColor(10, 10);
    QVERIFY2(std::abs(shaded.red() - 133) <= 1 && shaded.red() == shaded.green()
            && shaded.green() == shaded.blue(),
        qPrintable(shaded.name()));
    // Inside, away from the handles: the photo itself.
    QCOMPARE(rendered.pixelColor(100, 50), QColor(Qt::white));
}

void TestCropFrame::handlesPaintInsideBoundingRect_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<bool>("pushNarrow");

    QTest::newRow("panorama 4000 x 50") << QSize(4000, 50) << false;
    QTest::newRow("picture of 3 x 2") << QSize(3, 2) << false;
    QTest::newRow("rectangle pushed narrower than two handles") << QSize(1000, 800) << true;
}

void TestCropFrame::handlesPaintInsideBoundingRect()
{
    QFETCH(QSize, photoSize);
    QFETCH(bool, pushNarrow);

    showPhoto(photoSize.width(), photoSize.height());
    CGraphicsCropItem *crop = frame();
    QVERIFY(crop);
    // Two handles fit along the shorter side.
    QVERIFY2(2 * crop->handleSizePixels() <= qMin(photoSize.width(), photoSize.height()),
        qPrintable(QString::number(crop->handleSizePixels())));

    if (pushNarrow) {
        // Shrunk to 200 x 200, then a drag whose pointer leaves the rectangle and jumps back into
        // it: the rectangle moves by the whole jump, and the clamp leaves it 30 wide, narrower
        // than the handles of 50.
        press(5, 5);
        moveTo(405, 305);
        release(405, 305);
        QCOMPARE(view->cropRect(), QRect(400, 300, 200, 200));
        press(500, 400);
        moveTo(1160, 400);
        moveTo(590, 400);
        release(590, 400);
        QCOMPARE(view->cropRect(), QRect(0, 300, 30, 200));
    }

    // Everything the frame paints lies within its bounding rectangle, or the view leaves stale
    // copies behind when the frame moves.
    const int margin = 300;
    QImage canvas(photoSize + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QRectF bounds = crop->boundingRect();
    {
        QPainter painter(&canvas);
        painter.translate(margin, margin);
        QStyleOptionGraphicsItem option;
        option.rect = bounds.toAlignedRect();
        option.exposedRect = bounds;
        crop->paint(&painter, &option, nullptr);
    }
    const QRect allowed = bounds.toAlignedRect().translated(margin, margin);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(canvas.pixel(x, y)) != 0 && !allowed.contains(x, y)) {
                QFAIL(qPrintable(QStringLiteral("painted at %1,%2, outside %3,%4 %5x%6")
                                     .arg(x - margin)
                                     .arg(y - margin)
                                     .arg(bounds.x())
                                     .arg(bounds.y())
                                     .arg(bounds.width())
                                     .arg(bounds.height())));
            }
        }
    }
}

void TestCropFrame::nullPixmapKeepsPhoto()
{
    showPhoto(300, 200);
    press(290, 190);
    moveTo(280, 185);
    release(280, 185);
    const QRect rect = view->cropRect();
    const QRectF sceneRect = view->sceneRect();

    TestSupport::CMessageBoxAnswerer answer;
    QVERIFY(!view->setImage(QPixmap()));
    QCOMPARE(answer.title, QStringLiteral("Load Warning"));
    QCOMPARE(answer.text, QStringLiteral("Cannot load image."));
    PELMARO_COMPARE_IMAGES(view->image(), photo.toImage());
    QCOMPARE(view->cropRect(), rect);
    QCOMPARE(view->sceneRect(), sceneRect);

    // An empty path fails quietly.
    QVERIFY(!view->loadImage(QString()));
}

void TestCropFrame::croppingDisabledHasNoFrame()
{
    view->setCropEnabled(false);
    showPhoto(300, 200);
    QVERIFY(!frame());
    QCOMPARE(viewScene()->items().size(), 1);
    QCOMPARE(view->cropRect(), QRect(0, 0, 0, 0));

    QSignalSpy cropped(view, &CImageGraphicsView::cropApplied);
    doubleClick(150, 100);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(cropped.count(), 0);
    QCOMPARE(view->image().size(), QSize(300, 200));
}

void TestCropFrame::resetEmptiesScene()
{
    showPhoto(300, 200);
    view->reset();
    QVERIFY(viewScene()->items().isEmpty());
    QCOMPARE(view->cropRect(), QRect(0, 0, 0, 0));
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 300, 200));

    QVERIFY(view->setImage(makePhoto(120, 90)));
    QCOMPARE(viewScene()->items().size(), 2);
    QCOMPARE(view->cropRect(), QRect(0, 0, 120, 90));
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 120, 90));
}

void TestCropFrame::fitScale()
{
    view->resize(404, 304);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->viewport()->size(), QSize(404, 304));
    QVERIFY(view->setImage(makePhoto(400, 100)));
    QCOMPARE(view->fitScale(), 1.0);

    QVERIFY(view->setImage(makePhoto(800, 100)));
    QCOMPARE(view->fitScale(), 0.5);
    view->setScale(view->fitScale());
    QCOMPARE(view->transform(), QTransform::fromScale(0.5, 0.5));
    // setImage keeps the transform.
    QVERIFY(view->setImage(makePhoto(100, 100)));
    QCOMPARE(view->transform(), QTransform::fromScale(0.5, 0.5));
    QCOMPARE(view->fitScale(), 3.0);
}

void TestCropFrame::fitScaleWithoutPhotoKeepsTransform()
{
    view->resize(404, 304);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->fitScale(), 1.0);
    view->setScale(view->fitScale());
    QCOMPARE(view->transform(), QTransform());

    view->setScale(0.0);
    QCOMPARE(view->transform(), QTransform());

    // A viewport too small to hold anything keeps the factor last applied.
    QVERIFY(view->setImage(makePhoto(100, 100)));
    view->setScale(2.0);
    view->resize(3, 3);
    QCOMPARE(view->fitScale(), 2.0);
}

QTEST_MAIN(TestCropFrame)
#include "tst_cropframe.moc"
