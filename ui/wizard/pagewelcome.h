#pragma once

#include <QWidget>

#include "ui_pagewelcome.h"

// First page of the wizard: greets the user.
class CPageWelcome : public QWidget, public Ui::CPageWelcome
{
    Q_OBJECT

public:
    explicit CPageWelcome(QWidget *parent = nullptr);
    ~CPageWelcome() override;

public slots:
    // Opening a saved pattern is not offered; nothing is connected here.
    void setOpenMode(bool open);
};
