/*
 * Puts the feedback address into the label's text, then turns a click on one of its links into a
 * mail draft or the startAgain signal.
 */
#include "pagefinish.h"

#include <QDesktopServices>
#include <QUrl>

#include "makerinfo.h"

CPageFinish::CPageFinish(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    // Needs the label that setupUi creates; a text without %FEEDBACK% stays as it is.
    ui_labelFinish->setText(
        ui_labelFinish->text().replace(QLatin1String("%FEEDBACK%"), QLatin1String(PELMARO_FEEDBACK_ADDRESS)));
    connect(ui_labelFinish, &QLabel::linkActivated, this, &CPageFinish::openWebSite);
}

CPageFinish::~CPageFinish() = default;

void CPageFinish::openWebSite(const QString &link)
{
    // Targets are compared exactly, case included; any other link does nothing.
    if (link == QLatin1String("open_email")) {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("mailto:" PELMARO_FEEDBACK_ADDRESS "?subject=Pelmaro Customer Feedback")));
    } else if (link == QLatin1String("start_all_over")) {
        emit startAgain();
    }
}
