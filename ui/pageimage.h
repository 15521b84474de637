#pragma once

#include <QWidget>

#include "ui_pageimage.h"

// Image page: import, rotate and crop the photo.
class CPageImage : public QWidget, public Ui::CPageImage
{
    Q_OBJECT

public:
    explicit CPageImage(QWidget *parent = nullptr);
    ~CPageImage() override;

    // Empties the photo view (start all over).
    void resetView();

signals:
    void updateNavigation();
    void updateScale();
};
