#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "chartpages.h"
#include "configuration.h"
#include "pagelayout.h"
#include "patterntestsupport.h"
#include "shell/applicationfonts.h"
#include "stitches/patterngrid.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "wizard/mainwindow.h"
#include "wizard/pageprint.h"

namespace {

const QColor WINE(120, 20, 40);
const QColor SKY(150, 200, 240);

// A picture of width × height pixels: the left half wine, the right half sky blue, the top-left
// 4 × 4 pixels transparent (no stitch there).
QImage twoColourPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(SKY);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, WINE);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 4, 4, Qt::transparent);
    return image;
}

// A picture of width × height pixels in patches of 24 colours, a few pixels each: its chart pages
// hold many colour blocks and symbols, some 12 KB of PDF each.
QImage patchworkPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = ((x / 7) * 13 + (y / 5) * 7 + (x * y) % 3) % 24;
            image.setPixel(x, y, QColor::fromHsv(k * 15, 120 + (k % 3) * 60, 90 + (k % 4) * 50).rgb());
        }
    }
    return image;
}

const QByteArray OLD_BYTES("an older PDF the user keeps");
const QString KEPT = QStringLiteral(" The existing file is unchanged.");
const QString CANCELLED = QStringLiteral("Creating the PDF was cancelled. No PDF file was written.");

// The refusal of a new file in a folder that takes no new files.
QString closedFolderMessage(const QString &fileName)
{
    return QStringLiteral("The PDF file \"%1\" could not be created: its folder does not allow new files. "
                          "Please choose a folder in which you may create files.")
        .arg(QDir::toNativeSeparators(fileName));
}

// Presses Cancel on the progress dialog as soon as one shows, as a user would with the mouse.
class CCancelPresser
{
public:
    CCancelPresser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!progress || !progress->isVisible())
                return;
            auto *cancel = progress->findChild<QPushButton *>();
            if (!cancel)
                return;
            timer.stop();
            pressed = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        timer.start(0);
    }

    bool pressed = false;

private:
    QTimer timer;
};

// Names of every entry of the folder, hidden ones too.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Counts the times the chart lets pending events through (once before each page) while its
// progress dialog lives, and how many of them came after failed() became true.
class CChartWatcher
{
public:
    CChartWatcher(const QWidget *window, std::function<bool()> failed)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, window, failed] {
            if (!window->findChild<QProgressDialog *>())
                return;
            ++pages;
            if (failed())
                ++pagesAfterFailure;
        });
        timer.start(0);
    }

    int pages = 0;
    int pagesAfterFailure = 0;

private:
    QTimer timer;
};

// Names of the fonts a page of a PDF file uses, without the subset prefix ("ABCDEF+").
QStringList pdfFonts(const QString &fileName, int page)
{
    const QString number = QString::number(page);
    const QStringList lines = TestSupport::popplerOutput(
        QStringLiteral("pdffonts"), { QStringLiteral("-f"), number, QStringLiteral("-l"), number, fileName })
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &line : lines.mid(2)) // below the heading and its rule
        names.append(line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('+'), -1));
    return names;
}

// The cover's texts are drawn in the built-in faces, not in a fallback font.
bool coverInBuiltInFonts(const QString &fileName, QString *fonts)
{
    const QStringList names = pdfFonts(fileName, 1);
    *fonts = names.join(QLatin1Char(' '));
    return !names.isEmpty() && std::all_of(names.cbegin(), names.cend(), [](const QString &name) {
        return name.startsWith(QLatin1String("FiraSans-"));
    });
}

// Whether a new file can be made in the folder.
bool takesNewEntries(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}

// Gives up or takes back a capability (CAP_DAC_OVERRIDE, CAP_CHOWN) in the calling thread's
// effective set; false where the system refuses.
bool setCapability(int capability, bool on)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (on)
        data[0].effective |= 1u << capability;
    else
        data[0].effective &= ~(1u << capability);
    return syscall(SYS_capset, &header, data) == 0;
}

// Root without some capabilities while it lives: as an ordinary user in those respects.
// dropped() is false where the process is not root or cannot give them up.
class CWithoutCapability
{
public:
    explicit CWithoutCapability(std::initializer_list<int> capabilities)
    {
        if (geteuid() != 0)
            return;
        wasDropped = true;
        for (int capability : capabilities) {
            if (setCapability(capability, false))
                given.push_back(capability);
            else
                wasDropped = false;
        }
    }
    ~CWithoutCapability()
    {
        for (int capability : given)
            setCapability(capability, true);
    }
    bool dropped() const { return wasDropped; }

private:
    std::vector<int> given; // the capabilities given up, taken back at the end
    bool wasDropped = false;
};

