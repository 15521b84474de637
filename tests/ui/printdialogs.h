#pragma once

// Helpers of the printing tests: answering the modal dialogs of the PDF export from a timer and
// reading the written PDF with poppler's tools.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <functional>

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

// Answers a save dialog with the file name (typed into its name field), or cancels it when the
// name is empty; presses the default button of a message box.
inline void answerSaveDialog(QWidget *dialog, const QString &fileName)
{
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        if (fileName.isEmpty()) {
            files->reject();
            return;
        }
        auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (edit)
            edit->setText(fileName);
        QMetaObject::invokeMethod(files, "accept");
    } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        box->accept();
    }
}

// Output of a poppler tool; empty when it failed.
inline QString popplerOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int pdfPageCount(const QString &fileName)
{
    const QString info = popplerOutput(QStringLiteral("pdfinfo"), { fileName });
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// Text of every page; pdftotext ends each page with a form feed.
inline QStringList pdfPageTexts(const QString &fileName)
{
    QStringList pages = popplerOutput(
        QStringLiteral("pdftotext"), { QStringLiteral("-layout"), fileName, QStringLiteral("-") })
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty())
        pages.removeLast();
    return pages;
}
