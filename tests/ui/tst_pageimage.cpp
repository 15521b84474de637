// The Image page with real files: the import dialog, broken and oversized files, rotations, the
// crop through the frame, refitting on resize; and the busy cursor.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

#include "configuration.h"
#include "patterntestsupport.h"
#include "shell/waitcursorclass.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "wizard/pageimage.h"

namespace {

// Answers the modal dialogs that show up, in order, from a polling timer. Each handler gets the
// active modal widget and returns true once it has dealt with it; a progress dialog that the next
// handler does not take is left to close by itself.
class ModalAnswers : public QObject
{
public:
    using Handler = std::function<bool(QWidget *)>;

    // The timer has to run before the dialog opens: a modal dialog keeps the test inside its own
    // event loop, and only events such as this timer get through to answer it.
    explicit ModalAnswers(std::initializer_list<Handler> handlers)
        : queue(handlers)
    {
        connect(&timer, &QTimer::timeout, this, &ModalAnswers::poll);
        timer.start(20);
    }

    // True when every handler ran and no other dialog showed up.
    bool allAnswered() const { return queue.empty() && unexpected == 0; }

private:
    // Offers the active dialog to the front handler only, at most one handler per tick. A handler
    // that returns false stays at the front and is asked again 20 ms later, so it can wait for a
    // dialog that is not ready.
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            waited = 0;
            return;
        }
        if (!queue.empty() && queue.front()(modal)) {
            queue.pop_front();
            waited = 0;
            return;
        }
        // A progress dialog that no handler asked for closes by itself: an opening that takes
        // a while (a large photo on a busy machine) shows one.
        if (qobject_cast<QProgressDialog *>(modal)) {
            // Resetting the count keeps an opening of more than two seconds from being taken for a
            // dialog that nobody answers.
            waited = 0;
            return;
        }
        // A dialog that nobody answers would hang the test: close it after about two seconds.
        if (++waited > 100) {
            // Counting the dialog makes allAnswered() false, so the test fails instead of hanging.
            // The count starts again because another dialog may follow the closed one.
            ++unexpected;
            waited = 0;
            modal->close();
        }
    }

    // Handlers still to run; one left over at the end means that an expected dialog did not
    // appear, which allAnswered() reports as well.
    std::deque<Handler> queue;
    QTimer timer;
    // Polls in a row that found a dialog without an answer.
    int waited = 0;
    int unexpected = 0;
};

// What the import dialog showed, copied while it was open so that a test can compare it once the
// dialog has gone.
struct FileDialogSeen
{
    QString title;
    QString directory;
    QStringList filters;
};

// Chooses the file in the import dialog, or cancels it for an empty path.
ModalAnswers::Handler chooseFile(const QString &path, FileDialogSeen *seen = nullptr)
{
    // The path is copied into the handler but the record is only pointed to, so the caller's
    // record must outlive the browsing.
    return [path, seen](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog)
            return false;
        // Read before answering, since the answer ends the dialog.
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->directory = dialog->directory().absolutePath();
            seen->filters = dialog->nameFilters();
        }
        // The helper's result is passed on: with false the handler stays in the queue and tries
        // again at the next poll.
        return TestSupport::answerFileDialog(dialog, path);
    };
}

struct MessageSeen
{
    QString title;
    QString text;
    int cursorShape = -1; // override cursor while the box showed, -1 for none
};

// Accepts a message box whatever it says and leaves the judgement to the test, which compares the
// recorded title and text afterwards. A wrong message thus shows up as a clear comparison failure
// and not as an unanswered dialog.
ModalAnswers::Handler pressOk(MessageSeen *seen)
{
    return [seen](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box)
            return false;
        seen->title = box->windowTitle();
        seen->text = box->text();
        // Taken before the click, which ends the box; without an override cursor the field keeps
        // its -1.
        if (QApplication::overrideCursor())
            seen->cursorShape = QApplication::overrideCursor()->shape();
        box->button(QMessageBox::Ok)->click();
        return true;
    };
}

