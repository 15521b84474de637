#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <Magick++.h>

#include <memory>

#include "configuration.h"
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "imaging/imageconversion.h"
#include "patterntestsupport.h"
#include "photoview/imagegraphicsview.h"
#include "shell/applicationfonts.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "wizard/mainwindow.h"
#include "wizard/pagepattern.h"
#include "wizard/pagepreview.h"

namespace {

const QString SCHEME = QStringLiteral("Page Test Colours");
const QString GREY_SCHEME = QStringLiteral("Page Test Grey");
const QRgb GREY = qRgb(128, 128, 128);

// Counts the renders of one page: each render shows its own progress dialog.
class CRenderCounter : public QObject
{
public:
    explicit CRenderCounter(QWidget *page)
        : page(page)
    {
        qApp->installEventFilter(this);
    }
    ~CRenderCounter() override { qApp->removeEventFilter(this); }

    int renders = 0;
    int lastMaximum = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QProgressDialog *>(watched);
            if (dialog && dialog->parentWidget() == page) {
                ++renders;
                lastMaximum = dialog->maximum();
            }
        }
        return false;
    }

private:
    QWidget *page;
};

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    }
    return image;
}

QSize patternSize()
{
    const Magick::Image pattern = CConfiguration::patternImage();
    return QSize(int(pattern.columns()), int(pattern.rows()));
}

// Records the pattern image's size whenever a progress dialog of the page paints.
class CDialogPaintWatcher : public QObject
{
public:
    explicit CDialogPaintWatcher(QWidget *page)
        : page(page)
    {
        qApp->installEventFilter(this);
    }
    ~CDialogPaintWatcher() override { qApp->removeEventFilter(this); }

    QList<QSize> patternSizes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *dialog = qobject_cast<QProgressDialog *>(watched);
            if (dialog && dialog->parentWidget() == page)
                patternSizes.append(patternSize());
        }
        return false;
    }

private:
    QWidget *page;
};

// A main window whose Pattern page shows the pattern of picture at scale, with the colour limit,
// rendered by the page under ImageMagick's limits of the moment.
std::unique_ptr<CMainWindow> windowShowing(const QImage &picture, int scale)
{
    QSettings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"))
        .setValue(QStringLiteral("License"), true);
    registerApplicationFonts();
    auto window = std::make_unique<CMainWindow>();
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(picture));
    CConfiguration::set(CFG_PATTERN_SCALE, scale);
    CConfiguration::setSourcePicture(picture, RowProgress());
    window->widgetPattern->updateScale();
    window->widgetPattern->updatePreview();
    // The PDF is the floss list alone: the callers read the pattern image all the same.
    CConfiguration::set(CFG_PRINT_COVER, false);
    CConfiguration::set(CFG_PRINT_PATTERN, false);
    return window;
}

} // namespace

class TestPagePattern : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialControls();
    void burstOfScaleChangesRendersOnce();
    void colourLimitSwitch();
    void limitChangeReducedWhileTimerWaits();
    void heldArrowCountsOnUntilReleased_data();
    void heldArrowCountsOnUntilReleased();
    void schemeChangeRendersAtOnce();
    void chosenSchemeReadableInList();
    void schemeChangeWhileTimerPending();
    void updateScaleStartsNoTimer();
    void flushPendingRender();
    void sizeLabel_data();
    void sizeLabel();
    void imageMagickErrorShowsWarning_data();
    void imageMagickErrorShowsWarning();
    void resetControls();
    void dialogOnScreenBeforeThePipeline();
    void dialogOnScreenBeforeTheSampling();
    void heldKeyRendersAfterRelease_data();
    void heldKeyRendersAfterRelease();
    void patternBeyondLimitsRefused();
    void renderFailurePutsSettingsBack();
    void refusalNamesTheLimitOfTheLargestScale();
    void callersWhenTheRoomShrinks();
    void callersWithoutAPatternImage();

private:
    std::unique_ptr<CPagePattern> page;
    std::unique_ptr<CRenderCounter> counter;
};

