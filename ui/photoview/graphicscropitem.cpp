#include "graphicscropitem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

CGraphicsCropItem::CGraphicsCropItem(QGraphicsItem *parent)
    : QGraphicsItem(parent)
{
    const QRectF photo = parent ? parent->boundingRect() : QRectF();
    cropRectangle
        = QRect(qRound(photo.left()), qRound(photo.top()), qRound(photo.width()), qRound(photo.height()));
    imageSize = cropRectangle.size();
    // Two handles fit side by side along the photo's shorter side, so that on a small photo they
    // leave it visible.
    handleSize = std::min(
        std::max(30, int(imageSize.width() * 0.05)), std::min(imageSize.width(), imageSize.height()) / 2);
    if (scene())
        grabMouse();
}

CGraphicsCropItem::~CGraphicsCropItem() = default;

QRectF CGraphicsCropItem::boundingRect() const
{
    // The photo, and what the frame draws beyond it: the outline's outer half pixel and the
    // handles of a rectangle narrower than two of them.
    QRectF bounds = QRectF(cropRectangle).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (const QRect &handle : handleRects())
        bounds = bounds.united(handle);
    return parentItem() ? bounds.united(parentItem()->boundingRect()) : bounds;
}

std::array<QRect, 4> CGraphicsCropItem::handleRects() const
{
    const int l = cropRectangle.left();
    const int t = cropRectangle.top();
    const int r = cropRectangle.right();
    const int b = cropRectangle.bottom();
    const int h = handleSize;
    return { QRect(l, t, h, h), QRect(r - h, t, h, h), QRect(l, b - h, h, h), QRect(r - h, b - h, h, h) };
}

void CGraphicsCropItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();

    QPainterPath framePath;
    framePath.addRect(
        QRectF(cropRectangle.left(), cropRectangle.top(), cropRectangle.width(), cropRectangle.height()));

    // The photo outside the rectangle; the bounding rectangle may reach beyond the photo.
    QPainterPath shade;
    shade.addRect(QRectF(QPointF(0, 0), QSizeF(imageSize)));
    painter->fillPath(shade.subtracted(framePath), QBrush(QColor(102, 102, 102, 204)));

    painter->setPen(
        QPen(QBrush(QColor(221, 221, 221, 255)), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(framePath);

    if (thirdsVisible && mousePressed) {
        const float third = 1.0f / 3.0f;
        const int l = cropRectangle.left();
        const int t = cropRectangle.top();
        const int w = cropRectangle.width();
        const int h = cropRectangle.height();
        painter->setPen(QPen(QBrush(QColor(153, 153, 153, 128)), 1.0));
        for (int i = 1; i <= 2; ++i) {
            const qreal y = t + h * double(third) * i;
            const qreal x = l + w * double(third) * i;
            painter->drawLine(QPointF(l, y), QPointF(l + w, y));
            painter->drawLine(QPointF(x, t), QPointF(x, t + h));
        }
    }

    // The handles lie inside the rectangle at its corners; a missing image draws nothing.
    const QSize handle(handleSize, handleSize);
    const QPixmap nw = QPixmap(QStringLiteral(":/Resources/cropNW.png"))
                           .scaled(handle, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPixmap ne = QPixmap(QStringLiteral(":/Resources/cropNE.png"))
                           .scaled(handle, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::array<QRect, 4> handles = handleRects();
    painter->drawPixmap(handles[0].topLeft(), nw);
    painter->drawPixmap(handles[1].topLeft(), ne);
    painter->drawPixmap(handles[2].topLeft(), ne);
    painter->drawPixmap(handles[3].topLeft(), nw);

    painter->restore();
}

void CGraphicsCropItem::setFrameVisible(bool visible)
{
    setVisible(visible);
    if (visible && scene())
        grabMouse();
}

void CGraphicsCropItem::setThirdsVisible(bool visible)
{
    thirdsVisible = visible;
    update();
}

int CGraphicsCropItem::handleAt(const QPoint &point) const
{
    const int l = cropRectangle.left();
    const int t = cropRectangle.top();
    const int w = cropRectangle.width();
    const int h = cropRectangle.height();
    const int k = handleSize / 2;
    const int side = 2 * handleSize;

    if (QRect(l + w - handleSize, t + h - handleSize, side, side).contains(point))
        return HANDLE_BOTTOM_RIGHT;
    if (QRect(l - k, t + h - handleSize, side, side).contains(point))
        return HANDLE_BOTTOM_LEFT;
    if (QRect(l + w - handleSize, t - k, side, side).contains(point))
        return HANDLE_TOP_RIGHT;
    if (QRect(l - k, t - k, side, side).contains(point))
        return HANDLE_TOP_LEFT;
    return HANDLE_NONE;
}

QCursor CGraphicsCropItem::cursorAt(const QPoint &point) const
{
    switch (handleAt(point)) {
    case HANDLE_BOTTOM_RIGHT:
    case HANDLE_TOP_LEFT: return QCursor(Qt::SizeFDiagCursor);
    case HANDLE_BOTTOM_LEFT:
    case HANDLE_TOP_RIGHT: return QCursor(Qt::SizeBDiagCursor);
    default: break;
    }
    return QCursor(cropRectangle.contains(point) ? Qt::SizeAllCursor : Qt::ForbiddenCursor);
}

void CGraphicsCropItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mousePressEvent(event);
    event->accept();

    mousePressed = true;
    activeHandle = HANDLE_NONE;
    if (event->buttons() & Qt::LeftButton)
        activeHandle = handleAt(event->pos().toPoint());
    update();
}

void CGraphicsCropItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseMoveEvent(event);

    // Only a drag that began with a press on this frame moves it. The frame that replaces a cropped
    // one still receives the rest of the double-click (moves with the button held, the release),
    // and the view replays the last mouse event when it refits; those events' previous positions
    // lie on the photo before the crop.
    if (!mousePressed)
        return;

    const QPoint position = event->pos().toPoint();
    const QPoint last = event->lastPos().toPoint();
    int dx = position.x() - last.x();
    int dy = position.y() - last.y();
    const int minimum = 2 * handleSize + 4;
    const QRect before = cropRectangle;
    int w = cropRectangle.width();
    int h = cropRectangle.height();

    if (activeHandle == HANDLE_NONE
        && (!cropRectangle.contains(position) || !(event->buttons() & Qt::LeftButton)))
        return;
    // The handles may move beyond the photo: the bounding rectangle follows the rectangle.
    prepareGeometryChange();

    switch (activeHandle) {
    case HANDLE_NONE: cropRectangle.translate(dx, dy); break;
    case HANDLE_TOP_LEFT:
        dy = std::min(dy, h - minimum);
        dx = std::min(dx, w - minimum);
        w -= 2 * dx;
        h -= 2 * dy;
        cropRectangle.translate(dx, dy);
        break;
    case HANDLE_TOP_RIGHT:
        dy = std::min(dy, h - minimum);
        w += 2 * dx;
        h -= 2 * dy;
        if (w > minimum)
            cropRectangle.translate(-dx, dy);
        break;
    case HANDLE_BOTTOM_LEFT:
        dx = std::min(dx, w - minimum);
        w -= 2 * dx;
        h += 2 * dy;
        if (h > minimum)
            cropRectangle.translate(dx, -dy);
        break;
    case HANDLE_BOTTOM_RIGHT:
        w += 2 * dx;
        h += 2 * dy;
        if (w > minimum)
            cropRectangle.translate(-dx, 0);
        if (h > minimum)
            cropRectangle.translate(0, -dy);
        break;
    default: break;
    }

    cropRectangle.setWidth(std::max(w, minimum));
    cropRectangle.setHeight(std::max(h, minimum));

    if (cropRectangle.left() < 0)
        cropRectangle.setLeft(0);
    if (cropRectangle.top() < 0)
        cropRectangle.setTop(0);
    if (cropRectangle.right() > imageSize.width() - 1)
        cropRectangle.setRight(imageSize.width() - 1);
    if (cropRectangle.bottom() > imageSize.height() - 1)
        cropRectangle.setBottom(imageSize.height() - 1);

    // A pointer that jumps back into the rectangle from far away could carry it off the photo.
    if (cropRectangle.isEmpty())
        cropRectangle = before;

    update();
}

void CGraphicsCropItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseReleaseEvent(event);

    activeHandle = HANDLE_NONE;
    mousePressed = false;
    update();
}

void CGraphicsCropItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // The base handling runs the press handling.
    QGraphicsItem::mouseDoubleClickEvent(event);

    if (cropRectangle.contains(event->pos().toPoint())) {
        // The crop takes the rectangle as it is now: the rest of this gesture, which may arrive
        // before the crop is carried out, no longer moves it.
        activeHandle = HANDLE_NONE;
        mousePressed = false;
        emit cropApplied(); // may lead to this frame's deletion: nothing may follow
    }
}