struct ProgressSeen
{
    QString label;
    Qt::WindowModality modality = Qt::NonModal;
    int overrideCursor = -1; // the application's override cursor while it showed, -1 for none
    int windowCursor = -1; // the cursor of the window behind it
};

// Presses the Cancel button of the opening's progress dialog, once it shows.
ModalAnswers::Handler pressCancel(ProgressSeen *seen)
{
    return [seen](QWidget *widget) {
        auto *dialog = qobject_cast<QProgressDialog *>(widget);
        // The dialog can exist before it is shown, so the handler waits for a later poll until a
        // user could really press the button.
        if (!dialog || !dialog->isVisible())
            return false;
        seen->label = dialog->labelText();
        seen->modality = dialog->windowModality();
        const QCursor *busy = QApplication::overrideCursor();
        seen->overrideCursor = busy ? int(busy->shape()) : -1;
        // The window behind is found through the dialog's parent, so the dialog must have been
        // created with one.
        seen->windowCursor = int(dialog->parentWidget()->window()->cursor().shape());
        // Found by type, which works while the first push button in the dialog is its Cancel
        // button.
        auto *cancel = dialog->findChild<QPushButton *>();
        if (!cancel)
            return false;
        QTest::mouseClick(cancel, Qt::LeftButton);
        return true;
    };
}

// Gives a null image when nothing is stored. QImage shares its pixels between copies, so
// constBits() of the result can be compared with the view's to tell whether both use the same
// memory.
QImage storedPhoto()
{
    return CConfiguration::get(CFG_IMAGE).value<QImage>();
}

} // namespace

class TestPageImage : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void init();
    void cleanup();

    void cancelledDialogChangesNothing();
    void loadsPhoto_data();
    void loadsPhoto();
    void brokenFileKeepsPhoto_data();
    void brokenFileKeepsPhoto();
    void largePhotoOpens();
    void cancelledOpeningKeepsPhoto();
    void rotations();
    void rotateWithoutPhotoDoesNothing();
    void cropThroughFrame();
    void resizeRefits();
    void resizeWhileHiddenRefitsWhenShown_data();
    void resizeWhileHiddenRefitsWhenShown();

    void busyCursorAroundRotationAndCrop_data();
    void busyCursorAroundRotationAndCrop();
    void busyCursorLifetime();
    void busyCursorFromAnimationKeepsOneEntry();

private:
    // Browses with the page's button, answering the dialogs with the handlers.
    void browse(std::initializer_list<ModalAnswers::Handler> answers);
    // Loads a photo that must open without a message; the starting point for tests about what
    // happens to a photo already there.
    void loadPhoto(const QString &path);

    CPageImage *page = nullptr;
};

// Runs before each test function and each data row. The configuration is shared by the whole
// program, so without the reset a photo or flag stored by one test would reach the next.
void TestPageImage::init()
{
    CConfiguration::reset();
    page = new CPageImage;
    page->resize(813, 656);
    page->show();
    // The fit scale and the mouse positions depend on the laid-out size of the view, so the tests
    // wait until the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(page));
}

