// The signals that ask the program to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) end it as Quit does:
// each row runs the real main window in a child process of this test, started as the program
// starts (app/main.cpp), takes it to a step, sends it a signal and looks at what it left.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

#include "configuration.h"
#include "patterntestsupport.h"
#include "shell/applicationfonts.h"
#include "shell/quitsignals.h"
#include "uitestsupport.h"
#include "wizard/mainwindow.h"
#include "wizard/pagepattern.h"
#include "wizard/pageprint.h"

namespace {

// Set in a child process: the step it takes the window to before it reports "at <step>".
const char CHILD_STEP[] = "PELMARO_QUIT_CHILD_STEP";
// Set in a child process: the PDF file the export writes over.
const char CHILD_PDF[] = "PELMARO_QUIT_CHILD_PDF";

// The folder the child's photo came from, as the settings keep it.
const QString PHOTO_FOLDER = QStringLiteral("/photos/of/the/child");

// The child's photo: large enough that its render takes ImageMagick a while with the caches on disk.
const QSize PHOTO(2400, 1600);
const int RENDER_SCALE = 70;

void report(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Puts a picture on the Image page as an import from PHOTO_FOLDER would, and shows that page.
void showPicture(CMainWindow &window, const QImage &picture, int scale)
{
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(picture));
    CConfiguration::set(CFG_IMAGE_MODIFIED, true);
    CConfiguration::set(CFG_LAST_OPEN_FOLDER, PHOTO_FOLDER);
    CConfiguration::set(CFG_PATTERN_SCALE, scale);
    window.currentPage = 1;
    window.ui_stackedWidget->setCurrentIndex(1);
    window.updateNavigation();
}

// Watches the child's windows: reports "at <step>" when the dialog of the step comes up and holds
// the step there until a signal has come; reports how the main window closed ("closed on page N",
// "during the step" when the step's dialog was still there).
class CChildWatcher : public QObject
{
public:
    CChildWatcher(CMainWindow *window, const QByteArray &step)
        : window(window)
        , step(step)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && !reported && isStepDialog(widget)) {
                reported = true;
                stepDialog = widget;
                report("at " + step);
                // The step goes on once the signal has come, so that it comes during the step
                // however slowly this test's process answers.
                while (!CQuitSignals::received())
                    QThread::msleep(2);
            }
        } else if (event->type() == QEvent::Hide && watched == window) {
            report("closed on page " + QByteArray::number(window->currentPage)
                + (stepDialog ? " during the step" : ""));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool isStepDialog(QWidget *widget) const
    {
        const auto *progress = qobject_cast<QProgressDialog *>(widget);
        const QString label = progress ? progress->labelText() : QString();
        if (step == "render" || step == "next")
            return label == QLatin1String("Rendering preview") && window->currentPage == 2;
        if (step == "stitches")
            return label == QLatin1String("Converting to stitches");
        if (step == "export")
            return label == QLatin1String("Creating pdf...");
        if (step == "message")
            return qobject_cast<QMessageBox *>(widget);
        if (step == "file dialog")
            return qobject_cast<QFileDialog *>(widget);
        if (step == "agreement")
            return widget->inherits("CLicenseAgreement");
        return false;
    }

    CMainWindow *window;
    QByteArray step;
    bool reported = false;
    QPointer<QWidget> stepDialog;
};

// Takes the window to its step from inside the event loop, as a user's clicks would.
void driveToStep(CMainWindow &window, const QByteArray &step)
{
    if (step == "idle" || step == "agreement") {
        report("at " + step);
        return;
    }
    if (step == "stuck") {
        // As inside one long ImageMagick call: no events are processed.
        report("at stuck");
        int received = 0;
        for (;;) {
            if (!received && (received = CQuitSignals::received()) != 0)
                report("received " + QByteArray::number(received));
            QThread::msleep(5);
        }
    }
    const bool render = step == "render" || step == "next";
    showPicture(window, TestSupport::gradient(render ? PHOTO : QSize(400, 300)), render ? 10 : 100);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    if (render) {
        // The render follows half a second after the change, from the page's timer, or at once
        // from Next, which then converts the stitches.
        window.widgetPattern->PatternScale->setValue(RENDER_SCALE);
        if (step == "next")
            QTest::mouseClick(window.btnNext, Qt::LeftButton);
        return;
    }
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    if (step == "stitches")
        return;
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    if (step == "message") {
        // Nothing chosen to print: the export says so in a message box.
        window.widgetPrint->enableCover->setChecked(false);
        window.widgetPrint->enableList->setChecked(false);
        window.widgetPrint->enablePattern->setChecked(false);
    }
    const QString pdf = qEnvironmentVariable(CHILD_PDF);
    // Lives while the export runs: the click returns when it has ended.
    std::unique_ptr<TestSupport::CModalAnswerer> answerer;
    if (step == "export") {
        answerer = std::make_unique<TestSupport::CModalAnswerer>([pdf](QWidget *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pdf);
                static_cast<QDialog *>(files)->done(QDialog::Accepted);
            }
        });
    }
    QTest::mouseClick(window.widgetPrint->printSetup, Qt::LeftButton);
}

