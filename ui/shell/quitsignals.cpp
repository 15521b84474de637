#include "quitsignals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int QUIT_SIGNALS[] = { SIGTERM, SIGHUP, SIGINT, SIGQUIT };

// The handler writes to the first, the notifier reads the second. Open for the life of the
// process: a signal may come at any time, also after the notifier is gone.
int signalSockets[2] = { -1, -1 };

// The first signal that came; 0 while none did.
std::atomic<int> receivedSignal { 0 };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler uses it");

// Marks a dialog closed because the program ends: a progress dialog that its step shows again
// is left open then, until its step ends.
const char CLOSED_FOR_QUIT[] = "pelmaroClosedForQuit";

void restoreDefaultAction(int number)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

// Only what is safe in a signal handler: an atomic without locks, write, sigaction and raise.
extern "C" void onQuitSignal(int number)
{
    int none = 0;
    if (!receivedSignal.compare_exchange_strong(none, number)) {
        // The program is ending already: this one ends it now. The signal is blocked while its
        // handler runs and comes with its default action as the handler returns.
        restoreDefaultAction(number);
        raise(number);
        return;
    }
    const int savedErrno = errno;
    const char byte = 1;
    if (write(signalSockets[0], &byte, 1) < 0) {
        // Nothing to do here: the socket is empty before the first signal, so only a closed
        // descriptor fails, and then no notifier waits.
    }
    errno = savedErrno;
}

// The socket pair and the handlers, once a process. False when the socket pair could not be made:
// the signals then keep their default actions.
bool installHandlers()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qWarning("The program cannot watch for signals to quit: %s", strerror(errno));
        return false;
    }
    for (const int number : QUIT_SIGNALS) {
        struct sigaction current = {};
        if (sigaction(number, nullptr, &current) != 0)
            continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        // A system call that the signal interrupts (ImageMagick reading its disk cache, say)
        // goes on rather than failing.
        action.sa_flags = SA_RESTART;
        sigaction(number, &action, nullptr);
    }
    return true;
}

// As the dialog's window close button closes it: a progress dialog is cancelled, a message box
// answered with its escape button, any other dialog rejected. A message box without an escape
// button refuses to close: it is rejected.
void closeDialog(QDialog *dialog)
{
    const QPointer<QDialog> watched(dialog);
    dialog->setProperty(CLOSED_FOR_QUIT, true);
    dialog->close();
    if (watched && watched->isVisible())
        watched->reject();
}

} // namespace

CQuitSignals::CQuitSignals(QObject *parent)
    : QObject(parent)
    , notifier(nullptr)
{
    static const bool installed = installHandlers();
    if (!installed)
        return;
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (read(signalSockets[1], bytes, sizeof bytes) > 0) { }
        quit();
    });
}

CQuitSignals::~CQuitSignals() = default;

int CQuitSignals::received()
{
    return receivedSignal.load();
}

void CQuitSignals::endByReceivedSignal()
{
    const int number = receivedSignal.load();
    if (number == 0)
        return;
    restoreDefaultAction(number);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, number);
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    raise(number);
}

bool CQuitSignals::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog that opens while the program ends is closed at the next check of its step; so is a
    // window shown after the others were closed (the main window, when the signal was seen while
    // the splash was up).
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && !window->property(CLOSED_FOR_QUIT).toBool()) {
            window->setProperty(CLOSED_FOR_QUIT, true);
            if (auto *dialog = qobject_cast<QDialog *>(window))
                QMetaObject::invokeMethod(
                    dialog, [dialog] { closeDialog(dialog); }, Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CQuitSignals::quit()
{
    if (quitting)
        return;
    quitting = true;
    qApp->installEventFilter(this);
    // The dialogs first: each one's step sees its Cancel, and each dialog's own event loop ends
    // before the main window closes.
    QList<QPointer<QDialog>> dialogs;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    for (const QPointer<QDialog> &dialog : dialogs) {
        if (dialog && dialog->isVisible())
            closeDialog(dialog);
    }
    // As Quit: the main window closes, and with the last window the application's event loop
    // ends (runEventLoop ends it when the loop has not started yet).
    QApplication::closeAllWindows();
    // The quit that the last window posts is dropped by any event loop that starts before it is
    // handled (a message box that a cancelled step shows): the loops are told to end now, and a
    // loop that starts later ends at once.
    QCoreApplication::quit();
}
