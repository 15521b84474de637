/*
 * Draws single stitches, backstitches and knots into small white images and compares the resulting
 * pixels with expected colours. Each data-driven test picks a painter by its index in
 * STITCH_PAINTERS, and paintRecord calls it on a renderer that prepare has already taken through
 * an empty paint call. The rows refer to floss colours by palette index, so they depend on the
 * palette that initTestCase fills on the shared page. Coordinates in the rows are relative to the
 * cell or viewport, and checkProbes shifts them by ORIGIN. The last test takes the opposite view:
 * it feeds records that must leave both the image and the painter's state untouched.
 */
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "configuration.h"
#include "editor/stitchrenderer.h"
#include "patterntestsupport.h"
#include "stitches/stitchcell.h"
#include "testsupport.h"
#include "wizard/pagepreview.h"

namespace {

// Probes compare whole QRgb values, so these colours are opaque (qRgb sets alpha to 255) like the
// pixels read back from an RGB32 image.
const QRgb WHITE = qRgb(255, 255, 255);
const QRgb BLACK = qRgb(0, 0, 0);
const QRgb GREY = QColor(Qt::lightGray).rgb();
const QRgb DARK_GREY = QColor(Qt::darkGray).rgb();
// Palette indexes 0 to 5 of the test page, in this order.
const QRgb DARK_RED = qRgb(150, 0, 0);
const QRgb YELLOW = qRgb(250, 240, 120);
const QRgb BLUE = qRgb(0, 0, 200);
const QRgb GREEN = qRgb(0, 160, 0);
const QRgb PURPLE = qRgb(120, 0, 120);
const QRgb ORANGE = qRgb(200, 100, 0);
// Must stay outside the indexes that initTestCase inserts (0 to 5), or the rows about a missing
// palette entry would draw something.
const int NO_ENTRY = 7;

// The cell (stitch painters) or the viewport (backstitch painters) starts here in the image.
const QPoint ORIGIN(10, 10);

// A rectangle of the cell or viewport (pixels) holding no pixel of the colour (least 0), or at least
// `least` of them.
struct Probe
{
    QRect area;
    QRgb color;
    // Zero switches the meaning: the colour must then be absent, and not merely be allowed to be
    // absent.
    int least;
};

Probe at(int x, int y, QRgb color)
{
    return { QRect(x, y, 1, 1), color, 1 };
}

// Pass a least of 1 or more; 0 would turn the probe into the one that none() builds.
Probe some(const QRect &area, QRgb color, int least = 1)
{
    return { area, color, least };
}

Probe none(const QRect &area, QRgb color)
{
    return { area, color, 0 };
}

// Returns an empty string when every probe holds, otherwise a message about the first one that
// fails, in the coordinates used by the data row. Colours must match exactly, so a blended edge
// pixel counts for neither of its two colours.
QString checkProbes(const QImage &image, const QList<Probe> &probes)
{
    for (const Probe &probe : probes) {
        const QRect area = probe.area.translated(ORIGIN);
        int count = 0;
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=
        // here: a 1 x 1 area visits exactly one pixel.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixel(x, y) == probe.color ? 1 : 0;
        const bool ok = probe.least == 0 ? count == 0 : count >= probe.least;
        if (!ok) {
            // The mask drops the alpha byte, so the colour prints as six hex digits: DARK_RED
            // appears as #960000.
            return QStringLiteral("%1 pixels of #%2 in (%3, %4, %5 x %6), expected %7")
                .arg(count)
                .arg(probe.color & 0xffffff, 6, 16, QLatin1Char('0'))
                .arg(probe.area.x())
                .arg(probe.area.y())
                .arg(probe.area.width())
                .arg(probe.area.height())
                .arg(probe.least == 0 ? QStringLiteral("none")
                                      : QStringLiteral("at least %1").arg(probe.least));
        }
    }
    return QString();
}

// Which record nothingDrawn hands to the painter. NULL_CELL is a null pointer that still has the
// cell type.
enum Kind { CELL, BACKSTITCH, KNOT, NULL_CELL };
// State of the renderer before the call: after a paint on the test page, after a paint with a null
// page, or with no paint call at all.
enum Context { PAINTED, NULL_PAGE, NEVER_PAINTED };

} // namespace

// Lets Qt Test carry probes in a data column through QVariant. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Probe)

class tst_StitchPainters : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    // Qt Test runs initTestCase before and cleanupTestCase after all the other slots, and calls a
    // slot ending in _data to fill the rows of the test with the same name.
    void initTestCase();
    void cleanupTestCase();
    void table();
    void stitchPainters_data();
    void stitchPainters();
    void zeroStrandsStayOnePixel_data();
    void zeroStrandsStayOnePixel();
    void backstitchPainters_data();
    void backstitchPainters();
    void backstitchEndsOnWholePixels();
    void halfPetiteOnWholePixels();
    void nothingDrawn_data();
    void nothingDrawn();