// The file's access ACL in short text form with numeric ids ("u::rw-,u:65534:rw-,..."); empty
// where it has none that can be read.
QByteArray aclText(const QString &fileName)
{
    const acl_t acl = acl_get_file(QFile::encodeName(fileName).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return QByteArray();
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    const QByteArray result(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

// The value of the file's extended attribute name; empty where it has none.
QByteArray attribute(const QString &fileName, const char *name)
{
    QByteArray value(256, Qt::Uninitialized);
    const ssize_t length
        = getxattr(QFile::encodeName(fileName).constData(), name, value.data(), value.size());
    return length < 0 ? QByteArray() : value.left(length);
}

// Whether the user may open the file for writing, asked as that user would (the calling thread's
// file-system user and group, with root's powers over files gone meanwhile).
bool writableBy(const QString &fileName, uid_t user, gid_t group)
{
    setfsgid(group);
    setfsuid(user);
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC);
    setfsuid(0);
    setfsgid(0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Makes a folder take no new entries (mode 555) while it lives; its files stay writable. Root
// passes over modes: for root the thread gives up that power (CAP_DAC_OVERRIDE) meanwhile.
// holds() is false where neither works.
class CClosedFolder
{
public:
    explicit CClosedFolder(const QString &path)
        : path(path)
    {
        QFile::setPermissions(path,
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                | QFile::ExeOther);
        if (takesNewEntries(path) && setCapability(CAP_DAC_OVERRIDE, false))
            dropped = true;
        closed = !takesNewEntries(path);
    }
    ~CClosedFolder()
    {
        if (dropped)
            setCapability(CAP_DAC_OVERRIDE, true);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool holds() const { return closed; }

private:
    QString path;
    bool dropped = false;
    bool closed = false;
};

// A full disk while it lives: a file system mounted on path (root only) with 64 KB free, tmpfs
// or ext4 on a loop device (ext4 sets the time of a file whose reservation it refuses), ext2 on a
// loop device (which cannot reserve room), or a limit on the size of any file the process writes
// (64 KB unless said); or a file system with room that cannot reserve it beforehand (ramfs); or a
// disk that fails part way: ext4 without a journal on a loop device whose own file lies on a
// tmpfs that fail() fills, so that the file system finds the disk full only when it writes its
// cached bytes out (on fsync). holds() is false where the chosen way is not possible.
// limitReached() tells whether a write has met the size limit.
class CFullDisk
{
public:
    enum Kind { SmallTmpfs, SmallExt4, SmallExt2, FileSizeLimit, NoReservation, FailingDisk };

    CFullDisk(const QString &path, Kind kind, qint64 limit = 64 * 1024)
        : path(path)
    {
        if (kind == NoReservation) {
            mounted = mount({ QStringLiteral("-t"), QStringLiteral("ramfs"), QStringLiteral("ramfs"), path });
            return;
        }
        if (kind == SmallTmpfs) {
            mounted = mount({ QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                QStringLiteral("size=64k"), QStringLiteral("tmpfs"), path });
            return;
        }
        if (kind == FailingDisk) {
            // A 4 MB file system on a file of a tmpfs beside the folder, with 8 MB.
            backing = path + QStringLiteral(".backing");
            if (!QDir().mkpath(backing)
                || !mount({ QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=8m"), QStringLiteral("tmpfs"), backing })) {
                backing.clear();
                return;
            }
            mounted = makeLoopFileSystem(backing + QStringLiteral("/disk.img"), 4,
                { QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-O"),
                    QStringLiteral("^has_journal") },
                QStringLiteral(",errors=continue"));
            return;
        }
        if (kind == SmallExt4 || kind == SmallExt2) {
            // A 2 MB file system beside the folder, filled but for 64 KB.
            if (!makeLoopFileSystem(path + QStringLiteral(".img"), 2,
                    { QStringLiteral("-t"),
                        kind == SmallExt4 ? QStringLiteral("ext4") : QStringLiteral("ext2") }))
                return;
            mounted = true;
            struct statvfs room = {};
            QFile filler(path + QStringLiteral("/filler"));
            if (statvfs(QFile::encodeName(path).constData(), &room) != 0
                || !filler.open(QIODevice::WriteOnly))
                return;
            const qint64 free = qint64(room.f_bavail) * qint64(room.f_frsize);
            filled = posix_fallocate(filler.handle(), 0, off_t(free - limit)) == 0;
            return;
        }
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = rlim_t(limit);
        // Past the limit a write fails instead of ending the process; the signal is noted.
        reached = 0;
        oldHandler = signal(SIGXFSZ, [](int) { reached = 1; });
        limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFullDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { path });
        if (!backing.isEmpty())
            QProcess::execute(QStringLiteral("umount"), { backing });
        if (limited)
            setrlimit(RLIMIT_FSIZE, &before);
        if (oldHandler != SIG_ERR)
            signal(SIGXFSZ, oldHandler);
    }
    bool holds() const { return (mounted && filled) || limited; }
    static bool limitReached() { return reached != 0; }

    // Of a failing disk: puts what the file system holds on its disk, then fills the tmpfs under
    // it, so that every block the file system has not yet written fails. False where it cannot.
    bool fail()
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        struct statvfs room = {};
        QFile filler(backing + QStringLiteral("/filler"));
        return synced && statvfs(QFile::encodeName(backing).constData(), &room) == 0
            && filler.open(QIODevice::WriteOnly)
            && posix_fallocate(filler.handle(), 0, off_t(room.f_bavail * room.f_frsize)) == 0;
    }

private:
    static bool mount(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("mount"), arguments) == 0;
    }

    // Makes a file system (mke2fs with options) in a file image of megabytes, mounted on path
    // through a loop device with the mount options added.
    bool makeLoopFileSystem(const QString &image, int megabytes, const QStringList &options,
        const QString &mountOptions = QString())
    {
        const QString makeFileSystem = QStandardPaths::findExecutable(
            QStringLiteral("mke2fs"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        QFile file(image);
        if (makeFileSystem.isEmpty() || !file.open(QIODevice::WriteOnly)
            || !file.resize(megabytes * 1024 * 1024))
            return false;
        file.close();
        return QProcess::execute(makeFileSystem,
                   options
                       + QStringList { QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                           QStringLiteral("0"), image })
            == 0
            && mount({ QStringLiteral("-o"), QStringLiteral("loop") + mountOptions, image, path });
    }

    static inline volatile sig_atomic_t reached = 0;
    QString path;
    QString backing; // the tmpfs under a failing disk
    bool mounted = false;
    bool filled = true;
    bool limited = false;
    rlimit before {};
    sighandler_t oldHandler = SIG_ERR;
};

} // namespace

class TestPagePrint : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void storesChoices();
    void nothingToPrint();
    void cancelledSaveDialog();
    void sectionsAlone_data();
    void sectionsAlone();
    void wholeDocument_data();
    void wholeDocument();
    void colourBlocksAndBoldLinesOnThePage();
    void unwritableFile_data();
    void unwritableFile();
    void longInstructionsBeforeTheLegend();
    void replacesTheFileOnlyWhenWhole_data();
    void replacesTheFileOnlyWhenWhole();
    void cancelStopsBeforeTheNextPage_data();
    void cancelStopsBeforeTheNextPage();
    void replacedFileStaysAsChosen_data();
    void replacedFileStaysAsChosen();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void closedFolderWritesInPlace_data();
    void closedFolderWritesInPlace();

private:
    // Runs "Create PDF" with fileName accepted as typed in the save dialog, even where the dialog
    // would rather ask or open a folder of that name; other dialogs get their default answer.
    TestSupport::CModalAnswerer *exportAsTyped(const QString &fileName);
    // Runs "Create PDF" with the dialogs answered; the save dialog gets fileName (empty: cancel).
    TestSupport::CModalAnswerer *createPdf(const QString &fileName);
    // Converts the picture into the window's pattern (pattern image, grid and palette).
    void makePattern(const QImage &picture);
    void choose(bool cover, bool list, bool pattern);

    QTemporaryDir dir;
    CMainWindow *window = nullptr;
    std::unique_ptr<TestSupport::CModalAnswerer> answerer;
};

void TestPagePrint::initTestCase()
{
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    settings.clear();
    settings.setValue(QStringLiteral("License"), true);
    settings.sync();
    QVERIFY(dir.isValid());
}

void TestPagePrint::init()
{
    // Every window removes the application fonts when it goes, as at the end of the program.
    registerApplicationFonts();
    CConfiguration::reset();
    window = new CMainWindow;
}

void TestPagePrint::cleanup()
{
    answerer.reset();
    delete window;
    window = nullptr;
}

TestSupport::CModalAnswerer *TestPagePrint::createPdf(const QString &fileName)
{
    answerer = std::make_unique<TestSupport::CModalAnswerer>(
        [fileName](QWidget *dialog) { TestSupport::answerSaveDialog(dialog, fileName); });
    QTest::mouseClick(window->widgetPrint->printSetup, Qt::LeftButton);
    return answerer.get();
}

TestSupport::CModalAnswerer *TestPagePrint::exportAsTyped(const QString &fileName)
{
    answerer = std::make_unique<TestSupport::CModalAnswerer>([fileName](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            TestSupport::answerSaveDialog(dialog, fileName);
            return;
        }
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(fileName);
        static_cast<QDialog *>(files)->done(QDialog::Accepted);
    });
    QTest::mouseClick(window->widgetPrint->printSetup, Qt::LeftButton);
    return answerer.get();
}

void TestPagePrint::makePattern(const QImage &picture)
{
    TestSupport::useAsPhoto(picture);
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::set(CFG_FLOSS_SCHEME, QStringLiteral("DMC"));
    CConfiguration::convertToPatternColors();
    QCOMPARE(int(CConfiguration::patternImage().columns()), picture.width());
    window->widgetPreview->convert();
    QCOMPARE(window->widgetPreview->grid().width(), picture.width());
}

void TestPagePrint::choose(bool cover, bool list, bool pattern)
{
    CPagePrint *page = window->widgetPrint;
    page->enableCover->setChecked(cover);
    page->enableList->setChecked(list);
    page->enablePattern->setChecked(pattern);
}

void TestPagePrint::form()
{
    CPagePrint *page = window->widgetPrint;
    QVERIFY(page->label_25->text().endsWith(QStringLiteral("to create your ready-to-print document.")));
    QVERIFY(!page->label_25->text().contains(QStringLiteral("document document")));
    QVERIFY(page->enableCover->isChecked());
    QVERIFY(page->enableList->isChecked());
    QVERIFY(page->enablePattern->isChecked());
    QVERIFY(page->printColors->isChecked());
    QVERIFY(!page->printSymbols->isChecked());
    QCOMPARE(page->printSymbols->text(), QStringLiteral("As Black && White Symbols"));
    for (QLineEdit *edit : { page->editTitle, page->editAuthor, page->editCopyright })
        QCOMPARE(edit->maxLength(), 200);

    // The radio buttons exclude each other.
    QTest::mouseClick(page->printSymbols, Qt::LeftButton, {}, QPoint(5, page->printSymbols->height() / 2));
    QVERIFY(page->printSymbols->isChecked());
    QVERIFY(!page->printColors->isChecked());
}

void TestPagePrint::storesChoices()
{
    CPagePrint *page = window->widgetPrint;
    page->printSymbols->setChecked(true);
    QTest::keyClicks(page->editTitle, QStringLiteral("Harbour"));
    QTest::keyClicks(page->editAuthor, QStringLiteral("Ann"));
    page->editInstructions->setPlainText(QStringLiteral("Line one\nLine two"));
    // A 250-character title keeps 200.
    page->editCopyright->setText(QString(250, QLatin1Char('c')));
    choose(false, false, false);

    TestSupport::CModalAnswerer *seen = createPdf(QString());
    QCOMPARE(CConfiguration::get(CFG_PRINT_COVER).toBool(), false);
    QCOMPARE(CConfiguration::get(CFG_PRINT_FLOSS_LIST).toBool(), false);
    QCOMPARE(CConfiguration::get(CFG_PRINT_PATTERN).toBool(), false);
    QCOMPARE(CConfiguration::get(CFG_COVER_TITLE).toString(), QStringLiteral("Harbour"));
    QCOMPARE(CConfiguration::get(CFG_COVER_AUTHOR).toString(), QStringLiteral("Ann"));
    QCOMPARE(CConfiguration::get(CFG_COVER_COPYRIGHT).toString().size(), 200);
    QCOMPARE(CConfiguration::get(CFG_COVER_INSTRUCTIONS).toString(), QStringLiteral("Line one\nLine two"));
    QCOMPARE(CConfiguration::get(CFG_PRINT_MODE).toInt(), int(PRINT_BW_SYMBOLS));
    QCOMPARE(seen->seen, QStringList { QStringLiteral("QMessageBox") });

    page->printColors->setChecked(true);
    page->editTitle->clear();
    createPdf(QString());
    QCOMPARE(CConfiguration::get(CFG_PRINT_MODE).toInt(), int(PRINT_COLOR_BLOCKS));
    QCOMPARE(CConfiguration::get(CFG_COVER_TITLE).toString(), QString());
}

void TestPagePrint::nothingToPrint()
{
    choose(false, false, false);
    QPrinter *printerBefore = window->printer;
    TestSupport::CModalAnswerer *seen = createPdf(dir.filePath(QStringLiteral("never.pdf")));
    QCOMPARE(seen->seen, QStringList { QStringLiteral("QMessageBox") });
    QCOMPARE(seen->messages, QStringList { QStringLiteral("There is nothing to print!") });
    QCOMPARE(window->printer, printerBefore);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.pdf"))));
}

void TestPagePrint::cancelledSaveDialog()
{
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QStringLiteral("/nowhere/before"));
    QTemporaryDir empty;
    choose(true, true, true);
    TestSupport::CModalAnswerer *seen = createPdf(QString());
    QCOMPARE(seen->seen, QStringList { QStringLiteral("QFileDialog") });
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), QStringLiteral("/nowhere/before"));
    QVERIFY(QDir(empty.path()).entryList(QDir::Files).isEmpty());
}

