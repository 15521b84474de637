/*
 * Drives a palette view and checks the pixels it paints, its layout figures, tool tips, cursor
 * bitmaps, dialogs and printed line positions. The painting tests fill the palette of a
 * CPagePreview, build a CPaletteView on that page, call paint() at a fixed size and then compare.
 * At 216x204 with few colours the swatches are 36 pixels square, six to a row, and the pixel
 * positions in those tests follow from that. A position in drawing order differs from an index in
 * the palette; sortedIndexes() leads from the first to the second.
 */
#include <QApplication>
#include <QBitmap>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "configuration.h"
#include "editor/paletteview.h"
#include "patterntestsupport.h"
#include "wizard/pagepreview.h"

namespace {

// Fills the page's palette with count entries named 0, 1, 2 ... in grey levels.
void fillPalette(CPagePreview &page, int count)
{
    CPatternPalette *palette = page.patternPalette();
    palette->clear();
    // The symbol letter repeats after 26 entries, but the red channel differs for the first 256,
    // so a pixel's colour tells which entry was drawn there.
    for (int i = 0; i < count; ++i) {
        auto *entry = new CPaletteEntry(QString::number(i), QChar(u'A' + i % 26), 1, 2, 1);
        entry->setColor(QColor(i % 256, 100, 50));
        palette->insert(i, entry);
    }
}

// Paints the view at the given contents size and returns what it painted.
QImage paint(CPaletteView &view, const QSize &size)
{
    // The view need not be shown: grab() makes it paint itself at the new size before it returns.
    view.resize(size);
    return view.grab().toImage();
}

void showTip(CPaletteView &view, const QPoint &pos)
{
    // The event carries the position twice, in view coordinates for finding the swatch and in
    // screen coordinates for placing the tip. sendEvent() delivers it before returning, so an
    // event on the stack is enough.
    QHelpEvent event(QEvent::ToolTip, pos, view.mapToGlobal(pos));
    QApplication::sendEvent(&view, &event);
}

// True when a pixel strictly inside the rectangle (its edges left out) satisfies the test.
template<typename Test> bool anyInside(const QImage &image, const QRect &rect, Test test)
{
    // QRect::bottom() is top + height - 1, so a 36x36 rectangle at 0,0 is searched from 1 to 34 in
    // both directions. Leaving out the edges matters because the black and white raised edges
    // would satisfy the tests for dark and light symbols.
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        for (int x = rect.left() + 1; x < rect.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

bool bitSet(const QBitmap &bitmap, int x, int y)
{
    // A set bit paints colour 1 (black in a QBitmap).
    return bitmap.toImage().convertToFormat(QImage::Format_Mono).pixelIndex(x, y) == 1;
}

} // namespace

// One object of this class serves the whole run, so its ImageMagick session spans all the tests,
// while pages and views are local to each test.
class TestPaletteView : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void init()
    {
        // Runs before every test function and every data row. The configuration and the tool tip
        // belong to the whole process, so a symbol setting or a visible tip left by one test would
        // otherwise reach the next.
        CConfiguration::reset();
        QToolTip::hideText();
    }

    void layout_data();
    void layout();
    void swatchesInNameOrder();
    void firstPaintSelects();
    void emptyPalette();
    void symbols();
    void toolTip();
    void cursors();
    void saveDialogs();
    void pressesChangeNothing();
    void advancePrintLine_data();
    void advancePrintLine();
};

void TestPaletteView::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("swatch");

    // Six columns of 36 fill the width of 216, and 10 colours need a second row. The next row
    // shows that a single colour still gets six columns.
    QTest::newRow("216x204, 10 colours") << QSize(216, 204) << 10 << 6 << 2 << QSize(36, 36);
    QTest::newRow("216x204, 1 colour") << QSize(216, 204) << 1 << 6 << 1 << QSize(36, 36);
    // With many colours the swatches are no longer square. 11 columns in 18 rows would hold only
    // 198 colours, so 19 rows are needed; 11 x 19 by 19 x 10 gives 209x190, which fits into
    // 216x204.
    QTest::newRow("216x204, 200 colours") << QSize(216, 204) << 200 << 11 << 19 << QSize(19, 10);
    QTest::newRow("100x300, 3 colours") << QSize(100, 300) << 3 << 5 << 1 << QSize(20, 20);
    QTest::newRow("400x100, 12 colours") << QSize(400, 100) << 12 << 10 << 2 << QSize(40, 40);
}

