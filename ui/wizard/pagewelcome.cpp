/*
 * Builds the page from its Designer form; setOpenMode() ignores its argument.
 */
#include "pagewelcome.h"

CPageWelcome::CPageWelcome(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

CPageWelcome::~CPageWelcome() = default;

void CPageWelcome::setOpenMode(bool open)
{
    Q_UNUSED(open);
}