void TestPagePrint::sectionsAlone_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("firstPageText");

    QTest::newRow("cover only") << true << false << QStringLiteral("*Instructions");
    QTest::newRow("legend only") << false << true << QStringLiteral("Flosses. The pattern uses 2 colors");
}

void TestPagePrint::sectionsAlone()
{
    QFETCH(bool, cover);
    QFETCH(bool, list);
    QFETCH(QString, firstPageText);

    makePattern(twoColourPicture(20, 10));
    choose(cover, list, false);
    const QString fileName = dir.filePath(QStringLiteral("alone.pdf"));
    QFile::remove(fileName);
    TestSupport::CModalAnswerer *seen = createPdf(fileName);
    QCOMPARE(seen->seen, QStringList { QStringLiteral("QFileDialog") });
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), dir.path());

    // The section, then the empty page it started.
    QCOMPARE(TestSupport::pdfPageCount(fileName), 2);
    const QStringList pages = TestSupport::pdfPageTexts(fileName);
    QCOMPARE(pages.size(), 2);
    QVERIFY2(pages[0].contains(firstPageText), qPrintable(pages[0]));
    QVERIFY(pages[1].trimmed().isEmpty());
    if (cover) {
        // Only the instructions' heading is drawn, in the italic face.
        QString fonts;
        QVERIFY2(coverInBuiltInFonts(fileName, &fonts), qPrintable(fonts));
        QCOMPARE(fonts, QStringLiteral("FiraSans-Italic"));
    }
}

void TestPagePrint::wholeDocument_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("overview");

    QTest::newRow("one chart page") << QSize(30, 20) << false;
    QTest::newRow("several chart pages") << QSize(150, 100) << true;
}