private:
    // Sets the renderer up as inside a paint call of the page, without drawing anything itself, and
    // moves the painter's origin to ORIGIN. Symbol glyphs are drawn without antialiasing so that their
    // pixels have the pen's colour.
    void prepare(CStitchRenderer &renderer, QPainter &painter, CPagePreview *onPage, int highlight);
    // The default sizes leave a margin of 10 pixels around the 40 x 40 cell placed at ORIGIN, so
    // that strokes outside the cell can be noticed.
    QImage paintRecord(int entry, const CStitchRenderer::StitchRecord &record, int highlight,
        QSizeF cellSize = QSizeF(40, 40), QSize imageSize = QSize(60, 60));

    CPagePreview *page = nullptr;
};

// Builds the configuration and the page shared by all tests. The palette rows are chosen for their
// edge cases, so changing a strand count, style or symbol here changes what many data rows mean.
void tst_StitchPainters::initTestCase()
{
    QVERIFY(CConfiguration::create());
    CConfiguration::set(CFG_SYMBOL_FONT, QStringLiteral("DejaVu Sans"));
    page = new CPagePreview;
    CPatternPalette *palette = page->patternPalette();
    const QList<QRgb> colors { DARK_RED, YELLOW, BLUE, GREEN, PURPLE, ORANGE };
    // Read these lists by column: index 2 has three strands and a dashed style, index 3 negative
    // strands and a style value outside Qt::PenStyle, index 4 no strands at all.
    const QList<int> strands { 1, 1, 3, -2, 0, 1 };
    const QList<int> styles { Qt::SolidLine, Qt::SolidLine, Qt::DashLine, 42, Qt::SolidLine, Qt::SolidLine };
    for (int i = 0; i < colors.size(); ++i) {
        // Index 5 gets a null character, the case of an entry without a symbol.
        const QChar symbol = i == 5 ? QChar() : QLatin1Char('H');
        auto *entry = new CPaletteEntry(
            QStringLiteral("Floss %1").arg(i), symbol, styles.at(i), strands.at(i), strands.at(i));
        entry->setColor(QColor::fromRgb(colors.at(i)));
        palette->insert(i, entry);
    }
}

void tst_StitchPainters::cleanupTestCase()
{
    // The page was created without a parent, so nothing else deletes it.
    delete page;
}

// Call this before painting a record directly: the painter functions take only the record, so the
// QPainter, page and highlight index have to reach the renderer through paint(). A highlight of -1
// matches no palette index, so no colour is greyed.
void tst_StitchPainters::prepare(
    CStitchRenderer &renderer, QPainter &painter, CPagePreview *onPage, int highlight)
{
    renderer.setVisibleCells(QRect(0, 0, 1, 1));
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    renderer.paint(&painter, onPage, QRect(), {}, {}, false, false, false, false, highlight);
    // The shift comes before any scaling by the caller, so ORIGIN itself is not scaled: after
    // scale(4, 4) the point (5, 5) lands at (10 + 20, 10 + 20).
    painter.translate(ORIGIN);
}

// Paints one record on a fresh white image with a fresh renderer, so no row can see state left by
// another.
QImage tst_StitchPainters::paintRecord(
    int entry, const CStitchRenderer::StitchRecord &record, int highlight, QSizeF cellSize, QSize imageSize)
{
    QImage image(imageSize, QImage::Format_RGB32);
    image.fill(WHITE);
    QPainter painter(&image);
    CStitchRenderer renderer;
    renderer.setCellSize(cellSize);
    prepare(renderer, painter, page, highlight);
    (renderer.*STITCH_PAINTERS.at(entry))(record);
    return image;
}

