/*
 * Drives the preview page with small images of known floss colours and checks what a conversion
 * leaves in its grid, palette, editor, navigator and zoom slider. A test usually stores an image
 * through TestSupport::setPatternImage(), builds a CPagePreview, calls convert() and reads the
 * results back. The image travels through shared program state rather than as an argument, so it
 * has to be set before convert(), and init() resets the configuration between tests. Two tests
 * also look into the progress dialog while convert() is still running, one through an editor
 * signal and one through a timer.
 */
#include <QGridLayout>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "configuration.h"
#include "editor/editor.h"
#include "editor/navigator.h"
#include "editor/paletteview.h"
#include "editor/scale.h"
#include "patterntestsupport.h"
#include "wizard/pagepreview.h"

namespace {

// DMC flosses whose colours the pipeline keeps exactly.
const QRgb BLACK_310 = qRgb(0, 0, 0);
const QRgb RED_321 = qRgb(199, 43, 59);
const QRgb WINTER_WHITE_3865 = qRgb(249, 247, 241);
const QRgb ECRU = qRgb(240, 234, 218);

QImage filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the fill is needed. In this format a QRgb is the
    // pixel value itself and is stored exactly.
    image.fill(color);
    return image;
}

// Finds the editor through the object tree, at whatever depth it sits. The result is null where
// there is none; it belongs to the page and must not outlive it.
CEditor *editorOf(CPagePreview &page)
{
    return page.findChild<CEditor *>();
}

} // namespace

class TestPagePreview : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    // QTest calls init() before each test function. emptyPatternImage() sets no image and depends
    // on the reset to be rid of the one left by the test before it.
    void init() { CConfiguration::reset(); }

    void construction();
    void wiring();
    void zoomSlider();
    void emptyPatternImage();
    void oneColour();
    void firstAppearanceAndSymbols();
    void convertingTwice();
    void cancelKeepsNothing();
    void accessors();
};

