#pragma once

#include <QWidget>

#include "ui_pagefinish.h"

// Last page of the wizard: links to start all over and to write to the maker.
class CPageFinish : public QWidget, public Ui::CPageFinish
{
    Q_OBJECT

public:
    explicit CPageFinish(QWidget *parent = nullptr);
    ~CPageFinish() override;

signals:
    void startAgain();

public slots:
    // Acts on the target of a link of the page's text: "open_email" or "start_all_over".
    void openWebSite(const QString &link);
};
