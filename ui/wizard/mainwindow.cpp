#include "mainwindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "configuration.h"
#include "imaging/magicklimits.h"
#include "licenseagreement.h"
#include "makerinfo.h"
#include "shell/imageprogress.h"
#include "shell/quitsignals.h"
#include "shell/waitcursorclass.h"

namespace {

const QString SETTINGS_ORGANISATION = QStringLiteral("Pelmaro");
const QString SETTINGS_APPLICATION = QStringLiteral("PelmaroLite");

// Style of the step labels in the left column.
const char CURRENT_PAGE_STYLE[] = "color: rgb(255, 255, 255);"
                                  "font: 20px \"Meta Offc Pro Medium\";"
                                  "background-color: rgb(249, 188, 115);"
                                  "padding-left: 24px;"
                                  "border-top-left-radius: 8px;"
                                  "border-bottom-left-radius: 8px;";
const char OTHER_PAGE_STYLE[] = "color: rgb(109, 7, 53);"
                                "font: 18px \"Meta Offc Pro Medium\";"
                                "background-color: rgba(255, 255, 255, 0);"
                                "padding-left: 40px;"
                                "border-top-left-radius: 5px;"
                                "border-bottom-left-radius: 5px;";

// Copies the last open and save folders kept in the settings into the configuration; a folder
// that was never kept leaves the configuration's value alone.
void loadFolderSettings(const QSettings &settings)
{
    const QString openFolder = settings.value(QStringLiteral("LastOpenFolder"), QVariant()).toString();
    if (!openFolder.isEmpty())
        CConfiguration::set(CFG_LAST_OPEN_FOLDER, openFolder);
    const QString saveFolder = settings.value(QStringLiteral("LastSaveFolder"), QVariant()).toString();
    if (!saveFolder.isEmpty())
        CConfiguration::set(CFG_LAST_SAVE_FOLDER, saveFolder);
}

// Whether a window is shown that keeps the event loop running: one that Qt counts when it asks
// whether the last window has closed (a top-level window of its own, not a dialog or a splash).
bool windowKeepsLoopRunning()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->isVisible() && !window->parentWidget() && window->testAttribute(Qt::WA_QuitOnClose);
    });
}

} // namespace

int runEventLoop()
{
    if (QGuiApplication::quitOnLastWindowClosed() && !windowKeepsLoopRunning())
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

CMainWindow::CMainWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , printMetrics(QFont())
    , titleFont(QStringLiteral("Meta Offc Pro"), 26, QFont::Bold, false)
    , authorFont(QStringLiteral("Meta Offc Pro"), 18, QFont::Bold, false)
    , copyrightFont(QStringLiteral("Meta Offc Pro"), 12, QFont::Bold, false)
    , instructionsFont(QStringLiteral("Meta Offc Pro"), 12, QFont::Normal, true)
    , overviewFont(QStringLiteral("Meta Offc Pro"), 6, QFont::Normal, false)
    , copyrightMetrics(copyrightFont)
    , instructionsMetrics(instructionsFont)
    , titleMetrics(titleFont)
    , authorMetrics(authorFont)
    , overviewMetrics(overviewFont)
    , agreementAccepted(false)
{
    setupUi(this);
    ui_productWebInfo->setText(
        ui_productWebInfo->text().replace(QLatin1String("%SITE_NAME%"), QLatin1String(PELMARO_SITE_NAME)));

    const QString names[] = { TAB_WELCOME, TAB_IMAGE, TAB_PATTERN, TAB_PREVIEW, TAB_PRINT, TAB_FINISH };
    int index = 0;
    for (const QString &name : names)
        pageIndex.insert(name, index++);
    currentPage = pageIndex.value(TAB_WELCOME);

    connect(ui_productWebInfo, &QLabel::linkActivated, this, &CMainWindow::openWebSite);
    connect(ui_stackedWidget, &QStackedWidget::currentChanged, this, &CMainWindow::pageChanged);
    connect(widgetImage, &CPageImage::updateNavigation, this, &CMainWindow::doUpdateNavigation);
    connect(widgetImage, &CPageImage::updateScale, this, &CMainWindow::doUpdateScale);
    connect(widgetFinnish, &CPageFinish::startAgain, this, &CMainWindow::startAgain);
    connect(btnQuit, &QPushButton::clicked, this, &QWidget::close);

    updateNavigation();
    updatePageLabels();

    printer = new QPrinter(QPrinter::ScreenResolution);
    widgetPrint->setMainWindow(this);
    setWindowTitle(QStringLiteral("Pelmaro 1.0"));

    readSettings();

    if (!agreementAccepted) {
        CLicenseAgreement agreement(this);
        if (agreement.exec() != QDialog::Accepted) {
            // Closed by a signal to quit: the process ends by that signal, as it would later.
            CQuitSignals::endByReceivedSignal();
            std::exit(1);
        }
        agreementAccepted = true;
        QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION).setValue(QStringLiteral("License"), true);
    }
}

