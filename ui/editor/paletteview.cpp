/*
 * Paints a palette as a grid of swatches, explains them in tool tips and supplies the cursors of
 * the swap and replace modes. paintEvent() fetches the palette from the page, chooses the grid and
 * stores its layout and displayOrder. swatchAt() and event() work from those stored values, so
 * they answer for the last paint and must cope with a palette that has changed since. Slots that
 * alter what is shown call update(), which brings the layout back in step.
 */
#include "paletteview.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMap>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>

#include "configuration.h"
#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"
#include "stitches/patternstatistics.h"
#include "stitches/stitch.h"
#include "wizard/pagepreview.h"

namespace {

constexpr int CURSOR_SIZE = 32;
constexpr int CURSOR_ROW_BYTES = CURSOR_SIZE / 8;

// A 32 x 32 one-bit picture in packed rows of 4 bytes, most significant bit leftmost.
class CCursorBits
{
public:
    CCursorBits() { std::fill(std::begin(bytes), std::end(bytes), uchar(0)); }

    bool at(int x, int y) const
    {
        // Points outside the picture read as unset, which lets the mask loop look at neighbours
        // beyond the edge.
        if (x < 0 || y < 0 || x >= CURSOR_SIZE || y >= CURSOR_SIZE)
            return false;
        return bytes[y * CURSOR_ROW_BYTES + x / 8] & (0x80 >> (x % 8));
    }
    // Unlike at(), this does no range check: x and y must lie in 0 to 31. Pixel (10, 2) is byte 2
    // * 4 + 1 = 9, bit 0x80 >> 2 = 0x20.
    void set(int x, int y, bool on = true)
    {
        uchar &byte = bytes[y * CURSOR_ROW_BYTES + x / 8];
        if (on)
            byte |= uchar(0x80 >> (x % 8));
        else
            byte &= uchar(~(0x80 >> (x % 8)));
    }
    // Inclusive pixel ranges.
    void fill(int x0, int x1, int y0, int y1, bool on = true)
    {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                set(x, y, on);
        }
    }
    QBitmap toBitmap() const
    {
        // Format_Mono puts the leftmost pixel in the most significant bit, as at() and set() do.
        return QBitmap::fromData(QSize(CURSOR_SIZE, CURSOR_SIZE), bytes, QImage::Format_Mono);
    }

private:
    uchar bytes[CURSOR_SIZE * CURSOR_ROW_BYTES];
};

// The drawing shared by both cursors: the colour to move, the square it goes to and an arrow head
// pointing left at the top whose shaft runs right and turns down. shaftEnd is the last row of the
// downward shaft; withHead adds a head pointing down below it.
QCursor paletteCursor(int shaftEnd, bool withHead)
{
    CCursorBits bitmap;
    bitmap.fill(11, 24, 16, 16);
    bitmap.fill(11, 24, 29, 29);
    bitmap.fill(11, 11, 16, 29);
    bitmap.fill(24, 24, 16, 29);
    bitmap.fill(2, 15, 6, 19);
    // The arrow head widens from one pixel at column 17 to rows 2 to 8 at column 20.
    for (int x = 17; x <= 20; ++x)
        bitmap.fill(x, x, 5 - (x - 17), 5 + (x - 17));
    bitmap.fill(21, 26, 4, 6);
    bitmap.fill(24, 26, 4, shaftEnd);
    if (withHead) {
        // Rows of 7, 5, 3 and 1 pixels narrow to the tip.
        for (int i = 0; i < 4; ++i)
            bitmap.fill(22 + i, 28 - i, shaftEnd + 1 + i, shaftEnd + 1 + i);
    }

    // The mask: the drawing grown by one pixel all round, and the inside of the outlined square.
    CCursorBits mask;
    // In a QCursor a set mask bit with a clear bitmap bit shows white, and a clear mask bit is
    // transparent. Growing the mask therefore puts a white rim round the black drawing, which
    // keeps it visible on dark swatches.
    for (int y = 0; y < CURSOR_SIZE; ++y) {
        for (int x = 0; x < CURSOR_SIZE; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = bitmap.at(x + dx, y + dy);
            }
            mask.set(x, y, near);
        }
    }
    mask.fill(12, 23, 17, 28);

    return QCursor(bitmap.toBitmap(), mask.toBitmap(), 16, 16);
}

} // namespace

