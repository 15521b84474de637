/*
 * Hands the page's widget states to the PDF export through CConfiguration, since printPattern() is
 * called without arguments.
 */
#include "pageprint.h"

#include "configuration.h"
#include "mainwindow.h"

CPagePrint::CPagePrint(QWidget *parent)
    : QWidget(parent)
{
    // Also connects the printSetup button to on_printSetup_clicked() by name, so renaming only one
    // of them breaks the button.
    setupUi(this);
}

CPagePrint::~CPagePrint() = default;

void CPagePrint::setMainWindow(QWidget *window)
{
    mainWindow = window;
}

void CPagePrint::on_printSetup_clicked()
{
    const int mode = printSymbols->isChecked() ? PRINT_BW_SYMBOLS : PRINT_COLOR_BLOCKS;

    CConfiguration::set(CFG_PRINT_COVER, enableCover->isChecked());
    CConfiguration::set(CFG_PRINT_FLOSS_LIST, enableList->isChecked());
    CConfiguration::set(CFG_PRINT_PATTERN, enablePattern->isChecked());
    CConfiguration::set(CFG_COVER_TITLE, editTitle->text());
    CConfiguration::set(CFG_COVER_AUTHOR, editAuthor->text());
    CConfiguration::set(CFG_COVER_COPYRIGHT, editCopyright->text());
    CConfiguration::set(CFG_COVER_INSTRUCTIONS, editInstructions->toPlainText());
    CConfiguration::set(CFG_PRINT_MODE, mode);

    // With no window set, or one of another type, the cast gives null: the choices stay stored but
    // no export runs.
    if (auto *window = qobject_cast<CMainWindow *>(mainWindow))
        window->printPattern();
}
