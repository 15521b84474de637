/*
 * Shows a scaled thumbnail with a frame over the part in view, and turns mouse drags into pattern
 * positions. Cells come in through setVisibleCells(), which scales them to thumbnail pixels;
 * moveFrame() goes the other way and emits clicked(). Both directions use thumbnailSize and
 * scaledSize, so a new thumbnail needs a setVisibleCells() call after setThumbnail() before
 * dragging. Painting rescales the image each time and refreshes scaledSize and offset.
 */
#include "navigator.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

Q_LOGGING_CATEGORY(lcNavigator, "pelmaro.navigator")

namespace {

// Transform taking the corners of (0, 0, from) onto those of (0, 0, to); identity when either is empty.
QTransform rectToRect(const QSize &from, const QSize &to)
{
    QTransform transform;
    const auto corners = [](const QSize &size) {
        return QPolygonF({ QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
            QPointF(0, size.height()) });
    };
    const QPolygonF source = corners(from);
    const QPolygonF target = corners(to);
    // Sizes with a zero side give a degenerate quad that cannot be mapped, and the identity stands
    // in for it.
    if (!QTransform::quadToQuad(source, target, transform))
        return QTransform();
    return transform;
}

} // namespace

// A default QSize is (-1, -1), so both sizes are set to zero explicitly.
CNavigator::CNavigator(QWidget *parent)
    : QLabel(parent)
    , thumbnailSize(0, 0)
    , scaledSize(0, 0)
    , dragging(false)
{ }

CNavigator::~CNavigator() = default;

void CNavigator::setThumbnail(const QPixmap &pixmap)
{
    // Pixmaps share their pixels until one is changed, and the navigator never changes its own.
    thumbnail = pixmap;
}

QPixmap CNavigator::scaledThumbnail()
{
    const QPixmap scaled = thumbnail.scaled(width(), height(), Qt::KeepAspectRatio, Qt::FastTransformation);
    scaledSize = scaled.size();
    // Centres the image: 100 x 50 cells in a 200 x 200 widget scale to 200 x 100 at offset (0,
    // 50).
    offset = QPoint(width() / 2 - scaled.width() / 2, height() / 2 - scaled.height() / 2);
    return scaled;
}

void CNavigator::setVisibleCells(const QRect &cells)
{
    // During a drag the mouse owns the frame; a report of the scrolled position would pull it away
    // from the pointer.
    if (dragging)
        return;
    if (!thumbnail.isNull()) {
        qCDebug(lcNavigator) << thumbnail.width();
        qCDebug(lcNavigator) << thumbnail.height();
        // Called for scaledSize and offset only, which the mapping below needs.
        scaledThumbnail();
        thumbnailSize = thumbnail.size();
        visibleFrame = rectToRect(thumbnailSize, scaledSize).mapRect(cells);
    }
    update();
}

void CNavigator::moveFrame(const QPoint &p)
{
    visibleFrame.moveCenter(p - offset);
    if (visibleFrame.left() < 0)
        visibleFrame.moveLeft(0);
    if (visibleFrame.top() < 0)
        visibleFrame.moveTop(0);
    // A frame 40 pixels wide on a 200 pixel thumbnail stops at left 160.
    if (visibleFrame.left() + visibleFrame.width() > scaledSize.width() - 1)
        visibleFrame.moveLeft(scaledSize.width() - visibleFrame.width());
    if (visibleFrame.top() + visibleFrame.height() > scaledSize.height() - 1)
        visibleFrame.moveTop(scaledSize.height() - visibleFrame.height());
    update();

    const QRect corner(visibleFrame.topLeft(), QSize(0, 0));
    emit clicked(rectToRect(scaledSize, thumbnailSize).mapRect(corner).topLeft());
}

void CNavigator::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        setCursor(Qt::SizeAllCursor);
        moveFrame(event->position().toPoint());
        // Set after moveFrame(), so a setVisibleCells() call made directly in answer to this first
        // clicked() still takes effect.
        dragging = true;
    } else if (event->button() == Qt::RightButton) {
        update();
    }
    event->accept();
}

void CNavigator::mouseReleaseEvent(QMouseEvent * /*event*/)
{
    setCursor(Qt::ArrowCursor);
    dragging = false;
}

void CNavigator::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry the held buttons in buttons(); button() is Qt::NoButton for them.
    if (event->buttons() & Qt::LeftButton)
        moveFrame(event->position().toPoint());
}

void CNavigator::paintEvent(QPaintEvent *event)
{
    if (thumbnail.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const QPixmap scaled = scaledThumbnail();
    QPainter painter(this);
    painter.translate(offset);
    painter.drawPixmap(0, 0, scaled);
    // No frame is drawn when it would cover the whole thumbnail or is empty.
    if ((visibleFrame.width() < scaled.width() || visibleFrame.height() < scaled.height())
        && visibleFrame.width() != 0 && visibleFrame.height() != 0) {
        painter.setPen(QPen(QBrush(Qt::red), 0));
        painter.drawRect(visibleFrame);
    }
}