void TestPagePattern::initTestCase()
{
    CFlossScheme *colours = CSchemeManager::createScheme(SCHEME);
    QVERIFY(colours);
    colours->addFloss(new CFloss(QStringLiteral("1"), QStringLiteral("black"), QColor(0, 0, 0)));
    colours->addFloss(new CFloss(QStringLiteral("2"), QStringLiteral("white"), QColor(255, 255, 255)));
    colours->addFloss(new CFloss(QStringLiteral("3"), QStringLiteral("red"), QColor(220, 20, 30)));
    colours->addFloss(new CFloss(QStringLiteral("4"), QStringLiteral("green"), QColor(20, 150, 40)));
    CFlossScheme *grey = CSchemeManager::createScheme(GREY_SCHEME);
    QVERIFY(grey);
    grey->addFloss(new CFloss(QStringLiteral("G"), QStringLiteral("grey"), QColor(GREY)));
}

void TestPagePattern::init()
{
    CConfiguration::reset();
    CConfiguration::set(CFG_FLOSS_SCHEME, SCHEME);
    TestSupport::useAsPhoto(gradient(40, 30));
    page = std::make_unique<CPagePattern>();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    counter = std::make_unique<CRenderCounter>(page.get());
}

void TestPagePattern::cleanup()
{
    counter.reset();
    page.reset();
}

void TestPagePattern::initialControls()
{
    QCOMPARE(page->FlossScheme->count(), CSchemeManager::schemeNames().size());
    QCOMPARE(page->FlossScheme->currentText(), SCHEME);
    QCOMPARE(page->PatternScale->value(), 10);
    QCOMPARE(page->PatternScale->minimum(), 1);
    QCOMPARE(page->PatternScale->maximum(), 250);
    QVERIFY(page->UseMaximumColors->isChecked());
    QCOMPARE(page->MaximumColors->value(), 10);
    QCOMPARE(page->MaximumColors->minimum(), 1);
    QCOMPARE(page->MaximumColors->maximum(), 1000);
    QVERIFY(page->MaximumColors->isEnabled());
    QVERIFY(page->FinalSize->text().isEmpty());
    QCOMPARE(counter->renders, 0);
}

void TestPagePattern::burstOfScaleChangesRendersOnce()
{
    page->PatternScale->setFocus();
    for (int step = 0; step < 10; ++step)
        QTest::keyClick(page->PatternScale, Qt::Key_Up);
    QCOMPARE(page->PatternScale->value(), 20);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), 20);
    QCOMPARE(counter->renders, 0);

    QTRY_COMPARE(counter->renders, 1);
    QCOMPARE(patternSize(), QSize(8, 6));
    QCOMPARE(counter->lastMaximum, 8 * 6 + 1);
    QCOMPARE(page->FinalSize->text(), QStringLiteral("8 x 6 Stitches"));

    page->flushPendingRender(); // nothing is pending any more
    QCOMPARE(counter->renders, 1);
}

void TestPagePattern::colourLimitSwitch()
{
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    page->updateScale();
    QTest::mouseClick(
        page->UseMaximumColors, Qt::LeftButton, {}, QPoint(8, page->UseMaximumColors->height() / 2));
    QVERIFY(!page->UseMaximumColors->isChecked());
    QVERIFY(!page->MaximumColors->isEnabled());
    QCOMPARE(CConfiguration::get(CFG_USE_MAX_COLORS).toBool(), false);
    QCOMPARE(counter->renders, 0);
    QTRY_COMPARE(counter->renders, 1);

    page->MaximumColors->setValue(3);
    page->UseMaximumColors->setChecked(true);
    QVERIFY(page->MaximumColors->isEnabled());
    QCOMPARE(page->MaximumColors->value(), 3);
    QCOMPARE(CConfiguration::get(CFG_MAX_COLORS).toInt(), 3);
    QCOMPARE(CConfiguration::get(CFG_USE_MAX_COLORS).toBool(), true);
    QTRY_COMPARE(counter->renders, 2);
}

void TestPagePattern::limitChangeReducedWhileTimerWaits()
{
    const QImage photo(TestSupport::imagesPath(QStringLiteral("photo-300x200.jpg")));
    QVERIFY(!photo.isNull());
    // DMC has enough flosses to tell neighbouring limits apart.
    const QString dmc = QStringLiteral("DMC");
    const QImage twelve = TestSupport::freshPattern(photo, dmc, 12);
    const QImage nine = TestSupport::freshPattern(photo, dmc, 9);
    CConfiguration::set(CFG_MAX_COLORS, 10);

    page->resetControls();
    page->updatePreview();
    QCOMPARE(counter->renders, 1);

    // Two steps up with the keyboard; the reduction starts while the timer waits, and the render
    // comes with the timer.
    page->MaximumColors->setFocus();
    QTest::keyClick(page->MaximumColors, Qt::Key_Up);
    QTest::keyClick(page->MaximumColors, Qt::Key_Up);
    QCOMPARE(counter->renders, 1);
    QTRY_VERIFY(CQuantizeAheadProbe::reducingAhead());
    QCOMPARE(counter->renders, 1);
    QTRY_COMPARE(counter->renders, 2);
    PELMARO_COMPARE_IMAGES(toQImage(CConfiguration::patternImage(), RowProgress()), twelve);

    // Steps down, then Next's forced render before the timer fires.
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(page->MaximumColors, Qt::Key_Down);
    page->flushPendingRender();
    QCOMPARE(counter->renders, 3);
    PELMARO_COMPARE_IMAGES(toQImage(CConfiguration::patternImage(), RowProgress()), nine);
    PELMARO_COMPARE_IMAGES(page->graphicsViewPattern->image().convertToFormat(QImage::Format_ARGB32), nine);
}