// The child: the program's start (app/main.cpp) with the window driven to the step.
int runChild(const QByteArray &step, int argc, char **argv)
{
    setUpImageMagick(argv[0]);
    int result;
    {
        QApplication application(argc, argv);
        const CQuitSignals quitSignals;
        registerApplicationFonts();
        CConfiguration::create();
        if (step == "before the window") {
            // As when the signal is seen in the splash's first events: the main window is made
            // and shown afterwards.
            report("at " + step);
            while (!CQuitSignals::received())
                QThread::msleep(5);
            QCoreApplication::processEvents();
            CMainWindow window;
            window.show();
            result = runEventLoop();
        } else if (step == "before the loop") {
            // As while the splash waits: the signal comes before the event loop runs, and is seen
            // as the splash waits for the window.
            CMainWindow window;
            window.show();
            report("at " + step);
            while (!CQuitSignals::received())
                QThread::msleep(5);
            QCoreApplication::processEvents();
            result = runEventLoop();
        } else {
            std::unique_ptr<CChildWatcher> watcher;
            if (step == "agreement")
                watcher = std::make_unique<CChildWatcher>(nullptr, step);
            CMainWindow window;
            window.show();
            if (!watcher)
                watcher = std::make_unique<CChildWatcher>(&window, step);
            QTimer::singleShot(0, &window, [&window, step] { driveToStep(window, step); });
            result = runEventLoop();
            report("ended on page " + QByteArray::number(window.currentPage));
        }
    }
    shutDownImageMagick();
    CQuitSignals::endByReceivedSignal();
    return result;
}

// The files and folders left in a folder.
QStringList leftIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// ImageMagick's cache files in a folder.
QStringList cacheFiles(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("magick-*") }, QDir::Files | QDir::Hidden | QDir::System);
}

// How a child ended.
struct Ending
{
    bool ended = false;
    bool bySignal = false;
    int code = 0; // the signal, or the exit code
    QByteArray output;
};

// A child process of this test in its own folders: settings, ImageMagick's temporary files and
// the system's temporary folder. It starts with core files off, and with the signals ignored
// that the row ignores, as nohup or a shell's background job starts a program.
class CChild
{
public:
    CChild(const QByteArray &step, const QList<int> &ignored)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("License"), step != "agreement");
        settings.sync();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(CHILD_STEP), QString::fromLatin1(step));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("MAGICK_TEMPORARY_PATH"), magickFolder());
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        // Qt's runtime folder elsewhere: it would otherwise be made in TMPDIR.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        // Every pixel cache of more than 1000 pixels on the disk.
        environment.insert(QStringLiteral("MAGICK_AREA_LIMIT"), QStringLiteral("1000"));
        environment.insert(QString::fromLatin1(CHILD_PDF), pdfFile());
        QDir().mkpath(magickFolder());
        QDir().mkpath(temporaryFolder());
        QDir().mkpath(pdfFolder());
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setChildProcessModifier([ignored] {
            const rlimit noCore = { 0, 0 };
            setrlimit(RLIMIT_CORE, &noCore);
            for (const int number : ignored)
                signal(number, SIG_IGN);
        });
        process.start(QCoreApplication::applicationFilePath(), QStringList());
    }
    ~CChild()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // Waits for a line that starts with start; false when the child ended or 120 s passed.
    bool waitForLine(const QByteArray &start)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                lines.append(line);
                if (line.startsWith(start))
                    return true;
            }
            if (process.state() == QProcess::NotRunning || clock.elapsed() > 120000)
                return false;
            process.waitForReadyRead(100);
        }
    }

    void send(int number) { kill(pid_t(process.processId()), number); }

    // Waits up to 120 s for the child to end.
    Ending ending()
    {
        Ending result;
        result.ended = process.waitForFinished(120000);
        result.bySignal = process.exitStatus() == QProcess::CrashExit;
        result.code = process.exitCode();
        while (process.canReadLine())
            lines.append(process.readLine().trimmed());
        lines.append(process.readAll());
        result.output = lines.join('\n');
        return result;
    }

    QString settingsFile() const { return root.filePath(QStringLiteral("config/Pelmaro/PelmaroLite.conf")); }
    QString magickFolder() const { return root.filePath(QStringLiteral("magick")); }
    QString temporaryFolder() const { return root.filePath(QStringLiteral("tmp")); }
    QString pdfFolder() const { return root.filePath(QStringLiteral("pdf")); }
    QString runtimeFolder() const { return root.filePath(QStringLiteral("runtime")); }
    QString pdfFile() const { return root.filePath(QStringLiteral("pdf/pattern.pdf")); }

    QList<QByteArray> lines;