void TestPageImage::cleanup()
{
    delete page;
    page = nullptr;
    // A busy cursor left behind is reported for the test that left it, and does not disturb the
    // cursor checks of later ones.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestPageImage::browse(std::initializer_list<ModalAnswers::Handler> answers)
{
    // Must exist before the click: the click returns only when the page has finished with its
    // dialogs, so all answers are given during the next line and can be checked right after it.
    ModalAnswers answerer(answers);
    QTest::mouseClick(page->buttonBrowseImage, Qt::LeftButton);
    QVERIFY(answerer.allAnswered());
}

void TestPageImage::loadPhoto(const QString &path)
{
    browse({ chooseFile(path) });
    QVERIFY(!storedPhoto().isNull());
}

void TestPageImage::cancelledDialogChangesNothing()
{
    const QString folder = TestSupport::dataPath(QStringLiteral("images"));
    // Set beforehand so that the test can see both that the dialog starts in this folder and that
    // cancelling leaves the setting alone.
    CConfiguration::set(CFG_LAST_OPEN_FOLDER, folder);
    QSignalSpy navigation(page, &CPageImage::updateNavigation);
    QSignalSpy scale(page, &CPageImage::updateScale);

    FileDialogSeen seen;
    browse({ chooseFile(QString(), &seen) });

    QCOMPARE(seen.title, QStringLiteral("Import Image..."));
    QCOMPARE(seen.directory, QDir(folder).absolutePath());
    QCOMPARE(seen.filters,
        (QStringList { QStringLiteral("All Images (*.bmp *.jpg *.jpeg *.png)"),
            QStringLiteral("Bitmap Files (*.bmp)"), QStringLiteral("JPEG Files (*.jpg *.jpeg)"),
            QStringLiteral("PNG Files (*.png)") }));
    // The navigation is updated once even after a cancel, while the scale signal is kept for a
    // photo that has changed. The tests for broken files and for a cancelled opening expect the
    // same pair.
    QCOMPARE(navigation.count(), 1);
    QCOMPARE(scale.count(), 0);
    QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), folder);
    QVERIFY(storedPhoto().isNull());
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), false);
}

void TestPageImage::loadsPhoto_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("patternScale");

    // The expected scale follows from the longer side: above 200 it is 20000 / side, otherwise
    // (400 - side) / 2, in whole numbers. So 300 gives 66, 120 gives 140, 96 gives 152 and 48
    // gives 176.
    QTest::newRow("PNG") << QStringLiteral("photo-300x200.png") << QSize(300, 200) << 66;
    QTest::newRow("JPEG") << QStringLiteral("photo-120x90.jpg") << QSize(120, 90) << 140;
    QTest::newRow("BMP") << QStringLiteral("photo-96x64.bmp") << QSize(96, 64) << 152;
    // This row and the next hold files that depart from the format but still contain the whole
    // picture; they must open like any other, in contrast to the cut files of
    // brokenFileKeepsPhoto().
    QTest::newRow("JPEG with stray bytes between segments")
        << QStringLiteral("jpeg-stray-bytes.jpg") << QSize(48, 32) << 176;
    QTest::newRow("JPEG without end marker")
        << QStringLiteral("jpeg-no-end-marker.jpg") << QSize(48, 32) << 176;
    QTest::newRow("progressive JPEG") << QStringLiteral("jpeg-progressive.jpg") << QSize(48, 32) << 176;
    QTest::newRow("RLE8 BMP") << QStringLiteral("bmp-rle8.bmp") << QSize(48, 32) << 176;
}

void TestPageImage::loadsPhoto()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, patternScale);

    QSignalSpy navigation(page, &CPageImage::updateNavigation);
    QSignalSpy scale(page, &CPageImage::updateScale);
    const QString path = TestSupport::imagesPath(file);
    browse({ chooseFile(path) });

    QCOMPARE(navigation.count(), 1);
    QCOMPARE(scale.count(), 1);
    QCOMPARE(storedPhoto().size(), size);
    // Qt's own reading of the file is the reference, so the page may not alter size or pixels on
    // the way to the store and the view.
    PELMARO_COMPARE_IMAGES(storedPhoto(), QImage(path));
    PELMARO_COMPARE_IMAGES(page->graphicsView->image(), QImage(path));
    // One copy of the pixels, shared by the view and the store.
    QCOMPARE(storedPhoto().constBits(), page->graphicsView->image().constBits());
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), true);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), patternScale);
    QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), QFileInfo(path).path());
    // A new photo starts with the crop frame around all of it.
    QCOMPARE(page->graphicsView->cropRect(), QRect(QPoint(0, 0), size));
    // m11 is the horizontal scale of the view, so this says that the photo was fitted to the view
    // on loading.
    QCOMPARE(page->graphicsView->transform().m11(), page->graphicsView->fitScale());
}

