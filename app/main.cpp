#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>
#include <QThread>

#include "configuration.h"
#include "floss/schememanager.h"
#include "imaging/magicksetup.h"
#include "shell/applicationfonts.h"
#include "shell/quitsignals.h"
#include "wizard/mainwindow.h"

namespace {

int runWizard(int &argc, char *argv[])
{
    QApplication application(argc, argv);
    // SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program as Quit does.
    const CQuitSignals quitSignals;
    registerApplicationFonts();
    CConfiguration::create();

    // Problems with scheme files reach the user as message boxes; the pattern library knows no widgets.
    CSchemeManager::setMessageReporter(
        [](CSchemeManager::MessageKind kind, const QString &title, const QString &text) {
            if (kind == CSchemeManager::MessageKind::Critical)
                QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
            else
                QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
        });

    QPixmap splashPicture(QStringLiteral(":/Resources/splashstitch.png"));
    QSplashScreen splash(splashPicture);
    splash.show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::sleep(2);

    int result;
    {
        CMainWindow window;
        window.show();
        splash.finish(&window);
        result = runEventLoop();
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    setUpImageMagick(argv[0]);
    const int result = runWizard(argc, argv);
    // The window and its pages are gone: ImageMagick removes its temporary files as it shuts down.
    shutDownImageMagick();
    // Asked to end by a signal: the process ends by it, now that nothing is left to clean up.
    CQuitSignals::endByReceivedSignal();
    return result;
}
