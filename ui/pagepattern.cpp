#include "pagepattern.h"

CPagePattern::CPagePattern(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

CPagePattern::~CPagePattern() = default;

void CPagePattern::updatePreview()
{
}

void CPagePattern::updateScale()
{
}