void TestPagePattern::heldArrowCountsOnUntilReleased_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("colour limit") << QStringLiteral("MaximumColors");
    QTest::newRow("pattern scale") << QStringLiteral("PatternScale");
}

void TestPagePattern::heldArrowCountsOnUntilReleased()
{
    QFETCH(QString, box);

    auto *spinBox = page->findChild<QSpinBox *>(box);
    QVERIFY(spinBox);
    page->updatePreview();
    QCOMPARE(counter->renders, 1);
    const int before = spinBox->value();

    // The up arrow, held down for two seconds: the box keeps stepping, and nothing renders while
    // the button is down.
    QStyleOptionSpinBox option;
    option.initFrom(spinBox);
    option.subControls = QStyle::SC_SpinBoxUp;
    const QPoint arrow = spinBox->style()
                             ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spinBox)
                             .center();
    QTest::mousePress(spinBox, Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::qWait(2000);
    QCOMPARE(counter->renders, 1);
    const int held = spinBox->value();
    QVERIFY2(held - before >= 5, qPrintable(QStringLiteral("%1 to %2").arg(before).arg(held)));
    QTest::mouseRelease(spinBox, Qt::LeftButton, Qt::NoModifier, arrow);

    // One render after the release, with the value the box shows.
    QTRY_COMPARE(counter->renders, 2);
    QTest::qWait(700);
    QCOMPARE(counter->renders, 2);
    QCOMPARE(spinBox->value(), held);
}

void TestPagePattern::schemeChangeRendersAtOnce()
{
    page->FlossScheme->setCurrentIndex(page->FlossScheme->findText(GREY_SCHEME));
    QCOMPARE(CConfiguration::get(CFG_FLOSS_SCHEME).toString(), GREY_SCHEME);
    QCOMPARE(counter->renders, 1);

    // The pattern image and the shown preview are all grey.
    const QImage pattern = toQImage(CConfiguration::patternImage(), RowProgress());
    QCOMPARE(pattern.size(), QSize(4, 3));
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x)
            QCOMPARE(pattern.pixel(x, y), GREY);
    }
    QCOMPARE(page->graphicsViewPattern->image().convertToFormat(QImage::Format_ARGB32), pattern);
}

void TestPagePattern::chosenSchemeReadableInList()
{
    // The list of schemes open, as a click on the box opens it: the chosen entry's text is dark
    // on its light grey highlight.
    page->FlossScheme->showPopup();
    QAbstractItemView *list = page->FlossScheme->view();
    QTRY_VERIFY(list->isVisible());
    const QRect entry = list->visualRect(list->currentIndex());
    QVERIFY(!entry.isEmpty());
    const QImage shown = list->viewport()->grab(entry).toImage();
    int darkest = 255;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            darkest = qMin(darkest, qGray(shown.pixel(x, y)));
    }
    page->FlossScheme->hidePopup();
    QVERIFY2(darkest < 100, qPrintable(QString::number(darkest)));
}

void TestPagePattern::schemeChangeWhileTimerPending()
{
    QElapsedTimer sinceScaleChange;
    sinceScaleChange.start();
    page->PatternScale->setValue(20);
    page->FlossScheme->setCurrentIndex(page->FlossScheme->findText(GREY_SCHEME));
    // The scheme's render processes events once per row; on a very slow machine the pending
    // timer may fire inside it, which is allowed.
    if (sinceScaleChange.elapsed() < 400)
        QCOMPARE(counter->renders, 1);
    QCOMPARE(patternSize(), QSize(8, 6));
    // The pending timer still renders when it fires.
    QTRY_COMPARE(counter->renders, 2);
}