void TestPageImage::brokenFileKeepsPhoto_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    const QString unreadable = QStringLiteral("Cannot load image.");
    // Fills in the size as the message writes it, so each row also checks that the page reports
    // the dimensions of that very file.
    const auto tooLarge = [](const char *size) {
        return QStringLiteral("The picture is %1 pixels; at most 100 megapixels can be opened.")
            .arg(QLatin1String(size));
    };
    QTest::newRow("truncated JPEG") << QStringLiteral("truncated.jpg") << unreadable;
    QTest::newRow("truncated PNG") << QStringLiteral("truncated.png") << unreadable;
    QTest::newRow("truncated BMP") << QStringLiteral("truncated.bmp") << unreadable;
    QTest::newRow("empty file") << QStringLiteral("empty.png") << unreadable;
    QTest::newRow("text file named .png") << QStringLiteral("notanimage.png") << unreadable;
    QTest::newRow("JPEG with most of its scan cut out") << QStringLiteral("jpeg-scan-cut.jpg") << unreadable;
    QTest::newRow("BMP without pixel data") << QStringLiteral("bmp-header-size-13.bmp") << unreadable;
    QTest::newRow("RLE8 BMP cut short") << QStringLiteral("bmp-rle8-cut.bmp") << unreadable;
    QTest::newRow("20000 x 20000 PNG") << QStringLiteral("huge-dimensions.png") << tooLarge("20000 x 20000");
    // The limit is about the picture's dimensions and not the length of the file: 64 bytes can
    // announce 16000 x 16000, which is 256 megapixels. The message must name the size and not call
    // the file unreadable.
    QTest::newRow("64-byte BMP of 16000 x 16000")
        << QStringLiteral("bomb-16000x16000.bmp") << tooLarge("16000 x 16000");
    QTest::newRow("156-byte JPEG of 16000 x 16000")
        << QStringLiteral("bomb-16000x16000.jpg") << tooLarge("16000 x 16000");
    QTest::newRow("33 KB 1-bit PNG of 16384 x 16384")
        << QStringLiteral("bomb-16384x16384.png") << tooLarge("16384 x 16384");
}

void TestPageImage::brokenFileKeepsPhoto()
{
    QFETCH(QString, file);
    QFETCH(QString, message);

    const QString good = TestSupport::imagesPath(QStringLiteral("photo-300x200.png"));
    loadPhoto(good);
    // Loading has set the flag, so it is cleared here; otherwise a failed load that wrongly set it
    // again would go unnoticed.
    CConfiguration::set(CFG_IMAGE_MODIFIED, false);
    const int patternScale = CConfiguration::get(CFG_PATTERN_SCALE).toInt();
    const QRect cropRect = page->graphicsView->cropRect();

    // The broken file sits in a folder of its own, which is stored all the same.
    QTemporaryDir folder;
    // With a different folder from the good photo's, the later check can tell that the folder of
    // the broken file was really stored.
    QVERIFY(folder.isValid());
    const QString broken = folder.filePath(file);
    QVERIFY(QFile::copy(TestSupport::imagesPath(file), broken));

    QSignalSpy navigation(page, &CPageImage::updateNavigation);
    QSignalSpy scale(page, &CPageImage::updateScale);
    MessageSeen seen;
    // The order matters: the file is chosen first, and the message can only come after that.
    // Without a message the second handler would be left over and browse() would fail.
    browse({ chooseFile(broken), pressOk(&seen) });

    QCOMPARE(seen.title, QStringLiteral("Load Warning"));
    QCOMPARE(seen.text, message);
    // The message appears while the page is still in its busy state, so the busy cursor is
    // expected over the box too.
    QCOMPARE(seen.cursorShape, int(Qt::BusyCursor));
    QCOMPARE(navigation.count(), 1);
    QCOMPARE(scale.count(), 0);
    QCOMPARE(CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString(), QFileInfo(broken).path());
    // From here on, everything that belongs to the earlier photo must be as it was: pixels in
    // store and view, crop frame, modified flag and pattern scale.
    PELMARO_COMPARE_IMAGES(storedPhoto(), QImage(good));
    PELMARO_COMPARE_IMAGES(page->graphicsView->image(), QImage(good));
    QCOMPARE(page->graphicsView->cropRect(), cropRect);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), false);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), patternScale);
}

