#pragma once

#include <QCursor>
#include <QGraphicsItem>
#include <QObject>
#include <QRect>
#include <QSize>

#include <array>

// Corner being dragged.
enum {
    HANDLE_NONE = 0, // no corner: a drag moves the whole rectangle
    HANDLE_TOP_LEFT = 1,
    HANDLE_TOP_RIGHT = 2,
    HANDLE_BOTTOM_LEFT = 3,
    HANDLE_BOTTOM_RIGHT = 4
};

// Gives the crop frame its signal.
class CGraphicsCropItemObject : public QObject
{
    Q_OBJECT

public:
    CGraphicsCropItemObject() = default;

signals:
    // The user asked for the part inside the frame (a double-click inside it).
    void cropApplied();
};

// Crop frame over the photo item, its parent. It works in the photo's pixels and takes the scene's
// mouse grab, so it receives every mouse event of the view. A drag inside the rectangle moves it, a
// drag from a corner resizes it about its centre; the rectangle never leaves the photo.
class CGraphicsCropItem : public QGraphicsItem, public CGraphicsCropItemObject
{
public:
    // parent is the photo item (which owns the frame); the frame starts as the whole photo.
    explicit CGraphicsCropItem(QGraphicsItem *parent);
    ~CGraphicsCropItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // In photo pixels.
    QRect cropRect() const { return cropRectangle; }
    // Showing the frame takes the mouse grab again.
    void setFrameVisible(bool visible);
    // Cursor shape for a point in photo pixels: a resize shape over a corner area, a move shape
    // inside the rectangle, forbidden elsewhere.
    QCursor cursorAt(const QPoint &point) const;
    // Rule-of-thirds lines while the mouse is pressed; off unless switched on.
    void setThirdsVisible(bool visible);

    // Side of a corner handle, in photo pixels.
    int handleSizePixels() const { return handleSize; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // Handle code of the first corner area holding the point, HANDLE_NONE for none.
    int handleAt(const QPoint &point) const;
    // Where the handle images go, in photo pixels: top-left, top-right, bottom-left, bottom-right.
    std::array<QRect, 4> handleRects() const;

    int activeHandle = HANDLE_NONE;
    QRect cropRectangle; // the crop rectangle, in photo pixels
    bool mousePressed = false;
    QSize imageSize; // bound for the right and bottom edges
    int handleSize = 30; // in photo pixels
    bool thirdsVisible = false;
};