void TestPagePreview::construction()
{
    CPagePreview page;
    QCOMPARE(page.zoomSlider->minimum(), 1);
    QCOMPARE(page.zoomSlider->maximum(), 10);
    QCOMPARE(page.zoomSlider->value(), 4);
    QCOMPARE(page.label_23->text(), QStringLiteral("Preview..."));
    QCOMPARE(page.label_16->text(), QStringLiteral("Navigator"));
    QCOMPARE(page.label_22->text(), QStringLiteral("Palette"));
    QCOMPARE(page.ui_navigator->size(), QSize(200, 200));

    CEditor *editor = editorOf(page);
    QVERIFY(editor);
    // A scroll area makes its widget a child of its viewport, so the area itself is two parents
    // up.
    auto *editorArea = qobject_cast<QScrollArea *>(editor->parentWidget()->parentWidget());
    QVERIFY(editorArea);
    QCOMPARE(editorArea->widget(), editor);
    // Not resizable, so the editor keeps its own size and scrolls when it is larger than the
    // viewport.
    QVERIFY(!editorArea->widgetResizable());
    QCOMPARE(editorArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(editorArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // itemAtPosition() takes row, then column: the horizontal ruler lies above the scroll area and
    // the vertical one to its left, both outside the part that scrolls.
    QCOMPARE(page.gridLayout->itemAtPosition(0, 1)->widget(), editor->horizontalRuler());
    QCOMPARE(page.gridLayout->itemAtPosition(1, 0)->widget(), editor->verticalRuler());
    QCOMPARE(page.gridLayout->itemAtPosition(1, 1)->widget(), editorArea);
    QCOMPARE(editor->horizontalRuler()->parentWidget(), &page);

    QVERIFY(qobject_cast<CPaletteView *>(page.ui_scrollPalette->widget()));
    QVERIFY(page.ui_scrollPalette->widgetResizable());
    // setWidget() deletes the widget it replaces, so the placeholder of that name must be gone
    // once the palette view is in place.
    QVERIFY(!page.findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents")));

    QVERIFY(page.grid().isEmpty());
    QVERIFY(page.patternPalette()->entries().isEmpty());
    QCOMPARE(page.patternPalette()->current(), -1);
    QCOMPARE(editor->zoomFactor(), 4.0);
}

void TestPagePreview::wiring()
{
    // The pattern must be larger than the viewport at zoom 4. Otherwise the scroll bars have no
    // range and their values could not rise above 0 below.
    TestSupport::setPatternImage(filled(120, 100, RED_321));
    CPagePreview page;
    page.resize(813, 656);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.convert();
    CEditor *editor = editorOf(page);
    auto *editorArea = qobject_cast<QScrollArea *>(editor->parentWidget()->parentWidget());

    // The navigator moves the editor.
    QCOMPARE(editorArea->horizontalScrollBar()->value(), 0);
    // Emitting the signal directly tests the connection without relying on how the navigator turns
    // a mouse position into a point.
    emit page.ui_navigator->clicked(QPoint(60, 50));
    // QTRY_VERIFY keeps processing events while it waits, so a scroll that happens a little later
    // still counts.
    QTRY_VERIFY(editorArea->horizontalScrollBar()->value() > 0);
    QVERIFY(editorArea->verticalScrollBar()->value() > 0);

    // The editor's visible cells reach the navigator.
    QVERIFY(QObject::disconnect(
        editor, &CEditor::changedVisibleCells, page.ui_navigator, &CNavigator::setVisibleCells));
    // disconnect() returns true when it removed an existing connection, which is what both checks
    // prove. They also break the wiring, so they have to stay at the end of the test.
    QVERIFY(QObject::disconnect(page.ui_navigator, &CNavigator::clicked, editor,
        qOverload<const QPoint &>(&CEditor::previewClicked)));
}

void TestPagePreview::zoomSlider()
{
    TestSupport::setPatternImage(filled(30, 20, BLACK_310));
    CPagePreview page;
    CEditor *editor = editorOf(page);
    page.convert();
    QCOMPARE(editor->zoomFactor(), 4.0);

    page.zoomSlider->setValue(7);
    QCOMPARE(editor->zoomFactor(), 7.0);
    page.zoomSlider->setValue(1);
    QCOMPARE(editor->zoomFactor(), 1.0);
    page.zoomSlider->setValue(10);
    QCOMPARE(editor->zoomFactor(), 10.0);

    // Every conversion returns the editor to zoom 4 and the slider with it, without a second
    // zoom change through the slider.
    QSignalSpy visible(editor, &CEditor::changedVisibleCells);
    page.convert();
    QCOMPARE(editor->zoomFactor(), 4.0);
    // A slider emits valueChanged() when its value really changes. Had it stayed at 10 here, the
    // setValue(10) below would be silent and the editor would remain at zoom 4.
    QCOMPARE(page.zoomSlider->value(), 4);
    // The spy was made after the earlier slider moves, so the count covers this one convert()
    // call.
    QCOMPARE(visible.count(), 1);

    // So moving the slider back to where it was zooms again.
    page.zoomSlider->setValue(10);
    QCOMPARE(editor->zoomFactor(), 10.0);
}

void TestPagePreview::emptyPatternImage()
{
    CPagePreview page;
    CEditor *editor = editorOf(page);
    // With no row to convert no events are processed, so a timer never sees the dialog. The
    // conversion hands the new pattern to the editor while its dialog still lives: look then.
    int dialogs = 0;
    // Starts at -1 because 0 is the expected result; a slot that never ran cannot pass for it.
    int maximum = -1;
    QString label;
    // The slot runs directly inside convert(), at the moment the signal is emitted.
    connect(editor, &CEditor::changedVisibleCells, &page, [&] {
        const QList<QProgressDialog *> open = page.findChildren<QProgressDialog *>();
        dialogs = int(open.size());
        if (dialogs == 1) {
            maximum = open.first()->maximum();
            label = open.first()->labelText();
        }
    });
    page.convert();

    QCOMPARE(dialogs, 1);
    QCOMPARE(label, QStringLiteral("Converting to stitches"));
    // The maximum is the number of cells: 0 here, 20 × 20 = 400 in cancelKeepsNothing().
    QCOMPARE(maximum, 0);
    QVERIFY(!page.findChild<QProgressDialog *>());

    QVERIFY(page.grid().isEmpty());
    QVERIFY(page.patternPalette()->entries().isEmpty());
    QCOMPARE(page.patternPalette()->current(), -1);
    QCOMPARE(editor->zoomFactor(), 4.0);
    QCOMPARE(editor->size(), QSize(0, 0));
}

void TestPagePreview::oneColour()
{
    TestSupport::setPatternImage(filled(6, 4, RED_321));
    // The two strand counts differ, so mixing them up would show in the entry.
    CConfiguration::set(CFG_STITCH_STRANDS, 3);
    CConfiguration::set(CFG_BACKSTITCH_STRANDS, 2);
    CPagePreview page;
    page.convert();

    const CPatternGrid grid = page.grid();
    QCOMPARE(grid.width(), 6);
    QCOMPARE(grid.height(), 4);
    const CPatternPalette *palette = page.patternPalette();
    QCOMPARE(palette->entries().keys(), QList<int> { 0 });
    QCOMPARE(palette->current(), 0);
    // value() gives a null pointer for a missing key, so the keys are compared first.
    const CPaletteEntry *entry = palette->entries().value(0);
    QCOMPARE(entry->name(), QStringLiteral("321"));
    QCOMPARE(entry->symbol(), QChar(0x0024));
    QCOMPARE(entry->color(), QColor(RED_321));
    QCOMPARE(entry->backstitchStyle(), int(Qt::SolidLine));
    QCOMPARE(entry->stitchStrands(), 3);
    QCOMPARE(entry->backstitchStrands(), 2);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            QCOMPARE(grid.cell(x, y).index, 0);
            QCOMPARE(grid.cell(x, y).symbol, QChar(0x0024));
            // qRgb() sets alpha to 255, so this also requires the cell to be opaque.
            QCOMPARE(grid.cell(x, y).rgba(), RED_321);
        }
    }
}

void TestPagePreview::firstAppearanceAndSymbols()
{
    // 321 first appears in row 0, column 5; 3865 in row 1, column 0; Ecru last.
    QImage image = filled(6, 3, BLACK_310);
    // The positions tell row order from column order. Row by row the colours are met as 310, 321,
    // 3865, Ecru; column by column it would be 310, 3865, Ecru, 321.
    image.setPixel(5, 0, RED_321);
    image.setPixel(0, 1, WINTER_WHITE_3865);
    image.setPixel(4, 2, ECRU);
    TestSupport::setPatternImage(image);
    CPagePreview page;
    page.convert();

    const CPatternPalette *palette = page.patternPalette();
    QCOMPARE(palette->entries().size(), 4);
    const QStringList names { QStringLiteral("310"), QStringLiteral("321"), QStringLiteral("3865"),
        QStringLiteral("Ecru") };
    // The symbol at position k belongs to palette index k. Index 3 therefore shows the character
    // 1, which is not to be confused with index 1.
    const QString symbols = QStringLiteral("$+01");
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(palette->entries().value(k)->name(), names.at(k));
        QCOMPARE(palette->entries().value(k)->symbol(), symbols.at(k));
    }
    const CPatternGrid grid = page.grid();
    QCOMPARE(grid.cell(5, 0).index, 1);
    QCOMPARE(grid.cell(0, 1).index, 2);
    QCOMPARE(grid.cell(4, 2).index, 3);
    QCOMPARE(grid.cell(4, 2).symbol, QChar(u'1'));
    // Black comes back after Ecru and must find its old entry 0 instead of starting a fifth.
    QCOMPARE(grid.cell(5, 2).index, 0);
}