void TestPagePattern::updateScaleStartsNoTimer()
{
    page->updatePreview();
    QCOMPARE(counter->renders, 1);
    const QString label = page->FinalSize->text();
    QCOMPARE(label, QStringLiteral("4 x 3 Stitches"));

    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    page->updateScale();
    QCOMPARE(page->PatternScale->value(), 50);
    QCOMPARE(page->FinalSize->text(), label);

    page->flushPendingRender(); // would render if a timer were pending
    QCOMPARE(counter->renders, 1);
}

void TestPagePattern::flushPendingRender()
{
    page->PatternScale->setValue(50);
    QCOMPARE(counter->renders, 0);
    page->flushPendingRender();
    QCOMPARE(counter->renders, 1);
    QCOMPARE(patternSize(), QSize(20, 15));
    QCOMPARE(page->FinalSize->text(), QStringLiteral("20 x 15 Stitches"));
}

void TestPagePattern::sizeLabel_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");

    QTest::newRow("333 x 500 at 10") << QSize(333, 500) << 10 << QStringLiteral("33 x 50 Stitches");
    QTest::newRow("fit smaller than box") << QSize(149, 450) << 1 << QStringLiteral("1 x 3 Stitches");
    QTest::newRow("3000 x 2000 at 50") << QSize(3000, 2000) << 50 << QStringLiteral("1500 x 1000 Stitches");
}

void TestPagePattern::sizeLabel()
{
    QFETCH(QSize, imageSize);
    QFETCH(int, scale);
    QFETCH(QString, text);

    TestSupport::useAsPhoto(gradient(imageSize.width(), imageSize.height()));
    CConfiguration::set(CFG_PATTERN_SCALE, scale);
    page->updatePreview();
    QCOMPARE(page->FinalSize->text(), text);
}

void TestPagePattern::imageMagickErrorShowsWarning_data()
{
    QTest::addColumn<int>("scale");

    // Scale 90 fails in the sampling, scale 100 (same size, no new pixels) later in the mapping.
    QTest::newRow("sampling fails") << 90;
    QTest::newRow("mapping fails") << 100;
}

void TestPagePattern::imageMagickErrorShowsWarning()
{
    QFETCH(int, scale);

    TestSupport::useAsPhoto(gradient(300, 2));
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    page->updateScale();
    page->updatePreview();
    QCOMPARE(patternSize(), QSize(150, 1));

    TestSupport::CMessageBoxAnswerer answerer;
    {
        // ImageMagick refuses a pattern wider than its width limit.
        const TestSupport::CMagickWidthLimit widthLimit(200);
        page->PatternScale->setValue(scale);
        QTRY_VERIFY(!answerer.text.isEmpty());
    }

    QCOMPARE(answerer.icon, QMessageBox::Warning);
    QVERIFY2(answerer.text.contains(QStringLiteral("limit")), qPrintable(answerer.text));
    QCOMPARE(patternSize(), QSize(150, 1));
    QCOMPARE(page->FinalSize->text(), QStringLiteral("150 x 1 Stitches"));

    // The page stays usable.
    page->PatternScale->setValue(80);
    page->flushPendingRender();
    QCOMPARE(patternSize(), QSize(240, 2));
    QCOMPARE(page->FinalSize->text(), QStringLiteral("240 x 2 Stitches"));
}

void TestPagePattern::resetControls()
{
    page->FlossScheme->setCurrentIndex(page->FlossScheme->findText(GREY_SCHEME));
    page->UseMaximumColors->setChecked(false);
    page->PatternScale->setValue(77);
    QCOMPARE(counter->renders, 1);

    CConfiguration::reset();
    CConfiguration::set(CFG_FLOSS_SCHEME, SCHEME);
    page->resetControls();

    QCOMPARE(page->FlossScheme->count(), CSchemeManager::schemeNames().size());
    QCOMPARE(page->FlossScheme->currentText(), SCHEME);
    QCOMPARE(page->PatternScale->value(), 10);
    QVERIFY(page->UseMaximumColors->isChecked());
    QVERIFY(page->MaximumColors->isEnabled());
    QVERIFY(page->FinalSize->text().isEmpty());
    // Filling the controls wrote nothing back, and the pending render was dropped.
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), 10);
    page->flushPendingRender();
    QCOMPARE(counter->renders, 1);
}

