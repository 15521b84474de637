#pragma once

#include <QWidget>

#include "ui_pageprint.h"

class CMainWindow;

// Print page: the choices of the PDF document.
class CPagePrint : public QWidget, public Ui::CPagePrint
{
    Q_OBJECT

public:
    explicit CPagePrint(QWidget *parent = nullptr);
    ~CPagePrint() override;

    void setMainWindow(CMainWindow *window);

private:
    CMainWindow *mainWindow = nullptr;
};