void tst_StitchPainters::table()
{
    // Indexes 0 to 5 are the stitch modes, 6 to 8 the backstitch modes and 9 to 12 the knot modes.
    // The data rows below use these numbers directly, so this test is what ties them to the
    // functions.
    const std::array<StitchPainter, 13> expected { &CStitchRenderer::paintNothing,
        &CStitchRenderer::paintStitchLines, &CStitchRenderer::paintStitchSymbols,
        &CStitchRenderer::paintColoredStitchSymbols, &CStitchRenderer::paintStitchBlocks,
        &CStitchRenderer::paintStitchBlocksWithSymbols, &CStitchRenderer::paintNothing,
        &CStitchRenderer::paintColoredBackstitch, &CStitchRenderer::paintBlackBackstitch,
        &CStitchRenderer::paintNothing, &CStitchRenderer::paintNothing, &CStitchRenderer::paintNothing,
        &CStitchRenderer::paintNothing };
    for (size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(STITCH_PAINTERS.at(i) == expected.at(i), qPrintable(QString::number(i)));

    // The renderer's start modes: stitch lines, no backstitches, no knots.
    const CStitchRenderer renderer;
    // An index is the start of the group plus the render mode, so a changed default mode or group
    // start shows up here.
    QVERIFY(STITCH_PAINTERS.at(STITCH_PAINTERS_STITCHES + renderer.stitchesRenderMode())
        == &CStitchRenderer::paintStitchLines);
    QVERIFY(STITCH_PAINTERS.at(STITCH_PAINTERS_BACKSTITCHES + renderer.backstitchesRenderMode())
        == &CStitchRenderer::paintNothing);
    QVERIFY(STITCH_PAINTERS.at(STITCH_PAINTERS_KNOTS + renderer.knotsRenderMode())
        == &CStitchRenderer::paintNothing);
}

void tst_StitchPainters::stitchPainters_data()
{
    QTest::addColumn<int>("entry");
    // Records of the cell in queue order: x is the stitch type, y the palette index.
    QTest::addColumn<QList<QPoint>>("stitches");
    QTest::addColumn<int>("highlight");
    // In the 40 x 40 px cell's own coordinates.
    QTest::addColumn<QList<Probe>>("probes");

    // As an area for some() or none() this covers the whole cell, all 40 x 40 = 1600 pixels.
    const QRect cell(0, 0, 40, 40);
    // Indexes into STITCH_PAINTERS, not render mode constants.
    const int LINES = 1, SYMBOLS = 2, COLORED_SYMBOLS = 3, BLOCKS = 4, BLOCK_SYMBOLS = 5;

    QTest::newRow("lines: half slash") << LINES << QList<QPoint> { { STITCH_HALF_SLASH, 0 } } << -1
                                       << QList<Probe> { at(10, 30, DARK_RED), at(20, 20, DARK_RED),
                                              at(30, 10, DARK_RED), at(10, 10, WHITE), at(30, 30, WHITE) };
    // One strand: the pixel beside the diagonal stays white.
    QTest::newRow("lines: half backslash")
        << LINES << QList<QPoint> { { STITCH_HALF_BACKSLASH, 0 } } << -1
        << QList<Probe> { at(10, 10, DARK_RED), at(30, 30, DARK_RED), at(10, 30, WHITE), at(21, 19, WHITE) };
    // At one pixel per strand the line reaches 1.5 pixels to either side. The pixels (21, 19) and
    // (19, 21) lie about 1.41 from the diagonal, so three strands cover them and one does not.
    QTest::newRow("lines: three strands widen the line")
        << LINES << QList<QPoint> { { STITCH_HALF_BACKSLASH, 2 } } << -1
        << QList<Probe> { at(20, 20, BLUE), at(21, 19, BLUE), at(19, 21, BLUE) };
    QTest::newRow("lines: negative strands give a one-pixel line")
        << LINES << QList<QPoint> { { STITCH_HALF_BACKSLASH, 3 } } << -1
        << QList<Probe> { at(20, 20, GREEN), at(21, 19, WHITE), at(19, 21, WHITE) };
    // The cell's middle is at 20. The empty areas start at 22 to leave room for the end of the
    // line there.
    QTest::newRow("lines: quarter stays in its quarter")
        << LINES << QList<QPoint> { { STITCH_QUARTER_TL, 0 } } << -1
        << QList<Probe> { at(10, 10, DARK_RED), none(QRect(22, 0, 18, 40), DARK_RED),
               none(QRect(0, 22, 40, 18), DARK_RED) };
    QTest::newRow("lines: bottom-right quarter")
        << LINES << QList<QPoint> { { STITCH_QUARTER_BR, 0 } } << -1
        << QList<Probe> { at(30, 30, DARK_RED), none(QRect(0, 0, 18, 40), DARK_RED),
               none(QRect(0, 0, 40, 18), DARK_RED) };
    // The two points on the falling diagonal and the one at (10, 30) show a half stitch plus a
    // quarter reaching into the bottom-left corner; the opposite quarter stays empty.
    QTest::newRow("lines: three-quarter bottom-left")
        << LINES << QList<QPoint> { { STITCH_THREE_QUARTER_BL, 0 } } << -1
        << QList<Probe> { at(10, 10, DARK_RED), at(30, 30, DARK_RED), at(10, 30, DARK_RED),
               none(QRect(22, 0, 18, 18), DARK_RED) };
    QTest::newRow("lines: full") << LINES << QList<QPoint> { { STITCH_FULL, 0 } } << -1
                                 << QList<Probe> { at(10, 10, DARK_RED), at(30, 10, DARK_RED),
                                        at(10, 30, DARK_RED), at(30, 30, DARK_RED), at(20, 10, WHITE) };
    // The white centre tells the two diagonals of the quarter apart: the stroke runs from (20, 0)
    // to (40, 20) and does not touch (20, 20).
    QTest::newRow("lines: half petite top-right")
        << LINES << QList<QPoint> { { STITCH_HALF_PETITE_TR, 0 } } << -1
        << QList<Probe> { at(30, 10, DARK_RED), at(20, 20, WHITE), none(QRect(0, 0, 18, 40), DARK_RED),
               none(QRect(0, 22, 40, 18), DARK_RED) };
    // Both diagonals of the small quarter are checked: (35, 35) lies on the falling one, (25, 35)
    // on the rising one, and they cross at (30, 30).
    QTest::newRow("lines: petite bottom-right")
        << LINES << QList<QPoint> { { STITCH_PETITE_BR, 0 } } << -1
        << QList<Probe> { at(30, 30, DARK_RED), at(25, 35, DARK_RED), at(35, 35, DARK_RED), at(10, 10, WHITE),
               none(QRect(0, 0, 40, 18), DARK_RED) };
    // Index 2 has three strands, yet the pixel beside the line stays white: a colour that is not
    // highlighted loses its width as well as its hue.
    QTest::newRow("lines: highlight greys other colours")
        << LINES << QList<QPoint> { { STITCH_HALF_BACKSLASH, 2 } } << 0
        << QList<Probe> { at(20, 20, GREY), at(21, 19, WHITE), none(cell, BLUE) };
    QTest::newRow("lines: highlighted colour kept")
        << LINES << QList<QPoint> { { STITCH_HALF_SLASH, 0 } } << 0
        << QList<Probe> { at(20, 20, DARK_RED), none(cell, GREY) };
    QTest::newRow("lines: later record over earlier")
        << LINES << QList<QPoint> { { STITCH_HALF_BACKSLASH, 0 }, { STITCH_QUARTER_TL, 1 } } << -1
        << QList<Probe> { at(10, 10, YELLOW), at(30, 30, DARK_RED) };
    // The missing entry must not end the loop over the queue. (10, 30) comes from the second
    // record, and (10, 10) would be coloured only by the skipped full stitch.
    QTest::newRow("lines: record without palette entry skipped")
        << LINES << QList<QPoint> { { STITCH_FULL, NO_ENTRY }, { STITCH_HALF_SLASH, 0 } } << -1
        << QList<Probe> { at(10, 30, DARK_RED), at(10, 10, WHITE) };

    // The pixel (2, 38) is on the rising diagonal but close to the corner, where the symbol in the
    // middle does not cover the line.
    QTest::newRow("symbols: half stitch, grey line, black symbol")
        << SYMBOLS << QList<QPoint> { { STITCH_HALF_SLASH, 0 } } << -1
        << QList<Probe> { at(2, 38, GREY), some(cell, BLACK, 30), none(cell, DARK_RED) };
    QTest::newRow("symbols: full stitch is the symbol alone")
        << SYMBOLS << QList<QPoint> { { STITCH_FULL, 0 } } << -1
        << QList<Probe> { some(cell, BLACK, 30), none(cell, GREY), at(1, 1, WHITE), at(38, 38, WHITE) };
    QTest::newRow("symbols: quarter symbol in its quarter")
        << SYMBOLS << QList<QPoint> { { STITCH_QUARTER_TL, 0 } } << -1
        << QList<Probe> { at(1, 1, GREY), some(QRect(0, 0, 20, 20), BLACK, 10),
               none(QRect(21, 0, 19, 40), BLACK), none(QRect(0, 21, 40, 19), BLACK) };
    // Two thirds of 40 is about 26.7, so the lines start near 40 - 26.7 = 13.3. That is why the
    // probes on the right edge begin at row 14 and the first 12 columns must hold no grey.
    QTest::newRow("symbols: three-quarter lines in two-thirds")
        << SYMBOLS << QList<QPoint> { { STITCH_THREE_QUARTER_BR, 0 } } << -1
        << QList<Probe> { some(QRect(37, 14, 3, 3), GREY), some(QRect(37, 37, 3, 3), GREY),
               none(QRect(0, 0, 12, 40), GREY), some(cell, BLACK, 30) };
    QTest::newRow("symbols: highlight greys the symbol")
        << SYMBOLS << QList<QPoint> { { STITCH_FULL, 0 } } << 1
        << QList<Probe> { some(cell, GREY, 30), none(cell, BLACK) };

    // A one-pixel diagonal gives only about 40 pixels, so asking for 80 proves that the symbol has
    // the floss colour too.
    QTest::newRow("colored symbols: lines and symbol in floss colour")
        << COLORED_SYMBOLS << QList<QPoint> { { STITCH_HALF_SLASH, 0 } } << -1
        << QList<Probe> { at(2, 38, DARK_RED), some(cell, DARK_RED, 80), none(cell, BLACK),
               none(cell, GREY) };
    QTest::newRow("colored symbols: lines one pixel whatever the strands")
        << COLORED_SYMBOLS << QList<QPoint> { { STITCH_HALF_BACKSLASH, 2 } } << -1
        << QList<Probe> { at(2, 2, BLUE), at(3, 1, WHITE), at(1, 3, WHITE) };
    QTest::newRow("colored symbols: highlight")
        << COLORED_SYMBOLS << QList<QPoint> { { STITCH_HALF_SLASH, 0 } } << 1
        << QList<Probe> { some(cell, GREY, 80), none(cell, DARK_RED) };

    QTest::newRow("blocks: band along the rising diagonal")
        << BLOCKS << QList<QPoint> { { STITCH_HALF_SLASH, 0 } } << -1
        << QList<Probe> { at(20, 20, DARK_RED), at(5, 35, DARK_RED), at(35, 5, DARK_RED), at(5, 5, WHITE),
               at(35, 35, WHITE) };
    // The triangle is cut off before the cell's middle, hence the white pixel at (20, 20).
    QTest::newRow("blocks: quarter is its corner triangle")
        << BLOCKS << QList<QPoint> { { STITCH_QUARTER_TL, 1 } } << -1
        << QList<Probe> { at(5, 5, YELLOW), at(20, 20, WHITE), none(QRect(22, 0, 18, 40), YELLOW),
               none(QRect(0, 22, 40, 18), YELLOW) };
    QTest::newRow("blocks: three-quarter without its corner")
        << BLOCKS << QList<QPoint> { { STITCH_THREE_QUARTER_TL, 0 } } << -1
        << QList<Probe> { at(5, 5, DARK_RED), at(35, 5, DARK_RED), at(5, 35, DARK_RED), at(37, 37, WHITE) };
    // All 1600 pixels are required, so an outline in another colour or a gap at the cell's edge
    // would fail.
    QTest::newRow("blocks: full cell filled") << BLOCKS << QList<QPoint> { { STITCH_FULL, 0 } } << -1
                                              << QList<Probe> { some(cell, DARK_RED, 1600) };
    QTest::newRow("blocks: petite fills its quarter")
        << BLOCKS << QList<QPoint> { { STITCH_PETITE_TL, 1 } } << -1
        << QList<Probe> { some(QRect(0, 0, 20, 20), YELLOW, 400), none(QRect(20, 0, 20, 40), YELLOW),
               none(QRect(0, 20, 40, 20), YELLOW) };
    QTest::newRow("blocks: highlight greys outline and fill")
        << BLOCKS << QList<QPoint> { { STITCH_FULL, 0 } } << 1 << QList<Probe> { some(cell, GREY, 1600) };
    // The centre keeps the first colour because the later quarter covers only its corner triangle.
    QTest::newRow("blocks: later record over earlier")
        << BLOCKS << QList<QPoint> { { STITCH_HALF_BACKSLASH, 0 }, { STITCH_QUARTER_TL, 1 } } << -1
        << QList<Probe> { at(5, 5, YELLOW), at(30, 30, DARK_RED), at(20, 20, DARK_RED) };

    QTest::newRow("block symbols: white on a dark block")
        << BLOCK_SYMBOLS << QList<QPoint> { { STITCH_FULL, 0 } } << -1
        << QList<Probe> { at(1, 1, DARK_RED), some(cell, WHITE, 30), none(cell, BLACK) };
    QTest::newRow("block symbols: black on a light block")
        << BLOCK_SYMBOLS << QList<QPoint> { { STITCH_FULL, 1 } } << -1
        << QList<Probe> { at(1, 1, YELLOW), some(cell, BLACK, 30), none(cell, WHITE) };
    QTest::newRow("block symbols: highlight gives a dark grey symbol on grey")
        << BLOCK_SYMBOLS << QList<QPoint> { { STITCH_FULL, 0 } } << 1
        << QList<Probe> { at(1, 1, GREY), some(cell, DARK_GREY, 30), none(cell, WHITE),
               none(cell, DARK_RED) };
    // No yellow may appear anywhere: this type has no block of its own, and its symbol is black
    // although nothing is drawn behind it.
    QTest::newRow("block symbols: half petite is the symbol alone")
        << BLOCK_SYMBOLS << QList<QPoint> { { STITCH_HALF_PETITE_TL, 1 } } << -1
        << QList<Probe> { some(QRect(0, 0, 20, 20), BLACK, 10), none(cell, YELLOW),
               none(QRect(21, 0, 19, 40), BLACK), none(QRect(0, 21, 40, 19), BLACK) };
    QTest::newRow("block symbols: petite quarter with its symbol")
        << BLOCK_SYMBOLS << QList<QPoint> { { STITCH_PETITE_BR, 0 } } << -1
        << QList<Probe> { at(20, 20, DARK_RED), at(39, 39, DARK_RED), some(QRect(20, 20, 20, 20), WHITE, 10),
               none(QRect(0, 0, 40, 20), DARK_RED) };
    // The count of 1600 rules out even a single pixel of a symbol.
    QTest::newRow("block symbols: entry without symbol draws the block only")
        << BLOCK_SYMBOLS << QList<QPoint> { { STITCH_FULL, 5 } } << -1
        << QList<Probe> { some(cell, ORANGE, 1600) };
}

void tst_StitchPainters::stitchPainters()
{
    QFETCH(int, entry);
    QFETCH(QList<QPoint>, stitches);
    QFETCH(int, highlight);
    QFETCH(QList<Probe>, probes);

    CStitchCell cell;
    // The queue order is the drawing order, which the rows about a later record over an earlier
    // one rely on.
    for (const QPoint &stitch : stitches)
        cell.stitches.enqueue(new CStitch(stitch.x(), stitch.y()));
    const QImage image = paintRecord(entry, &cell, highlight);

    const QString failure = checkProbes(image, probes);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Nothing outside the cell but the square caps of wide lines.
    QImage outside = image.copy();
    // Blanks the cell and 2 pixels around it, 8 to 51 in both directions. The temporary painter
    // ends with the statement, so the image is free for the comparison.
    QPainter(&outside).fillRect(QRect(ORIGIN - QPoint(2, 2), QSize(44, 44)), Qt::white);
    QImage blank(image.size(), QImage::Format_RGB32);
    blank.fill(WHITE);
    PELMARO_COMPARE_IMAGES(outside, blank);
}

void tst_StitchPainters::zeroStrandsStayOnePixel_data()
{
    QTest::addColumn<int>("color");
    QTest::addColumn<QRgb>("besideLine");

    // Index 4 has no strands and index 0 has one. Unscaled, both would give a line one pixel wide,
    // so only the enlarged drawing tells them apart.
    QTest::newRow("no strands") << 4 << WHITE;
    QTest::newRow("one strand") << 0 << DARK_RED;
}

void tst_StitchPainters::zeroStrandsStayOnePixel()
{
    QFETCH(int, color);
    QFETCH(QRgb, besideLine);

    // 10 px cells drawn four times as large: a stitch strand is 4 px wide, a cosmetic line 1 px.
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(WHITE);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        CStitchRenderer renderer;
        renderer.setCellSize(QSizeF(10, 10));
        prepare(renderer, painter, page, -1);
        painter.scale(4, 4);
        CStitchCell cell;
        cell.add(STITCH_HALF_BACKSLASH, color);
        renderer.paintStitchLines(&cell);
    }
    QCOMPARE(
        image.pixel(ORIGIN + QPoint(20, 20)), page->patternPalette()->entries().value(color)->color().rgb());
    // This pixel is about 1.41 from the line: inside a strand 4 pixels wide, which reaches 2 to
    // each side, but outside a one-pixel line.
    QCOMPARE(image.pixel(ORIGIN + QPoint(21, 19)), besideLine);
}