private:
    QTemporaryDir root;
    QProcess process;
};

// The child's line on how its window closed; empty when it saw none.
QByteArray closedLine(const Ending &ending)
{
    for (const QByteArray &line : ending.output.split('\n')) {
        if (line.startsWith("closed "))
            return line;
    }
    return QByteArray();
}

QByteArray signalName(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return QByteArray::number(number);
    }
}

} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void atRender_data();
    void atRender();
    void atOtherSteps_data();
    void atOtherSteps();
    void exportKeepsTheOldFile();
    void ignoredSignalsStayIgnored_data();
    void ignoredSignalsStayIgnored();
    void secondSignalEndsAtOnce();
};

void TestQuitSignals::atRender_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

// With ImageMagick's caches on the disk, a signal during a render ends the program: the window
// closed, its settings written, every cache file removed, the status that of the signal.
void TestQuitSignals::atRender()
{
    QFETCH(int, number);

    CChild child("render", {});
    QVERIFY2(child.waitForLine("at render"), child.lines.join('\n').constData());
    // The render is under way with its caches on the disk.
    QTRY_VERIFY_WITH_TIMEOUT(!cacheFiles(child.magickFolder()).isEmpty(), 60000);
    child.send(number);
    const Ending ending = child.ending();

    QVERIFY2(ending.ended, ending.output.constData());
    QVERIFY2(ending.bySignal, ending.output.constData());
    QCOMPARE(signalName(ending.code), signalName(number));
    QCOMPARE(leftIn(child.magickFolder()), QStringList());
    QCOMPARE(leftIn(child.temporaryFolder()), QStringList());
    QSettings settings(child.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("LastOpenFolder")).toString(), PHOTO_FOLDER);
    QVERIFY(settings.value(QStringLiteral("WindowSize")).toSize().isValid());
    QVERIFY(settings.contains(QStringLiteral("WindowPosition")));
    QCOMPARE(settings.value(QStringLiteral("License")).toBool(), true);
    QCOMPARE(closedLine(ending), QByteArray("closed on page 2 during the step"));
}

void TestQuitSignals::atOtherSteps_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QByteArray>("closed"); // how the child saw its window close; empty: unseen
    QTest::addColumn<int>("endedOn"); // the page the wizard ended on; -1: not seen
    QTest::addColumn<bool>("settingsWritten");

    const QByteArray onPattern = "closed on page 2 during the step";
    const QByteArray onPrint = "closed on page 4 during the step";
    // Cancelled there, the stitch conversion keeps the wizard on the Pattern page.
    QTest::newRow("stitch conversion") << QByteArray("stitches") << onPattern << 2 << true;
    // Next renders, then converts the stitches: the conversion that starts after the signal
    // stops at its first check.
    QTest::newRow("render, then stitches") << QByteArray("next") << onPattern << 2 << true;
    QTest::newRow("message box") << QByteArray("message") << onPrint << 4 << true;
    QTest::newRow("file dialog") << QByteArray("file dialog") << onPrint << 4 << true;
    QTest::newRow("idle") << QByteArray("idle") << QByteArray("closed on page 0") << 0 << true;
    // The agreement is declined: nothing is kept, as when the user declines it.
    QTest::newRow("agreement") << QByteArray("agreement") << QByteArray() << -1 << false;
    QTest::newRow("before the loop") << QByteArray("before the loop") << QByteArray() << -1 << true;
    QTest::newRow("before the window") << QByteArray("before the window") << QByteArray() << -1 << true;
}