void TestPageImage::largePhotoOpens()
{
    // 8200 x 8200 (67 megapixels) needs more than 256 MB decoded, past Qt's own default limit.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("large.jpg"));
    {
        // At 4 bytes a pixel this is 268,960,000 bytes, just above 256 MB (268,435,456). The block
        // frees the image and closes the written file before the page opens it.
        QImage large(8200, 8200, QImage::Format_RGB32);
        large.fill(qRgb(40, 120, 200));
        QImageWriter writer(path);
        QVERIFY2(writer.write(large), qPrintable(writer.errorString()));
    }

    QSignalSpy scale(page, &CPageImage::updateScale);
    // No handler is given for a progress dialog: one may appear or not, depending on the machine,
    // and ModalAnswers lets it close by itself.
    browse({ chooseFile(path) });
    QCOMPARE(scale.count(), 1);
    QCOMPARE(storedPhoto().size(), QSize(8200, 8200));
    // The rule for smaller photos would give 20000 / 8200 = 2, but 10 is expected, so the scale
    // does not fall that far for very large photos.
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), 10);
}

void TestPageImage::cancelledOpeningKeepsPhoto()
{
    const QString good = TestSupport::imagesPath(QStringLiteral("photo-300x200.png"));
    loadPhoto(good);
    CConfiguration::set(CFG_IMAGE_MODIFIED, false);
    const int patternScale = CConfiguration::get(CFG_PATTERN_SCALE).toInt();
    const QRect cropRect = page->graphicsView->cropRect();

    // A valid file of 100 megapixels that takes some 9 s to open.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString slow = folder.filePath(QStringLiteral("slow.jpg"));
    {
        // The block closes the file, so that all its bytes are on disk before the page reads it.
        QFile file(slow);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 10000 x 10000 is exactly the 100 megapixels still allowed, so the file is not refused
        // for its size and the opening lasts long enough for the progress dialog to show.
        file.write(TestSupport::arithmeticJpegOfCoefficients(10000, 10000, 512));
    }

    QSignalSpy navigation(page, &CPageImage::updateNavigation);
    QSignalSpy scale(page, &CPageImage::updateScale);
    // Filled in by the handler at the moment of the Cancel, as the dialog and its cursors are gone
    // when browse() returns.
    ProgressSeen seen;
    // No message follows the Cancel: one would be left unanswered.
    browse({ chooseFile(slow), pressCancel(&seen) });

    QCOMPARE(seen.label, QStringLiteral("Opening image..."));
    QCOMPARE(seen.modality, Qt::WindowModal);
    // The dialog, whose Cancel is an answer, shows the normal cursor; the window behind it the busy
    // one, which is the application's again once the opening has ended.
    QCOMPARE(seen.overrideCursor, -1);
    QCOMPARE(seen.windowCursor, int(Qt::BusyCursor));
    QCOMPARE(page->window()->cursor().shape(), Qt::ArrowCursor);
    // Cancelling halfway leaves the same traces as cancelling the file dialog: one navigation
    // update, no scale signal, and the earlier photo untouched.
    QCOMPARE(navigation.count(), 1);
    QCOMPARE(scale.count(), 0);
    PELMARO_COMPARE_IMAGES(storedPhoto(), QImage(good));
    PELMARO_COMPARE_IMAGES(page->graphicsView->image(), QImage(good));
    QCOMPARE(page->graphicsView->cropRect(), cropRect);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), false);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), patternScale);
}

