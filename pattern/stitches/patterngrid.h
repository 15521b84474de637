#pragma once

#include <QImage>
#include <QVector>

#include "cellcolor.h"

// The cells of a pattern: height rows of width cells, rows[y][x]. Copies share the rows until one
// of them writes through the non-const cell().
class CPatternGrid
{
public:
    // 0 x 0 cells.
    CPatternGrid();
    // height rows of width default cells.
    CPatternGrid(int width, int height);
    // One valid cell per pixel with the pixel's red, green, blue and alpha (not premultiplied, whatever
    // the image's format); index -1.
    explicit CPatternGrid(const QImage &image);
    // The image's size in cells; every blockSize x blockSize block takes its top-left pixel, read as
    // the image constructor reads it. Columns and rows beyond the last whole block keep default
    // cells. A blockSize below 1 is taken as 1.
    CPatternGrid(const QImage &image, int blockSize);

    // Makes this the grid of image, as the image constructor does. A grid of the image's size keeps
    // its rows and is written over (a row shared with a copy detaches), so that a new pattern of the
    // same size takes no memory beside the old one.
    void assignImage(const QImage &image);

    // One opaque RGB32 pixel per cell; a null image (and a debug message) for an empty grid.
    QImage toImage() const;

    bool isEmpty() const { return m_width == 0; }
    // Sizes in cells.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Cell in column x of row y; 0 <= x < width and 0 <= y < height are not checked.
    CCellColor &cell(int x, int y) { return rows[y][x]; }
    const CCellColor &cell(int x, int y) const { return rows.at(y).at(x); }

private:
    int m_width;
    int m_height;

public:
    QVector<QVector<CCellColor>> rows;
};