void TestPagePrint::wholeDocument()
{
    QFETCH(QSize, size);
    QFETCH(bool, overview);

    makePattern(twoColourPicture(size.width(), size.height()));
    QTest::keyClicks(window->widgetPrint->editTitle, QStringLiteral("Harbour at Dusk"));
    choose(true, true, true);
    const QString fileName = dir.filePath(QStringLiteral("whole.pdf"));
    QFile::remove(fileName);
    TestSupport::CModalAnswerer *seen = createPdf(fileName);
    QCOMPARE(seen->seen, QStringList { QStringLiteral("QFileDialog") });

    const int chartPages = window->pagesAcross * window->pagesDown;
    QCOMPARE(chartPages > 1, overview);
    const QStringList pages = TestSupport::pdfPageTexts(fileName);
    // Cover, legend, the overview (one page for a few chart pages), the chart pages.
    QCOMPARE(TestSupport::pdfPageCount(fileName), 2 + (overview ? 1 : 0) + chartPages);
    QCOMPARE(pages.size(), 2 + (overview ? 1 : 0) + chartPages);
    QVERIFY(pages[0].contains(QStringLiteral("Harbour at Dusk")));
    QString coverFonts;
    QVERIFY2(coverInBuiltInFonts(fileName, &coverFonts), qPrintable(coverFonts));
    QVERIFY2(coverFonts.contains(QLatin1String("FiraSans-Bold")), qPrintable(coverFonts)); // the title
    QVERIFY(pages[1].contains(QStringLiteral("Flosses.")));
    QVERIFY(pages[1].contains(QStringLiteral("Symbol")));
    int chartStart = 2;
    if (overview) {
        QVERIFY(pages[2].contains(QStringLiteral("Cross-Stitch Legend")));
        QVERIFY(pages[2].contains(QStringLiteral("Legend Page 1/1")));
        chartStart = 3;
    }
    for (int n = 1; n <= chartPages; ++n) {
        const QStringList words = pages[chartStart + n - 1].simplified().split(QLatin1Char(' '));
        QVERIFY2(words.contains(QString::number(n)), qPrintable(words.join(QLatin1Char(' '))));
    }
    // The last chart page shows the pattern's size at its edges.
    const QStringList last = pages.last().simplified().split(QLatin1Char(' '));
    QVERIFY(last.contains(QString::number(size.width())) || !overview);
}

void TestPagePrint::colourBlocksAndBoldLinesOnThePage()
{
    makePattern(twoColourPicture(30, 20));
    choose(false, false, true);
    const QString fileName = dir.filePath(QStringLiteral("chart.pdf"));
    QFile::remove(fileName);
    createPdf(fileName);
    QVERIFY(window->portrait);
    QCOMPARE(TestSupport::pdfPageCount(fileName), 1);

    // At 96 dots per inch one page pixel is one printer pixel; the page rectangle sits inside the paper.
    const QString prefix = dir.filePath(QStringLiteral("chart"));
    TestSupport::popplerOutput(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-aa"), QStringLiteral("no"),
            QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), fileName, prefix });
    const QImage page(prefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    const QPoint origin = window->printer->pageRect(QPrinter::DevicePixel).toRect().topLeft();
    const int margin = window->pageMargin;
    const auto at
        = [&](int x, int y) { return QColor(page.pixel(origin.x() + margin + x, origin.y() + margin + y)); };

    // Cell (0, 0) is transparent: white. Cell (5, 5) is wine, cell (20, 5) sky blue: the floss
    // colours nearest to them, so only roughly the picture's.
    QCOMPARE(at(3, 3), QColor(Qt::white));
    const QColor wine = at(5 * 15 + 3, 5 * 15 + 3);
    const QColor sky = at(20 * 15 + 3, 5 * 15 + 3);
    QVERIFY2(wine.red() > wine.blue() && wine.value() < 200, qPrintable(wine.name()));
    QVERIFY2(sky.blue() > sky.red() && sky.value() > 150, qPrintable(sky.name()));

    // In the light half: bold line at column 20 (3 pixels), thin at column 21 (1 pixel), near the
    // top of row 7, above the symbols.
    const auto darkAcross = [&](int column) {
        int dark = 0;
        for (int dx = -3; dx <= 3; ++dx)
            dark += qGray(at(column * 15 + dx, 7 * 15 + 2).rgb()) < 60 ? 1 : 0;
        return dark;
    };
    QCOMPARE(darkAcross(20), 3);
    QCOMPARE(darkAcross(21), 1);
}

void TestPagePrint::unwritableFile_data()
{
    QTest::addColumn<QString>("relativeName");
    QTest::newRow("parent is a file") << QStringLiteral("plain.txt/out.pdf");
    QTest::newRow("folder does not exist") << QStringLiteral("missing/deeper/out.pdf");
}