QTEST_MAIN(TestPagePattern)
void TestPagePattern::dialogOnScreenBeforeThePipeline()
{
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    page->updatePreview();
    QCOMPARE(patternSize(), QSize(20, 15));

    // The pipeline processes no events, so the dialog must have painted before the new pattern
    // image exists, not only once the pipeline has finished.
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    const CDialogPaintWatcher watcher(page.get());
    page->updatePreview();
    QCOMPARE(patternSize(), QSize(40, 30));
    QVERIFY(!watcher.patternSizes.isEmpty());
    QCOMPARE(watcher.patternSizes.first(), QSize(20, 15));
}

namespace {

// Records the application's override cursor (-1: none) whenever a progress dialog of the page paints.
class CDialogCursorWatcher : public QObject
{
public:
    explicit CDialogCursorWatcher(QWidget *page)
        : page(page)
    {
        qApp->installEventFilter(this);
    }
    ~CDialogCursorWatcher() override { qApp->removeEventFilter(this); }

    QList<int> cursors;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *dialog = qobject_cast<QProgressDialog *>(watched);
            if (dialog && dialog->parentWidget() == page)
                cursors.append(
                    QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
        }
        return false;
    }

private:
    QWidget *page;
};

} // namespace

// Sampling a large photo anew takes seconds and processes no events: the dialog and the busy
// cursor are on the screen before it starts. A sampling that fails at once shows it.
void TestPagePattern::dialogOnScreenBeforeTheSampling()
{
    // The photo as the Image page's Next leaves it: each new size samples it anew.
    const QImage photo = gradient(300, 2);
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(photo));
    CConfiguration::set(CFG_PATTERN_SCALE, 40);
    CConfiguration::setSourcePicture(photo, RowProgress());
    page->updateScale();
    QVERIFY(page->updatePreview());
    QCOMPARE(counter->renders, 1);

    const CDialogCursorWatcher watcher(page.get());
    TestSupport::CMessageBoxAnswerer answerer;
    {
        // The pattern of 150 x 1 fits ImageMagick's width limit; the photo it is sampled from
        // does not.
        const TestSupport::CMagickWidthLimit widthLimit(200);
        CConfiguration::set(CFG_PATTERN_SCALE, 50);
        QVERIFY(!page->updatePreview());
    }
    QVERIFY(!answerer.text.isEmpty());
    QCOMPARE(counter->renders, 2);
    QVERIFY(!watcher.cursors.isEmpty());
    QCOMPARE(watcher.cursors.first(), int(Qt::BusyCursor));
    // The message came after the dialog and its busy cursor.
    QCOMPARE(answerer.overrideCursor, -1);
    QVERIFY(!page->findChild<QProgressDialog *>());
}

void TestPagePattern::heldKeyRendersAfterRelease_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("repeatedReleases");

    // Window systems repeat a held key as presses, or as release and press pairs, all marked as
    // repeats.
    QTest::newRow("colour limit") << QStringLiteral("MaximumColors") << false;
    QTest::newRow("pattern scale") << QStringLiteral("PatternScale") << false;
    QTest::newRow("pattern scale, repeated releases") << QStringLiteral("PatternScale") << true;
}

void TestPagePattern::heldKeyRendersAfterRelease()
{
    QFETCH(QString, box);
    QFETCH(bool, repeatedReleases);

    auto *spinBox = page->findChild<QSpinBox *>(box);
    QVERIFY(spinBox);
    page->updatePreview();
    QCOMPARE(counter->renders, 1);
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    spinBox->setFocus();
    QTRY_VERIFY(spinBox->hasFocus());
    const int before = spinBox->value();

    // The up arrow key held for 1.5 s through the window system: it repeats after 660 ms, every
    // 40 ms, longer than the page's timer waits.
    QWindow *window = page->windowHandle();
    const auto key = [window](QEvent::Type type, bool repeat) {
        qt_handleKeyEvent(window, type, Qt::Key_Up, Qt::NoModifier, QString(), repeat);
    };
    int rendersWhileHeld = -1;
    int held = -1;
    key(QEvent::KeyPress, false);
    for (int at = 660; at < 1500; at += 40) {
        QTimer::singleShot(at, page.get(), [&key, repeatedReleases] {
            if (repeatedReleases)
                key(QEvent::KeyRelease, true);
            key(QEvent::KeyPress, true);
        });
    }
    QTimer::singleShot(1500, page.get(), [&] {
        rendersWhileHeld = counter->renders;
        held = spinBox->value();
        key(QEvent::KeyRelease, false);
    });
    QTRY_VERIFY_WITH_TIMEOUT(held != -1, 5000);
    QCOMPARE(rendersWhileHeld, 1);
    QVERIFY2(held - before >= 5, qPrintable(QStringLiteral("%1 to %2").arg(before).arg(held)));

    // One render after the release, with the value the box shows; nothing is left pending.
    QTRY_COMPARE(counter->renders, 2);
    QCOMPARE(spinBox->value(), held);
    page->flushPendingRender();
    QCOMPARE(counter->renders, 2);
}

