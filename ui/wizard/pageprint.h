#pragma once

#include <QWidget>

#include "ui_pageprint.h"

// Print page: the sections, cover texts and chart style of the PDF document. "Create PDF" stores
// the choices in the configuration and runs the main window's PDF export.
class CPagePrint : public QWidget, public Ui::CPagePrint
{
    Q_OBJECT

public:
    explicit CPagePrint(QWidget *parent = nullptr);
    ~CPagePrint() override;

    // The main window (a CMainWindow) whose export the button runs; not owned.
    void setMainWindow(QWidget *window);

private slots:
    void on_printSetup_clicked();

private:
    QWidget *mainWindow = nullptr;
};