void TestPagePrint::unwritableFile()
{
    QFETCH(QString, relativeName);
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();

    const QString fileName = dir.filePath(relativeName);
    choose(true, false, false);
    TestSupport::CModalAnswerer *seen = createPdf(fileName);
    QCOMPARE(seen->seen, (QStringList { QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox") }));
    QCOMPARE(seen->messages.size(), 1);
    QVERIFY2(seen->messages.first().contains(QDir::toNativeSeparators(fileName)),
        qPrintable(seen->messages.first()));
    QVERIFY(!QFile::exists(fileName));
}

void TestPagePrint::longInstructionsBeforeTheLegend()
{
    makePattern(twoColourPicture(20, 10));
    CPagePrint *page = window->widgetPrint;
    QTest::keyClicks(page->editTitle, QStringLiteral("Harbour at Dusk"));
    QTest::keyClicks(page->editAuthor, QStringLiteral("Ann Stitcher"));
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines.append(QStringLiteral("Line %1 of the instructions.").arg(i));
    page->editInstructions->setPlainText(lines.join(QLatin1Char('\n')));
    choose(true, true, false);
    const QString fileName = dir.filePath(QStringLiteral("instructions.pdf"));
    QFile::remove(fileName);
    createPdf(fileName);

    // The cover opens with the title and the author; every line follows in order, the last ones
    // on the pages after the cover, and the legend after them.
    const QStringList pages = TestSupport::pdfPageTexts(fileName);
    QVERIFY(pages.size() >= 4);
    const QString cover = pages.first().simplified();
    QVERIFY2(cover.startsWith(QStringLiteral("Harbour at Dusk Ann Stitcher")), qPrintable(cover));
    QVERIFY(cover.contains(QStringLiteral("*Instructions Line 1 of the instructions.")));
    QVERIFY(!cover.contains(QStringLiteral("Line 80 ")));
    const QString all = pages.join(QLatin1Char(' ')).simplified();
    qsizetype at = 0;
    for (const QString &line : std::as_const(lines)) {
        const qsizetype found = all.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(line + QStringLiteral(" missing or out of order")));
        at = found + line.size();
    }
    QVERIFY(all.indexOf(QStringLiteral("Flosses."), at) > 0);
    QVERIFY(!pages[pages.size() - 3].contains(QStringLiteral("Flosses.")));
}

void TestPagePrint::replacesTheFileOnlyWhenWhole_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("whole export") << QStringLiteral("success") << true;
    QTest::newRow("cancelled chart") << QStringLiteral("cancel") << true;
    QTest::newRow("cancelled chart of a new file") << QStringLiteral("cancel") << false;
    QTest::newRow("file cannot be replaced") << QStringLiteral("failure") << false;
}

void TestPagePrint::replacesTheFileOnlyWhenWhole()
{
    QFETCH(QString, outcome);
    QFETCH(bool, oldFile);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("harbour.pdf"));
    if (outcome == QLatin1String("failure")) {
        // A folder of that name: nothing can be moved over it.
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("harbour.pdf/inside")));
    } else if (oldFile) {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(OLD_BYTES);
    }
    const QStringList entriesBefore = folderEntries(folder.path());
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QStringLiteral("/nowhere/before"));

    makePattern(twoColourPicture(300, 200));
    choose(true, true, true);
    std::unique_ptr<CCancelPresser> presser;
    if (outcome == QLatin1String("cancel"))
        presser = std::make_unique<CCancelPresser>();
    TestSupport::CModalAnswerer *seen = exportAsTyped(fileName);

    if (outcome == QLatin1String("success")) {
        QCOMPARE(seen->seen, QStringList { QStringLiteral("QFileDialog") });
        // Cover, legend, one overview page, the chart pages.
        QCOMPARE(TestSupport::pdfPageCount(fileName), 3 + window->pagesAcross * window->pagesDown);
        QCOMPARE(folderEntries(folder.path()), QStringList { QStringLiteral("harbour.pdf") });
        QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), folder.path());
        return;
    }

    QCOMPARE(seen->seen, (QStringList { QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox") }));
    QCOMPARE(seen->messages.size(), 1);
    if (outcome == QLatin1String("cancel")) {
        QVERIFY(presser->pressed);
        // Only a file that was there is said to be unchanged.
        QCOMPARE(seen->messages.first(), oldFile ? CANCELLED + KEPT : CANCELLED);
        QFile old(fileName);
        QCOMPARE(old.open(QIODevice::ReadOnly), oldFile);
        if (oldFile)
            QCOMPARE(old.readAll(), OLD_BYTES);
    } else {
        QVERIFY2(seen->messages.first().contains(QDir::toNativeSeparators(fileName)),
            qPrintable(seen->messages.first()));
        QVERIFY(!seen->messages.first().contains(KEPT));
        QVERIFY(QFileInfo::exists(fileName + QStringLiteral("/inside")));
    }
    // No temporary file is left. The chosen folder is remembered all the same: the next save
    // dialog opens there.
    QCOMPARE(folderEntries(folder.path()), entriesBefore);
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), folder.path());
    QString opened;
    answerer = std::make_unique<TestSupport::CModalAnswerer>([&opened](QWidget *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            opened = files->directory().absolutePath();
        TestSupport::answerSaveDialog(dialog, QString());
    });
    QTest::mouseClick(window->widgetPrint->printSetup, Qt::LeftButton);
    QCOMPARE(opened, folder.path());
}

void TestPagePrint::cancelStopsBeforeTheNextPage_data()
{
    QTest::addColumn<int>("pressAfterPage");
    QTest::newRow("pressed at once") << 0;
    QTest::newRow("pressed while page 13 is drawn") << 12;
}

void TestPagePrint::cancelStopsBeforeTheNextPage()
{
    QFETCH(int, pressAfterPage);

    // 40 chart pages of 2 × 2 cells.
    CPageLayout layout;
    layout.cellSize = 15;
    layout.pageMargin = 30;
    layout.cellsAcross = 2;
    layout.cellsDown = 2;
    layout.chartWidth = 30;
    layout.chartHeight = 30;
    layout.pageWidth = 90;
    layout.pageHeight = 90;
    layout.patternColumns = 16;
    layout.patternRows = 10;
    layout.patternWidth = 16 * 15;
    layout.patternHeight = 10 * 15;
    layout.pagesAcross = 8;
    layout.pagesDown = 5;
    const int pages = layout.pagesAcross * layout.pagesDown;

    QProgressDialog progress(
        QStringLiteral("Creating pdf..."), QStringLiteral("Cancel"), 0, pages / 5, window);
    progress.setMinimumDuration(4000);
    progress.setWindowModality(Qt::WindowModal);
    window->show();
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));

    // The user presses Cancel while the page after pressAfterPage is drawn: the press waits in the
    // event queue until the chart lets events through.
    const auto press = [&progress] {
        QTimer::singleShot(0, &progress,
            [&progress] { QTest::mouseClick(progress.findChild<QPushButton *>(), Qt::LeftButton); });
    };
    if (pressAfterPage == 0)
        press();
    int drawn = 0;
    QImage image(layout.pageWidth, layout.pageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    const bool cancelled = printChartPages(&painter, layout, CPatternGrid(16, 10), true,
        QFontMetrics(painter.font()), dialogChartProgress(&progress), [&] {
            if (++drawn == pressAfterPage)
                press();
        });
    QVERIFY(cancelled);
    QVERIFY2(drawn <= pressAfterPage + 2, qPrintable(QString::number(drawn)));
}

void TestPagePrint::replacedFileStaysAsChosen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inPlace"); // the old file written over, not a new one in its place
    QTest::newRow("link to a file elsewhere") << QStringLiteral("link") << false;
    QTest::newRow("private file") << QStringLiteral("private") << false;
    QTest::newRow("name of 244 characters") << QStringLiteral("long name") << false;
    // A new file in its place would lose what others have of it.
    QTest::newRow("second hard link") << QStringLiteral("second link") << true;
    QTest::newRow("another user's file in a shared folder") << QStringLiteral("another owner") << true;
    QTest::newRow("own file of a group not this process's") << QStringLiteral("another group") << true;
    // A new file that gets the owner and group keeps them: from the folder, or given back by root.
    QTest::newRow("own file in a shared folder") << QStringLiteral("shared folder") << false;
    QTest::newRow("another user's file, given back by root") << QStringLiteral("given back") << false;
    // An ACL entry that lets another user write the file, and an attribute of the user's: the new
    // file gets both, as root and as an ordinary user would give them.
    QTest::newRow("file with an ACL and a user attribute") << QStringLiteral("acl") << false;
    QTest::newRow("file with an ACL and a user attribute, ordinary user")
        << QStringLiteral("acl, ordinary user") << false;
    // An attribute only an administrator may set cannot be given to a new file by an ordinary
    // user: the old file is written over and keeps it, with its ACL.
    QTest::newRow("file with an administrator's attribute, ordinary user")
        << QStringLiteral("acl, security attribute") << true;
}