void TestPaletteView::layout()
{
    QFETCH(QSize, size);
    QFETCH(int, colours);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QSize, swatch);

    CPagePreview page;
    fillPalette(page, colours);
    // The page is declared before the view so that it is destroyed after it; the view points to
    // the page throughout.
    CPaletteView view(&page);
    const QImage image = paint(view, size);
    // The expected figures assume that the whole widget is drawing area. A frame or margin would
    // shrink it, and this line would show that before the figures fail.
    QCOMPARE(view.contentsRect().size(), size);
    QCOMPARE(view.columnCount(), columns);
    QCOMPARE(view.rowCount(), rows);
    QCOMPARE(view.swatchSize(), swatch);

    // The last swatch sits where the layout puts it, in its colour.
    const int last = colours - 1;
    // With 10 colours in 6 columns the last position is 9: column 3, row 1, so the centre is at 3
    // * 36 + 18 = 126 and 36 + 18 = 54.
    const QPoint centre((last % columns) * swatch.width() + swatch.width() / 2,
        (last / columns) * swatch.height() + swatch.height() / 2);
    const QVector<int> order = page.patternPalette()->sortedIndexes();
    QCOMPARE(image.pixelColor(centre), page.patternPalette()->entries().value(order.last())->color());
    // swatchAt() answers with the position in drawing order, not with the palette index that
    // order.last() gives.
    QCOMPARE(view.swatchAt(centre), last);
}

void TestPaletteView::swatchesInNameOrder()
{
    CPagePreview page;
    CPatternPalette *palette = page.patternPalette();
    // Deliberately out of order, with numbers and words mixed, so that palette index and drawn
    // position differ.
    const QStringList names { QStringLiteral("3865"), QStringLiteral("310"), QStringLiteral("B5200"),
        QStringLiteral("blanc"), QStringLiteral("ecru") };
    for (int i = 0; i < names.size(); ++i) {
        auto *entry = new CPaletteEntry(names.at(i), QChar(u'$'), 1, 2, 1);
        // The red values 10, 50, 90, 130 and 170 identify the entries by their palette index.
        entry->setColor(QColor(10 + 40 * i, 0, 0));
        palette->insert(i, entry);
    }
    CPaletteView view(&page);
    const QImage image = paint(view, QSize(216, 204));

    // Palette indexes by drawn position: 310, 3865, ecru, B5200, blanc. The numbers come first,
    // and ecru stands ahead of B5200 and blanc, which plain alphabetical order would not give.
    const QVector<int> expected { 1, 0, 4, 2, 3 };
    for (int position = 0; position < expected.size(); ++position) {
        const QPoint centre(position * 36 + 18, 18);
        QCOMPARE(image.pixelColor(centre), palette->entries().value(expected.at(position))->color());
    }
    // Raised edges: black right and bottom, white top and left.
    QCOMPARE(image.pixelColor(35, 18), QColor(Qt::black));
    // A 36 pixel swatch covers 0 to 35, so its edges lie inside its own area: 35 is the last row
    // or column and 0 the first.
    QCOMPARE(image.pixelColor(18, 35), QColor(Qt::black));
    QCOMPARE(image.pixelColor(18, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(0, 18), QColor(Qt::white));
}

void TestPaletteView::firstPaintSelects()
{
    CPagePreview page;
    CPatternPalette *palette = page.patternPalette();
    palette->insert(0, new CPaletteEntry(QStringLiteral("ecru"), QChar(u'$'), 1, 2, 1));
    palette->insert(1, new CPaletteEntry(QStringLiteral("310"), QChar(u'+'), 1, 2, 1));
    // -1 stands for no current entry, the state in which painting has to choose one.
    palette->setCurrent(-1);
    CPaletteView view(&page);
    paint(view, QSize(216, 204));
    // 310 is drawn first but was inserted second, so the expected value is its palette index 1,
    // not its position 0.
    QCOMPARE(palette->current(), 1);

    // A current index stays as it is.
    palette->setCurrent(0);
    paint(view, QSize(216, 204));
    QCOMPARE(palette->current(), 0);
}

void TestPaletteView::emptyPalette()
{
    CPagePreview page;
    CPaletteView view(&page);
    showTip(view, QPoint(5, 5));
    // The QTRY macros keep the event loop running until the condition holds or time runs out, so
    // the tip need not be up at once.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("No colors in palette"));
    QCOMPARE(view.swatchAt(QPoint(5, 5)), -1);

    const QImage image = paint(view, QSize(216, 204));
    // No colours means no layout, and the swatch size is then zero; code that divides by it has to
    // handle this case first.
    QCOMPARE(view.swatchSize(), QSize(0, 0));
    QCOMPARE(image.pixelColor(5, 5), view.palette().color(view.backgroundRole()));

    // Without a page nothing is painted and nothing fails.
    CPaletteView orphan(nullptr);
    paint(orphan, QSize(50, 50));
    showTip(orphan, QPoint(1, 1));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("No colors in palette"));
}

