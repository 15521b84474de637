/*
 * Sets up the form; the window pointer stays null until setMainWindow().
 */
#include "pageprint.h"

CPagePrint::CPagePrint(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

CPagePrint::~CPagePrint() = default;

void CPagePrint::setMainWindow(CMainWindow *window)
{
    // Not owned: the destructor leaves the window alone.
    mainWindow = window;
}
