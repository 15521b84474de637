/*
 * Creates the form's widgets under the page, whose destruction also deletes them.
 */
#include "pagepreview.h"

CPagePreview::CPagePreview(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

CPagePreview::~CPagePreview() = default;

void CPagePreview::convert()
{
}