void TestPagePattern::patternBeyondLimitsRefused()
{
    TestSupport::useAsPhoto(gradient(300, 200));
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    page->updateScale();
    page->updatePreview();
    QCOMPARE(counter->renders, 1);
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));

    // Images of 20000 pixels or more may be held neither in memory nor on disk: 300 x 200 at
    // scale s is 3s x 2s stitches, below that up to scale 57.
    const TestSupport::CMagickLimits lowered(
        { { MagickCore::AreaResource, 20000 }, { MagickCore::DiskResource, 1 } });
    const auto typeScale = [this](const QByteArray &digits) {
        page->PatternScale->setFocus();
        QWindow *window = page->windowHandle();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char digit : digits)
            QTest::keyClick(window, Qt::Key(Qt::Key_0 + (digit - '0')));
    };

    TestSupport::CMessageBoxAnswerer answerer;
    typeScale("100");
    QCOMPARE(page->PatternScale->value(), 100);
    QTRY_VERIFY(!answerer.text.isEmpty());
    // Refused before the pipeline ran: no render dialog.
    QCOMPARE(counter->renders, 1);
    QCOMPARE(answerer.icon, QMessageBox::Warning);
    QVERIFY2(answerer.text.contains(QLatin1String("300 x 200")), qPrintable(answerer.text));
    QVERIFY2(answerer.text.contains(QLatin1String("The largest scale that fits is 57.")),
        qPrintable(answerer.text));

    // Scale box, configuration, size label and preview all show the pattern of scale 50.
    QCOMPARE(page->PatternScale->value(), 50);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), 50);
    QCOMPARE(page->FinalSize->text(), QStringLiteral("150 x 100 Stitches"));
    QCOMPARE(patternSize(), QSize(150, 100));
    QCOMPARE(page->graphicsViewPattern->image().size(), QSize(150, 100));
    page->flushPendingRender(); // nothing pending
    QCOMPARE(counter->renders, 1);

    // The scale named fits for real.
    typeScale("57");
    QTRY_COMPARE(counter->renders, 2);
    QCOMPARE(patternSize(), QSize(171, 114));
    QCOMPARE(page->FinalSize->text(), QStringLiteral("171 x 114 Stitches"));
    QCOMPARE(page->PatternScale->value(), 57);

    // ImageMagick's folder for temporary files on a disk with no room (a folder of /proc), below
    // ImageMagick's disk limit: the refusal names the folder and its free space, not the limits.
    const QByteArray folderBefore = qgetenv("MAGICK_TEMPORARY_PATH");
    qputenv("MAGICK_TEMPORARY_PATH", "/proc");
    {
        const TestSupport::CMagickLimits disk({ { MagickCore::DiskResource, 1000 * 1000 * 1000 } });
        TestSupport::CMessageBoxAnswerer folderAnswerer;
        typeScale("100");
        QTRY_VERIFY(!folderAnswerer.text.isEmpty());
        QVERIFY2(
            folderAnswerer.text.contains(QLatin1String("free in its folder for temporary files, /proc.")),
            qPrintable(folderAnswerer.text));
        QVERIFY2(!folderAnswerer.text.contains(QLatin1String("ImageMagick's limits")),
            qPrintable(folderAnswerer.text));
    }
    if (folderBefore.isNull())
        qunsetenv("MAGICK_TEMPORARY_PATH");
    else
        qputenv("MAGICK_TEMPORARY_PATH", folderBefore);
    QCOMPARE(page->PatternScale->value(), 57);
}