void tst_StitchPainters::backstitchPainters_data()
{
    QTest::addColumn<int>("entry");
    // Ends in half cells.
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("color");
    QTest::addColumn<int>("highlight");
    QTest::addColumn<QSizeF>("cellSize");
    // In viewport pixels.
    QTest::addColumn<QList<Probe>>("probes");

    // Indexes into STITCH_PAINTERS, where the backstitch group starts at 6 with the mode that
    // draws nothing.
    const int COLORED = 7, BLACK_STYLE = 8;
    const QSizeF cell(20, 30);
    // The line from (2, 0) to (2, 3) in half cells of 20 x 30 px runs at x = 20 from y = 0 to 45.
    const QRect vertical(20, 2, 1, 40);

    // Half a cell is 10 x 15 pixels, so the line runs from (10, 15) to (40, 15). The probe covers
    // columns 11 to 38 and leaves out the ends, where caps may differ.
    QTest::newRow("colored: between half-cell points")
        << COLORED << QPoint(1, 1) << QPoint(4, 1) << 0 << -1 << cell
        << QList<Probe> { none(QRect(11, 15, 28, 1), WHITE), at(25, 14, WHITE), at(25, 16, WHITE),
               at(5, 15, WHITE), at(45, 15, WHITE) };
    QTest::newRow("colored: non-square cells")
        << COLORED << QPoint(2, 0) << QPoint(2, 3) << 4 << -1 << cell
        << QList<Probe> { none(vertical, WHITE), some(vertical, PURPLE, 40),
               none(QRect(20, 48, 1, 10), PURPLE) };
    // Index 2 has a dashed style, yet all 40 rows must be blue. Three strands centred on x = 20
    // fill columns 19 to 21, and column 23 stays free.
    QTest::newRow("colored: strands widen, style ignored")
        << COLORED << QPoint(2, 0) << QPoint(2, 3) << 2 << -1 << cell
        << QList<Probe> { some(vertical, BLUE, 40), some(vertical.translated(-1, 0), BLUE, 40),
               some(vertical.translated(1, 0), BLUE, 40), none(vertical.translated(3, 0), BLUE) };
    QTest::newRow("colored: highlight greys other colours")
        << COLORED << QPoint(2, 0) << QPoint(2, 3) << 2 << 0 << cell
        << QList<Probe> { some(vertical, GREY, 40), none(vertical.translated(1, 0), GREY),
               none(vertical, BLUE) };

    QTest::newRow("black: solid style")
        << BLACK_STYLE << QPoint(1, 1) << QPoint(4, 1) << 0 << -1 << cell
        << QList<Probe> { none(QRect(11, 15, 28, 1), WHITE), at(25, 16, WHITE) };
    // Black and white must both occur along the line, which shows dashes without fixing their
    // exact pattern.
    QTest::newRow("black: dashed style and strands")
        << BLACK_STYLE << QPoint(2, 0) << QPoint(2, 3) << 2 << -1 << cell
        << QList<Probe> { some(vertical, BLACK, 15), some(vertical, WHITE),
               some(vertical.translated(1, 0), BLACK), none(vertical, BLUE) };
    QTest::newRow("black: highlight keeps the dashes in grey")
        << BLACK_STYLE << QPoint(2, 0) << QPoint(2, 3) << 2 << 0 << cell
        << QList<Probe> { some(vertical, GREY, 5), some(vertical, WHITE),
               none(vertical.translated(1, 0), GREY), none(vertical, BLACK) };
    // Index 3 also has negative strands, so the row checks two things: an unbroken line, and no
    // black in the column beside it.
    QTest::newRow("black: unknown style draws solid")
        << BLACK_STYLE << QPoint(2, 0) << QPoint(2, 3) << 3 << -1 << cell
        << QList<Probe> { none(vertical, WHITE), none(vertical.translated(1, 0), BLACK) };
}

