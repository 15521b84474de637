// The whole road of one pattern through the real wizard, headless: a photo in, a PDF out.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "configuration.h"
#include "patterntestsupport.h"
#include "shell/applicationfonts.h"
#include "stitches/paletteentry.h"
#include "stitches/patternpalette.h"
#include "testsupport.h"
#include "uitestsupport.h"
#include "wizard/licenseagreement.h"
#include "wizard/mainwindow.h"
#include "wizard/pageimage.h"
#include "wizard/pageprint.h"

class TestAcceptance : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void photoToPdf();
};

void TestAcceptance::initTestCase()
{
    registerApplicationFonts();
    CConfiguration::create();
    // A fresh settings store: the agreement is asked for.
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    settings.clear();
    settings.sync();
}

void TestAcceptance::photoToPdf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = TestSupport::dataPath(QStringLiteral("acceptance/photo.jpg"));
    QVERIFY(QFileInfo::exists(photo));
    const QString pdf = dir.filePath(QStringLiteral("harbour.pdf"));

    QStringList unexpected;
    TestSupport::CModalAnswerer answerer([&](QWidget *dialog) {
        if (auto *agreement = qobject_cast<CLicenseAgreement *>(dialog)) {
            agreement->checkAgree->setChecked(true);
            QTest::mouseClick(agreement->btnOk, Qt::LeftButton);
        } else if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            TestSupport::answerFileDialog(
                files, files->acceptMode() == QFileDialog::AcceptOpen ? photo : pdf);
        } else {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                unexpected.append(box->text());
            else
                unexpected.append(QString::fromLatin1(dialog->metaObject()->className()));
            dialog->close();
        }
    });

    CMainWindow window;
    QCOMPARE(answerer.seen.value(0), QStringLiteral("CLicenseAgreement"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Welcome -> Image.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 1);
    QVERIFY(!window.btnNext->isEnabled());

    // Import the photo through the open dialog.
    QTest::mouseClick(window.widgetImage->buttonBrowseImage, Qt::LeftButton);
    QTRY_VERIFY(window.btnNext->isEnabled());
    QCOMPARE(CConfiguration::get(CFG_IMAGE).value<QImage>().size(), QSize(120, 90));

    // Image -> Pattern (the image conversion), Pattern -> Preview (the stitch conversion), -> Print.
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 2);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 3);
    const CPatternGrid grid = window.widgetPreview->grid();
    QVERIFY(grid.width() > 0);
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.ui_stackedWidget->currentIndex(), 4);

    // The Print page: texts typed, everything chosen, colour blocks.
    CPagePrint *page = window.widgetPrint;
    QTest::keyClicks(page->editTitle, QStringLiteral("Harbour at Dusk"));
    QTest::keyClicks(page->editAuthor, QStringLiteral("A. Stitcher"));
    QTest::keyClicks(page->editCopyright, QStringLiteral("2024 A. Stitcher"));
    QVERIFY(
        page->enableCover->isChecked() && page->enableList->isChecked() && page->enablePattern->isChecked());
    QVERIFY(page->printColors->isChecked());
    QTest::mouseClick(page->printSetup, Qt::LeftButton);
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1String(" | "))));
    QVERIFY(QFileInfo(pdf).size() > 0);
    if (qEnvironmentVariableIsSet("PELMARO_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("PELMARO_KEEP_PDF"));

    // Page count as the layout computes it: the cover, the legend's pages, the overview when the
    // chart has more than one page, the chart pages.
    const int chartPages = window.pagesAcross * window.pagesDown;
    QCOMPARE(window.patternColumns, grid.width());
    QCOMPARE(window.patternRows, grid.height());
    QVERIFY(chartPages > 1);
    const QStringList pages = TestSupport::pdfPageTexts(pdf);
    int legendPages = 0;
    while (1 + legendPages < pages.size() && pages[1 + legendPages].contains(QStringLiteral("Stitches")))
        ++legendPages;
    QVERIFY(legendPages >= 1);
    const int overviewPages = 1; // a handful of chart pages fits one overview page
    QCOMPARE(TestSupport::pdfPageCount(pdf), 1 + legendPages + overviewPages + chartPages);
    QCOMPARE(pages.size(), 1 + legendPages + overviewPages + chartPages);

    QVERIFY(pages[0].contains(QStringLiteral("Harbour at Dusk")));
    QVERIFY(pages[0].contains(QStringLiteral("A. Stitcher")));

    // The legend: heading line, every floss of the palette.
    QString legend;
    for (int p = 1; p <= legendPages; ++p)
        legend += pages[p];
    const CPatternPalette *palette = window.widgetPreview->patternPalette();
    QVERIFY(legend.contains(
        QStringLiteral("DMC Flosses. The pattern uses %1 colors and is %2 squares wide by %3 squares high.")
            .arg(palette->entries().size())
            .arg(grid.width())
            .arg(grid.height())));
    const QStringList legendWords = legend.simplified().split(QLatin1Char(' '));
    for (const CPaletteEntry *entry : palette->entries())
        QVERIFY2(legendWords.contains(entry->name()), qPrintable(entry->name()));

    QVERIFY(pages[1 + legendPages].contains(QStringLiteral("Cross-Stitch Legend")));

    // The chart pages carry their numbers.
    const int chartStart = 1 + legendPages + overviewPages;
    for (int n = 1; n <= chartPages; ++n) {
        const QStringList words = pages[chartStart + n - 1].simplified().split(QLatin1Char(' '));
        QVERIFY2(words.contains(QString::number(n)), qPrintable(QString::number(n)));
    }
    QCOMPARE(CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), dir.path());
}

QTEST_MAIN(TestAcceptance)
#include "tst_acceptance.moc"
