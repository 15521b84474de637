#pragma once

#include <QColor>
#include <QImage>
#include <QtGlobal>

// Octree colour quantiser: reduces the colours of one or more images to at most maxColors. Every pixel is
// sorted into the tree by the top colorBits bits of its red, green and blue values; whenever the tree holds
// more leaves than the limit, the deepest reducible node absorbs its children. The wizard does not use it.
class CQuantizer
{
public:
    // One tree node, zeroed at allocation; owned by the tree.
    struct Node
    {
        bool isLeaf;
        // Pixels that fell into the leaf (after merging, into its subtree). 64 bits, so neither the counts
        // nor the channel sums overflow on large images.
        quint64 pixelCount;
        // Sums of the 8-bit channel values of those pixels; only leaves carry sums.
        quint64 redSum;
        quint64 greenSum;
        quint64 blueSum;
        // Owned subtrees, indexed by the colour's bits at this level: red * 4 + green * 2 + blue.
        Node *children[8];
        // Next non-leaf node of the same level in reducible; not owned.
        Node *next;
    };

    // An empty tree with the tree and output limits both maxColors. A limit of 0 is taken as 1 and a depth
    // outside 1..8 is clamped into it.
    CQuantizer(unsigned int maxColors, int colorBits);
    virtual ~CQuantizer();

    CQuantizer(const CQuantizer &) = delete;
    CQuantizer &operator=(const CQuantizer &) = delete;

    // Adds every pixel of the image (alpha ignored) and keeps the tree within maxColors leaves. The tree
    // keeps growing over several calls. Always true.
    bool ProcessImage(const QImage &image);

    // Number of colours in the tree.
    unsigned int leafCount() const { return leaves; }

    // Writes the leaves' average colours, opaque, depth first with the child index as tie-break. The table
    // must have room for leafCount() entries.
    void buildColorTable(QColor *table) const;

    // Palette index of pixel (x, y) in raw image data of 1, 4 or 8 bits per pixel; 0 for any other depth.
    // dataSize is the number of bytes at data. A pixel whose byte lies outside its line or outside the
    // data (negative coordinates, null data) gives 0 rather than reading past the buffer.
    static uchar indexAt(
        int x, int y, int bitsPerPixel, int bytesPerLine, const uchar *data, qsizetype dataSize);

protected:
    // Sorts the colour into the subtree at *node (created when null) of the given level.
    void insertColor(Node **node, uchar red, uchar green, uchar blue, int level);
    // A zeroed node: a leaf at level colorBits (counted in leaves), else put at the front of
    // reducible[level]. Owned by the caller until linked into the tree.
    Node *newNode(int level);
    // Merges the children of the deepest reducible node into it. False when no node is left to merge.
    bool mergeDeepestNode();
    // Frees the subtree at *node, children first, and sets *node to null.
    void freeTree(Node **node);
    // Writes the subtree's leaf colours from table[*position] on, advancing *position; pixelCounts, when
    // not null, receives each leaf's pixel count at the same position.
    void collectLeafColors(
        const Node *node, QColor *table, unsigned int *position, quint64 *pixelCounts) const;

    Node *root;
    unsigned int leaves;
    // Per level, the newest-first list of that level's non-leaf nodes, linked through Node::next.
    Node *reducible[9];
    unsigned int maxColors;
    unsigned int outputColors;
    int colorBits;
};