void TestPaletteView::symbols()
{
    CPagePreview page;
    CPatternPalette *palette = page.patternPalette();
    // All three entries use the same letter, so only the background can decide the symbol's
    // colour.
    auto *light = new CPaletteEntry(QStringLiteral("1"), QChar(u'W'), 1, 2, 1);
    light->setColor(QColor(200, 200, 200)); // grey level 200
    auto *dark = new CPaletteEntry(QStringLiteral("2"), QChar(u'W'), 1, 2, 1);
    dark->setColor(QColor(30, 60, 90)); // grey level 54
    auto *edge = new CPaletteEntry(QStringLiteral("3"), QChar(u'W'), 1, 2, 1);
    edge->setColor(QColor(128, 128, 128)); // grey level exactly 128
    palette->insert(0, light);
    palette->insert(1, dark);
    palette->insert(2, edge);
    CPaletteView view(&page);
    const QRect lightRect(0, 0, 36, 36);
    const QRect darkRect(36, 0, 36, 36);
    const QRect edgeRect(72, 0, 36, 36);
    // The limits 40 and 215 lie outside the swatch greys 54, 128 and 200, so a plain fill matches
    // neither test and a hit must come from a symbol.
    auto blackish = [](const QColor &c) { return qGray(c.rgb()) < 40; };
    auto whitish = [](const QColor &c) { return qGray(c.rgb()) > 215; };

    QImage image = paint(view, QSize(216, 204));
    QVERIFY(!view.symbolsShown());
    QVERIFY(!anyInside(image, lightRect, blackish));
    QVERIFY(!anyInside(image, darkRect, whitish));

    view.slotShowSymbols();
    QVERIFY(view.symbolsShown());
    image = paint(view, QSize(216, 204));
    QVERIFY(anyInside(image, lightRect, blackish));
    QVERIFY(!anyInside(image, lightRect, whitish));
    QVERIFY(anyInside(image, darkRect, whitish));
    QVERIFY(!anyInside(image, darkRect, blackish));
    // The boundary belongs to the light side: at exactly 128 the symbol is still black.
    QVERIFY(anyInside(image, edgeRect, blackish));

    // The slot is a toggle, so a second call has to bring back plain swatches.
    view.slotShowSymbols();
    image = paint(view, QSize(216, 204));
    QVERIFY(!anyInside(image, lightRect, blackish));
}

