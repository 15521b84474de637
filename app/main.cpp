#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <QThread>

#include "applicationfonts.h"
#include "configuration.h"
#include "mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    registerApplicationFonts();
    CConfiguration::create();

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
        result = QApplication::exec();
    }
    return result;
}
