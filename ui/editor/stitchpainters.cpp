// The renderer's drawing styles for stitch cells, backstitches and French knots.

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "stitches/stitch.h"
#include "stitches/stitchcell.h"
#include "stitchrenderer.h"
#include "wizard/pagepreview.h"

namespace {

// Indexes of the renderer's cell rectangles.
enum {
    // These values are passed to the renderer's cellRect(), so they must match the order of its
    // rectangles. After the full cell, odd values are quarters and even ones two-thirds
    // rectangles, both in the order top-left, top-right, bottom-left, bottom-right.
    RECT_FULL = 0,
    RECT_QUARTER_TL = 1,
    RECT_TWO_THIRDS_TL = 2,
    RECT_QUARTER_TR = 3,
    RECT_TWO_THIRDS_TR = 4,
    RECT_QUARTER_BL = 5,
    RECT_TWO_THIRDS_BL = 6,
    RECT_QUARTER_BR = 7,
    RECT_TWO_THIRDS_BR = 8
};

// Lines inside a symbol rectangle, drawn in this order.
enum {
    // Each value is a separate bit, so a layout can combine several lines with |.
    LINE_FALLING = 1, // top-left to bottom-right
    LINE_RISING = 2, // bottom-left to top-right
    LINE_CENTRE_TL = 4, // the rectangle's centre to its top-left corner
    LINE_CENTRE_TR = 8,
    LINE_CENTRE_BL = 16,
    LINE_CENTRE_BR = 32
};

// Where one stitch type goes in the symbol and block styles.
struct CStitchLayout
{
    int symbolRect; // cell rectangle of the symbol and of the symbol styles' lines
    int font; // symbol font 0, 1 or 2
    int lines; // LINE_ flags, in symbolRect
    // The flags are relative to symbolRect, not to the cell: LINE_FALLING in a quarter rectangle
    // covers only that quarter's diagonal.
    int shape; // cell shape of the block, -1 for none
    int fillRect; // cell rectangle filled as the block, -1 for none
};

// False for a code that no style draws (the two-quarter masks among them).
bool stitchLayout(int type, CStitchLayout *layout)
{
    // Besides looking up the layout, the result tells the painters whether a type is drawable at
    // all. On false *layout is left unset and must not be read.
    switch (type) {
    // A quarter stitch runs from its cell corner to the centre, so the top-left and bottom-right
    // ones fall and the other two rise. Their blocks are cell shapes 0 to 3.
    case STITCH_QUARTER_TL: *layout = { RECT_QUARTER_TL, 1, LINE_FALLING, 0, -1 }; return true;
    case STITCH_QUARTER_TR: *layout = { RECT_QUARTER_TR, 1, LINE_RISING, 1, -1 }; return true;
    case STITCH_QUARTER_BL: *layout = { RECT_QUARTER_BL, 1, LINE_RISING, 2, -1 }; return true;
    case STITCH_QUARTER_BR: *layout = { RECT_QUARTER_BR, 1, LINE_FALLING, 3, -1 }; return true;
    case STITCH_HALF_SLASH: *layout = { RECT_FULL, 2, LINE_RISING, 4, -1 }; return true;
    case STITCH_HALF_BACKSLASH: *layout = { RECT_FULL, 2, LINE_FALLING, 5, -1 }; return true;
    // A three-quarter stitch is one whole diagonal plus an arm from the centre to its own corner.
    // For the top-left one the rising diagonal passes that corner by, and the arm reaches it.
    // Shapes 6 to 9 are their blocks.
    case STITCH_THREE_QUARTER_TL:
        *layout = { RECT_TWO_THIRDS_TL, 2, LINE_RISING | LINE_CENTRE_TL, 6, -1 };
        return true;
    case STITCH_THREE_QUARTER_TR:
        *layout = { RECT_TWO_THIRDS_TR, 2, LINE_FALLING | LINE_CENTRE_TR, 7, -1 };
        return true;
    case STITCH_THREE_QUARTER_BL:
        *layout = { RECT_TWO_THIRDS_BL, 2, LINE_FALLING | LINE_CENTRE_BL, 8, -1 };
        return true;
    case STITCH_THREE_QUARTER_BR:
        *layout = { RECT_TWO_THIRDS_BR, 2, LINE_RISING | LINE_CENTRE_BR, 9, -1 };
        return true;
    // A full stitch has no lines, so the symbol styles show just its symbol, while the block
    // styles fill the whole cell.
    case STITCH_FULL: *layout = { RECT_FULL, 0, 0, -1, RECT_FULL }; return true;
    // The line cuts across the quarter instead of running to the cell's corner, so its direction
    // is the opposite of the quarter stitch in the same place. Without a shape or fillRect the
    // plain block style draws nothing for it.
    case STITCH_HALF_PETITE_TL: *layout = { RECT_QUARTER_TL, 1, LINE_RISING, -1, -1 }; return true;
    case STITCH_HALF_PETITE_TR: *layout = { RECT_QUARTER_TR, 1, LINE_FALLING, -1, -1 }; return true;
    case STITCH_HALF_PETITE_BL: *layout = { RECT_QUARTER_BL, 1, LINE_FALLING, -1, -1 }; return true;
    case STITCH_HALF_PETITE_BR: *layout = { RECT_QUARTER_BR, 1, LINE_RISING, -1, -1 }; return true;
    // A petite stitch crosses both diagonals inside its quarter, and its block is that quarter's
    // rectangle rather than a polygon.
    case STITCH_PETITE_TL:
        *layout = { RECT_QUARTER_TL, 1, LINE_FALLING | LINE_RISING, -1, RECT_QUARTER_TL };
        return true;
    case STITCH_PETITE_TR:
        *layout = { RECT_QUARTER_TR, 1, LINE_FALLING | LINE_RISING, -1, RECT_QUARTER_TR };
        return true;
    case STITCH_PETITE_BL:
        *layout = { RECT_QUARTER_BL, 1, LINE_FALLING | LINE_RISING, -1, RECT_QUARTER_BL };
        return true;
    case STITCH_PETITE_BR:
        *layout = { RECT_QUARTER_BR, 1, LINE_FALLING | LINE_RISING, -1, RECT_QUARTER_BR };
        return true;
    default: return false;
    }
}

// Every painter's pen: square cap, bevel join. A width of 0 (or a negative strand count) is a cosmetic
// one-pixel line.
QPen stitchPen(const QColor &color, int width, Qt::PenStyle style = Qt::SolidLine)
{
    // QPen does not take a negative width, hence the clamp to 0.
    return QPen(QBrush(color), std::max(0, width), style, Qt::SquareCap, Qt::BevelJoin);
}

const QColor GREYED = QColor(Qt::lightGray);

// The pen style a palette entry asks for; a value that is no line style of Qt's draws solid.
Qt::PenStyle backstitchPenStyle(int style)
{
    // The accepted range is 0 to 5. Qt::NoPen, 0, is part of it and makes the backstitch
    // invisible; Qt::CustomDashLine, 6, is not and becomes solid.
    return style >= Qt::NoPen && style <= Qt::DashDotDotLine ? static_cast<Qt::PenStyle>(style)
                                                             : Qt::SolidLine;
}

// The renderer's state for one record: null painter when nothing can be drawn.
struct CRecordContext
{
    QPainter *painter = nullptr;
    const CPaletteEntry *entry = nullptr;
    // True when another colour is highlighted and this one has to step back.
    bool greyed = false;
};

// Collects what drawing one colour index needs. The painter is filled in last, once the page and
// the palette entry are known to exist, so callers test context.painter alone and may then use
// entry freely.
CRecordContext recordContext(const CStitchRenderer &renderer, int color)
{
    CRecordContext context;
    CPagePreview *page = renderer.page();
    if (!renderer.painter() || !page)
        return context;
    context.entry = page->patternPalette()->entries().value(color, nullptr);
    if (!context.entry)
        return context;
    context.painter = renderer.painter();
    const int highlight = renderer.highlightColor();
    // -1 means that no colour is highlighted. With highlight 3, index 3 keeps its colours and
    // index 5 is greyed.
    context.greyed = highlight != -1 && highlight != color;
    return context;
}

// Calls draw(context, stitch) for each stitch of the cell in queue order that has something to draw
// with; nothing for another kind of record.
template<typename Draw>
void forEachStitch(const CStitchRenderer &renderer, const CStitchRenderer::StitchRecord &record, Draw draw)
{
    // std::get_if gives null when the record holds another kind, and the pointer it finds may
    // itself be null; both cases draw nothing.
    const CStitchCell *const *cell = std::get_if<const CStitchCell *>(&record);
    if (!cell || !*cell)
        return;
    for (const CStitch *stitch : (*cell)->stitches) {
        if (!stitch)
            continue;
        // Looked up per stitch, since the stitches of one cell can differ in colour and so in
        // greying.
        const CRecordContext context = recordContext(renderer, stitch->color);
        if (context.painter)
            draw(context, *stitch);
    }
}

// Uses the pen the caller has set. Flags are tested independently: LINE_RISING | LINE_CENTRE_TL
// draws two lines, and 0 draws none.
void drawSymbolLines(QPainter *painter, const QRectF &rect, int lines)
{
    if (lines & LINE_FALLING)
        painter->drawLine(rect.topLeft(), rect.bottomRight());
    if (lines & LINE_RISING)
        painter->drawLine(rect.bottomLeft(), rect.topRight());
    if (lines & LINE_CENTRE_TL)
        painter->drawLine(rect.center(), rect.topLeft());
    if (lines & LINE_CENTRE_TR)
        painter->drawLine(rect.center(), rect.topRight());
    if (lines & LINE_CENTRE_BL)
        painter->drawLine(rect.center(), rect.bottomLeft());
    if (lines & LINE_CENTRE_BR)
        painter->drawLine(rect.center(), rect.bottomRight());
}

// A null symbol has no glyph to draw.
void drawSymbol(QPainter *painter, const CStitchRenderer &renderer, const CStitchLayout &layout,
    const CPaletteEntry &entry, const QPen &pen)
{
    if (entry.symbol().isNull())
        return;
    // The font and pen stay changed on the painter afterwards, so callers set their own pen again
    // for each stitch.
    painter->setFont(renderer.symbolFont(layout.font));
    painter->setPen(pen);
    painter->drawText(renderer.cellRect(layout.symbolRect), Qt::AlignCenter, QString(entry.symbol()));
}

// Both symbol styles: lines in lineColor (light grey or the floss colour), the symbol with symbolPen.
void paintSymbolStyle(
    const CStitchRenderer &renderer, const CStitchRenderer::StitchRecord &record, bool colored)
{
    forEachStitch(renderer, record, [&](const CRecordContext &context, const CStitch &stitch) {
        CStitchLayout layout;
        if (!stitchLayout(stitch.type, &layout))
            return;
        // Both pens start grey, which is already the final state for a greyed stitch. The
        // uncoloured style replaces only the symbol pen, the coloured one both.
        QPen linePen = stitchPen(GREYED, 0);
        QPen symbolPen = stitchPen(GREYED, 0);
        if (!context.greyed) {
            if (colored) {
                linePen = stitchPen(context.entry->color(), 0);
                symbolPen = linePen;
            } else {
                symbolPen = stitchPen(Qt::black, context.entry->stitchStrands());
            }
        }
        // Lines go first so that the symbol lies on top of them.
        context.painter->setPen(linePen);
        drawSymbolLines(context.painter, renderer.cellRect(layout.symbolRect), layout.lines);
        drawSymbol(context.painter, renderer, layout, *context.entry, symbolPen);
    });
}

// Both block styles; with symbols the symbol goes over the block in a colour that stands out from it.
void paintBlockStyle(
    const CStitchRenderer &renderer, const CStitchRenderer::StitchRecord &record, bool symbols)
{
    forEachStitch(renderer, record, [&](const CRecordContext &context, const CStitch &stitch) {
        CStitchLayout layout;
        if (!stitchLayout(stitch.type, &layout))
            return;
        // Half-petite types have no block. They leave here in the plain style, but go on to have
        // their symbol drawn in the style with symbols.
        if (layout.shape < 0 && layout.fillRect < 0 && !symbols)
            return;
        const QColor color = context.greyed ? GREYED : context.entry->color();
        const QBrush brush(color, Qt::SolidPattern);
        QPainter *painter = context.painter;
        // The outline has the colour of the fill, so the polygon shows no separate border.
        painter->setPen(stitchPen(color, 0));
        painter->setBrush(brush);
        if (layout.shape >= 0)
            painter->drawPolygon(renderer.cellShape(layout.shape), Qt::OddEvenFill);
        // fillRect() takes its brush as an argument and draws no outline, unlike drawPolygon(),
        // which uses the painter's pen and brush.
        if (layout.fillRect >= 0)
            painter->fillRect(renderer.cellRect(layout.fillRect), brush);
        if (!symbols)
            return;
        // A greyed symbol is dark grey on the light grey block. Otherwise brightness decides: pure
        // blue has a qGray of 39 and gets white, pure yellow has 215 and gets black.
        QColor symbolColor(Qt::darkGray);
        if (!context.greyed)
            symbolColor = qGray(context.entry->color().rgb()) < 128 ? Qt::white : Qt::black;
        drawSymbol(painter, renderer, layout, *context.entry, stitchPen(symbolColor, 0));
    });
}

// The ends of a backstitch in pixels of the viewport: half-cell points scaled and truncated.
QLine backstitchLine(const CStitchRenderer &renderer, const CBackstitch &backstitch)
{
    // The halves stay fractional and only the product is truncated. At 15 pixels per cell,
    // half-cell 3 lies at 3 * 7.5 = 22.5 and becomes 22; truncating the half first would give 21
    // and let the error grow across the pattern.
    const double halfWidth = renderer.cellWidth() / 2;
    const double halfHeight = renderer.cellHeight() / 2;
    auto toPixels = [&](const QPoint &point) {
        return QPoint(static_cast<int>(point.x() * halfWidth), static_cast<int>(point.y() * halfHeight));
    };
    return QLine(toPixels(backstitch.from), toPixels(backstitch.to));
}

// Both backstitch styles: the floss colour and a solid line, or black in the entry's pen style.
void paintBackstitchStyle(
    const CStitchRenderer &renderer, const CStitchRenderer::StitchRecord &record, bool black)
{
    // As in forEachStitch(), another kind of record or a null pointer draws nothing.
    const CBackstitch *const *backstitch = std::get_if<const CBackstitch *>(&record);
    if (!backstitch || !*backstitch)
        return;
    const CRecordContext context = recordContext(renderer, (*backstitch)->color);
    if (!context.painter)
        return;
    const CPaletteEntry &entry = *context.entry;
    // Only the black style honours the entry's line style, which can tell flosses apart where
    // colour does not.
    const Qt::PenStyle style = black ? backstitchPenStyle(entry.backstitchStyle()) : Qt::SolidLine;
    // Greying drops the strand width to a one-pixel line but keeps the pen style chosen above.
    if (context.greyed)
        context.painter->setPen(stitchPen(GREYED, 0, style));
    else
        context.painter->setPen(
            stitchPen(black ? QColor(Qt::black) : entry.color(), entry.backstitchStrands(), style));
    context.painter->drawLine(backstitchLine(renderer, **backstitch));
}

} // namespace