void TestPagePattern::renderFailurePutsSettingsBack()
{
    // The photo as the Image page's Next leaves it: a picture that each new size samples anew.
    const QImage photo = gradient(300, 2);
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(photo));
    CConfiguration::set(CFG_PATTERN_SCALE, 40);
    CConfiguration::setSourcePicture(photo, RowProgress());
    page->updateScale();
    page->updatePreview();
    QCOMPARE(patternSize(), QSize(120, 1));

    // A pattern of 150 x 1 fits ImageMagick's width limit, but the photo it is sampled from does
    // not: the render fails although the pattern's size was let through.
    TestSupport::CMessageBoxAnswerer answerer;
    {
        const TestSupport::CMagickWidthLimit widthLimit(200);
        page->PatternScale->setValue(50);
        QTRY_VERIFY(!answerer.text.isEmpty());
    }
    QVERIFY2(answerer.text.startsWith(QLatin1String("The pattern could not be made with these settings.")),
        qPrintable(answerer.text));
    // In plain words, naming the limit: no program name, no place in ImageMagick's sources.
    QVERIFY2(
        answerer.text.contains(QLatin1String("wider or taller than ImageMagick takes on this computer: at "
                                             "most 200 pixels across")),
        qPrintable(answerer.text));
    QVERIFY2(!answerer.text.contains(QLatin1Char('@')) && !answerer.text.contains(QLatin1String(".c/")),
        qPrintable(answerer.text));

    // The scale box goes back to the pattern shown.
    QCOMPARE(page->PatternScale->value(), 40);
    QCOMPARE(CConfiguration::get(CFG_PATTERN_SCALE).toInt(), 40);
    QCOMPARE(patternSize(), QSize(120, 1));
    QCOMPARE(page->FinalSize->text(), QStringLiteral("120 x 1 Stitches"));
    QCOMPARE(page->graphicsViewPattern->image().size(), QSize(120, 1));
}

// A scale refused for one limit names the limit that stops the scale above the largest that fits
// when that is another.
void TestPagePattern::refusalNamesTheLimitOfTheLargestScale()
{
    TestSupport::useAsPhoto(gradient(300, 200));
    CConfiguration::set(CFG_PATTERN_SCALE, 50);
    page->updateScale();
    page->updatePreview();

    // 300 x 200 at scale s is 3s x 2s stitches: below 20000 pixels (held in memory only) up to
    // scale 57, at most 600 stitches wide up to scale 200.
    const TestSupport::CMagickLimits lowered({ { MagickCore::AreaResource, 20000 },
        { MagickCore::DiskResource, 1 }, { MagickCore::WidthResource, 600 } });
    const QString room
        = QStringLiteral("The largest scale that fits is 57. At scale 58: A pattern of 174 x 116 "
                         "stitches needs more memory and disk space than ImageMagick's limits "
                         "allow on this computer.");
    {
        TestSupport::CMessageBoxAnswerer answerer;
        page->PatternScale->setValue(250);
        page->flushPendingRender();
        QCOMPARE(answerer.text,
            QStringLiteral(
                "A pattern of 750 x 500 stitches is wider than ImageMagick's limit of 600 stitches.\n\n")
                + room);
    }
    // Refused for room itself: the limit is named once.
    {
        TestSupport::CMessageBoxAnswerer answerer;
        page->PatternScale->setValue(100);
        page->flushPendingRender();
        QCOMPARE(answerer.text,
            QStringLiteral(
                "A pattern of 300 x 200 stitches needs more memory and disk space than ImageMagick's "
                "limits allow on this computer.\n\nThe largest scale that fits is 57."));
    }
    QCOMPARE(page->PatternScale->value(), 50);
}

// The pattern shown stays in ImageMagick where it is while a larger sample is made: when
// ImageMagick's room then shrinks below it, every caller of the pattern image still has it (the
// Pattern page after a refused render, Next to the Preview page, Create PDF).
void TestPagePattern::callersWhenTheRoomShrinks()
{
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QImage picture = gradient(400, 300);
    const TestSupport::CMagickLimits limits(TestSupport::onDisk(16 * 1000 * 1000));
    const std::unique_ptr<CMainWindow> window = windowShowing(picture, 100);
    CPagePattern *pattern = window->widgetPattern;
    QCOMPARE(pattern->FinalSize->text(), QStringLiteral("400 x 300 Stitches"));
    // A sample of scale 250, which does not fit to render beside the pattern shown.
    CConfiguration::set(CFG_PATTERN_SCALE, 250);
    CConfiguration::sampledImage();

    const TestSupport::CMagickLimits shrunk(TestSupport::onDisk(64 * 1024));
    {
        TestSupport::CMessageBoxAnswerer answerer;
        QVERIFY(!pattern->updatePreview());
        QVERIFY2(answerer.text.contains(QLatin1String("1000 x 750")), qPrintable(answerer.text));
    }
    QCOMPARE(pattern->PatternScale->value(), 100);
    QCOMPARE(pattern->FinalSize->text(), QStringLiteral("400 x 300 Stitches"));
    QCOMPARE(patternSize(), QSize(400, 300));

    QVERIFY(window->widgetPreview->convert());
    QCOMPARE(window->widgetPreview->grid().width(), 400);
    QCOMPARE(window->widgetPreview->grid().height(), 300);

    const QString fileName = folder.filePath(QStringLiteral("pattern.pdf"));
    TestSupport::CModalAnswerer answerer(
        [fileName](QWidget *dialog) { TestSupport::answerSaveDialog(dialog, fileName); });
    window->createPdf();
    QCOMPARE(answerer.messages, QStringList());
    QVERIFY(TestSupport::pdfPageCount(fileName) > 0);
}