void TestPagePrint::replacedFileStaysAsChosen()
{
    QFETCH(QString, kind);
    QFETCH(bool, inPlace);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = kind == QLatin1String("long name")
        ? QString(240, QLatin1Char('n')) + QStringLiteral(".pdf")
        : QStringLiteral("harbour.pdf");
    QCOMPARE(name.size() == 244, kind == QLatin1String("long name"));
    const QString fileName = folder.filePath(name);
    // The file the bytes end in: behind the link, or the chosen file itself.
    QString target = fileName;
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kept")));
        target = folder.filePath(QStringLiteral("kept/real.pdf"));
    }
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(OLD_BYTES);
    old.close();
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("kept/real.pdf"), fileName));
    const QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
    if (kind == QLatin1String("private"))
        QVERIFY(QFile::setPermissions(fileName, privateFile));
    const QString otherName = folder.filePath(QStringLiteral("also.pdf"));
    if (kind == QLatin1String("second link"))
        QCOMPARE(
            ::link(QFile::encodeName(fileName).constData(), QFile::encodeName(otherName).constData()), 0);

    // Another user (nobody) and group (nogroup): a folder shared through its group, whose new
    // files get that group (mode 2775), holding a file the group may write (660). The process,
    // root, is an ordinary user here, who may give a file away to no one, unless the row lets root
    // give the owner back.
    const bool owners = kind == QLatin1String("another owner") || kind == QLatin1String("another group")
        || kind == QLatin1String("shared folder") || kind == QLatin1String("given back");
    std::unique_ptr<CWithoutCapability> ordinary;
    if (owners) {
        const passwd *user = getpwnam("nobody");
        const group *shared = getgrnam("nogroup");
        if (geteuid() != 0 || !user || !shared)
            QSKIP("Only root can make files of another owner here.");
        const QByteArray path = QFile::encodeName(fileName);
        const QByteArray folderPath = QFile::encodeName(folder.path());
        if (kind == QLatin1String("another owner") || kind == QLatin1String("shared folder")) {
            QCOMPARE(chown(folderPath.constData(), 0, shared->gr_gid), 0);
            QCOMPARE(chmod(folderPath.constData(), 02775), 0);
        }
        const uid_t owner = kind == QLatin1String("another owner") || kind == QLatin1String("given back")
            ? user->pw_uid
            : 0;
        QCOMPARE(chown(path.constData(), owner, shared->gr_gid), 0);
        QCOMPARE(chmod(path.constData(), 0660), 0);
        if (kind != QLatin1String("given back")) {
            ordinary = std::make_unique<CWithoutCapability>(std::initializer_list<int> { CAP_CHOWN });
            if (!ordinary->dropped())
                QSKIP("Root cannot give up changing owners here.");
        }
    }
    // An ACL entry for another user (nobody) with the mask rw- over the group's r--, as
    // "setfacl -m u:nobody:rw" leaves a file of mode 644; an attribute user.note; for one row an
    // attribute security.pelmaro-note that root sets but a process without CAP_SYS_ADMIN may not.
    const passwd *aclUser = getpwnam("nobody");
    const group *aclGroup = getgrnam("nogroup");
    const bool acl = kind.startsWith(QLatin1String("acl"));
    if (acl) {
        if (!aclUser || !aclGroup)
            QSKIP("There is no user nobody here.");
        const QByteArray path = QFile::encodeName(fileName);
        const QByteArray entries
            = "u::rw-,u:" + QByteArray::number(aclUser->pw_uid) + ":rw-,g::r--,m::rw-,o::r--";
        const acl_t access = acl_from_text(entries.constData());
        QVERIFY(access);
        const int set = acl_set_file(path.constData(), ACL_TYPE_ACCESS, access);
        acl_free(access);
        if (set != 0 || setxattr(path.constData(), "user.note", "harbour", 7, 0) != 0)
            QSKIP("The temporary folder's file system takes no ACLs or user attributes here.");
        if (kind.endsWith(QLatin1String("security attribute"))
            && (geteuid() != 0 || setxattr(path.constData(), "security.pelmaro-note", "label", 5, 0) != 0))
            QSKIP("Only root can set security attributes, where the file system takes them.");
        // The other user reaches the file through the folder.
        QVERIFY(QFile::setPermissions(folder.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        QVERIFY(writableBy(fileName, aclUser->pw_uid, aclGroup->gr_gid) || geteuid() != 0);
        if (kind != QLatin1String("acl")) {
            ordinary = std::make_unique<CWithoutCapability>(std::initializer_list<int> {
                CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_FSETID, CAP_SYS_ADMIN });
            if (!ordinary->dropped())
                QSKIP("Root cannot give up its powers over files here.");
        }
    }
    struct stat before = {};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &before), 0);
    const QFile::Permissions permissionsBefore = QFileInfo(target).permissions();
    const QStringList entriesBefore = folderEntries(folder.path());
    const QByteArray aclBefore = aclText(target);

    makePattern(twoColourPicture(60, 40));
    choose(true, true, true);
    TestSupport::CModalAnswerer *seen = exportAsTyped(fileName);
    ordinary.reset();

    QCOMPARE(seen->seen, QStringList { QStringLiteral("QFileDialog") });
    QCOMPARE(TestSupport::pdfPageCount(target), 3);
    QCOMPARE(QFileInfo(target).permissions(), permissionsBefore);
    QCOMPARE(folderEntries(folder.path()), entriesBefore);
    // Owner, group and mode kept; the inode too where the file was written over.
    struct stat after = {};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &after), 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino == before.st_ino, inPlace);
    QCOMPARE(after.st_nlink, before.st_nlink);
    if (kind == QLatin1String("second link"))
        QCOMPARE(TestSupport::pdfPageCount(otherName), 3);
    if (kind == QLatin1String("link")) {
        QVERIFY(QFileInfo(fileName).isSymLink());
        QCOMPARE(QFileInfo(fileName).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    }
    if (kind == QLatin1String("private"))
        QCOMPARE(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser), privateFile);
    // The ACL and the attributes kept: the other user may still write the file, its group may not.
    QCOMPARE(aclText(target), aclBefore);
    if (acl) {
        QVERIFY2(aclBefore.contains(":rw-,g::r--,m::rw-"), aclBefore.constData());
        QCOMPARE(attribute(target, "user.note"), QByteArray("harbour"));
        if (kind.endsWith(QLatin1String("security attribute")))
            QCOMPARE(attribute(target, "security.pelmaro-note"), QByteArray("label"));
        if (geteuid() == 0)
            QVERIFY(writableBy(target, aclUser->pw_uid, aclGroup->gr_gid));
    }
}

