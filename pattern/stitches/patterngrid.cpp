/*
 * Converts between images and a grid of cells. Images are first brought to straight ARGB32, so
 * their scan lines can be read as QRgb values whatever the source format; toImage() goes the other
 * way and writes opaque pixels. m_width and m_height must keep matching rows, because the loops
 * here take their bounds from them and not from the vectors.
 */
#include "patterngrid.h"

#include <QDebug>

namespace {

// ARGB32 holds exactly what QImage::pixel() reports for every format, straight (not premultiplied).
QImage straightArgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

CPatternGrid::CPatternGrid()
    : m_width(0)
    , m_height(0)
{ }

CPatternGrid::CPatternGrid(int width, int height)
    : m_width(width)
    , m_height(height)
    , rows(height, QVector<CCellColor>(width))
{ }

CPatternGrid::CPatternGrid(const QImage &image)
    : m_width(image.width())
    , m_height(image.height())
{
    const QImage argb = straightArgb(image);
    rows.reserve(m_height);
    for (int y = 0; y < m_height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QVector<CCellColor> row;
        row.reserve(m_width);
        for (int x = 0; x < m_width; ++x)
            row.append(CCellColor(line[x]));
        rows.append(row);
    }
}

// The delegated constructor fills the grid with default cells first; the loops then overwrite only
// whole blocks.
CPatternGrid::CPatternGrid(const QImage &image, int blockSize)
    : CPatternGrid(image.width(), image.height())
{
    if (blockSize < 1)
        blockSize = 1;
    const QImage argb = straightArgb(image);
    // Integer division drops a partial block: a 5 x 5 image with blockSize 2 has 2 x 2 blocks, and
    // column 4 and row 4 stay default cells.
    const int blocksX = m_width / blockSize;
    const int blocksY = m_height / blockSize;
    for (int i = 0; i < blocksY; ++i) {
        for (int j = 0; j < blocksX; ++j) {
            const CCellColor block(argb.pixel(blockSize * j, blockSize * i));
            for (int y = blockSize * i; y < blockSize * i + blockSize; ++y) {
                for (int x = blockSize * j; x < blockSize * j + blockSize; ++x)
                    rows[y][x] = block;
            }
        }
    }
}

void CPatternGrid::assignImage(const QImage &image)
{
    if (isEmpty() || m_width != image.width() || m_height != image.height()) {
        *this = CPatternGrid(image);
        return;
    }
    const QImage argb = straightArgb(image);
    for (int y = 0; y < m_height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // The non-const data() detaches a shared row once, here, so the inner loop can write
        // through a plain pointer.
        CCellColor *cell = rows[y].data();
        for (int x = 0; x < m_width; ++x)
            cell[x] = CCellColor(line[x]);
    }
}

QImage CPatternGrid::toImage() const
{
    // RGB32 ignores the alpha that rgba() supplies. A zero width or height makes the image null,
    // which the next test catches.
    QImage image(m_width, m_height, QImage::Format_RGB32);
    if (image.isNull()) {
        qDebug("Empty image in grid to QImage.");
        return QImage();
    }
    for (int y = 0; y < m_height; ++y) {
        const QVector<CCellColor> &row = rows.at(y);
        for (int x = 0; x < m_width; ++x)
            image.setPixel(x, y, row.at(x).rgba());
    }
    return image;
}