CMainWindow::~CMainWindow()
{
    writeSettings();
    QFontDatabase::removeAllApplicationFonts();
    delete printer;
}

void CMainWindow::updateNavigation()
{
    if (isCurrentPage(TAB_WELCOME)) {
        btnPrevious->hide();
        btnNext->setEnabled(true);
        btnFinish->hide();
    } else if (isCurrentPage(TAB_IMAGE)) {
        btnPrevious->show();
        btnNext->show();
        btnNext->setEnabled(!CConfiguration::get(CFG_IMAGE).value<QImage>().isNull());
    } else if (isCurrentPage(TAB_FINISH)) {
        btnPrevious->show();
        btnNext->hide();
        btnFinish->hide();
    } else {
        btnPrevious->show();
        btnNext->show();
        btnFinish->hide();
    }
}

void CMainWindow::updatePageLabels()
{
    const std::pair<QLabel *, QString> labels[] = {
        { ui_labelWelcome, TAB_WELCOME },
        { ui_labelImage, TAB_IMAGE },
        { ui_labelPattern, TAB_PATTERN },
        { ui_labelPreview, TAB_PREVIEW },
        { ui_labelPrint, TAB_PRINT },
        { ui_labelFinish, TAB_FINISH },
    };
    for (const auto &[label, page] : labels)
        label->setStyleSheet(QLatin1String(isCurrentPage(page) ? CURRENT_PAGE_STYLE : OTHER_PAGE_STYLE));
}

bool CMainWindow::isCurrentPage(const QString &page) const
{
    return pageIndex.value(page, -1) == currentPage;
}

bool CMainWindow::isImageModified() const
{
    return CConfiguration::get(CFG_IMAGE_MODIFIED).toBool();
}

int CMainWindow::openMode() const
{
    return CConfiguration::get(CFG_OPEN_MODE).toInt();
}

bool CMainWindow::openPattern()
{
    return false; // the wizard defines no pattern file
}

bool CMainWindow::savePattern()
{
    return false;
}

void CMainWindow::on_btnPrevious_clicked()
{
    if (stepRunning)
        return;
    currentPage = qMax(currentPage - 1, 0);
    ui_stackedWidget->setCurrentIndex(currentPage);
    updateNavigation();
    updatePageLabels();
}

void CMainWindow::on_btnNext_clicked()
{
    if (stepRunning)
        return;
    const QScopedValueRollback<bool> running(stepRunning, true);
    // The steps take seconds on a large pattern: each shows the busy cursor from its start, and
    // ends it before a question or a message waits for the user.

    if (isCurrentPage(TAB_WELCOME)) {
        if (openMode() == 1 && !openPattern())
            return;
    } else if (isCurrentPage(TAB_IMAGE)) {
        // A picture that failed to convert keeps the wizard on the Image page.
        if (isImageModified() && !convertImage())
            return;
    } else if (isCurrentPage(TAB_PATTERN)) {
        // The stitches must match the settings shown: a render still waiting on its timer runs
        // first. A refused or failed render has put the controls back: the user sees them again.
        if (!widgetPattern->flushPendingRender())
            return;
        // A cancelled stitch conversion keeps the wizard on the Pattern page.
        if (!widgetPreview->convert())
            return;
    }

    currentPage = qMin(currentPage + 1, pageIndex.value(TAB_FINISH));
    ui_stackedWidget->setCurrentIndex(currentPage);
    updateNavigation();
    updatePageLabels();
}

void CMainWindow::on_btnFinish_clicked() { }

void CMainWindow::openWebSite(const QString &link)
{
    Q_UNUSED(link);
    QDesktopServices::openUrl(QUrl(QStringLiteral(PELMARO_WEB_SITE)));
}

// The image-modified flag is cleared by a successful conversion (convertImage), not here: entering
// the Image page must never leave a changed picture unconverted.
void CMainWindow::pageChanged(int index)
{
    Q_UNUSED(index);
}

