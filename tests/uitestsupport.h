#pragma once

// Helpers of the widget tests: answering modal dialogs from a timer, as a user would, sending mouse
// events and loading a pattern into the Preview page. Header only: the test links pelmaro_ui.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <functional>

#include "configuration.h"
#include "patterntestsupport.h"
#include "wizard/pagepreview.h"

namespace TestSupport {

// Watches for modal dialogs while it lives and hands each new one (progress dialogs excepted,
// they close by themselves) to the handler, which answers it. Records what it saw.
class CModalAnswerer
{
public:
    using Handler = std::function<void(QWidget *dialog)>;

    explicit CModalAnswerer(Handler handler)
        : handler(std::move(handler))
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }

    // Class names of the dialogs answered, in order ("QMessageBox", "QFileDialog", ...).
    QStringList seen;
    // Texts of the message boxes answered.
    QStringList messages;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == last || qobject_cast<QProgressDialog *>(modal))
            return;
        last = modal;
        seen.append(QString::fromLatin1(modal->metaObject()->className()));
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            messages.append(box->text());
        handler(modal);
    }

    Handler handler;
    QTimer timer;
    QPointer<QWidget> last;
};

// Answers the next message box from a 20 ms timer: records its title, text, icon and cursors and
// presses its Ok button.
class CMessageBoxAnswerer
{
public:
    CMessageBoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            const QCursor *busy = QApplication::overrideCursor();
            overrideCursor = busy ? int(busy->shape()) : -1;
            const QWidget *behind = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            windowCursor = behind ? int(behind->cursor().shape()) : -1;
            timer.stop();
            box->button(QMessageBox::Ok)->click();
        });
        timer.start(20);
    }

    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // While the box was up: the shape of the application's override cursor (-1: none, each widget
    // shows its own) and of the cursor of the window behind the box (-1: no parent).
    int overrideCursor = -1;
    int windowCursor = -1;

private:
    QTimer timer;
};

// Types the file name into the name field of Qt's own file dialog and accepts the dialog, as a
// user would (selectFile leaves a focused name field alone); rejects the dialog for an empty name.
// False when the dialog has no name field: it stays open.
inline bool answerFileDialog(QFileDialog *dialog, const QString &fileName)
{
    if (fileName.isEmpty()) {
        dialog->reject();
        return true;
    }
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    name->setText(fileName);
    static_cast<QDialog *>(dialog)->accept();
    return true;
}

// Answers a save dialog with the file name, or cancels it when the name is empty; presses the
// default button of a message box.
inline void answerSaveDialog(QWidget *dialog, const QString &fileName)
{
    if (auto *files = qobject_cast<QFileDialog *>(dialog))
        answerFileDialog(files, fileName);
    else if (auto *box = qobject_cast<QMessageBox *>(dialog))
        box->accept();
}

// Sends a mouse event at pos (widget pixels) with the buttons held; a press or release is one of
// the left button. Unlike QTest::mouseMove, a move can hold buttons.
inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Gives the page the image as its pattern at 100 %, through the pattern image and the stitch
// conversion.
inline void loadPattern(CPagePreview *page, const QImage &image)
{
    useAsPhoto(image);
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::scaleImage();
    page->convert();
}

} // namespace TestSupport