void TestPagePrint::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<QString>("room"); // for the new PDF, beside the old file
    QTest::addColumn<bool>("oldFile");
    // A PDF of 2 MB, whose first MB is written (and fails) about halfway through the chart.
    QTest::addColumn<bool>("longChart");
    QTest::newRow("small file system") << true << QStringLiteral("64 KB") << true << false;
    QTest::newRow("file size limit") << false << QStringLiteral("64 KB") << true << false;
    QTest::newRow("file size limit, new file") << false << QStringLiteral("64 KB") << false << false;
    // Where the disk fills decides which write fails: a piece in the middle, or the last bytes
    // that a buffer keeps until the file is closed.
    QTest::newRow("room for half the PDF") << false << QStringLiteral("half") << true << false;
    QTest::newRow("room for all but its last 100 bytes")
        << false << QStringLiteral("100 short") << true << false;
    QTest::newRow("room for all but its last byte") << false << QStringLiteral("1 short") << true << false;
    // The failed write stops the chart: no page is begun after it.
    QTest::newRow("write failed on a chart page") << false << QStringLiteral("64 KB") << true << true;
}

void TestPagePrint::fullDiskKeepsTheOldFile()
{
    QFETCH(bool, mounted);
    QFETCH(QString, room);
    QFETCH(bool, oldFile);
    QFETCH(bool, longChart);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString disk = folder.filePath(QStringLiteral("disk"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("disk")));
    const QString fileName = disk + QStringLiteral("/full.pdf");
    makePattern(longChart ? patchworkPicture(900, 600) : twoColourPicture(300, 200));
    // The chart's page numbers may move by 1/64 pixel from one export to the next, and the PDF's
    // size by a few bytes with them: where the room is counted in bytes, there is no chart.
    choose(true, true, room == QLatin1String("64 KB"));

    // The same export where there is room: its size, and the proof that it is the disk that fails.
    const QString roomy = folder.filePath(QStringLiteral("roomy.pdf"));
    exportAsTyped(roomy);
    const qint64 whole = QFileInfo(roomy).size();
    const qint64 least = longChart ? 3 * 512 * 1024 : room == QLatin1String("64 KB") ? 64 * 1024 : 1024;
    QVERIFY2(whole > least, qPrintable(QString::number(whole)));
    const int chartPages = window->pagesAcross * window->pagesDown;
    qint64 limit = 64 * 1024;
    if (room == QLatin1String("half"))
        limit = whole / 2;
    else if (room == QLatin1String("100 short"))
        limit = whole - 100;
    else if (room == QLatin1String("1 short"))
        limit = whole - 1;

    CFullDisk full(disk, mounted ? CFullDisk::SmallTmpfs : CFullDisk::FileSizeLimit, limit);
    if (!full.holds())
        QSKIP("No small file system or file size limit can be made here.");
    QFile old(fileName);
    if (oldFile) {
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(OLD_BYTES), qint64(OLD_BYTES.size()));
        old.close();
    }
    const QStringList entriesBefore = folderEntries(disk);
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QStringLiteral("/nowhere/before"));

    CChartWatcher chart(window, [mounted] { return !mounted && CFullDisk::limitReached(); });
    TestSupport::CModalAnswerer *seen = exportAsTyped(fileName);

    QCOMPARE(chart.pagesAfterFailure, 0);
    if (longChart)
        QVERIFY2(chart.pages < chartPages,
            qPrintable(QStringLiteral("%1 of %2").arg(chart.pages).arg(chartPages)));
    QCOMPARE(seen->seen, (QStringList { QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox") }));
    QCOMPARE(seen->messages.size(), 1);
    const QString message = seen->messages.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(fileName)), qPrintable(message));
    QVERIFY2(message.endsWith(KEPT) == oldFile, qPrintable(message));
    QCOMPARE(old.open(QIODevice::ReadOnly), oldFile);
    if (oldFile)
        QCOMPARE(old.readAll(), OLD_BYTES);
    QCOMPARE(folderEntries(disk), entriesBefore);
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), disk);
}

void TestPagePrint::closedFolderWritesInPlace_data()
{
    QTest::addColumn<QString>("fault"); // met while the PDF is written over the old file
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("written in place") << QString() << true;
    QTest::newRow("written in place over a longer file") << QStringLiteral("longer old file") << true;
    QTest::newRow("cancelled chart") << QStringLiteral("cancel") << true;
    QTest::newRow("small file system") << QStringLiteral("small file system") << true;
    // Where ext4 cannot take all the room asked for, it keeps what it took until it is given back.
    QTest::newRow("small ext4 file system") << QStringLiteral("small ext4 file system") << true;
    // A sparse old file, 4 MB long with 11 bytes of data: the new PDF, though shorter, needs room
    // in its holes.
    QTest::newRow("sparse old file, small file system")
        << QStringLiteral("small file system, sparse old file") << true;
    QTest::newRow("sparse old file, small ext4 file system")
        << QStringLiteral("small ext4 file system, sparse old file") << true;
    // A file system that cannot reserve room: its room counted instead, enough on ramfs (which
    // keeps no count), too little on the small ext2.
    QTest::newRow("file system that cannot reserve room") << QStringLiteral("no reservation") << true;
    QTest::newRow("small file system that cannot reserve room")
        << QStringLiteral("small ext2 file system") << true;
    // The disk fails after the first bytes are written over the old file: the whole new PDF is
    // kept in the temporary folder, and named.
    QTest::newRow("disk failing part way") << QStringLiteral("failing disk") << true;
    QTest::newRow("file size limit") << QStringLiteral("file size limit") << true;
    QTest::newRow("missing temporary folder") << QStringLiteral("missing temporary folder") << true;
    QTest::newRow("old file read-only") << QStringLiteral("read-only") << true;
    QTest::newRow("new file refused") << QString() << false;
}