bool CMainWindow::convertImage()
{
    const QImage picture = CConfiguration::get(CFG_IMAGE).value<QImage>();
    // A side longer than ImageMagick takes (its width and height limits, set on this computer) is
    // refused before anything is converted, in words that name the limit; the user may crop. The
    // message waits for the user under the normal cursor.
    const CPatternLimit side = pictureSizeLimit(picture.size());
    if (side != CPatternLimit::None) {
        const QString text = side == CPatternLimit::Width
            ? tr("It is %1 x %2 pixels, wider than the %3 pixels across that ImageMagick takes on this "
                 "computer (a setting of ImageMagick here, not of this program). Crop it to at most %3 "
                 "pixels across.")
            : tr("It is %1 x %2 pixels, taller than the %3 pixels down that ImageMagick takes on this "
                 "computer (a setting of ImageMagick here, not of this program). Crop it to at most %3 "
                 "pixels down.");
        const qulonglong most = side == CPatternLimit::Width ? Magick::ResourceLimits::width()
                                                             : Magick::ResourceLimits::height();
        QMessageBox::warning(this, tr("Conversion Warning"),
            tr("The picture could not be converted.\n%1")
                .arg(text.arg(picture.width()).arg(picture.height()).arg(most)));
        return false;
    }
    std::optional<CWaitCursorClass> waitCursor(std::in_place);
    const int pixels = picture.width() * picture.height();

    QProgressDialog progress(tr("Converting image to pattern colors..."), QString(), 0, pixels + 3, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setCancelButton(nullptr);
    // On the screen before the first row processes events, so that clicks meet the modal dialog.
    progress.show();

    try {
        {
            // Only the pixels the pattern samples are converted; the dialog advances over the
            // picture's rows as they are reached.
            CDialogProgress rows(&progress, true);
            CConfiguration::setSourcePicture(picture, rows.callback());
        }
        progress.setValue(pixels + 1);
        // The pipeline processes no events: the dialog must be on the screen before it starts.
        paintProgressNow(&progress);
        progress.setValue(pixels + 2);
        CConfiguration::convertToPatternColors();
        progress.setValue(pixels + 3);
    } catch (const Magick::Exception &error) {
        progress.close();
        waitCursor.reset();
        QMessageBox::warning(this, tr("Conversion Warning"),
            tr("The picture could not be converted.\n%1").arg(plainMagickError(error)));
        return false;
    }
    progress.close();
    waitCursor.reset();

    // Converted: only a new change of the picture asks for another conversion.
    CConfiguration::set(CFG_IMAGE_MODIFIED, false);
    // The pipeline has just run with the Pattern page's settings: the page only shows its result.
    widgetPattern->showConvertedPattern();
    return true;
}

void CMainWindow::updateScale()
{
    if (widgetPattern)
        widgetPattern->updateScale();
}

void CMainWindow::restart()
{
    if (widgetImage)
        widgetImage->resetView();
    currentPage = pageIndex.value(TAB_IMAGE);
    if (ui_stackedWidget)
        ui_stackedWidget->setCurrentIndex(currentPage);

    // The folders of this run outlive the reset: the next picture is looked for where the last one
    // came from. They hold the stored folders unless the user chose others since the start.
    const QVariant openFolder = CConfiguration::get(CFG_LAST_OPEN_FOLDER);
    const QVariant saveFolder = CConfiguration::get(CFG_LAST_SAVE_FOLDER);
    CConfiguration::reset();
    CConfiguration::set(CFG_LAST_OPEN_FOLDER, openFolder);
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, saveFolder);
    if (widgetPattern)
        widgetPattern->resetControls();

    updateNavigation();
    updatePageLabels();
}

void CMainWindow::readSettings()
{
    QSettings settings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
    QPoint pos = settings.value(QStringLiteral("WindowPosition"), QVariant()).toPoint();
    QSize size = settings.value(QStringLiteral("WindowSize"), QVariant()).toSize();
    const bool sizeStored = size.width() > 0 && size.height() > 0;
    const bool placed = sizeStored && pos.x() != 0 && pos.y() != 0;
    bool changed = false;

    // The stored geometry is pulled onto the desktop before the window takes it. The desktop is the
    // area of all screens without their panels; its origin need not be (0, 0). A coordinate that
    // leaves it on either side goes to the desktop's left or top edge, a size larger than it is cut
    // to it. The sums are taken in 64 bits: stored values may be anything.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableVirtualGeometry();
        const qint64 right = qint64(desktop.left()) + desktop.width(); // one past the last column
        const qint64 bottom = qint64(desktop.top()) + desktop.height(); // one past the last row
        if (pos.x() < desktop.left() || qint64(pos.x()) + size.width() > right) {
            pos.setX(desktop.left());
            changed = true;
        }
        if (pos.y() < desktop.top() || qint64(pos.y()) + size.height() > bottom) {
            pos.setY(desktop.top());
            changed = true;
        }
        if (size.width() > desktop.width()) {
            size.setWidth(desktop.width());
            changed = true;
        }
        if (size.height() > desktop.height()) {
            size.setHeight(desktop.height());
            changed = true;
        }
    }

    if (sizeStored)
        resize(size);
    if (placed || changed)
        move(pos);

    restoreState(settings.value(QStringLiteral("WindowSettings"), QVariant()).toByteArray(), 0);

    if (settings.value(QStringLiteral("WindowMaximized"), QVariant()).toBool())
        showMaximized();

    loadFolderSettings(settings);

    agreementAccepted = settings.value(QStringLiteral("License"), QVariant()).toBool();
}

void CMainWindow::writeSettings()
{
    QSettings settings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
    settings.setValue(QStringLiteral("WindowSettings"), saveState(0));
    settings.setValue(QStringLiteral("WindowMaximized"), isMaximized());
    settings.setValue(QStringLiteral("WindowPosition"), pos());
    settings.setValue(QStringLiteral("LastOpenFolder"), CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString());
    settings.setValue(QStringLiteral("LastSaveFolder"), CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString());
    if (!isMaximized())
        settings.setValue(QStringLiteral("WindowSize"), size());
    settings.setValue(QStringLiteral("License"), agreementAccepted);
}
