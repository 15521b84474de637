/*
 * Turns an image into a grid whose cells refer to palette entries, one entry for each distinct
 * colour. The grid takes over the pixels first; a single pass over its rows then numbers the
 * colours, choosing a symbol and creating an entry whenever a new one turns up. The hash, the
 * symbol list and the palette all share the same index.
 */
#include "stitchconversion.h"

#include <QHash>
#include <QVector>

bool isStitchSymbolCandidate(QChar c)
{
    return c.isPrint() && !c.isSpace() && !c.isPunct();
}

QChar nextStitchSymbol(const QSet<QChar> &used)
{
    // The counter is an int because a char16_t would wrap from 0xffff to 0 and the loop could not
    // end. With nothing used, the first results are $, + and 0, as the characters between them are
    // punctuation. A null QChar means that no candidate is left.
    for (int code = 0; code <= 0xffff; ++code) {
        const QChar c = QChar(char16_t(code));
        if (isStitchSymbolCandidate(c) && !used.contains(c))
            return c;
    }
    return QChar();
}

int convertToStitches(const QImage &image, CPatternGrid &grid, CPatternPalette &palette,
    const CStitchConversionSettings &settings)
{
    grid.assignImage(image);
    const int width = grid.width();
    const int height = grid.height();

    // The colour list as a hash from colour to palette index (QRgb equality is QColor equality for
    // 8-bit colours, alpha included), and the symbol list by palette index.
    QHash<QRgb, int> colorIndexes;
    QVector<QChar> symbols;
    QSet<QChar> usedSymbols;

    for (int y = 0; y < height; ++y) {
        if (settings.beforeRow && !settings.beforeRow(y))
            return y;

        CCellColor *cell = grid.rows[y].data();
        QRgb lastColor = 0;
        int lastIndex = -1;
        for (int x = 0; x < width; ++x, ++cell) {
            if (cell->alpha() == 0)
                continue;
            const QRgb color = cell->rgba();
            int index;
            // Runs of one colour skip the hash lookup; the index test keeps the initial lastColor
            // from counting as a match.
            if (lastIndex >= 0 && color == lastColor) {
                index = lastIndex;
            } else {
                const auto found = colorIndexes.constFind(color);
                if (found != colorIndexes.constEnd()) {
                    index = found.value();
                } else {
                    // The size before appending is the next free index, so colours met as A, B, A
                    // get 0, 1, 0.
                    index = symbols.size();
                    const QChar symbol = nextStitchSymbol(usedSymbols);
                    const QColor qcolor = cell->toQColor();
                    const QString name = settings.flossName ? settings.flossName(qcolor) : QString();
                    auto *entry = new CPaletteEntry(
                        name, symbol, int(Qt::SolidLine), settings.stitchStrands, settings.backstitchStrands);
                    entry->setColor(qcolor);
                    palette.insert(index, entry);
                    colorIndexes.insert(color, index);
                    symbols.append(symbol);
                    usedSymbols.insert(symbol);
                }
                lastColor = color;
                lastIndex = index;
            }
            cell->index = index;
            cell->symbol = symbols.at(index);
        }
    }
    return height;
}
