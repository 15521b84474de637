#include "imagegraphicsview.h"

#include "graphicscropitem.h"
#include "waitcursorclass.h"

#include <QFile>
#include <QGraphicsPixmapItem>
#include <QMessageBox>

#include <cmath>
#include <cstdlib>

namespace {

quint32 readBigEndian16(const uchar *p)
{
    return (quint32(p[0]) << 8) | p[1];
}

quint32 readLittleEndian16(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8);
}

quint32 readLittleEndian32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Walks the JPEG markers up to the end-of-image marker; false when the data stops before it.
bool isCompleteJpeg(const uchar *data, qint64 size)
{
    qint64 pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF)
            return false;
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 3 >= size)
            return false;
        pos += 2 + readBigEndian16(data + pos + 2);
        if (pos > size)
            return false;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a stuffed zero or a restart.
            while (pos + 1 < size
                && !(data[pos] == 0xFF && data[pos + 1] != 0x00
                    && !(data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7)))
                ++pos;
        }
    }
    return false;
}

// False when a BMP file is shorter than its header says its pixel data is.
bool isCompleteBmp(const uchar *data, qint64 size)
{
    if (size < 26)
        return false;
    const qint64 dataOffset = readLittleEndian32(data + 10);
    const quint32 headerSize = readLittleEndian32(data + 14);
    qint64 width = 0;
    qint64 height = 0;
    quint32 bitCount = 0;
    quint32 compression = 0;
    quint32 imageSize = 0;
    if (headerSize == 12) {
        width = readLittleEndian16(data + 18);
        height = readLittleEndian16(data + 20);
        bitCount = readLittleEndian16(data + 24);
    } else {
        if (size < 38)
            return false;
        width = qint32(readLittleEndian32(data + 18));
        height = qint32(readLittleEndian32(data + 22));
        bitCount = readLittleEndian16(data + 28);
        compression = readLittleEndian32(data + 30);
        imageSize = readLittleEndian32(data + 34);
    }
    qint64 pixelBytes = 0;
    if (compression == 0 || compression == 3 || compression == 6) // plain rows, bit fields
        pixelBytes = ((std::abs(width) * bitCount + 31) / 32) * 4 * std::abs(height);
    else if (compression == 1 || compression == 2) // run-length coded
        pixelBytes = imageSize;
    return size >= dataOffset + pixelBytes;
}

// Qt's readers show a JPEG or BMP file that ends early as a complete picture, padding the missing
// part; such a file is treated as unreadable instead. Other formats are left to the readers.
bool isCompleteImageFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 4)
        return true;
    uchar *data = file.map(0, size);
    if (!data)
        return true;
    bool complete = true;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        complete = isCompleteJpeg(data, size);
    else if (data[0] == 'B' && data[1] == 'M')
        complete = isCompleteBmp(data, size);
    file.unmap(data);
    return complete;
}

} // namespace

CImageGraphicsView::CImageGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setCacheMode(QGraphicsView::CacheNone);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setScene(&scene);
}

CImageGraphicsView::~CImageGraphicsView()
{
    reset();
    setScene(nullptr);
}

bool CImageGraphicsView::setImage(const QPixmap &image)
{
    if (image.isNull()) {
        QMessageBox::critical(this, tr("Load Warning"), tr("Cannot load image."), QMessageBox::Ok);
        return false;
    }

    scene.clear();
    pixmapItem = nullptr;
    cropItem = nullptr;
    scene.setSceneRect(0, 0, image.width(), image.height());

    pixmap = image;
    pixmapItem = scene.addPixmap(pixmap);
    if (!pixmapItem) {
        QMessageBox::critical(this, tr("Load Warning"), tr("Cannot load image."), QMessageBox::Ok);
        return false;
    }

    if (cropEnabled) {
        cropItem = new CGraphicsCropItem(pixmapItem);
        // Queued: the crop deletes the frame, which must first leave its double-click handler.
        connect(cropItem, &CGraphicsCropItemObject::cropApplied, this, &CImageGraphicsView::cropAppliedSlot,
            Qt::QueuedConnection);
    }
    return true;
}

bool CImageGraphicsView::loadImage(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QPixmap photo;
    if (isCompleteImageFile(fileName))
        photo = QPixmap(fileName);
    return setImage(photo);
}

void CImageGraphicsView::reset()
{
    scene.clear();
    pixmapItem = nullptr;
    cropItem = nullptr;
}

void CImageGraphicsView::setCropEnabled(bool enabled)
{
    cropEnabled = enabled;
}

QRect CImageGraphicsView::cropRect() const
{
    return cropItem ? cropItem->cropRect() : QRect(0, 0, 0, 0);
}

double CImageGraphicsView::fitScale() const
{
    const QRect area = viewport()->rect().adjusted(2, 2, -2, -2);
    const QRectF photo = sceneRect();
    if (area.width() <= 0 || area.height() <= 0 || photo.width() <= 0 || photo.height() <= 0)
        return transform().m11();
    return std::min(area.width() / photo.width(), area.height() / photo.height());
}

void CImageGraphicsView::setScale(double factor)
{
    // A factor of zero or below, or not finite, would make the view unusable: keep the transform.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    scale = factor;
    resetTransform();
    QGraphicsView::scale(factor, factor);
}

void CImageGraphicsView::cropAppliedSlot()
{
    // The frame may have gone (reset, new photo) before this queued call arrives.
    const QObject *from = sender();
    if (!cropItem || (from && from != static_cast<QObject *>(cropItem)))
        return;

    // Cutting, showing and (through cropApplied) storing a large photo takes seconds.
    const CWaitCursorClass waitCursor;
    const QRect rect = cropRect();
    if (!setImage(pixmap.copy(rect)))
        return;
    setScale(fitScale());
    emit cropApplied();
}
