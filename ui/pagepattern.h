#pragma once

#include <QWidget>

#include "ui_pagepattern.h"

// Pattern page: floss scheme, size and colour limit with a live preview.
class CPagePattern : public QWidget, public Ui::CPagePattern
{
    Q_OBJECT

public:
    explicit CPagePattern(QWidget *parent = nullptr);
    ~CPagePattern() override;

    void updatePreview();
    void updateScale();
};
