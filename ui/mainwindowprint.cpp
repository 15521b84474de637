// PDF export members of the main window.
#include "mainwindow.h"

#include <QPainter>

void CMainWindow::printPattern()
{
    createPdf();
}

void CMainWindow::createPdf()
{
}