void TestPageImage::rotations()
{
    const QString path = TestSupport::imagesPath(QStringLiteral("photo-300x200.png"));
    loadPhoto(path);
    const QImage original(path);
    // Cleared before each of the first two rotations, so that each has to set the flag itself.
    CConfiguration::set(CFG_IMAGE_MODIFIED, false);
    QSignalSpy scale(page, &CPageImage::updateScale);

    QTest::mouseClick(page->buttonRotateRight, Qt::LeftButton);
    QCOMPARE(storedPhoto().size(), QSize(200, 300));
    // Positive angles turn clockwise in Qt because y points down, so 90 degrees is a turn to the
    // right.
    PELMARO_COMPARE_IMAGES(storedPhoto(), original.transformed(QTransform().rotate(90)));
    PELMARO_COMPARE_IMAGES(page->graphicsView->image(), storedPhoto());
    QCOMPARE(storedPhoto().constBits(), page->graphicsView->image().constBits());
    QCOMPARE(page->graphicsView->cropRect(), QRect(0, 0, 200, 300));
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), true);
    // A turn swaps the sides but the longer one is still 300, so the scale stays 66; the signal is
    // sent all the same.
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), 66);
    QCOMPARE(scale.count(), 1);

    CConfiguration::set(CFG_IMAGE_MODIFIED, false);
    QTest::mouseClick(page->buttonRotateLeft, Qt::LeftButton);
    // Left after right must give back the very same pixels, so turning may not resample or lose an
    // edge.
    PELMARO_COMPARE_IMAGES(storedPhoto(), original);
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), true);
    QCOMPARE(scale.count(), 2);

    QTest::mouseClick(page->buttonRotateLeft, Qt::LeftButton);
    // The photo is upright again at this point, so one more turn to the left equals 270 degrees
    // clockwise.
    PELMARO_COMPARE_IMAGES(storedPhoto(), original.transformed(QTransform().rotate(270)));
    QCOMPARE(scale.count(), 3);
}

void TestPageImage::rotateWithoutPhotoDoesNothing()
{
    QSignalSpy scale(page, &CPageImage::updateScale);
    QSignalSpy navigation(page, &CPageImage::updateNavigation);
    QTest::mouseClick(page->buttonRotateRight, Qt::LeftButton);
    QTest::mouseClick(page->buttonRotateLeft, Qt::LeftButton);
    QCOMPARE(scale.count(), 0);
    QVERIFY(storedPhoto().isNull());
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), false);

    // After a restart: the view is emptied and the configuration recreated.
    loadPhoto(TestSupport::imagesPath(QStringLiteral("photo-300x200.png")));
    // The view and the configuration hold the photo separately, so both are emptied; the rotation
    // must find neither of them.
    page->resetView();
    CConfiguration::reset();
    scale.clear();
    QTest::mouseClick(page->buttonRotateRight, Qt::LeftButton);
    QCOMPARE(scale.count(), 0);
    QVERIFY(storedPhoto().isNull());
    QCOMPARE(page->graphicsView->cropRect(), QRect(0, 0, 0, 0));
    // This spy has watched from the start of the test; the single update comes from loadPhoto(),
    // and none from the rotations before or after it.
    QCOMPARE(navigation.count(), 1);
}