// A render that let the pattern shown go fails, and so does making the pattern shown again (files
// beyond 4 MB fail as on a full disk): there is no pattern image, and every caller says so and
// leaves its page as it was. In a child: a failed render may leave part of ImageMagick's caches
// counted as in use.
void TestPagePattern::callersWithoutAPatternImage()
{
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("pattern.pdf"));
    const TestSupport::ChildCost cost = TestSupport::measureInChild(
        [&fileName]() -> QString {
            const QImage picture = gradient(400, 300);
            std::unique_ptr<CMainWindow> window;
            {
                const TestSupport::CMagickLimits limits(TestSupport::onDisk(64 * 1000 * 1000));
                window = windowShowing(picture, 250);
                if (!window->widgetPreview->convert())
                    return QStringLiteral("no stitches of scale 250");
            }
            CPagePattern *pattern = window->widgetPattern;
            const QStringList shown { pattern->FinalSize->text(),
                QString::number(pattern->PatternScale->value()) };
            if (shown != QStringList { QStringLiteral("1000 x 750 Stitches"), QStringLiteral("250") })
                return QStringLiteral("shown: ") + shown.join(QLatin1Char(' '));

            // Just the disk a render of scale 200 needs alone: it lets the pattern shown go.
            const TestSupport::CMagickLimits limits(
                TestSupport::onDisk(TestSupport::leastDiskFor(QSize(800, 600), picture.size())));
            {
                const TestSupport::CFileSizeLimit files(4 * 1000 * 1000);
                TestSupport::CMessageBoxAnswerer answerer;
                pattern->PatternScale->setValue(200);
                pattern->flushPendingRender();
                if (!answerer.text.startsWith(
                        QLatin1String("The pattern could not be made with these settings."))
                    || !answerer.text.endsWith(QLatin1String(
                        "Nor could the pattern shown be made again. Change a setting to render a "
                        "pattern.")))
                    return QStringLiteral("render: ") + answerer.text;
            }
            if (CConfiguration::patternImage().columns() != 0)
                return QStringLiteral("a pattern image remained");
            const QStringList after { pattern->FinalSize->text(),
                QString::number(pattern->PatternScale->value()) };
            if (after != shown || pattern->graphicsViewPattern->image().size() != QSize(1000, 750))
                return QStringLiteral("the Pattern page changed: ") + after.join(QLatin1Char(' '));

            {
                TestSupport::CMessageBoxAnswerer answerer;
                if (window->widgetPreview->convert())
                    return QStringLiteral("stitches converted without a pattern image");
                if (!answerer.text.contains(QLatin1String("There is no pattern image")))
                    return QStringLiteral("Next: ") + answerer.text;
            }
            if (window->widgetPreview->grid().width() != 1000
                || window->widgetPreview->grid().height() != 750)
                return QStringLiteral("the Preview page lost its stitches");

            TestSupport::CModalAnswerer answerer(
                [&fileName](QWidget *dialog) { TestSupport::answerSaveDialog(dialog, fileName); });
            window->createPdf();
            if (answerer.seen != QStringList { QStringLiteral("QMessageBox") }
                || !answerer.messages.value(0).startsWith(QLatin1String("There is no pattern to print")))
                return QStringLiteral("Create PDF: ") + answerer.seen.join(QLatin1Char(' '))
                    + QLatin1Char(' ') + answerer.messages.join(QLatin1Char(' '));
            if (QFile::exists(fileName))
                return QStringLiteral("a PDF was written");
            return QString();
        },
        120);
    QVERIFY2(cost.failure.isEmpty(), qPrintable(cost.failure));
}

#include "tst_pagepattern.moc"
