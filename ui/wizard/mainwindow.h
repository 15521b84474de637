#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include <functional>

#include "ui_mainwindow.h"

class QPainter;
class QPrinter;
class QProgressDialog;
struct CChartProgress;
struct CPageLayout;

// How the chart pages report to their progress dialog: before each page the pending events are
// processed, so that a Cancel pressed while a page is drawn stops the chart before the next page.
CChartProgress dialogChartProgress(QProgressDialog *dialog);

// Runs the application's event loop until the last window closes and returns its exit code. Qt
// drops the quit that the last window's close asks for when no loop runs yet (a close handled
// while QSplashScreen::finish waits for the main window, say): when no window is left to keep
// the loop running, the loop is told to quit as soon as it starts, and 0 is returned.
int runEventLoop();

// Page names of the wizard; each source file holds its own copy, equal by value.
static const QString TAB_WELCOME = QStringLiteral("TAB_WELCOME");
static const QString TAB_IMAGE = QStringLiteral("TAB_IMAGE");
static const QString TAB_PATTERN = QStringLiteral("TAB_PATTERN");
static const QString TAB_PREVIEW = QStringLiteral("TAB_PREVIEW");
static const QString TAB_PRINT = QStringLiteral("TAB_PRINT");
static const QString TAB_FINISH = QStringLiteral("TAB_FINISH");

// The wizard window: six pages in a stack, the step column on the left, Back/Next/Quit below.
// It also holds the printer and fonts of the PDF export (mainwindowprint.cpp).
class CMainWindow : public QMainWindow, public Ui_CMainWindowClass
{
    Q_OBJECT

public:
    explicit CMainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMainWindow() override;

    void updateNavigation();
    void updatePageLabels();
    bool isCurrentPage(const QString &page) const;
    bool isImageModified() const;
    int openMode() const;
    bool openPattern();
    bool savePattern();
    void updateScale();
    void restart();
    void readSettings();
    void writeSettings();

    // PDF export (mainwindowprint.cpp).
    void printPattern();
    void createPdf();
    void layoutPages();
    int countPages(int width, int height, int areaWidth, int areaHeight, int *across, int *down);
    int textWidth(const QString &text) const;
    int textHeight(const QString &text) const;
    int numberWidth(int number) const;
    int numberHeight(int number) const;
    void printCover(QPainter *painter);
    void printFlossList(QPainter *painter, int top);
    // Draws nothing for a chart of one page. Returns 0.
    int printOverview(QPainter *painter);
    // True when the user cancelled in the progress dialog, or when stop, asked before each page,
    // said so.
    bool printChart(QPainter *painter, const std::function<bool()> &stop = {});
    // The layout members as one value, for the drawing of the sections.
    CPageLayout pageLayout() const;

private slots:
    void on_btnPrevious_clicked();
    void on_btnNext_clicked();
    void on_btnFinish_clicked();
    void openWebSite(const QString &link);
    void pageChanged(int index);
    void doUpdateNavigation() { updateNavigation(); }
    void doUpdateScale() { updateScale(); }
    void startAgain() { restart(); }

private:
    // The leaving step of the Image page: the photo into the pipeline, then the Pattern page's preview.
    // False when ImageMagick failed (the user has been told).
    bool convertImage();

    // True while Next runs its page's step. A step processes events; a click that reaches the
    // wizard meanwhile (past the step's modal dialog) is dropped, so that one Next moves one page.
    bool stepRunning = false;

public:
    // Printing state, in device pixels of the printer; recomputed by every export.
    int pageWidth = 0;
    int pageHeight = 0;
    int pixelsPerCell = 1;
    int cellSize = 15;
    int patternWidth = 0;
    int patternHeight = 0;
    int cellsAcross = 0;
    int patternColumns = 0;
    int cellsDown = 0;
    int patternRows = 0;
    int pageMargin = 0;
    bool portrait = true;
    QFontMetrics printMetrics;
    int pagesAcross = 0;
    int pagesDown = 0;
    int chartWidth = 0;
    int chartHeight = 0;

    int currentPage;
    QMap<QString, int> pageIndex;
    QPrinter *printer = nullptr; // owned
    QFont titleFont;
    QFont authorFont;
    QFont copyrightFont;
    QFont instructionsFont;
    QFont overviewFont;
    QFontMetrics copyrightMetrics;
    QFontMetrics instructionsMetrics;
    QFontMetrics titleMetrics;
    QFontMetrics authorMetrics;
    QFontMetrics overviewMetrics;
    bool agreementAccepted;
};