void TestPaletteView::toolTip()
{
    // 37 cells of 310 (black), 13 of 321 (red), and two transparent cells that count under -1.
    QImage image(10, 5, QImage::Format_ARGB32);
    for (int i = 0; i < 50; ++i)
        image.setPixel(i % 10, i / 10, i < 37 ? qRgb(0, 0, 0) : qRgb(199, 43, 59));
    TestSupport::setPatternImage(image);

    CPagePreview page;
    // Nothing is inserted by hand here: convert() builds the palette from the pattern image, which
    // therefore has to be set first.
    page.convert();
    QCOMPARE(page.patternPalette()->entries().size(), 2);
    CPaletteView view(&page);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.resize(216, 204);
    view.grab();

    showTip(view, QPoint(10, 10));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("310 Black\n37 Stitches"));

    // x 46 falls in the second swatch, which covers 36 to 71, and y 35 is its last pixel row, so
    // the lower edge still counts as part of it.
    showTip(view, QPoint(36 + 10, 35));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("321 Red\n13 Stitches"));

    // Beyond the last swatch the tip goes away.
    QHelpEvent beyond(QEvent::ToolTip, QPoint(100, 10), view.mapToGlobal(QPoint(100, 10)));
    QApplication::sendEvent(&view, &beyond);
    // x 100 lies in the third column, which two colours leave empty. The event is built here
    // rather than in showTip() because its accepted flag has to be read after delivery.
    QVERIFY(!beyond.isAccepted());
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestPaletteView::cursors()
{
    CPaletteView view(nullptr);
    QVERIFY(!view.isSwapMode());
    QVERIFY(!view.isReplaceMode());

    view.slotPrepareToSwap();
    QVERIFY(view.isSwapMode());
    QVERIFY(!view.isReplaceMode());
    QCOMPARE(view.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(view.cursor().hotSpot(), QPoint(16, 16));
    // Copies are taken now because the next slot call replaces the view's cursor.
    const QBitmap swapBits = view.cursor().bitmap();
    const QBitmap swapMask = view.cursor().mask();

    view.slotPrepareToReplace();
    QVERIFY(view.isReplaceMode());
    QVERIFY(!view.isSwapMode());
    const QBitmap replaceBits = view.cursor().bitmap();
    const QBitmap replaceMask = view.cursor().mask();

    view.slotPrepareToSwap();
    QVERIFY(!view.isReplaceMode());

    for (const QBitmap *bits : { &swapBits, &replaceBits }) {
        QCOMPARE(bits->size(), QSize(32, 32));
        QVERIFY(bitSet(*bits, 2, 6)); // solid square
        QVERIFY(bitSet(*bits, 15, 19));
        QVERIFY(bitSet(*bits, 24, 29)); // outline corner
        QVERIFY(!bitSet(*bits, 18, 22)); // inside of the outline
        QVERIFY(bitSet(*bits, 17, 5)); // arrow tip
        QVERIFY(bitSet(*bits, 20, 2));
        QVERIFY(!bitSet(*bits, 17, 4));
        QVERIFY(bitSet(*bits, 26, 4)); // shaft corner
        QVERIFY(bitSet(*bits, 25, 10));
    }
    // A pixel set in the mask but clear in the bitmap shows white, and one clear in both is
    // transparent. So 18,22, clear in the bitmap above, is white because its mask bit is set.
    for (const QBitmap *mask : { &swapMask, &replaceMask }) {
        QVERIFY(bitSet(*mask, 18, 22)); // white inside of the outline
        QVERIFY(bitSet(*mask, 1, 5)); // border around the solid square
        QVERIFY(!bitSet(*mask, 0, 5));
        QVERIFY(!bitSet(*mask, 31, 0));
    }
    // Swap: a head pointing down below y 10; replace: the shaft goes on to y 14.
    QVERIFY(bitSet(swapBits, 22, 11));
    // The swap head reaches from x 22 to 28 at y 11 and narrows to x 25 at y 14. The pixel 24,14
    // tells the two cursors apart: it is clear here and set in the replace cursor's shaft.
    QVERIFY(bitSet(swapBits, 28, 11));
    QVERIFY(bitSet(swapBits, 25, 14));
    QVERIFY(!bitSet(swapBits, 24, 14));
    QVERIFY(!bitSet(replaceBits, 22, 11));
    QVERIFY(bitSet(replaceBits, 24, 14));
    QVERIFY(!bitSet(replaceBits, 25, 15));
}

void TestPaletteView::saveDialogs()
{
    CPaletteView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A free name: no question follows.
    QStringList seen;
    QTimer answer;
    // A modal dialog runs its own event loop and holds up slotSavePalette() until it closes. Only
    // something already running, like this timer, can answer it, so the timer must be started
    // before the slot is called.
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, &view, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            seen << QStringLiteral("input:") + input->windowTitle() + QLatin1Char('/') + input->labelText();
            // The title was added to the list just above, so a size of 1 means the first dialog.
            // It gets a free name, and later ones get the taken name DMC.
            input->setTextValue(seen.size() == 1 ? QStringLiteral("My Scheme") : QStringLiteral("DMC"));
            input->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << QStringLiteral("box:") + box->windowTitle() + QLatin1Char('/') + box->text();
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("Overwrite"));
            // QMessageBox treats a single button as its escape button unless told otherwise, so
            // the key closes the box.
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    answer.start();
    view.slotSavePalette();
    QCOMPARE(seen, QStringList { QStringLiteral("input:Scheme Name/Scheme Name") });

    // A taken name asks whether to overwrite.
    view.slotSavePalette();
    // This timer must stop before the cancel part, or it would accept the dialog that is meant to
    // be rejected.
    answer.stop();
    // One entry from the first call, then the name dialog and the question from the second, which
    // puts the question at index 2.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(2),
        QStringLiteral("box:Scheme Exists/This scheme name already exists.\nDo you want to "
                       "overwrite it?"));

    // Cancelling the name stops.
    QTimer cancel;
    cancel.setInterval(10);
    int boxes = 0;
    connect(&cancel, &QTimer::timeout, &view, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            // The taken name is entered before rejecting, so a slot that ignored the cancel would
            // go on to the overwrite question and be counted in boxes.
            input->setTextValue(QStringLiteral("DMC"));
            input->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            ++boxes;
            box->reject();
        }
    });
    cancel.start();
    view.slotSavePalette();
    cancel.stop();
    QCOMPARE(boxes, 0);
}