void TestPageImage::cropThroughFrame()
{
    const QString path = TestSupport::imagesPath(QStringLiteral("photo-300x200.png"));
    loadPhoto(path);
    CConfiguration::set(CFG_IMAGE_MODIFIED, false);
    CImageGraphicsView *view = page->graphicsView;
    QWidget *viewport = view->viewport();
    // Scene coordinates are photo pixels, so positions can be given in the photo and turned into
    // viewport pixels at whatever scale the fit has chosen.
    const auto at = [view](QPointF p) { return view->mapFromScene(p); };

    // Pull the bottom-right corner in by about 50 x 40 photo pixels, about the centre.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(290, 190)));
    QTest::mouseMove(viewport, at(QPointF(240, 150)));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(240, 150)));
    // Mapping to whole viewport pixels and back rounds, so the exact frame is not predicted. The
    // test takes what the view reports and only requires it to be smaller and inside the photo.
    const QRect rect = view->cropRect();
    QVERIFY(QRect(0, 0, 300, 200).contains(rect));
    QVERIFY(rect.width() < 300 && rect.height() < 200);

    QSignalSpy scale(page, &CPageImage::updateScale);
    const QPoint centre = at(QPointF(rect.center()));
    // The events are sent one by one in the order of a real double click: press, release,
    // double-click, release.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    // The wait only counts a signal that arrives while it runs, so the crop has to happen after
    // the mouse events have returned and not inside them.
    QVERIFY(scale.wait());

    PELMARO_COMPARE_IMAGES(storedPhoto(), QImage(path).copy(rect));
    PELMARO_COMPARE_IMAGES(view->image(), storedPhoto());
    QCOMPARE(CConfiguration::get(CFG_IMAGE_MODIFIED).toBool(), true);
    const int side = std::max(rect.width(), rect.height());
    // The same rule as in loadsPhoto_data(), worked out from the crop: a longer side of 240 would
    // give 20000 / 240 = 83. Both branches meet at 200, where each gives 100.
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), side > 200 ? 20000 / side : (400 - side) / 2);
    QCOMPARE(scale.count(), 1);
}

void TestPageImage::resizeRefits()
{
    // Resizing before any photo is shown keeps the view usable.
    page->resize(900, 700);
    // The window system may apply a new size later, so the size is polled before anything that
    // depends on it is checked.
    QTRY_COMPARE(page->size(), QSize(900, 700));
    // With no photo there is nothing to fit, and the view must keep the identity transform rather
    // than a scale derived from an empty picture.
    QCOMPARE(page->graphicsView->transform(), QTransform());

    loadPhoto(TestSupport::imagesPath(QStringLiteral("photo-300x200.png")));
    const double before = page->graphicsView->transform().m11();
    page->resize(1200, 1000);
    QTRY_COMPARE(page->size(), QSize(1200, 1000));
    QCOMPARE(page->graphicsView->transform().m11(), page->graphicsView->fitScale());
    QVERIFY(page->graphicsView->transform().m11() > before);
}

void TestPageImage::resizeWhileHiddenRefitsWhenShown_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(1400, 1100);
    QTest::newRow("smaller") << QSize(500, 400);
}

void TestPageImage::resizeWhileHiddenRefitsWhenShown()
{
    QFETCH(QSize, size);

    // The page among the wizard's others, as the main window holds it.
    QStackedWidget stack;
    // Declared after the stack and so destroyed before it, which takes this widget out of the
    // stack before the stack deletes its children.
    QWidget other;
    stack.addWidget(page);
    stack.addWidget(&other);
    stack.resize(813, 656);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    loadPhoto(TestSupport::imagesPath(QStringLiteral("photo-300x200.png")));
    const double before = page->graphicsView->transform().m11();

    // Resized while another page shows, then back: the photo fits the view's new size.
    stack.setCurrentWidget(&other);
    // The hidden page has no say in the new size until it is shown again, so a fit made earlier
    // would be out of date.
    stack.resize(size);
    QTRY_COMPARE(stack.size(), size);
    stack.setCurrentWidget(page);
    // Polled because the page gets its new size and refits through events after it becomes the
    // current widget.
    QTRY_COMPARE(page->graphicsView->transform().m11(), page->graphicsView->fitScale());
    QVERIFY(page->graphicsView->transform().m11() != before);
    const QRectF shown = page->graphicsView->mapFromScene(page->graphicsView->sceneRect()).boundingRect();
    const QRect viewport = page->graphicsView->viewport()->rect();
    // The photo must fit inside the viewport, with one pixel allowed for rounding, and must reach
    // within 6 pixels of it in at least one direction. The other direction may have free space, as
    // the proportions differ.
    QVERIFY(shown.width() <= viewport.width() + 1 && shown.height() <= viewport.height() + 1);
    QVERIFY(shown.width() >= viewport.width() - 6 || shown.height() >= viewport.height() - 6);

    // The stack deletes its children when it goes out of scope, and cleanup() deletes the page.
    // removeWidget() leaves the parent as it is, so the parent has to be cleared as well.
    stack.removeWidget(page);
    page->setParent(nullptr);
}