// Positions 1 to 5 hold the stitch styles, 7 and 8 the backstitch styles, and the rest draw
// nothing. Moving an entry changes which style its index selects. The size is fixed at 13: an
// extra entry does not compile, while a missing one leaves a null member pointer at the end.
const std::array<StitchPainter, 13> STITCH_PAINTERS = {
    &CStitchRenderer::paintNothing,
    &CStitchRenderer::paintStitchLines,
    &CStitchRenderer::paintStitchSymbols,
    &CStitchRenderer::paintColoredStitchSymbols,
    &CStitchRenderer::paintStitchBlocks,
    &CStitchRenderer::paintStitchBlocksWithSymbols,
    &CStitchRenderer::paintNothing,
    &CStitchRenderer::paintColoredBackstitch,
    &CStitchRenderer::paintBlackBackstitch,
    &CStitchRenderer::paintNothing,
    &CStitchRenderer::paintNothing,
    &CStitchRenderer::paintNothing,
    &CStitchRenderer::paintNothing,
};

// Fills the table positions without a style, so that they hold a callable painter instead of null.
void CStitchRenderer::paintNothing(const StitchRecord & /*record*/) const { }

// Draws each stitch as thread lines across the cell. Coordinates run from (0, 0) to (w, h), so the
// painter's origin must already be at the cell's top-left corner.
void CStitchRenderer::paintStitchLines(const StitchRecord &record) const
{
    const double w = cellWidth();
    const double h = cellHeight();
    const QPointF topLeft(0, 0);
    const QPointF topRight(w, 0);
    const QPointF bottomLeft(0, h);
    const QPointF bottomRight(w, h);
    const QPointF centre(w / 2, h / 2);
    // Half-petite lines lie on whole pixels.
    const int wholeWidth = static_cast<int>(w);
    const int wholeHeight = static_cast<int>(h);
    // Truncated like the whole sizes: a cell 15 pixels wide has its middle at 7 here, while centre
    // keeps 7.5.
    const int wholeHalfWidth = static_cast<int>(w / 2);
    const int wholeHalfHeight = static_cast<int>(h / 2);
    // The four half-petite lines each join the middles of two neighbouring cell edges; in a 15 x
    // 15 cell this one runs from (0, 7) to (7, 0).
    const QLine halfPetiteTL(0, wholeHalfHeight, wholeHalfWidth, 0);
    const QLine halfPetiteTR(wholeHalfWidth, 0, wholeWidth, wholeHalfHeight);
    const QLine halfPetiteBL(0, wholeHalfHeight, wholeHalfWidth, wholeHeight);
    const QLine halfPetiteBR(wholeHalfWidth, wholeHeight, wholeWidth, wholeHalfHeight);

    forEachStitch(*this, record, [&](const CRecordContext &context, const CStitch &stitch) {
        CStitchLayout layout;
        // The layout itself is not used in this style; the call only skips types that have none
        // before the pen is changed.
        if (!stitchLayout(stitch.type, &layout))
            return;
        QPainter *painter = context.painter;
        // The pen is as wide as the entry's strand count, except that a greyed stitch gets a
        // one-pixel line.
        painter->setPen(context.greyed ? stitchPen(GREYED, 0)
                                       : stitchPen(context.entry->color(), context.entry->stitchStrands()));
        switch (stitch.type) {
        case STITCH_QUARTER_TL: painter->drawLine(topLeft, centre); break;
        case STITCH_QUARTER_TR: painter->drawLine(topRight, centre); break;
        case STITCH_QUARTER_BL: painter->drawLine(bottomLeft, centre); break;
        case STITCH_QUARTER_BR: painter->drawLine(bottomRight, centre); break;
        case STITCH_HALF_SLASH: painter->drawLine(bottomLeft, topRight); break;
        case STITCH_HALF_BACKSLASH: painter->drawLine(topLeft, bottomRight); break;
        // The whole diagonal comes first, then the arm from the stitch's own corner to the centre.
        case STITCH_THREE_QUARTER_TL:
            painter->drawLine(bottomLeft, topRight);
            painter->drawLine(topLeft, centre);
            break;
        case STITCH_THREE_QUARTER_TR:
            painter->drawLine(topLeft, bottomRight);
            painter->drawLine(topRight, centre);
            break;
        case STITCH_THREE_QUARTER_BL:
            painter->drawLine(topLeft, bottomRight);
            painter->drawLine(bottomLeft, centre);
            break;
        case STITCH_THREE_QUARTER_BR:
            painter->drawLine(bottomLeft, topRight);
            painter->drawLine(bottomRight, centre);
            break;
        case STITCH_FULL:
            painter->drawLine(topLeft, bottomRight);
            painter->drawLine(bottomLeft, topRight);
            break;
        case STITCH_HALF_PETITE_TL: painter->drawLine(halfPetiteTL); break;
        case STITCH_HALF_PETITE_TR: painter->drawLine(halfPetiteTR); break;
        case STITCH_HALF_PETITE_BL: painter->drawLine(halfPetiteBL); break;
        case STITCH_HALF_PETITE_BR: painter->drawLine(halfPetiteBR); break;
        // The half-petite line and the arm from corner to centre cross in the middle of the
        // quarter, forming a small full stitch.
        case STITCH_PETITE_TL:
            painter->drawLine(halfPetiteTL);
            painter->drawLine(topLeft, centre);
            break;
        case STITCH_PETITE_TR:
            painter->drawLine(halfPetiteTR);
            painter->drawLine(topRight, centre);
            break;
        case STITCH_PETITE_BL:
            painter->drawLine(halfPetiteBL);
            painter->drawLine(bottomLeft, centre);
            break;
        case STITCH_PETITE_BR:
            painter->drawLine(halfPetiteBR);
            painter->drawLine(bottomRight, centre);
            break;
        default: break;
        }
    });
}

// Passing false keeps the lines light grey and the symbols black.
void CStitchRenderer::paintStitchSymbols(const StitchRecord &record) const
{
    paintSymbolStyle(*this, record, false);
}

// Passing true draws lines and symbols in the floss colour.
void CStitchRenderer::paintColoredStitchSymbols(const StitchRecord &record) const
{
    paintSymbolStyle(*this, record, true);
}

// Without symbols, stitch types that have neither a shape nor a fillRect leave no mark in this
// style.
void CStitchRenderer::paintStitchBlocks(const StitchRecord &record) const
{
    paintBlockStyle(*this, record, false);
}

void CStitchRenderer::paintStitchBlocksWithSymbols(const StitchRecord &record) const
{
    paintBlockStyle(*this, record, true);
}

// Passing false selects the floss colour and ignores the entry's line style.
void CStitchRenderer::paintColoredBackstitch(const StitchRecord &record) const
{
    paintBackstitchStyle(*this, record, false);
}

// Passing true selects black and the entry's line style; the width is the strand count in both
// backstitch styles.
void CStitchRenderer::paintBlackBackstitch(const StitchRecord &record) const
{
    paintBackstitchStyle(*this, record, true);
}