void TestPagePreview::convertingTwice()
{
    QImage image = filled(5, 5, ECRU);
    image.setPixel(2, 2, BLACK_310);
    TestSupport::setPatternImage(image);
    CPagePreview page;
    page.convert();
    const CPatternGrid first = page.grid();
    QCOMPARE(page.patternPalette()->entries().size(), 2);

    // Moves the current entry away from 0, so that the check for 0 below proves the conversion
    // reset it.
    page.patternPalette()->setCurrent(1);
    page.convert();
    const CPatternGrid second = page.grid();
    // Still 2: the entries were replaced. Appending would have given 4.
    QCOMPARE(page.patternPalette()->entries().size(), 2);
    QCOMPARE(page.patternPalette()->current(), 0);
    QCOMPARE(page.patternPalette()->entries().value(0)->name(), QStringLiteral("Ecru"));
    QCOMPARE(page.patternPalette()->entries().value(1)->symbol(), QChar(u'+'));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            QCOMPARE(second.cell(x, y).index, first.cell(x, y).index);
            QCOMPARE(second.cell(x, y).symbol, first.cell(x, y).symbol);
        }
    }

    // A new pattern replaces the old one completely.
    TestSupport::setPatternImage(filled(3, 2, RED_321));
    page.convert();
    QCOMPARE(page.grid().width(), 3);
    QCOMPARE(page.patternPalette()->entries().size(), 1);
    QCOMPARE(page.patternPalette()->entries().value(0)->name(), QStringLiteral("321"));
    // The first grid is a copy and survives later conversions. The page's own grid is now 3 × 2
    // and has no row 2.
    QCOMPARE(first.cell(2, 2).index, 1);
}