void TestPageImage::busyCursorAroundRotationAndCrop_data()
{
    QTest::addColumn<QString>("step");

    QTest::newRow("rotate left") << QStringLiteral("left");
    QTest::newRow("rotate right") << QStringLiteral("right");
    QTest::newRow("double-click crop") << QStringLiteral("crop");
}

void TestPageImage::busyCursorAroundRotationAndCrop()
{
    QFETCH(QString, step);

    loadPhoto(TestSupport::imagesPath(QStringLiteral("photo-300x200.png")));
    CImageGraphicsView *view = page->graphicsView;
    QWidget *viewport = view->viewport();
    const auto at = [view](QPointF p) { return view->mapFromScene(p); };
    // The frame is made smaller before the signals are connected, so the lists below record the
    // crop alone.
    if (step == QLatin1String("crop")) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(290, 190)));
        QTest::mouseMove(viewport, at(QPointF(240, 150)));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(240, 150)));
    }

    // The cursor while the view takes the new photo and when the page has stored it.
    const auto shape
        = [] { return QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1; };
    QList<int> whileShown;
    QList<int> whenStored;
    // The cast selects the scene() of QGraphicsView itself. The scene's rectangle changes when a
    // photo of another size is put in, which marks the moment the view takes it.
    connect(static_cast<QGraphicsView *>(view)->scene(), &QGraphicsScene::sceneRectChanged, page,
        [&] { whileShown.append(shape()); });
    connect(page, &CPageImage::updateScale, page, [&] { whenStored.append(shape()); });

    if (step == QLatin1String("left")) {
        QTest::mouseClick(page->buttonRotateLeft, Qt::LeftButton);
    } else if (step == QLatin1String("right")) {
        QTest::mouseClick(page->buttonRotateRight, Qt::LeftButton);
    } else {
        // The crop runs after the mouse events, as in cropThroughFrame(), so this branch has to
        // wait for the signal, while a rotation is finished when its click returns.
        const QPoint centre = at(QPointF(view->cropRect().center()));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(whenStored.size(), 1);
    }

    // One entry in each list also proves that the view took the photo once and the page stored it
    // once.
    QCOMPARE(whileShown, QList<int> { int(Qt::BusyCursor) });
    QCOMPARE(whenStored, QList<int> { int(Qt::BusyCursor) });
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Qt keeps override cursors on a stack, so each object must take off exactly what it put on.
// Nesting shows that the end of an inner wait does not end the outer one.
void TestPageImage::busyCursorLifetime()
{
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursorClass outer;
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        {
            CWaitCursorClass inner;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // A cursor the application had set before stays.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    {
        CWaitCursorClass waiting;
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Removes the test's own cursor, without which the check in cleanup() would fail.
    QApplication::restoreOverrideCursor();
}

void TestPageImage::busyCursorFromAnimationKeepsOneEntry()
{
    {
        CWaitCursorClass waiting;
        // Calls the animation step directly instead of waiting for it. The step must replace the
        // cursor on the stack: had it added a second one, an entry would remain after the block
        // and the last check would fail.
        waiting.waitingIconChanged();
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
        QCOMPARE(QApplication::overrideCursor()->pixmap().size(), QSize(32, 32));
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The macro creates the application before the test object and destroys it after, so the
// ImageMagick session held by the object lies within the application's lifetime.
QTEST_MAIN(TestPageImage)
#include "tst_pageimage.moc"
