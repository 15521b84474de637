#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QRect>

class QGraphicsPixmapItem;
class CGraphicsCropItem;

// Shows one photo in a scene of its own whose coordinates are the photo's pixels. With cropping
// enabled a crop frame lies over the photo; a double-click inside it replaces the photo with the
// framed part.
class CImageGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CImageGraphicsView(QWidget *parent = nullptr);
    ~CImageGraphicsView() override;

    // Shows the photo (the view transform is kept). A null pixmap shows "Cannot load image." and
    // changes nothing; the result tells whether the photo is shown.
    bool setImage(const QPixmap &image);
    // Reads the photo from a file (readPhotoFile) and shows it. An opening that takes more than a
    // moment shows a window-modal progress dialog; its Cancel stops the opening and gives false
    // without a message. A picture above the pixel cap shows its size and the cap, any other
    // failure "Cannot load image."; none of these changes anything. An empty path gives false
    // without a message.
    bool loadImage(const QString &fileName);
    // Empties the scene; the stored photo and the scene rectangle stay until the next setImage.
    void reset();
    // Takes effect at the next setImage.
    void setCropEnabled(bool enabled);
    // The crop frame's rectangle in photo pixels, or QRect(0, 0, 0, 0) without a frame.
    QRect cropRect() const;
    // Zoom factor that fits the photo into the viewport less 2 pixels on each side; the current
    // factor while there is nothing to fit.
    double fitScale() const;
    // Sets the view transform to a uniform scale by the factor.
    void setScale(double factor);

    QImage image() const { return pixmap.toImage(); }

signals:
    // The framed part has replaced the photo and the view has been fitted to it.
    void cropApplied();

public slots:
    void cropAppliedSlot();

private:
    QGraphicsScene scene;
    QGraphicsPixmapItem *pixmapItem = nullptr; // owned by the scene
    CGraphicsCropItem *cropItem = nullptr; // child of pixmapItem, owned through it
    QPixmap pixmap;
    double scale = 0.0;
    bool cropEnabled = true;
};