void TestPaletteView::pressesChangeNothing()
{
    CPagePreview page;
    fillPalette(page, 3);
    CPaletteView view(&page);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.resize(216, 204);
    view.grab();
    page.patternPalette()->setCurrent(0);
    // The point 40,10 lies in the second swatch while entry 0 is current, so a click that selected
    // would show up as a change to 1.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QCOMPARE(page.patternPalette()->current(), 0);

    view.slotClearUnused();
    view.slotPaletteManager();
    view.slotLoadPalette();
    view.slotCreatePalette();
    view.slotAddColor();
    view.slotRemoveColors();
    QCOMPARE(page.patternPalette()->entries().size(), 3);
}

void TestPaletteView::advancePrintLine_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("expectedY");
    QTest::addColumn<int>("expectedPage");

    // Line height 20, page height 200: a line fits while y <= 160.
    QTest::newRow("fits") << 100 << 120 << 1;
    // 140 + 20 = 160 just reaches the limit, which is the page height less two lines. From 141 the
    // next line would be at 161, so it goes to page 2 and y restarts at one line height, 20, not
    // at 0.
    QTest::newRow("last line that fits") << 140 << 160 << 1;
    QTest::newRow("page break") << 141 << 20 << 2;
}

void TestPaletteView::advancePrintLine()
{
    QFETCH(int, y);
    QFETCH(int, expectedY);
    QFETCH(int, expectedPage);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("lines.pdf")));
    // Destruction runs in reverse order: the painter ends first, then the printer goes, and last
    // the temporary directory that holds the PDF.
    QPainter painter(&printer);
    CPaletteView view(nullptr);
    int pageNumber = 1;
    // y and the page number are passed by address and updated in place. y is this test's own copy,
    // so the data table stays unchanged.
    view.advancePrintLine(&y, 20, 200, 300, &painter, &printer, &pageNumber);
    QCOMPARE(y, expectedY);
    QCOMPARE(pageNumber, expectedPage);
    // A page break must leave the painter usable, since the caller goes on drawing with it.
    QVERIFY(painter.isActive());
}

// Creates the QApplication before the test object, which widgets and pixmaps require. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPaletteView)
#include "tst_paletteview.moc"
