#pragma once

#include <QWidget>

#include "ui_pagepreview.h"

// Preview page: the converted pattern in the editor.
class CPagePreview : public QWidget, public Ui::CPagePreview
{
    Q_OBJECT

public:
    explicit CPagePreview(QWidget *parent = nullptr);
    ~CPagePreview() override;

    void convert();
};