CPaletteView::CPaletteView(CPagePreview *page, QWidget *parent)
    : QFrame(parent)
    , page(page)
    , swapMode(false)
    , replaceMode(false)
    , rows(1)
    , columns(1)
    , swatchWidth(0)
    , swatchHeight(0)
    , showSymbols(false)
    , colorCount(0)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

CPaletteView::~CPaletteView() = default;

QCursor CPaletteView::swapCursor()
{
    // The shaft ends at row 10 and the head fills rows 11 to 14, so this arrow ends on the same
    // row as the plain shaft of replaceCursor().
    return paletteCursor(10, true);
}

QCursor CPaletteView::replaceCursor()
{
    return paletteCursor(14, false);
}

int CPaletteView::swatchAt(const QPoint &pos) const
{
    if (swatchWidth == 0 || swatchHeight == 0 || pos.x() < 0 || pos.y() < 0)
        return -1;
    // With 8 columns of 40 x 40 swatches, point (85, 50) is row 1, column 2, so position 10. The
    // result may lie past the last colour; callers check it against the palette size.
    return (pos.y() / swatchHeight) * columns + pos.x() / swatchWidth;
}

void CPaletteView::slotSavePalette()
{
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, tr("Scheme Name"), tr("Scheme Name"), QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    if (CSchemeManager::findScheme(name)) {
        // One button, which also answers Escape.
        QMessageBox box(QMessageBox::Warning, tr("Scheme Exists"),
            tr("This scheme name already exists.\nDo you want to overwrite it?"), QMessageBox::NoButton,
            this);
        QPushButton *overwrite = box.addButton(tr("Overwrite"), QMessageBox::AcceptRole);
        box.setDefaultButton(overwrite);
        box.setEscapeButton(overwrite);
        box.exec();
    }
}

void CPaletteView::slotLoadPalette() { }

void CPaletteView::slotCreatePalette() { }

void CPaletteView::slotShowSymbols()
{
    showSymbols = !showSymbols;
    update();
}

// Swap and replace exclude each other, so each of the two slots clears the other's flag.
void CPaletteView::slotPrepareToSwap()
{
    setCursor(swapCursor());
    swapMode = true;
    replaceMode = false;
}

void CPaletteView::slotPrepareToReplace()
{
    setCursor(replaceCursor());
    replaceMode = true;
    swapMode = false;
}

void CPaletteView::slotAddColor() { }

void CPaletteView::slotRemoveColors() { }

void CPaletteView::slotClearUnused()
{
    if (page)
        page->clearUnusedColors();
    update();
}

void CPaletteView::slotPaletteManager()
{
    // managePalette() decides by its result whether a repaint is needed.
    if (page && page->managePalette())
        update();
}

void CPaletteView::advancePrintLine(int *y, int lineHeight, int pageHeight, int pageWidth, QPainter *painter,
    QPrinter *printer, int *pageNumber)
{
    *y += lineHeight;
    // The last line height of the page is kept for the footer. With a page of 1000 and lines of
    // 20, *y = 960 still fits, and 980 breaks the page and restarts at 20.
    if (*y <= pageHeight - 2 * lineHeight)
        return;
    *y = lineHeight;
    // The footer has to be drawn before newPage(), while the painter is still on the finished
    // page. The number is printed first and then incremented for the caller.
    painter->drawText(QRect(0, pageHeight - lineHeight, pageWidth, lineHeight), Qt::AlignHCenter,
        tr("Page %1").arg((*pageNumber)++));
    printer->newPage();
}