void TestPagePrint::closedFolderWritesInPlace()
{
    QFETCH(QString, fault);
    QFETCH(bool, oldFile);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString disk = folder.filePath(QStringLiteral("disk"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("disk")));
    const QString fileName = disk + QStringLiteral("/harbour.pdf");
    // A PDF larger than the small disk.
    makePattern(twoColourPicture(300, 200));
    choose(true, true, true);

    std::unique_ptr<CFullDisk> full;
    const QMap<QString, CFullDisk::Kind> fullDisks { { QStringLiteral("small file system"),
                                                         CFullDisk::SmallTmpfs },
        { QStringLiteral("small ext4 file system"), CFullDisk::SmallExt4 },
        { QStringLiteral("small ext2 file system"), CFullDisk::SmallExt2 },
        { QStringLiteral("file size limit"), CFullDisk::FileSizeLimit },
        { QStringLiteral("no reservation"), CFullDisk::NoReservation },
        { QStringLiteral("failing disk"), CFullDisk::FailingDisk } };
    const QString diskKind = fault.section(QLatin1Char(','), 0, 0);
    const bool sparse = fault.endsWith(QLatin1String("sparse old file"));
    if (fullDisks.contains(diskKind)) {
        full = std::make_unique<CFullDisk>(disk, fullDisks.value(diskKind));
        if (!full->holds())
            QSKIP("No small file system or file size limit can be made here.");
    }
    // The old file: a few bytes, more than the new PDF will hold, or 11 bytes at the ends of 4 MB
    // of holes; its mode is not the default.
    QByteArray oldBytes = OLD_BYTES;
    if (fault == QLatin1String("longer old file"))
        oldBytes = QByteArray(4 * 1024 * 1024, 'x');
    if (sparse)
        oldBytes = QByteArray("%PDF-") + QByteArray(4 * 1024 * 1024 - 11, '\0') + QByteArray("%%EOF\n");
    QFile old(fileName);
    if (oldFile) {
        QVERIFY(old.open(QIODevice::WriteOnly));
        if (sparse) {
            QVERIFY(old.write(oldBytes.left(5)) == 5 && old.resize(oldBytes.size() - 6)
                && old.seek(oldBytes.size() - 6) && old.write(oldBytes.right(6)) == 6);
        } else {
            QCOMPARE(old.write(oldBytes), qint64(oldBytes.size()));
        }
        old.close();
        QVERIFY(old.setPermissions(fault == QLatin1String("read-only")
                ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    if (fault == QLatin1String("failing disk"))
        QVERIFY(full->fail());
    // The old file's times a second in the past, so that any change shows.
    const timespec past[2] = { { time(nullptr) - 1, 0 }, { time(nullptr) - 1, 0 } };
    QVERIFY(!oldFile || utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), past, 0) == 0);
    struct stat before = {};
    QCOMPARE(stat(QFile::encodeName(fileName).constData(), &before) == 0, oldFile);
    if (sparse)
        QVERIFY2(before.st_blocks * 512 < 64 * 1024, qPrintable(QString::number(before.st_blocks)));
    // The room left on the disk, which a refusal gives back.
    struct statvfs roomBefore = {};
    QCOMPARE(statvfs(QFile::encodeName(disk).constData(), &roomBefore), 0);
    const QFile::Permissions permissionsBefore = QFileInfo(fileName).permissions();
    const QStringList entriesBefore = folderEntries(disk);
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QStringLiteral("/nowhere/before"));
    std::unique_ptr<CCancelPresser> presser;
    if (fault == QLatin1String("cancel"))
        presser = std::make_unique<CCancelPresser>();
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString temporary = fault == QLatin1String("missing temporary folder")
        ? scratch.filePath(QStringLiteral("missing"))
        : scratch.path();

    auto closed = std::make_unique<CClosedFolder>(disk);
    if (!closed->holds())
        QSKIP("This system lets every folder take new entries.");
    // The system's temporary folder, where the PDF is drawn first, is one the test looks into.
    const QByteArray tmpdirBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    TestSupport::CModalAnswerer *seen = exportAsTyped(fileName);
    closed.reset();
    if (tmpdirBefore.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdirBefore);

    // No file is left beside the PDF nor in the temporary folder (but for the new PDF where the
    // old file was damaged), and the chosen folder is remembered.
    QCOMPARE(folderEntries(disk), entriesBefore);
    const QStringList drawn = folderEntries(scratch.path());
    QCOMPARE(drawn.size(), fault == QLatin1String("failing disk") ? 1 : 0);
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), disk);
    if (presser)
        QVERIFY(presser->pressed);

    if (!oldFile) {
        QCOMPARE(seen->messages, QStringList { closedFolderMessage(fileName) });
        QVERIFY(!QFileInfo::exists(fileName));
        // The same folder, open again, takes the PDF.
        exportAsTyped(fileName);
        QCOMPARE(TestSupport::pdfPageCount(fileName), 3 + window->pagesAcross * window->pagesDown);
        return;
    }
    // The same file, its mode kept.
    struct stat after = {};
    QCOMPARE(stat(QFile::encodeName(fileName).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(QFileInfo(fileName).permissions(), permissionsBefore);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray bytes = old.readAll();

    if (fault == QLatin1String("failing disk")) {
        // Said so, with the file that holds the whole new PDF.
        const QString kept = scratch.filePath(drawn.value(0));
        QCOMPARE(seen->messages.size(), 1);
        const QString message = seen->messages.first();
        QVERIFY2(message.startsWith(QStringLiteral("The PDF file \"%1\" could not be written: ")
                                        .arg(QDir::toNativeSeparators(fileName))),
            qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(". The existing file was partly written over and may be "
                                                 "damaged. The new PDF is kept whole in \"%1\".")
                                      .arg(QDir::toNativeSeparators(kept))),
            qPrintable(message));
        QFile whole(kept);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray newBytes = whole.readAll();
        QVERIFY2(newBytes.startsWith("%PDF-") && newBytes.trimmed().endsWith("%%EOF"),
            newBytes.right(40).constData());
        QCOMPARE(TestSupport::pdfPageCount(kept), 3 + window->pagesAcross * window->pagesDown);
        return;
    }
    if (fault.isEmpty() || fault == QLatin1String("longer old file")
        || fault == QLatin1String("no reservation")) {
        // A whole PDF, cut where it ends.
        QCOMPARE(seen->seen, QStringList { QStringLiteral("QFileDialog") });
        QVERIFY2(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"), bytes.right(40).constData());
        QVERIFY(bytes.size() < 1024 * 1024);
        QCOMPARE(TestSupport::pdfPageCount(fileName), 3 + window->pagesAcross * window->pagesDown);
        return;
    }
    // Refused or stopped before the old file was touched: byte for byte as it was, with its
    // modification time and its room on the disk, and said so.
    QVERIFY(bytes == oldBytes);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    struct statvfs roomAfter = {};
    QCOMPARE(statvfs(QFile::encodeName(disk).constData(), &roomAfter), 0);
    if (diskKind.startsWith(QLatin1String("small "))) // a disk of the test's own
        QCOMPARE(roomAfter.f_bavail, roomBefore.f_bavail);
    QCOMPARE(seen->seen, (QStringList { QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox") }));
    QCOMPARE(seen->messages.size(), 1);
    const QString message = seen->messages.first();
    QVERIFY2(message.endsWith(KEPT), qPrintable(message));
    if (fault == QLatin1String("cancel")) {
        QCOMPARE(message, CANCELLED + KEPT);
        return;
    }
    QVERIFY2(message.contains(QDir::toNativeSeparators(fileName)), qPrintable(message));
    const QMap<QString, int> errors { { QStringLiteral("small file system"), ENOSPC },
        { QStringLiteral("small ext4 file system"), ENOSPC },
        { QStringLiteral("small ext2 file system"), ENOSPC }, { QStringLiteral("file size limit"), EFBIG },
        { QStringLiteral("missing temporary folder"), ENOENT }, { QStringLiteral("read-only"), EACCES } };
    QVERIFY2(message.contains(QString::fromLocal8Bit(strerror(errors.value(diskKind)))), qPrintable(message));
    // A failure of the copy in the temporary folder names that folder.
    QCOMPARE(message.contains(QDir::toNativeSeparators(temporary)),
        fault == QLatin1String("file size limit") || fault == QLatin1String("missing temporary folder"));
}

QTEST_MAIN(TestPagePrint)
#include "tst_pageprint.moc"
