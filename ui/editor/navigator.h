#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

// Thumbnail of the whole pattern with a red frame around the cells the editor shows. Dragging the
// frame with the left button emits clicked() with the cell under the frame's top-left corner.
class CNavigator : public QLabel
{
    Q_OBJECT

public:
    explicit CNavigator(QWidget *parent = nullptr);
    ~CNavigator() override;

    // The pattern image, one pixel per cell. Keeps a copy (sharing the pixels); neither recomputes the
    // frame nor repaints.
    void setThumbnail(const QPixmap &pixmap);

public slots:
    // cells: the rectangle of pattern cells (columns, rows) that the editor shows.
    void setVisibleCells(const QRect &cells);

signals:
    // pos: the pattern cell (column, row) at the frame's top-left corner.
    void clicked(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Scales the thumbnail to the widget and stores scaledSize and offset; returns the scaled image.
    QPixmap scaledThumbnail();
    // p: a widget point.
    void moveFrame(const QPoint &p);

    QRect visibleFrame; // pixels of the drawn thumbnail
    QSize thumbnailSize; // cells
    QSize scaledSize; // pixels
    bool dragging;
    QPoint offset; // widget pixels of the drawn thumbnail's top-left corner
    QPixmap thumbnail;

    friend class tst_Navigator;
};
