#pragma once

#include <QDialog>

#include "ui_licenseagreement.h"

// The licence shown on the first run; OK only once the agree box is ticked.
class CLicenseAgreement : public QDialog, public Ui::CLicenseAgreement
{
    Q_OBJECT

public:
    explicit CLicenseAgreement(QWidget *parent = nullptr);
    ~CLicenseAgreement() override;

    bool isAgreed() const;

private slots:
    void on_checkAgree_toggled(bool checked);
};