// A signal while a step or a modal dialog runs its own event loop, or before the application's
// loop runs: the dialog closes as its Cancel or close button closes it, the program ends by the
// signal, without hanging or crashing, and the settings are written.
void TestQuitSignals::atOtherSteps()
{
    QFETCH(QByteArray, step);
    QFETCH(QByteArray, closed);
    QFETCH(int, endedOn);
    QFETCH(bool, settingsWritten);

    CChild child(step, {});
    QVERIFY2(child.waitForLine("at " + step), child.lines.join('\n').constData());
    child.send(SIGTERM);
    const Ending ending = child.ending();

    QVERIFY2(ending.ended, ending.output.constData());
    QVERIFY2(ending.bySignal, ending.output.constData());
    QCOMPARE(signalName(ending.code), signalName(SIGTERM));
    QCOMPARE(closedLine(ending), closed);
    if (endedOn >= 0) {
        const QByteArray ended = "ended on page " + QByteArray::number(endedOn);
        QVERIFY2(ending.output.contains(ended), ending.output.constData());
    }
    QCOMPARE(leftIn(child.magickFolder()), QStringList());
    QCOMPARE(leftIn(child.temporaryFolder()), QStringList());
    QSettings settings(child.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.contains(QStringLiteral("WindowSize")), settingsWritten);
    QCOMPARE(settings.value(QStringLiteral("License")).toBool(), settingsWritten);
}

// A signal during a PDF export over an existing file: the export stops as its Cancel stops it,
// the old file stays byte for byte and no draft is left.
void TestQuitSignals::exportKeepsTheOldFile()
{
    CChild child("export", {});
    const QByteArray old = "%PDF-1.4\nthe pattern of last week\n";
    {
        QFile file(child.pdfFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    QVERIFY2(child.waitForLine("at export"), child.lines.join('\n').constData());
    child.send(SIGTERM);
    const Ending ending = child.ending();

    QVERIFY2(ending.ended, ending.output.constData());
    QVERIFY2(ending.bySignal, ending.output.constData());
    QCOMPARE(signalName(ending.code), signalName(SIGTERM));
    QCOMPARE(closedLine(ending), QByteArray("closed on page 4 during the step"));
    QFile file(child.pdfFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(leftIn(child.pdfFolder()), QStringList { QStringLiteral("pattern.pdf") });
    QCOMPARE(leftIn(child.temporaryFolder()), QStringList());
    QCOMPARE(leftIn(child.magickFolder()), QStringList());
    QSettings settings(child.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("LastSaveFolder")).toString(), child.pdfFolder());
}

void TestQuitSignals::ignoredSignalsStayIgnored_data()
{
    QTest::addColumn<int>("number");

    // nohup ignores SIGHUP; a shell without job control starts a background job with SIGINT and
    // SIGQUIT ignored.
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

// A signal ignored when the program starts stays ignored: the SIGTERM sent after it is the one
// that ends the program. (Had the first been caught, or had it killed the program, the status
// would be its own: signals that wait together come lowest number first.)
void TestQuitSignals::ignoredSignalsStayIgnored()
{
    QFETCH(int, number);

    CChild child("idle", { number });
    QVERIFY2(child.waitForLine("at idle"), child.lines.join('\n').constData());
    child.send(number);
    child.send(SIGTERM);
    const Ending ending = child.ending();

    QVERIFY2(ending.ended, ending.output.constData());
    QVERIFY2(ending.bySignal, ending.output.constData());
    QCOMPARE(signalName(ending.code), signalName(SIGTERM));
    QSettings settings(child.settingsFile(), QSettings::IniFormat);
    QVERIFY(settings.contains(QStringLiteral("WindowSize")));
}

// A second signal while the program ends ends it at once, by that signal: here the first one
// waits behind a step that processes no events (as one long ImageMagick call does).
void TestQuitSignals::secondSignalEndsAtOnce()
{
    CChild child("stuck", {});
    QVERIFY2(child.waitForLine("at stuck"), child.lines.join('\n').constData());
    child.send(SIGTERM);
    QVERIFY2(child.waitForLine("received"), child.lines.join('\n').constData());
    QCOMPARE(child.lines.last(), QByteArray("received ") + QByteArray::number(SIGTERM));
    child.send(SIGINT);
    const Ending ending = child.ending();

    QVERIFY2(ending.ended, ending.output.constData());
    QVERIFY2(ending.bySignal, ending.output.constData());
    QCOMPARE(signalName(ending.code), signalName(SIGINT));
}

int main(int argc, char *argv[])
{
    const QByteArray step = qgetenv(CHILD_STEP);
    if (!step.isEmpty())
        return runChild(step, argc, argv);

    QApplication app(argc, argv);
    TestQuitSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitsignals.moc"