void tst_StitchPainters::backstitchPainters()
{
    QFETCH(int, entry);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, color);
    QFETCH(int, highlight);
    QFETCH(QSizeF, cellSize);
    QFETCH(QList<Probe>, probes);

    const CBackstitch backstitch(from, to, color);
    // The larger image is needed because one probe reaches down to row 57, which is row 67 after
    // the shift by ORIGIN.
    const QImage image = paintRecord(entry, &backstitch, highlight, cellSize, QSize(70, 70));
    const QString failure = checkProbes(image, probes);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_StitchPainters::backstitchEndsOnWholePixels()
{
    // Half a 15.6 px cell is 7.8 px: the end truncated to 7 px lies at 28 px when drawn four times as
    // large, the exact end would lie at 31.2 px.
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(WHITE);
    {
        QPainter painter(&image);
        CStitchRenderer renderer;
        renderer.setCellSize(QSizeF(15.6, 15.6));
        prepare(renderer, painter, page, -1);
        painter.scale(4, 4);
        // Palette index 4 has no strands, so the line stays one pixel wide at four times the size
        // and its column can be read exactly.
        const CBackstitch backstitch(QPoint(1, 0), QPoint(1, 4), 4);
        renderer.paintColoredBackstitch(&backstitch);
    }
    // The empty columns 29 to 38 include 31, where a line with an exact end would show.
    const QString failure = checkProbes(
        image, { some(QRect(28, 10, 1, 100), PURPLE, 100), none(QRect(29, 0, 10, 140), PURPLE) });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_StitchPainters::halfPetiteOnWholePixels()
{
    // Half a 15 px cell is 7.5 px, truncated to 7: drawn four times as large the line runs from
    // (0, 28) to (28, 0); with exact ends it would run from (0, 30) to (30, 0).
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(WHITE);
    {
        QPainter painter(&image);
        CStitchRenderer renderer;
        renderer.setCellSize(QSizeF(15, 15));
        prepare(renderer, painter, page, -1);
        painter.scale(4, 4);
        CStitchCell cell;
        cell.add(STITCH_HALF_PETITE_TL, 4);
        renderer.paintStitchLines(&cell);
    }
    // The truncated line holds the points whose coordinates add up to 28, such as (14, 14). An
    // exact one would pass through (15, 15) instead.
    QCOMPARE(image.pixel(ORIGIN + QPoint(14, 14)), PURPLE);
    QCOMPARE(image.pixel(ORIGIN + QPoint(15, 15)), WHITE);
}

void tst_StitchPainters::nothingDrawn_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("color");
    QTest::addColumn<int>("context");

    QTest::newRow("stitch mode 0") << 0 << int(CELL) << int(STITCH_FULL) << 0 << int(PAINTED);
    QTest::newRow("backstitch mode 0") << 6 << int(BACKSTITCH) << 0 << 0 << int(PAINTED);
    // The four knot modes take indexes 9 to 12, and none of them draws.
    for (int mode = 0; mode < 4; ++mode)
        QTest::addRow("knot mode %d", mode) << 9 + mode << int(KNOT) << 0 << 0 << int(PAINTED);
    // Four masks in five modes give 20 rows. A mask of two quarters is not one of the stitch types
    // the painters draw.
    for (const int mask :
        { STITCH_QUARTERS_TOP, STITCH_QUARTERS_LEFT, STITCH_QUARTERS_RIGHT, STITCH_QUARTERS_BOTTOM })
        for (int entry = 1; entry <= 5; ++entry)
            QTest::addRow("two-quarter mask %d, stitch mode %d", mask, entry)
                << entry << int(CELL) << mask << 0 << int(PAINTED);
    QTest::newRow("unknown code") << 1 << int(CELL) << 16 << 0 << int(PAINTED);
    // Complements the block symbols row for a half petite, where the symbol alone appears.
    QTest::newRow("blocks: half petite") << 4 << int(CELL) << int(STITCH_HALF_PETITE_BR) << 0 << int(PAINTED);
    for (int entry = 1; entry <= 5; ++entry)
        QTest::addRow("palette index without entry, stitch mode %d", entry)
            << entry << int(CELL) << int(STITCH_FULL) << NO_ENTRY << int(PAINTED);
    QTest::newRow("palette index without entry, colored backstitch")
        << 7 << int(BACKSTITCH) << 0 << NO_ENTRY << int(PAINTED);
    QTest::newRow("palette index without entry, black backstitch")
        << 8 << int(BACKSTITCH) << 0 << NO_ENTRY << int(PAINTED);
    QTest::newRow("no page, stitch") << 5 << int(CELL) << int(STITCH_FULL) << 0 << int(NULL_PAGE);
    QTest::newRow("no page, backstitch") << 8 << int(BACKSTITCH) << 0 << 0 << int(NULL_PAGE);
    // Without a paint call the renderer has been given no painter, and a direct call must return
    // without drawing.
    QTest::newRow("before any paint, stitch")
        << 1 << int(CELL) << int(STITCH_FULL) << 0 << int(NEVER_PAINTED);
    QTest::newRow("before any paint, backstitch") << 7 << int(BACKSTITCH) << 0 << 0 << int(NEVER_PAINTED);
    QTest::newRow("null cell") << 4 << int(NULL_CELL) << 0 << 0 << int(PAINTED);
    // A record can hold a cell, a backstitch or a knot, so nothing in the call itself stops a
    // mismatch. The painter has to ignore a kind it does not handle.
    QTest::newRow("stitch painter given a backstitch") << 1 << int(BACKSTITCH) << 0 << 0 << int(PAINTED);
    QTest::newRow("stitch painter given a knot") << 5 << int(KNOT) << 0 << 0 << int(PAINTED);
    QTest::newRow("backstitch painter given a cell")
        << 7 << int(CELL) << int(STITCH_FULL) << 0 << int(PAINTED);
}

