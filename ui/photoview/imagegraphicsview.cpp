#include "imagegraphicsview.h"

#include "graphicscropitem.h"
#include "photo/photofile.h"
#include "shell/waitcursorclass.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QMessageBox>
#include <QProgressDialog>

#include <cmath>

namespace {

// How long an opening may take before its progress dialog shows, in milliseconds (sooner when its
// progress tells it will take that long): ordinary photos open before then.
constexpr int OPENING_DIALOG_DELAY_MS = 1000;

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
    CPhotoFile photo;
    {
        QProgressDialog dialog(tr("Opening image..."), tr("Cancel"), 0, PHOTO_PROGRESS_MAXIMUM, this);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(OPENING_DIALOG_DELAY_MS);
        dialog.setValue(0);
        // The window waits under the busy cursor; the dialog, whose Cancel the user may press,
        // keeps the normal one.
        const CWindowOnlyWaitCursor busyWindow(window());
        photo = readPhotoFile(fileName, MAX_PHOTO_PIXELS, [&dialog](int value) {
            dialog.setValue(value);
            // Until the dialog shows (and blocks the window) clicks and keys wait, as they would
            // for a step that processes no events.
            QCoreApplication::processEvents(
                dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            return !dialog.wasCanceled();
        });
    }
    // The user's answer: nothing more to tell.
    if (photo.status == CPhotoFile::Cancelled)
        return false;
    if (photo.status == CPhotoFile::TooLarge) {
        QMessageBox::critical(this, tr("Load Warning"),
            tr("The picture is %1 x %2 pixels; at most %3 megapixels can be opened.")
                .arg(photo.declaredSize.width())
                .arg(photo.declaredSize.height())
                .arg(MAX_PHOTO_PIXELS / 1000000),
            QMessageBox::Ok);
        return false;
    }
    // Handed over, so that Qt converts the picture to the screen's format in place where it can
    // rather than beside a copy.
    return setImage(QPixmap::fromImage(std::move(photo.image)));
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
