/*
 * Builds the page's controls from its form when the page is constructed.
 */
#include "pageimage.h"

CPageImage::CPageImage(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

CPageImage::~CPageImage() = default;

void CPageImage::resetView()
{
}