// Besides the blank image this checks that the painter's pen, brush, font and transform are the
// same after the call, whether the painter returns early or runs through.
void tst_StitchPainters::nothingDrawn()
{
    QFETCH(int, entry);
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, color);
    QFETCH(int, context);

    CStitchCell cell;
    cell.stitches.enqueue(new CStitch(type, color));
    const CBackstitch backstitch(QPoint(0, 0), QPoint(4, 4), color);
    const CKnot knot(QPoint(2, 2), color);
    CStitchRenderer::StitchRecord record = &cell;
    if (kind == BACKSTITCH)
        record = &backstitch;
    else if (kind == KNOT)
        record = &knot;
    else if (kind == NULL_CELL)
        record = static_cast<const CStitchCell *>(nullptr);

    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(WHITE);
    QPainter painter(&image);
    CStitchRenderer renderer;
    renderer.setCellSize(QSizeF(20, 20));
    if (context != NEVER_PAINTED)
        prepare(renderer, painter, context == NULL_PAGE ? nullptr : page, -1);
    // The pen and brush are set after prepare and are unlike any the tests draw with, so a painter
    // that changes them and fails to restore them is noticed.
    const QPen pen(Qt::blue, 3, Qt::DashLine);
    const QBrush brush(Qt::green, Qt::Dense4Pattern);
    const QFont font = painter.font();
    painter.setPen(pen);
    painter.setBrush(brush);
    // Taken after prepare, so it already contains the shift to ORIGIN.
    const QTransform transform = painter.transform();

    (renderer.*STITCH_PAINTERS.at(entry))(record);

    QCOMPARE(painter.pen(), pen);
    QCOMPARE(painter.brush(), brush);
    QCOMPARE(painter.font(), font);
    QCOMPARE(painter.transform(), transform);
    // Ends painting before the image is compared.
    painter.end();
    QImage blank(image.size(), QImage::Format_RGB32);
    blank.fill(WHITE);
    PELMARO_COMPARE_IMAGES(image, blank);
}

// Supplies main() with the application object that widgets such as the page need.
QTEST_MAIN(tst_StitchPainters)
#include "tst_stitchpainters.moc"
