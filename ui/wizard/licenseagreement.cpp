/*
 * Keeps the OK button enabled exactly while the agree box is ticked, and reports the box's state.
 */
#include "licenseagreement.h"

CLicenseAgreement::CLicenseAgreement(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    btnOk->setEnabled(false);
}

CLicenseAgreement::~CLicenseAgreement() = default;

bool CLicenseAgreement::isAgreed() const
{
    return checkAgree->isChecked();
}

void CLicenseAgreement::on_checkAgree_toggled(bool checked)
{
    btnOk->setEnabled(checked);
}
