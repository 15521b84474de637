/*
 * Builds an octree of colours from pixels and reads a palette of averages back from it. Each pixel
 * walks down from root to a leaf, which adds up its channel values; when leaves passes maxColors,
 * nodes are folded into leaves of their own until it no longer does. The reducible lists hold the
 * non-leaf nodes by level, so a fold finds its node without searching the tree. The palette can be
 * read after one or more images have gone in.
 */
#include "quantizer.h"

#include <cstdio>

CQuantizer::CQuantizer(unsigned int maxColors, int colorBits)
    : root(nullptr)
    , leaves(0)
    , reducible {}
    , maxColors(qMax(maxColors, 1u))
    , outputColors(qMax(maxColors, 1u))
    , colorBits(qBound(1, colorBits, 8))
{ }

CQuantizer::~CQuantizer()
{
    if (root)
        freeTree(&root);
}

bool CQuantizer::ProcessImage(const QImage &image)
{
    std::printf("CQuantizer::ProcessImage depth<%d>\n", image.depth());
    std::fflush(stdout);

    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            insertColor(&root, uchar(qRed(pixel)), uchar(qGreen(pixel)), uchar(qBlue(pixel)), 0);
            // One pixel adds at most one leaf, but folding a node with a single child removes
            // none, so several folds may be needed.
            while (leaves > maxColors) {
                if (!mergeDeepestNode())
                    break;
            }
        }
    }
    return true;
}

void CQuantizer::buildColorTable(QColor *table) const
{
    unsigned int position = 0;
    collectLeafColors(root, table, &position, nullptr);
}

uchar CQuantizer::indexAt(
    int x, int y, int bitsPerPixel, int bytesPerLine, const uchar *data, qsizetype dataSize)
{
    if (!data || x < 0 || y < 0 || bytesPerLine <= 0)
        return 0;

    const qsizetype byteInLine = bitsPerPixel == 8 ? qsizetype(x) : (qsizetype(x) * bitsPerPixel) >> 3;
    const qsizetype offset = qsizetype(y) * bytesPerLine + byteInLine;
    // Without the line check, an x past the row's end would read a byte of the next row.
    if (byteInLine >= bytesPerLine || offset >= dataSize)
        return 0;

    const uchar byte = data[offset];
    switch (bitsPerPixel) {
    case 8: return byte;
    case 4: return (x & 1) ? (byte & 0x0F) : (byte >> 4);
    case 1: return (byte >> (7 - (x & 7))) & 1;
    default: return 0;
    }
}

void CQuantizer::insertColor(Node **node, uchar red, uchar green, uchar blue, int level)
{
    if (!*node)
        *node = newNode(level);

    Node *n = *node;
    if (n->isLeaf) {
        ++n->pixelCount;
        n->redSum += red;
        n->greenSum += green;
        n->blueSum += blue;
        return;
    }

    // Non-leaf nodes lie above level colorBits, at most 8, so the shift stays within 0 to 7.
    const int shift = 7 - level;
    const int mask = 0x80 >> level;
    // Red 200, green 100, blue 50 give child 4 at level 0 (bits 1, 0, 0) and child 6 at level 1
    // (bits 1, 1, 0).
    const int index = ((red & mask) >> shift) * 4 + ((green & mask) >> shift) * 2 + ((blue & mask) >> shift);
    insertColor(&n->children[index], red, green, blue, level + 1);
}

CQuantizer::Node *CQuantizer::newNode(int level)
{
    Node *node = new Node {};
    if (level == colorBits) {
        node->isLeaf = true;
        ++leaves;
    } else {
        node->next = reducible[level];
        reducible[level] = node;
    }
    return node;
}

bool CQuantizer::mergeDeepestNode()
{
    int level = colorBits - 1;
    while (level > 0 && !reducible[level])
        --level;

    Node *node = reducible[level];
    if (!node)
        return false;
    // Off the list before it becomes a leaf, so that it cannot be folded again.
    reducible[level] = node->next;
    node->next = nullptr;

    // Three children take 17 leaves to 17 + 1 - 3 = 15.
    unsigned int childCount = 0;
    for (Node *&child : node->children) {
        if (!child)
            continue;
        node->pixelCount += child->pixelCount;
        node->redSum += child->redSum;
        node->greenSum += child->greenSum;
        node->blueSum += child->blueSum;
        freeTree(&child);
        ++childCount;
    }
    node->isLeaf = true;
    // The children were leaves; the node takes their place as one.
    leaves = leaves + 1 - childCount;
    return true;
}

// Leaves reducible alone, so outside the destructor it may only be given leaves, which are on no
// list.
void CQuantizer::freeTree(Node **node)
{
    for (Node *&child : (*node)->children) {
        if (child)
            freeTree(&child);
    }
    delete *node;
    *node = nullptr;
}

void CQuantizer::collectLeafColors(
    const Node *node, QColor *table, unsigned int *position, quint64 *pixelCounts) const
{
    if (!node)
        return;

    if (node->isLeaf) {
        const quint64 count = node->pixelCount;
        // A leaf without pixels has no average; it stays black rather than dividing by zero.
        const auto average = [count](quint64 sum) { return count ? int((sum / count) & 0xFF) : 0; };
        table[*position]
            = QColor(average(node->redSum), average(node->greenSum), average(node->blueSum), 255);
        if (pixelCounts)
            pixelCounts[*position] = count;
        ++*position;
        return;
    }

    for (const Node *child : node->children)
        collectLeafColors(child, table, position, pixelCounts);
}