void TestPagePreview::cancelKeepsNothing()
{
    // Top half black, bottom half red.
    QImage image = filled(20, 20, BLACK_310);
    for (int y = 10; y < 20; ++y) {
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, RED_321);
    }
    TestSupport::setPatternImage(image);
    CPagePreview page;
    page.resize(813, 656);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QString label;
    int maximum = -1;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer answer;
    // An interval of 0 fires whenever events are processed. convert() blocks this function, so the
    // timer gets its turn when the conversion lets events through, and it keeps trying until the
    // dialog exists.
    answer.setInterval(0);
    connect(&answer, &QTimer::timeout, &page, [&] {
        auto *dialog = page.findChild<QProgressDialog *>();
        if (!dialog)
            return;
        // Stopped before the click, so that events processed during the click cannot run this slot
        // again.
        answer.stop();
        label = dialog->labelText();
        maximum = dialog->maximum();
        modality = dialog->windowModality();
        QPushButton *cancel = dialog->findChild<QPushButton *>();
        // A failed check in here returns from the lambda, not from the test. Without the click
        // convert() would run to its end, and the check on its result would fail.
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
    });
    answer.start();
    QVERIFY(!page.convert());

    QCOMPARE(label, QStringLiteral("Converting to stitches"));
    QCOMPARE(maximum, 400);
    QCOMPARE(modality, Qt::WindowModal);
    QVERIFY(!page.findChild<QProgressDialog *>());

    // Nothing half-made is kept: no cells, no palette, no thumbnail.
    QVERIFY(page.grid().isEmpty());
    QCOMPARE(page.grid().height(), 0);
    QVERIFY(page.patternPalette()->entries().isEmpty());
    QCOMPARE(page.patternPalette()->current(), -1);
    QCOMPARE(editorOf(page)->size(), QSize(0, 0));
    QCOMPARE(editorOf(page)->zoomFactor(), 4.0);
    const QImage empty = page.ui_navigator->grab().toImage();
    // The pattern is square like the navigator, so (100, 150) falls in its red lower half and
    // (100, 50) in its black upper half. The same points are read again after the full conversion,
    // where both colours must appear.
    QVERIFY(empty.pixelColor(100, 150) != QColor(RED_321));
    QVERIFY(empty.pixelColor(100, 50) != QColor(BLACK_310));

    // The next conversion runs to its end.
    QVERIFY(page.convert());
    const CPatternGrid grid = page.grid();
    QCOMPARE(grid.width(), 20);
    QCOMPARE(grid.height(), 20);
    QCOMPARE(grid.cell(0, 0).index, 0);
    QCOMPARE(grid.cell(19, 19).index, 1);
    QCOMPARE(page.patternPalette()->entries().size(), 2);
    const QImage navigator = page.ui_navigator->grab().toImage();
    QCOMPARE(navigator.pixelColor(100, 150), QColor(RED_321));
    QCOMPARE(navigator.pixelColor(100, 50), QColor(BLACK_310));
}

void TestPagePreview::accessors()
{
    TestSupport::setPatternImage(filled(4, 4, BLACK_310));
    CPagePreview page;
    page.convert();

    // grid() is a copy: writing it leaves the page's grid alone.
    CPatternGrid copy = page.grid();
    // The palette has the single index 0, so a 9 turning up in the page's grid could have come
    // from this write alone.
    copy.cell(0, 0).index = 9;
    QCOMPARE(page.grid().cell(0, 0).index, 0);

    // Compares pointers: unlike grid(), two calls give the same object, not copies.
    QCOMPARE(page.patternPalette(), page.patternPalette());
    // Neither call changes the palette here: both return false, and the one entry, used by all 16
    // cells, remains.
    QVERIFY(!page.clearUnusedColors());
    QVERIFY(!page.managePalette());
    QCOMPARE(page.patternPalette()->entries().size(), 1);
    // Afterwards the palette is as on a new page: no entries, and -1 for no current one.
    page.clearPalette();
    QVERIFY(page.patternPalette()->entries().isEmpty());
    QCOMPARE(page.patternPalette()->current(), -1);
}

// QTEST_MAIN supplies the QApplication that widgets need. The moc output is included below it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestPagePreview)
#include "tst_pagepreview.moc"
