#pragma once

#include <QWidget>

#include "ui_pageimage.h"

// Image page: imports a photo, rotates it in quarter turns or crops it, and publishes the result
// to the configuration (CFG_IMAGE, CFG_IMAGE_MODIFIED and the default pattern scale).
class CPageImage : public QWidget, public Ui::CPageImage
{
    Q_OBJECT

public:
    explicit CPageImage(QWidget *parent = nullptr);
    ~CPageImage() override;

    // Empties the photo view (start all over).
    void resetView();

signals:
    // After every browse, whether or not a photo was loaded.
    void updateNavigation();
    // The default pattern scale has been stored for a new photo.
    void updateScale();

public slots:
    void on_buttonBrowseImage_clicked();
    void on_buttonRotateLeft_clicked();
    void on_buttonRotateRight_clicked();
    // Stores the view's photo as CFG_IMAGE, marks it modified and recomputes the default scale.
    void imageModified();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows the stored photo turned by the angle in degrees (90 right, 270 left).
    void rotate(qreal degrees);
};