bool CPaletteView::event(QEvent *e)
{
    if (e->type() != QEvent::ToolTip)
        return QFrame::event(e);

    auto *help = static_cast<QHelpEvent *>(e);
    // displayOrder is also empty before the first paint.
    if (displayOrder.isEmpty()) {
        QToolTip::showText(help->globalPos(), tr("No colors in palette"));
        return true;
    }

    const int position = swatchAt(help->pos());
    const CPaletteEntry *entry = nullptr;
    int index = -1;
    if (page && position >= 0 && position < displayOrder.size()) {
        index = displayOrder.at(position);
        // The entry may have gone since displayOrder was stored; value() then gives null and the
        // tip is hidden.
        entry = page->patternPalette()->entries().value(index, nullptr);
    }
    if (!entry) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }

    // A floss the scheme does not hold shows the entry's own name without a description.
    QString name = entry->name();
    QString description;
    if (const CFlossScheme *scheme
        = CSchemeManager::findScheme(CConfiguration::get(CFG_FLOSS_SCHEME).toString())) {
        if (const CFloss *floss = scheme->findFloss(entry->name())) {
            name = floss->name();
            description = floss->description();
        }
    }

    // Counts cells by their palette index: each cell adds one full stitch to its colour, whatever
    // stitches it holds.
    QMap<int, CPatternStatistics> statistics;
    const CPatternGrid grid = page->grid();
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            CPatternStatistics &s = statistics[grid.cell(x, y).index];
            s.counts[STITCH_FULL] += 1;
            s.lengths[STITCH_FULL] += stitchThreadFactor(STITCH_FULL);
        }
    }
    const int count = statistics.value(index).totalCount();
    QToolTip::showText(
        help->globalPos(), QStringLiteral("%1 %2\n%3 Stitches").arg(name, description).arg(count));
    return true;
}

void CPaletteView::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void CPaletteView::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
}

void CPaletteView::paintEvent(QPaintEvent *)
{
    if (!page)
        return;

    CPatternPalette *palette = page->patternPalette();
    const QMap<int, CPaletteEntry *> entries = palette->entries();
    colorCount = entries.size();
    displayOrder = palette->sortedIndexes();
    int current = palette->current();
    // displayOrder is already stored here, so an emptied palette also clears the order that
    // event() tests.
    if (colorCount == 0)
        return;

    const int width = contentsRect().width();
    const int height = contentsRect().height();
    columns = 5;
    // Looks for columns at most 40 pixels wide whose swatches are no more than twice as wide as
    // high. With 25 colours in 400 x 45, 10 columns give 40 x 15, which is too flat; 13 columns
    // give 30 x 22 and end the search. It terminates in a very small view too, because the width
    // reaches 0 and the height with it.
    for (;;) {
        while (width / columns > 40)
            ++columns;
        swatchWidth = width / columns;
        // Rounds up, so a partly filled last row counts; at least one colour makes rows at least 1
        // for the division below.
        rows = colorCount / columns + (colorCount % columns ? 1 : 0);
        swatchHeight = qMin(height / rows, swatchWidth);
        if (swatchWidth - swatchHeight <= swatchHeight)
            break;
        ++columns;
    }

    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(CConfiguration::get(CFG_SYMBOL_FONT).toString());
    const int pixelSize = qMin(swatchWidth, swatchHeight);
    // QFont accepts only pixel sizes above 0, and swatches can shrink to 0 in a tiny view.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    painter.setFont(font);

    QPen black(Qt::black, 0);
    QPen white(Qt::white, 0);
    for (int i = 0; i < colorCount; ++i) {
        // Requires sortedIndexes() to list the keys of entries(), since the entry is used without
        // a null check.
        const int k = displayOrder.at(i);
        const CPaletteEntry *entry = entries.value(k);
        const QRect rect(
            (i % columns) * swatchWidth, (i / columns) * swatchHeight, swatchWidth, swatchHeight);
        const QColor color = entry->color();
        painter.fillRect(rect, color);

        // When the palette has no current colour, the first one in display order becomes current.
        if (current == -1) {
            palette->setCurrent(k);
            current = k;
        }

        // Black on the right and bottom and white on the left and top give each swatch a raised
        // edge.
        painter.setPen(black);
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.setPen(white);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());

        if (showSymbols) {
            // Black symbols on light colours and white on dark ones, split at half of the grey
            // range.
            painter.setPen(qGray(color.rgb()) >= 128 ? Qt::black : Qt::white);
            painter.drawText(rect, Qt::AlignCenter, QString(entry->symbol()));
        }
    }
}
