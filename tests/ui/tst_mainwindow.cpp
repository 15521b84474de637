/*
 * Drives a picture-to-pattern wizard through its real main window and pages and checks pages,
 * settings, messages and cursors. main() picks one of three roles from the environment: the test
 * run itself, or one of two child processes that the tests start from this same executable on a
 * settings folder of their own. Tests press buttons or set the page by hand, then read the widgets
 * and the static configuration. The settings store and the configuration outlive a single test, so
 * both are reset before each one. Timers and dialog answerers are set up before a step that
 * blocks, because they act from inside its event processing.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "configuration.h"
#include "patterntestsupport.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "wizard/licenseagreement.h"
#include "wizard/mainwindow.h"
#include "wizard/pagefinish.h"
#include "wizard/pageimage.h"
#include "wizard/pagepattern.h"
#include "wizard/pagepreview.h"
#include "wizard/pagewelcome.h"

namespace {

// Empties the stored settings and by default puts the accepted licence back. Without that value,
// building a CMainWindow would stop in the modal agreement, which the ordinary tests do not
// answer.
void clearSettings(bool licenseAccepted = true)
{
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    settings.clear();
    if (licenseAccepted)
        settings.setValue(QStringLiteral("License"), true);
    settings.sync();
}

// Answers the agreement dialog once it is the active modal widget.
void answerAgreement(bool accept)
{
    // The caller arms this before it builds the window, whose construction blocks in the
    // agreement; the timer then fires in the dialog's own event loop. If the agreement is not yet
    // the active modal widget, the function arms itself again for another 50 ms.
    QTimer::singleShot(50, [accept] {
        auto *dialog = qobject_cast<CLicenseAgreement *>(QApplication::activeModalWidget());
        if (!dialog) {
            answerAgreement(accept);
            return;
        }
        if (accept) {
            // The box has to be ticked first: btnOk is disabled until then and would ignore the
            // click.
            dialog->checkAgree->setChecked(true);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        }
    });
}

// Child mode: build the real main window on a fresh settings store and answer the agreement.
int runAgreementChild(const QByteArray &mode, int argc, char **argv)
{
    QApplication app(argc, argv);
    CConfiguration::create();
    answerAgreement(mode == "accept");
    {
        // The block ends the window's life before the application object goes, so whatever it
        // stores on the way out is written before the parent reads the file.
        CMainWindow window;
    }
    // Reached after an accepted agreement. The parent expects exit code 1 for a declined one, so
    // in that case the process has to end while the window is being built, before this return.
    return 0;
}

// Child mode: build the main window on the settings store and the screens the parent set up and
// print its geometry and the desktop's as "x y width height" lines.
int runGeometryChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    CConfiguration::create();
    CMainWindow window;
    // The virtual geometry spans all screens together, which is the area the parent's expected
    // rectangles refer to.
    const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    // The order matters to the parent: it reads the first line as the window and the second as the
    // desktop, each as four numbers parted by single spaces.
    std::printf("%d %d %d %d\n%d %d %d %d\n", window.x(), window.y(), window.width(), window.height(),
        desktop.x(), desktop.y(), desktop.width(), desktop.height());
    return 0;
}

} // namespace

// Stands in for the mail program: registered as the handler for mailto links, it records the
// addresses it is asked to open instead of opening them.
class MailCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by its name, given as a string, so a rename has to be made
    // in finishLinks() too; the compiler would not notice.
    void open(const QUrl &url) { urls.append(url); }
};

// Qt Test runs the private slots as tests, takes their rows from the slot of the same name ending
// in _data, and calls init() and cleanup() around each row.
class TestMainWindow : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void init();
    void cleanup();

    void navigation_data();
    void navigation();
    void imagePageNextNeedsPicture();
    void buttonsAtTheEnds();
    void pageLabelsFollowCurrentPage();
    void settingsRoundTrip();
    void maximisedKeepsNormalSize();
    void oversizeGeometryClamped();
    void storedGeometryPulledOntoDesktop_data();
    void storedGeometryPulledOntoDesktop();
    void restartResetsAllButFolders();
    void restartKeepsFoldersOfThisRun();
    void agreementDialog();
    void agreementFirstStart_data();
    void agreementFirstStart();
    void nextConvertsChangedPicture();
    void conversionProgress();
    void conversionErrorKeepsImagePage();
    void pictureBeyondImageMagickSidesRefused_data();
    void pictureBeyondImageMagickSidesRefused();
    void cancelledStitchesStayOnPatternPage();
    void clicksDuringStepsAreDropped_data();
    void clicksDuringStepsAreDropped();
    void stitchConversionErrorKeepsPattern();
    void messagesWithoutBusyCursor_data();
    void messagesWithoutBusyCursor();
    void finishLinks_data();
    void finishLinks();
    void welcomeAndFinishTexts();
    void eventLoopEndsWithWindow_data();
    void eventLoopEndsWithWindow();
};

// Clears what a test can leave behind outside its own objects: the settings on disk and the
// configuration in memory. Without both, a picture or folder of one test would show up in the
// next.
void TestMainWindow::init()
{
    clearSettings();
    CConfiguration::reset();
}

// Runs after the test's local windows are gone, so it also wipes what they stored while being
// destroyed.
void TestMainWindow::cleanup()
{
    clearSettings();
}

void TestMainWindow::navigation_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("backShown");
    QTest::addColumn<bool>("nextShown");
    QTest::addColumn<bool>("nextEnabled");

    QTest::newRow("welcome") << 0 << false << true << true;
    QTest::newRow("image without picture") << 1 << true << true << false;
    QTest::newRow("pattern") << 2 << true << true << true;
    QTest::newRow("preview") << 3 << true << true << true;
    QTest::newRow("print") << 4 << true << true << true;
    // Next is hidden on the last page, so the final value of this row is not compared.
    QTest::newRow("finish") << 5 << true << false << true;
}

// The current page is held twice, in currentPage and in the stacked widget, so a test that jumps
// to a page sets both before it asks for the buttons to be updated.
void TestMainWindow::navigation()
{
    QFETCH(int, page);
    QFETCH(bool, backShown);
    QFETCH(bool, nextShown);
    QFETCH(bool, nextEnabled);

    CMainWindow window;
    window.currentPage = page;
    window.ui_stackedWidget->setCurrentIndex(page);
    window.updateNavigation();
    // The window is not shown here, so isVisible() would be false for each button; isHidden()
    // tells whether the button itself was hidden.
    QCOMPARE(!window.btnPrevious->isHidden(), backShown);
    QCOMPARE(!window.btnNext->isHidden(), nextShown);
    if (nextShown)
        QCOMPARE(window.btnNext->isEnabled(), nextEnabled);
    QVERIFY(window.btnFinish->isHidden());
    QVERIFY(!window.btnQuit->isHidden());
}

void TestMainWindow::imagePageNextNeedsPicture()
{
    CMainWindow window;
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 1);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 1);
    QVERIFY(!window.btnNext->isEnabled());

    QPixmap picture(30, 20);
    picture.fill(Qt::green);
    CConfiguration::set(CFG_IMAGE, picture);
    // The picture was put into the configuration directly, not through the page, so the page's
    // signal is raised by hand to make the window look at its buttons again.
    emit window.widgetImage->updateNavigation();
    QVERIFY(window.btnNext->isEnabled());
}

void TestMainWindow::buttonsAtTheEnds()
{
    CMainWindow window;
    // Back is hidden on the first page and cannot be clicked, so its slot is called by name.
    // invokeMethod() returns false if no such slot exists, which makes a renamed slot fail here.
    QVERIFY(QMetaObject::invokeMethod(&window, "on_btnPrevious_clicked"));
    QCOMPARE(window.currentPage, 0);

    window.currentPage = 5;
    window.ui_stackedWidget->setCurrentIndex(5);
    // The same at the other end: from page 5, the last, the Next slot must leave both page values
    // alone. The visible Back button then has to lead to page 4.
    QVERIFY(QMetaObject::invokeMethod(&window, "on_btnNext_clicked"));
    QCOMPARE(window.currentPage, 5);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 5);

    QTest::mouseClick(window.btnPrevious, Qt::LeftButton);
    QCOMPARE(window.currentPage, 4);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 4);
}

// Looks for the colour as text in the style sheets, so even the spaces inside "rgb(...)" count.
// The first colour marks the current page and the second the others; one Next must swap them
// between the two labels.
void TestMainWindow::pageLabelsFollowCurrentPage()
{
    CMainWindow window;
    QVERIFY(window.ui_labelWelcome->styleSheet().contains(QLatin1String("rgb(249, 188, 115)")));
    QVERIFY(window.ui_labelImage->styleSheet().contains(QLatin1String("rgb(109, 7, 53)")));
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QVERIFY(window.ui_labelImage->styleSheet().contains(QLatin1String("rgb(249, 188, 115)")));
    QVERIFY(window.ui_labelWelcome->styleSheet().contains(QLatin1String("rgb(109, 7, 53)")));
    QCOMPARE(window.windowTitle(), QStringLiteral("Pelmaro 1.0"));
}

void TestMainWindow::settingsRoundTrip()
{
    QTemporaryDir folder;
    {
        CMainWindow window;
        window.resize(1100, 760);
        window.move(20, 30);
        // Set after the window is built, because building one loads the stored folders into the
        // configuration, as the end of this test relies on.
        CConfiguration::set(CFG_LAST_OPEN_FOLDER, folder.path());
        CConfiguration::set(CFG_LAST_SAVE_FOLDER, QStringLiteral("/tmp/save"));
    }
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    // Read after the block has destroyed the window, which was neither shown nor closed:
    // destroying it has to be enough to store its geometry and folders.
    QCOMPARE(settings.value(QStringLiteral("WindowSize")).toSize(), QSize(1100, 760));
    QCOMPARE(settings.value(QStringLiteral("WindowMaximized")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("LastOpenFolder")).toString(), folder.path());
    QCOMPARE(settings.value(QStringLiteral("License")).toBool(), true);

    // Empties the configuration in memory, so that the folders found below can only have come from
    // the settings store by way of the new window.
    CConfiguration::reset();
    CMainWindow window;
    QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), folder.path());
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), QStringLiteral("/tmp/save"));
}

void TestMainWindow::maximisedKeepsNormalSize()
{
    {
        QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
        // A little above the window's smallest size of 1020 x 739, so the minimum does not alter
        // it and it can be compared exactly later.
        settings.setValue(QStringLiteral("WindowSize"), QSize(1030, 745));
    }
    {
        CMainWindow window;
        window.showMaximized();
        // The window system may report the new state later than the call, so the test keeps
        // processing events until it arrives or the time runs out.
        QTRY_VERIFY(window.isMaximized());
    }
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    QCOMPARE(settings.value(QStringLiteral("WindowMaximized")).toBool(), true);
    // The stored size must remain that of the normal window. If the maximised size were stored,
    // leaving the maximised state after the next start would give back a window as large as the
    // screen.
    QCOMPARE(settings.value(QStringLiteral("WindowSize")).toSize(), QSize(1030, 745));

    // The next start shows the window maximised already while it is being built.
    CMainWindow window;
    QVERIFY(window.isVisible());
    QTRY_VERIFY(window.isMaximized());
}

void TestMainWindow::oversizeGeometryClamped()
{
    const QSize desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry().size();
    {
        QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
        // 500 pixels wider than the desktop, so the window cannot fit at any x, whatever screen
        // the tests run on.
        settings.setValue(QStringLiteral("WindowSize"), QSize(desktop.width() + 500, 300));
        settings.setValue(QStringLiteral("WindowPosition"), QPoint(40, 50));
    }
    CMainWindow window;
    // Width overflowed: x goes to 0 and the width to the desktop's; the height is kept (minimum size
    // permitting).
    QCOMPARE(window.pos().x(), 0);
    // The smallest width wins over the desktop's: on a desktop 800 pixels wide, a window with a
    // minimum of 1020 ends up 1020 wide.
    QCOMPARE(window.width(), qMax(desktop.width(), window.minimumWidth()));
}

void TestMainWindow::storedGeometryPulledOntoDesktop_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");

    // Two screens: 1280 x 1024 at (-1280, 200) left of 1920 x 1080 at (0, 0). The desktop is
    // (-1280, 0, 3200, 1224); the window's smallest size is 1020 x 739.
    const QSize normal(1100, 800);
    // From x -1000 to 100 and y 300 to 1100 the window lies inside the desktop, so nothing changes
    // although it reaches across two screens.
    QTest::newRow("on the left screen") << QPoint(-1000, 300) << normal << QRect(-1000, 300, 1100, 800);
    // Only x is pulled in. The rectangle around all screens is what counts: y 100 is kept even
    // though the left screen itself starts at 200.
    QTest::newRow("left of the desktop") << QPoint(-3000, 100) << normal << QRect(-1280, 100, 1100, 800);
    QTest::newRow("above the desktop") << QPoint(100, -500) << normal << QRect(100, 0, 1100, 800);
    // 1900 + 1100 = 3000 lies past the right edge at -1280 + 3200 = 1920. The window goes to the
    // desktop's left edge, not to 820, where it would just fit.
    QTest::newRow("past the right edge") << QPoint(1900, 100) << normal << QRect(-1280, 100, 1100, 800);
    // 1000 + 800 = 1800 lies below the bottom edge at 1224, so y goes to the top edge while x
    // stays.
    QTest::newRow("past the bottom edge") << QPoint(100, 1000) << normal << QRect(100, 0, 1100, 800);
    QTest::newRow("x plus width beyond int")
        << QPoint(2147482368, 100) << normal << QRect(-1280, 100, 1100, 800);
    // 2147483000 + 800 is 2147483800, more than the largest int, 2147483647. A sum taken in int
    // would wrap to a negative number and the window would pass for one that fits.
    QTest::newRow("y plus height beyond int")
        << QPoint(100, 2147483000) << normal << QRect(100, 0, 1100, 800);
    // Both values are 648 above the smallest int, so taking away more than that in int would wrap.
    // Each axis goes to the desktop's near edge.
    QTest::newRow("far left, near the smallest int")
        << QPoint(-2147483000, -2147483000) << normal << QRect(-1280, 0, 1100, 800);
    // Too large both ways: each side is cut to the desktop's and the position becomes the
    // desktop's corner.
    QTest::newRow("larger than the desktop")
        << QPoint(100, 100) << QSize(5000, 3000) << QRect(-1280, 0, 3200, 1224);
}

// Screens and settings folder are fixed when an application starts, so each row runs in a child
// process that gets both through its environment. The child prints the resulting rectangles and
// the parent compares them.
void TestMainWindow::storedGeometryPulledOntoDesktop()
{
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);

    QTemporaryDir config;
    {
        // The block closes the file, and with it writes out its contents, before the child reads
        // it as the screen setup of Qt's offscreen platform.
        QFile screens(config.filePath(QStringLiteral("screens.json")));
        QVERIFY(screens.open(QIODevice::WriteOnly));
        screens.write(R"({ "screens": [
            { "name": "left", "x": -1280, "y": 200, "width": 1280, "height": 1024 },
            { "name": "main", "x": 0, "y": 0, "width": 1920, "height": 1080 } ] })");
    }
    {
        // The path and format in which the child's QSettings for this organisation and program
        // look on Unix once XDG_CONFIG_HOME points to the folder.
        QSettings settings(config.filePath(QStringLiteral("Pelmaro/PelmaroLite.conf")), QSettings::IniFormat);
        // Without the accepted licence the child would wait in the agreement dialog, which nobody
        // answers in this mode, until the time limit below.
        settings.setValue(QStringLiteral("License"), true);
        settings.setValue(QStringLiteral("WindowPosition"), position);
        settings.setValue(QStringLiteral("WindowSize"), size);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("offscreen:configfile=") + config.filePath(QStringLiteral("screens.json")));
    // main() asks only whether this variable is set; its value does not matter.
    env.insert(QStringLiteral("PELMARO_GEOMETRY_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // False if the child has not ended after 60 seconds, so a child that hangs fails the row
    // instead of stopping the whole run.
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);

    // trimmed() takes off the last line break, which would otherwise give a third, empty entry.
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // A line without exactly four parts becomes a null rectangle, so garbled output fails the
    // comparison instead of reading past the list.
    const auto toRect = [](const QByteArray &line) {
        const QList<QByteArray> numbers = line.split(' ');
        return numbers.size() == 4
            ? QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt())
            : QRect();
    };
    // Checked before the window, to show that the child really got the two screens: x runs from
    // -1280 to 1920, 3200 in all, and y from 0 to 200 + 1024 = 1224.
    QCOMPARE(toRect(lines.at(1)), QRect(-1280, 0, 3200, 1224));
    QCOMPARE(toRect(lines.at(0)), expected);
}

void TestMainWindow::restartResetsAllButFolders()
{
    {
        // Stored before the window is built, so that it takes these folders over as those of an
        // earlier run.
        QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
        settings.setValue(QStringLiteral("LastOpenFolder"), QStringLiteral("/stored/open"));
        settings.setValue(QStringLiteral("LastSaveFolder"), QStringLiteral("/stored/save"));
    }
    CMainWindow window;
    QPixmap picture(10, 10);
    picture.fill(Qt::red);
    CConfiguration::set(CFG_IMAGE, picture);
    // Differs from the 10 that a reset configuration holds, so the check after the restart can
    // tell whether the value was reset.
    CConfiguration::set(CFG_MAX_COLORS, 40);
    CConfiguration::set(CFG_COVER_TITLE, QStringLiteral("Roses"));
    CConfiguration::set(CFG_LAST_OPEN_FOLDER, QStringLiteral("/used/during/run"));
    window.currentPage = 5;
    window.ui_stackedWidget->setCurrentIndex(5);

    QSignalSpy spy(window.widgetFinnish, &CPageFinish::startAgain);
    window.widgetFinnish->openWebSite(QStringLiteral("start_all_over"));
    QCOMPARE(spy.count(), 1);

    // The restart has already happened when openWebSite() returns, so no waiting is needed. It
    // leads to the Image page, not to the Welcome page, and Next is off because the picture is
    // gone.
    QCOMPARE(window.currentPage, 1);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 1);
    QVERIFY(!window.btnNext->isEnabled());
    QVERIFY(CConfiguration::get(CFG_IMAGE).value<QPixmap>().isNull());
    QCOMPARE(CConfiguration::get(CFG_MAX_COLORS).toInt(), 10);
    QCOMPARE(CConfiguration::get(CFG_COVER_TITLE).toString(), QString());
    // The open folder chosen in this run is kept, the save folder is still the stored one.
    QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), QStringLiteral("/used/during/run"));
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), QStringLiteral("/stored/save"));
}

void TestMainWindow::restartKeepsFoldersOfThisRun()
{
    // Nothing stored yet: a first run imports a picture from a folder, saves elsewhere and starts
    // over with the Finish page's link.
    QTemporaryDir pictures;
    // The photo is copied to a fresh temporary folder, so the folder remembered later can only
    // come from this import.
    const QString picture = pictures.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(QFile::copy(TestSupport::imagesPath(QStringLiteral("photo-120x90.jpg")), picture));
    const QString saveFolder = QDir::tempPath();
    {
        CMainWindow window;
        window.show();
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        QCOMPARE(window.currentPage, 1);
        {
            // Has to exist before the click: the file dialog is modal, and mouseClick() does not
            // return until it has been answered.
            TestSupport::CModalAnswerer answerer([&picture](QWidget *dialog) {
                if (auto *files = qobject_cast<QFileDialog *>(dialog))
                    TestSupport::answerFileDialog(files, picture);
            });
            QTest::mouseClick(window.widgetImage->buttonBrowseImage, Qt::LeftButton);
            QCOMPARE(answerer.seen, QStringList { QStringLiteral("QFileDialog") });
        }
        QVERIFY(window.btnNext->isEnabled());
        CConfiguration::set(CFG_LAST_SAVE_FOLDER, saveFolder); // as a PDF export there leaves it

        window.currentPage = 5;
        window.ui_stackedWidget->setCurrentIndex(5);
        // Raises the label's own signal, so the connection from the link to the page is tested as
        // well, not just the method behind it.
        emit window.widgetFinnish->ui_labelFinish->linkActivated(QStringLiteral("start_all_over"));
        QCOMPARE(window.currentPage, 1);
        QVERIFY(CConfiguration::get(CFG_IMAGE).value<QPixmap>().isNull());
        QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), pictures.path());
        QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), saveFolder);

        // The next import starts in that folder.
        QString shownFolder;
        {
            TestSupport::CModalAnswerer answerer([&shownFolder](QWidget *dialog) {
                if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                    // Noted before the dialog is turned down; the import is cancelled, so the
                    // folders checked further down remain those of the first import.
                    shownFolder = files->directory().absolutePath();
                    files->reject();
                }
            });
            QTest::mouseClick(window.widgetImage->buttonBrowseImage, Qt::LeftButton);
        }
        QCOMPARE(shownFolder, QDir(pictures.path()).absolutePath());
    }
    // Closing the window stores them.
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    // Read after the block above has destroyed the window.
    QCOMPARE(settings.value(QStringLiteral("LastOpenFolder")).toString(), pictures.path());
    QCOMPARE(settings.value(QStringLiteral("LastSaveFolder")).toString(), saveFolder);
}

void TestMainWindow::agreementDialog()
{
    CLicenseAgreement dialog(nullptr);
    QVERIFY(!dialog.checkAgree->isChecked());
    QVERIFY(!dialog.btnOk->isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pelmaro End-User License Agreement"));
    // The doubled ampersand is how a button text shows a single one; text() returns it as it was
    // set, still doubled.
    QCOMPARE(dialog.checkAgree->text(), QStringLiteral("I Agree with Pelmaro Terms && Conditions"));
    QVERIFY(dialog.textEdit->isReadOnly());

    dialog.checkAgree->setChecked(true);
    QVERIFY(dialog.btnOk->isEnabled());
    QVERIFY(dialog.isAgreed());
    dialog.checkAgree->setChecked(false);
    QVERIFY(!dialog.btnOk->isEnabled());

    // exec() blocks, so each key or click is queued first and reaches the dialog from exec()'s own
    // event loop. The same dialog is run three times, which also shows that it can be reused after
    // a rejection.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    QTimer::singleShot(0, &dialog, [&dialog] { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    QTimer::singleShot(0, &dialog, [&dialog] {
        // The box was left unticked above, so OK is disabled at this point and needs it ticked
        // again.
        dialog.checkAgree->setChecked(true);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

void TestMainWindow::agreementFirstStart_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("stored");

    QTest::newRow("declined") << QByteArray("decline") << 1 << false;
    QTest::newRow("accepted") << QByteArray("accept") << 0 << true;
}

// Needs a process of its own: declining ends the program, which would end the test run too. The
// temporary folder starts empty, so the child finds no accepted licence and asks.
void TestMainWindow::agreementFirstStart()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, exitCode);
    QFETCH(bool, stored);

    QTemporaryDir config;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("PELMARO_AGREEMENT_CHILD"), QString::fromLatin1(mode));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    // Tells a crash from an ordinary end, so that the exit code compared next means what it says.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);

    // Opens the child's file by its path, as this process has a different settings folder. After a
    // decline the key is missing, and a missing value reads as false.
    QSettings settings(config.path() + QStringLiteral("/Pelmaro/PelmaroLite.conf"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("License")).toBool(), stored);
}

namespace {

QPixmap solidPicture(int width, int height, const QColor &color)
{
    QPixmap picture(width, height);
    picture.fill(color);
    return picture;
}

// 30 x 20 pixels, black in its top half and white below: a pattern of two colours.
QPixmap blackOverWhite()
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // Rows 10 to 19 turn white. The first cell of the pattern is therefore black and the last one
    // white, which later tests check as palette indexes 0 and 1.
    for (int y = 10; y < 20; ++y) {
        for (int x = 0; x < 30; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    }
    return QPixmap::fromImage(picture);
}

QSize patternImageSize()
{
    const Magick::Image image = CConfiguration::patternImage();
    return QSize(int(image.columns()), int(image.rows()));
}

// Puts a picture on the Image page as an import would and shows that page.
void showPicture(CMainWindow &window, const QPixmap &picture)
{
    CConfiguration::set(CFG_IMAGE, picture);
    // Next converts only while this flag is set; without it a new picture would be passed over and
    // the earlier pattern kept.
    CConfiguration::set(CFG_IMAGE_MODIFIED, true);
    // At 100 percent the pattern has as many cells as the picture has pixels, which the sizes
    // expected by the tests build on.
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    window.currentPage = 1;
    window.ui_stackedWidget->setCurrentIndex(1);
    window.updateNavigation();
}

} // namespace

void TestMainWindow::nextConvertsChangedPicture()
{
    CMainWindow window;
    showPicture(window, solidPicture(20, 10, Qt::red));
    window.widgetPattern->updateScale();

    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);
    QCOMPARE(patternImageSize(), QSize(20, 10));
    QVERIFY(!CConfiguration::get(CFG_IMAGE_MODIFIED).toBool());

    // Back and Next without a change: nothing is converted.
    QTest::mouseClick(window.btnPrevious, Qt::LeftButton);
    // The picture is exchanged without setting the flag. The pattern must stay 20 x 10, which
    // shows that the flag and not the picture decides.
    CConfiguration::set(CFG_IMAGE, solidPicture(30, 15, Qt::blue));
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);
    QCOMPARE(patternImageSize(), QSize(20, 10));

    // A change left on the way back to the Welcome page is still converted.
    QTest::mouseClick(window.btnPrevious, Qt::LeftButton);
    CConfiguration::set(CFG_IMAGE_MODIFIED, true);
    QTest::mouseClick(window.btnPrevious, Qt::LeftButton);
    QCOMPARE(window.currentPage, 0);
    // Two clicks lead from page 0 over page 1 to page 2. The flag set on page 1 has to survive the
    // detour, and the 30 x 15 picture put in above is now converted.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);
    QCOMPARE(patternImageSize(), QSize(30, 15));
    QVERIFY(!CConfiguration::get(CFG_IMAGE_MODIFIED).toBool());
}

void TestMainWindow::conversionProgress()
{
    CMainWindow window;
    window.show();
    showPicture(window, solidPicture(12, 5, Qt::darkGreen));

    // Watch the dialog while the conversion runs: it processes events once per row.
    int maximum = -1;
    // Starts with the value that fails the check, like the maximum of -1, so the test cannot pass
    // if the watcher never sees the dialog.
    bool cancelButton = true;
    QString label;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, &window, [&] {
        if (auto *dialog = window.findChild<QProgressDialog *>()) {
            maximum = dialog->maximum();
            label = dialog->labelText();
            cancelButton = dialog->findChild<QPushButton *>() != nullptr;
        }
    });
    // With an interval of 0 the timer fires whenever events are processed, so also inside the
    // conversion that runs during the mouseClick() below.
    watcher.start(0);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    watcher.stop();

    QCOMPARE(label, QStringLiteral("Converting image to pattern colors..."));
    // One step for each of the 60 pixels and three more, 63 in all.
    QCOMPARE(maximum, 12 * 5 + 3);
    QVERIFY(!cancelButton);
    // findChild() finds hidden children too, so the dialog must have been deleted, not just
    // closed.
    QVERIFY(!window.findChild<QProgressDialog *>());
}

void TestMainWindow::conversionErrorKeepsImagePage()
{
    CMainWindow window;
    window.show();
    showPicture(window, solidPicture(300, 2, Qt::yellow));

    TestSupport::CMessageBoxAnswerer answerer;
    {
        // ImageMagick has neither memory nor disk for the sample: the conversion throws.
        const TestSupport::CMagickLimits noRoom(
            { { MagickCore::MemoryResource, 1 }, { MagickCore::DiskResource, 1 } });
        // The limits hold for this click alone; they end with the block, while the answerer lives
        // on so that its text can be read.
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
    }
    const QString warning = answerer.text;

    QVERIFY2(warning.startsWith(QLatin1String("The picture could not be converted.")), qPrintable(warning));
    QVERIFY2(warning.contains(QLatin1String("ImageMagick ran out of room")), qPrintable(warning));
    QCOMPARE(window.currentPage, 1);
    // The flag has to stay set after a failure, since it is what makes the second Next convert
    // without a new import.
    QVERIFY(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool());
    QCOMPARE(CConfiguration::get(CFG_IMAGE).value<QPixmap>().size(), QSize(300, 2));

    // Once ImageMagick is willing again, the same Next converts.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);
    QCOMPARE(patternImageSize(), QSize(300, 2));
}

void TestMainWindow::pictureBeyondImageMagickSidesRefused_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("sentence");

    // One side is over the limit of 200 and the other far below it, so each row gets the wording
    // for its own direction. The test compares the whole text, numbers included.
    QTest::newRow("wider") << QSize(300, 2)
                           << QStringLiteral(
                                  "It is 300 x 2 pixels, wider than the 200 pixels across that "
                                  "ImageMagick takes on this computer (a setting of ImageMagick "
                                  "here, not of this program). Crop it to at most 200 pixels across.");
    QTest::newRow("taller") << QSize(2, 300)
                            << QStringLiteral(
                                   "It is 2 x 300 pixels, taller than the 200 pixels down that "
                                   "ImageMagick takes on this computer (a setting of ImageMagick "
                                   "here, not of this program). Crop it to at most 200 pixels down.");
}

// A picture with a side longer than ImageMagick takes is refused at Next in words that name the
// limit, before anything is converted; cropped to fit, it converts.
void TestMainWindow::pictureBeyondImageMagickSidesRefused()
{
    QFETCH(QSize, size);
    QFETCH(QString, sentence);

    CMainWindow window;
    window.show();
    showPicture(window, solidPicture(size.width(), size.height(), Qt::yellow));

    // Stays in force to the end of the test, so the cropped picture is converted under the same
    // limits that refused the large one.
    const TestSupport::CMagickLimits sides(
        { { MagickCore::WidthResource, 200 }, { MagickCore::HeightResource, 200 } });
    TestSupport::CMessageBoxAnswerer answerer;
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(answerer.text, QStringLiteral("The picture could not be converted.\n") + sentence);
    QCOMPARE(answerer.icon, QMessageBox::Warning);
    QCOMPARE(window.currentPage, 1);
    QVERIFY(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool());
    // No source image has been stored, which shows that the refusal came before any conversion.
    QVERIFY(!CConfiguration::hasSource());

    // Cuts 300 x 2 to 200 x 2, and 2 x 300 to 2 x 200. A side of exactly 200 has to be accepted.
    CConfiguration::set(
        CFG_IMAGE, solidPicture(qMin(size.width(), 200), qMin(size.height(), 200), Qt::yellow));
    CConfiguration::set(CFG_IMAGE_MODIFIED, true);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);
}

void TestMainWindow::cancelledStitchesStayOnPatternPage()
{
    CMainWindow window;
    window.show();
    showPicture(window, blackOverWhite());
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);

    // Cancel on the stitch conversion's own dialog, pressed once the conversion is under way.
    QString label;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &window, [&] {
        auto *dialog = window.widgetPreview->findChild<QProgressDialog *>();
        if (!dialog)
            return;
        // Stopped before the button is pressed, so that events processed during the click cannot
        // bring the timer back in here.
        answer.stop();
        label = dialog->labelText();
        if (QPushButton *cancel = dialog->findChild<QPushButton *>())
            cancel->click();
    });
    answer.start(0);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    // Covers the case that no dialog turned up and the timer is still running.
    answer.stop();

    QCOMPARE(label, QStringLiteral("Converting to stitches"));
    QCOMPARE(window.currentPage, 2);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 2);
    // This was the first stitch conversion of the window, so after the cancel there is no earlier
    // pattern to show: grid and palette must both be empty rather than half filled.
    QVERIFY(window.widgetPreview->grid().isEmpty());
    QVERIFY(window.widgetPreview->patternPalette()->entries().isEmpty());
    QVERIFY(!window.widgetPreview->findChild<QProgressDialog *>());

    // The next Next converts again, to the end.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 3);
    const CPatternGrid grid = window.widgetPreview->grid();
    QCOMPARE(grid.width(), 30);
    QCOMPARE(grid.height(), 20);
    QCOMPARE(window.widgetPreview->patternPalette()->entries().size(), 2);
    QCOMPARE(grid.cell(0, 0).index, 0);
    QCOMPARE(grid.cell(29, 19).index, 1);
}

namespace {

// The long steps a click may fall into.
enum Step { ImageConversion, PatternRender, StitchConversion };

// A left click at the widget's centre as the window system delivers it: press and release reach
// the window, which hands them to the widget unless a modal dialog blocks it.
void systemClick(QWidget *widget)
{
    // The native window exists only once the widget's window has been shown, so callers show it
    // first. A failed check here leaves just this helper, not the calling test.
    QWindow *window = widget->window()->windowHandle();
    QVERIFY(window);
    const QPoint local = widget->mapTo(widget->window(), widget->rect().center());
    // Far apart in time, so that no two clicks make a double-click.
    QTest::lastMouseTimestamp += 1000;
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
        QEvent::MouseButtonPress, Qt::NoModifier, QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += 50;
    // The buttons still held down come first and the one that changed second, so a release passes
    // no button and then the left one.
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
        QEvent::MouseButtonRelease, Qt::NoModifier, QTest::lastMouseTimestamp);
}

// Counts the progress dialogs with the label that are shown: each step shows its own once.
class CDialogCounter : public QObject
{
public:
    explicit CDialogCounter(const QString &label)
        : label(label)
    {
        // Listens on the application, because the dialogs to be counted do not exist yet and
        // cannot be watched one by one.
        qApp->installEventFilter(this);
    }
    ~CDialogCounter() override { qApp->removeEventFilter(this); }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QProgressDialog *>(watched);
            // The label is read at the moment of showing, so a dialog counts only if its text was
            // set before it was shown.
            if (dialog && dialog->labelText() == label)
                ++shown;
        }
        // False lets the event go on to its receiver; the counter merely looks on.
        return false;
    }

private:
    QString label;
};

} // namespace

void TestMainWindow::clicksDuringStepsAreDropped_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("throughWindowSystem");
    QTest::addColumn<int>("expectedPage");

    // Three clicks fall into the step, yet the expected page is the one the step itself leads to:
    // from 1 to 2 here, 2 unchanged for the render, and from 2 to 3 for the stitches.
    QTest::newRow("image conversion") << int(ImageConversion) << true << 2;
    QTest::newRow("pattern render") << int(PatternRender) << true << 2;
    QTest::newRow("stitch conversion") << int(StitchConversion) << true << 3;
    // Clicks that pass the modal dialog, as the button's own click() makes them.
    QTest::newRow("stitch conversion, clicks from code") << int(StitchConversion) << false << 3;
}

void TestMainWindow::clicksDuringStepsAreDropped()
{
    QFETCH(int, step);
    QFETCH(bool, throughWindowSystem);
    QFETCH(int, expectedPage);

    CMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    showPicture(window, QPixmap::fromImage(picture));
    if (step != ImageConversion) {
        systemClick(window.btnNext);
        QCOMPARE(window.currentPage, 2);
    }
    if (step == PatternRender) {
        // A smaller pattern first, so that the render below is one of a new size.
        window.widgetPattern->PatternScale->setValue(90);
        // Carries out the waiting render at 90 percent now, so that going to 100 below is a change
        // of its own.
        window.widgetPattern->flushPendingRender();
    }

    const QString label = step == ImageConversion ? QStringLiteral("Converting image to pattern colors...")
        : step == PatternRender                   ? QStringLiteral("Rendering preview")
                                                  : QStringLiteral("Converting to stitches");
    // Created after the preparations, so the dialog of the render at 90 percent is not counted.
    const CDialogCounter counter(label);
    // Once the step's dialog is up, the user clicks Next, Back and Next again.
    bool clicked = false;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    Qt::CursorShape windowCursor = Qt::ArrowCursor;
    QTimer user;
    connect(&user, &QTimer::timeout, &window, [&] {
        const QList<QProgressDialog *> dialogs = window.findChildren<QProgressDialog *>();
        const bool running = std::any_of(dialogs.cbegin(), dialogs.cend(),
            [&label](const QProgressDialog *dialog) { return dialog->labelText() == label; });
        if (clicked || !running)
            return;
        // Set before the clicks: they may process events and let the timer fire again, which would
        // start another round of clicks.
        clicked = true;
        // The cursors are noted during the step, since they are back to normal when the test can
        // compare them. Without an override cursor the arrow is taken.
        cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        windowCursor = window.cursor().shape();
        for (QPushButton *button : { window.btnNext, window.btnPrevious, window.btnNext }) {
            if (throughWindowSystem)
                systemClick(button);
            else
                button->click();
        }
    });
    user.start(0);

    if (step == PatternRender) {
        window.widgetPattern->PatternScale->setValue(100);
        // Setting the scale does not render at once, so events are processed until the dialog has
        // come, been clicked at, and gone. The other steps run to their end inside systemClick().
        QTRY_VERIFY(clicked);
        QTRY_VERIFY(window.findChildren<QProgressDialog *>().isEmpty());
    } else {
        systemClick(window.btnNext);
    }
    user.stop();

    // Without this the test would pass when the step ended before a single click was made.
    QVERIFY(clicked);
    QCOMPARE(window.currentPage, expectedPage);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), expectedPage);
    // A click that was held back instead of dropped could start the step once more and show its
    // dialog a second time.
    QCOMPARE(counter.shown, 1);
    if (step == StitchConversion) {
        // The dialog waits for a Cancel: the busy cursor shows over the window behind it only.
        QCOMPARE(cursor, Qt::ArrowCursor);
        QCOMPARE(windowCursor, Qt::BusyCursor);
    } else {
        QCOMPARE(cursor, Qt::BusyCursor);
    }
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(patternImageSize(), QSize(400, 300));
    if (expectedPage == 3)
        QCOMPARE(window.widgetPreview->grid().width(), 400);
    QVERIFY(!QApplication::overrideCursor());
}

namespace {

// While it lives, ImageMagick keeps the pixels of new images in files of a folder of the test's own
// (neither in memory nor in memory-mapped files), which the test may cut short as a failing disk
// would leave them.
class CPixelsOnDisk
{
public:
    CPixelsOnDisk()
        : limits({ { MagickCore::MemoryResource, 1 }, { MagickCore::MapResource, 1 },
            { MagickCore::DiskResource, MagickCore::MagickSizeType(1) << 30 } })
    {
        MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
        // The text belongs to ImageMagick's registry, so it is copied before the entry is
        // replaced. Null means that no path was set.
        const char *before = static_cast<const char *>(
            MagickCore::GetImageRegistry(MagickCore::StringRegistryType, "temporary-path", exception));
        if (before)
            previous = QByteArray(before);
        MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path",
            QFile::encodeName(folder.path()).constData(), exception);
        MagickCore::DestroyExceptionInfo(exception);
    }
    ~CPixelsOnDisk()
    {
        MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
        // Null means there was no entry before, so the entry is removed again instead of being set
        // to an empty path.
        if (previous.isNull())
            MagickCore::DeleteImageRegistry("temporary-path");
        else
            MagickCore::SetImageRegistry(
                MagickCore::StringRegistryType, "temporary-path", previous.constData(), exception);
        MagickCore::DestroyExceptionInfo(exception);
    }
    // The object changes settings of the whole process and puts them back when it ends; a copy
    // would put them back twice.
    CPixelsOnDisk(const CPixelsOnDisk &) = delete;
    CPixelsOnDisk &operator=(const CPixelsOnDisk &) = delete;

    // Cuts every file ImageMagick holds in the folder to nothing; returns how many there were.
    int cutFiles()
    {
        // The folder belongs to this object alone, so the files found in it are ImageMagick's.
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        for (const QString &file : files)
            QFile::resize(folder.filePath(file), 0);
        return int(files.size());
    }

private:
    // Declared first and so destroyed last: the path entry and the limits are put back before the
    // folder is removed.
    QTemporaryDir folder;
    TestSupport::CMagickLimits limits;
    QByteArray previous;
};

} // namespace

// Pixels ImageMagick cannot give when the stitches are made: a plain message, the wizard stays on
// the Pattern page, and the Preview page keeps the pattern it had.
void TestMainWindow::stitchConversionErrorKeepsPattern()
{
    CMainWindow window;
    window.show();
    showPicture(window, blackOverWhite());
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 3);
    // The 30 x 20 pattern that must still be there after the failed conversion.
    const CPatternGrid before = window.widgetPreview->grid();
    QCOMPARE(before.width(), 30);
    QCOMPARE(window.widgetPreview->patternPalette()->entries().size(), 2);
    QTest::mouseClick(window.btnPrevious, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);

    TestSupport::CMessageBoxAnswerer answerer;
    {
        // A pattern of a new size whose pixels are then lost from ImageMagick's files.
        CPixelsOnDisk disk;
        window.widgetPattern->PatternScale->setValue(50);
        // The render has to happen while the disk object lives, so that the pixels of the new
        // pattern go to its files. 50 percent of 30 x 20 gives 15 x 10.
        QVERIFY(window.widgetPattern->flushPendingRender());
        QCOMPARE(patternImageSize(), QSize(15, 10));
        // At least one file must have been cut; otherwise the pixels were kept elsewhere and the
        // conversion below would not fail.
        QVERIFY(disk.cutFiles() > 0);
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        // The message need not have come by the time the click returns, so events are processed
        // until it has.
        QTRY_VERIFY(!answerer.text.isEmpty());
    }
    QCOMPARE(answerer.title, QStringLiteral("Conversion Warning"));
    QVERIFY2(answerer.text.startsWith(QLatin1String("The pattern could not be converted to stitches.\n")),
        qPrintable(answerer.text));
    QCOMPARE(answerer.icon, QMessageBox::Warning);
    // The message waits for the user under the normal cursor.
    QCOMPARE(answerer.overrideCursor, -1);
    QCOMPARE(answerer.windowCursor, int(Qt::ArrowCursor));

    QCOMPARE(window.currentPage, 2);
    QVERIFY(!window.widgetPreview->findChild<QProgressDialog *>());
    // Still the old size, although the pattern image is 15 x 10 by now: a failed conversion must
    // not replace the finished pattern.
    const CPatternGrid kept = window.widgetPreview->grid();
    QCOMPARE(kept.width(), 30);
    QCOMPARE(kept.height(), 20);
    QCOMPARE(kept.cell(0, 0).index, 0);
    QCOMPARE(kept.cell(29, 19).index, 1);
    QCOMPARE(window.widgetPreview->patternPalette()->entries().size(), 2);
    QVERIFY(!QApplication::overrideCursor());

    // Once ImageMagick gives pixels again, Next makes the stitches of the pattern shown.
    window.widgetPattern->PatternScale->setValue(60);
    // The render for the new scale is not flushed here, so Next has to see to it itself. 60
    // percent of 30 x 20 gives the 18 x 12 expected below.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 3);
    QCOMPARE(window.widgetPreview->grid().width(), 18);
    QCOMPARE(window.widgetPreview->grid().height(), 12);
}

void TestMainWindow::messagesWithoutBusyCursor_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("page");

    // The last value is the page on which the message appears and on which the wizard has to stay.
    QTest::newRow("conversion warning")
        << QStringLiteral("conversion") << QStringLiteral("Conversion Warning") << 1;
    QTest::newRow("picture beyond ImageMagick's sides")
        << QStringLiteral("sides") << QStringLiteral("Conversion Warning") << 1;
    QTest::newRow("size refusal") << QStringLiteral("refusal") << QStringLiteral("Pattern Preview") << 2;
    QTest::newRow("render failure") << QStringLiteral("failure") << QStringLiteral("Pattern Preview") << 2;
}

// A message that waits for the user after Next shows the normal cursor, over the message and over
// the window; the wizard stays where it was.
void TestMainWindow::messagesWithoutBusyCursor()
{
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(int, page);

    CMainWindow window;
    window.show();
    if (message == QLatin1String("conversion") || message == QLatin1String("sides")) {
        showPicture(window, solidPicture(300, 2, Qt::yellow));
    } else {
        // The first render has to succeed. 300 x 200 at 50 percent is 150 x 100, or 15000 pixels,
        // below the later limit of 20000; at 100 percent it is 60000 and is refused. The other
        // picture is 120 pixels wide at 40 percent.
        showPicture(window, solidPicture(300, message == QLatin1String("refusal") ? 200 : 2, Qt::yellow));
        CConfiguration::set(CFG_PATTERN_SCALE, message == QLatin1String("refusal") ? 50 : 40);
        window.widgetPattern->updateScale();
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        QCOMPARE(window.currentPage, 2);
    }

    TestSupport::CMessageBoxAnswerer answerer;
    {
        // Images of 20000 pixels or more fit neither in memory nor on disk (the size refusal at
        // scale 100); no image fits without memory or disk (the conversion); pictures wider than
        // 200 pixels are refused at Next, and the render that samples the 300 pixels wide photo
        // anew fails.
        std::unique_ptr<TestSupport::CMagickLimits> lowered;
        std::unique_ptr<TestSupport::CMagickWidthLimit> narrow;
        if (message == QLatin1String("refusal")) {
            lowered = std::make_unique<TestSupport::CMagickLimits>(QList<TestSupport::CMagickLimits::Limit> {
                { MagickCore::AreaResource, 20000 }, { MagickCore::DiskResource, 1 } });
            window.widgetPattern->PatternScale->setValue(100);
        } else if (message == QLatin1String("conversion")) {
            lowered = std::make_unique<TestSupport::CMagickLimits>(QList<TestSupport::CMagickLimits::Limit> {
                { MagickCore::MemoryResource, 1 }, { MagickCore::DiskResource, 1 } });
        } else {
            // Serves two rows: the 300 pixel picture refused on the Image page, and the failed
            // render. At 50 percent that pattern would be 150 wide and fit; it is the photo behind
            // it that does not.
            narrow = std::make_unique<TestSupport::CMagickWidthLimit>(200);
            if (message == QLatin1String("failure"))
                window.widgetPattern->PatternScale->setValue(50);
        }
        QTest::mouseClick(window.btnNext, Qt::LeftButton);
        QTRY_VERIFY(!answerer.text.isEmpty());
    }

    QCOMPARE(answerer.title, title);
    QCOMPARE(answerer.overrideCursor, -1);
    QCOMPARE(answerer.windowCursor, int(Qt::ArrowCursor));
    QCOMPARE(window.currentPage, page);
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::finishLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<int>("mails");

    QTest::newRow("start all over") << QStringLiteral("start_all_over") << 1 << 0;
    QTest::newRow("e-mail") << QStringLiteral("open_email") << 0 << 1;
    // Links are compared with regard to case, so this one does nothing, just like an unknown one.
    QTest::newRow("other case") << QStringLiteral("Start_All_Over") << 0 << 0;
    QTest::newRow("unknown") << QStringLiteral("somewhere") << 0 << 0;
}

void TestMainWindow::finishLinks()
{
    QFETCH(QString, link);
    QFETCH(int, restarts);
    QFETCH(int, mails);

    MailCatcher catcher;
    // From here on mailto links go to the catcher, so the test starts no mail program.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    CPageFinish page(nullptr);
    QSignalSpy spy(&page, &CPageFinish::startAgain);
    emit page.ui_labelFinish->linkActivated(link);
    // Taken back before the comparisons: a failing one returns at once and would leave the handler
    // pointing to a catcher that no longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    QCOMPARE(spy.count(), restarts);
    QCOMPARE(catcher.urls.count(), mails);
    if (mails) {
        const QUrl url = catcher.urls.first();
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QVERIFY(url.path().contains(QLatin1Char('@')));
        // Decoded in full, so the spaces of the subject are compared as spaces, however the link
        // encodes them.
        QCOMPARE(url.query(QUrl::FullyDecoded), QStringLiteral("subject=Pelmaro Customer Feedback"));
    }
}

void TestMainWindow::welcomeAndFinishTexts()
{
    CPageWelcome welcome(nullptr);
    QCOMPARE(welcome.label_9->text(), QStringLiteral("Welcome to Pelmaro"));
    QVERIFY(
        welcome.welcomeMessage->text().startsWith(QLatin1String("Thank you for purchasing Pelmaro.\n\n")));

    CPageFinish finish(nullptr);
    const QString text = finish.ui_labelFinish->text();
    QCOMPARE(finish.label_28->text(), QStringLiteral("Congratulations..."));
    QVERIFY(text.contains(QLatin1String("You have successfully converted your cross-stitch pattern.")));
    QVERIFY(text.contains(QLatin1String("like to see in Pelmaro?")));
    // The marker has to be replaced before the text is shown.
    QVERIFY(!text.contains(QLatin1String("%FEEDBACK%")));
}

void TestMainWindow::eventLoopEndsWithWindow_data()
{
    QTest::addColumn<bool>("quitButton");
    QTest::addColumn<bool>("beforeLoop");

    // Before the loop: as when the close or the click comes while the splash waits for the window.
    QTest::newRow("closed before the loop runs") << false << true;
    QTest::newRow("Quit before the loop runs") << true << true;
    QTest::newRow("closed in the loop") << false << false;
    QTest::newRow("Quit in the loop") << true << false;
}

void TestMainWindow::eventLoopEndsWithWindow()
{
    QFETCH(bool, quitButton);
    QFETCH(bool, beforeLoop);

    CMainWindow window;
    window.show();
    // Both ways to end the program share one function, so each row can run it either before the
    // loop or from inside it.
    const auto close = [&window, quitButton] {
        if (quitButton)
            QTest::mouseClick(window.btnQuit, Qt::LeftButton);
        else
            window.close();
    };
    if (beforeLoop)
        close();
    else
        QTimer::singleShot(0, &window, close);
    // A loop that no close ends would run for ever: it is ended with another code.
    QTimer stuck;
    stuck.setSingleShot(true);
    // Code 3 differs from the 0 expected below, so a loop that does not end by itself fails the
    // test after ten seconds instead of hanging.
    connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(3); });
    stuck.start(10000);
    // Must return 0 even if the window was closed before the loop began, when no further close
    // will come to end it.
    QCOMPARE(runEventLoop(), 0);
    QVERIFY(!window.isVisible());
}

int main(int argc, char *argv[])
{
    // The modes are told apart before an application object exists, because each child function
    // creates its own and a process may hold just one. A child returns from here without running
    // the tests, so it cannot start children in turn.
    if (qEnvironmentVariableIsSet("PELMARO_GEOMETRY_CHILD"))
        return runGeometryChild(argc, argv);
    // Empty both when the variable is not set and when it is set to nothing; either way the tests
    // run.
    const QByteArray child = qgetenv("PELMARO_AGREEMENT_CHILD");
    if (!child.isEmpty())
        return runAgreementChild(child, argc, argv);

    QApplication app(argc, argv);
    // Created after the application and therefore destroyed before it.
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
