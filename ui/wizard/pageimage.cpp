#include "pageimage.h"

#include "configuration.h"
#include "shell/waitcursorclass.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QTransform>

CPageImage::CPageImage(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    connect(graphicsView, &CImageGraphicsView::cropApplied, this, &CPageImage::imageModified);
}

CPageImage::~CPageImage() = default;

void CPageImage::resetView()
{
    if (graphicsView)
        graphicsView->reset();
}

void CPageImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!graphicsView)
        return;
    const auto refit = [this] { graphicsView->setScale(graphicsView->fitScale()); };
    // A page resized while another page showed gets this event as it is shown again, before the
    // view (still hidden) has laid out its own new size: it refits once it has.
    if (graphicsView->isVisible())
        refit();
    else
        QTimer::singleShot(0, this, refit);
}

void CPageImage::on_buttonBrowseImage_clicked()
{
    const QString folder = CConfiguration::get(CFG_LAST_OPEN_FOLDER).toString();
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Import Image..."), folder,
        tr("All Images (*.bmp *.jpg *.jpeg *.png);;Bitmap Files (*.bmp);; JPEG Files (*.jpg *.jpeg);; "
           "PNG Files (*.png)"));

    CWaitCursorClass waitCursor;

    if (!fileName.isEmpty()) {
        // A large photo takes seconds to read: the window is drawn again where the dialog was, under
        // the busy cursor, before the file is read.
        window()->repaint();
        CConfiguration::set(CFG_LAST_OPEN_FOLDER, QFileInfo(fileName).path());
        if (graphicsView->loadImage(fileName)) {
            graphicsView->setScale(graphicsView->fitScale());
            imageModified();
        }
    }

    emit updateNavigation();
}

void CPageImage::on_buttonRotateLeft_clicked()
{
    rotate(270);
}

void CPageImage::on_buttonRotateRight_clicked()
{
    rotate(90);
}

void CPageImage::rotate(qreal degrees)
{
    const CWaitCursorClass waitCursor; // a large photo takes seconds to turn and store
    const QImage photo = CConfiguration::get(CFG_IMAGE).value<QImage>();
    if (photo.isNull())
        return;

    QTransform turn;
    turn.rotate(degrees, Qt::ZAxis);
    if (!graphicsView->setImage(QPixmap::fromImage(photo.transformed(turn, Qt::FastTransformation))))
        return;
    imageModified();
}

void CPageImage::imageModified()
{
    if (!graphicsView)
        return;

    // The store shares the view's pixels (a copy would cost a second photo's worth of memory);
    // whichever side is changed later detaches itself.
    CConfiguration::set(CFG_IMAGE, QVariant(graphicsView->image()));
    CConfiguration::set(CFG_IMAGE_MODIFIED, true);
    CConfiguration::computeDefaultScale();
    emit updateScale();
}
