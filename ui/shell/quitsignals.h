#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the program on SIGTERM, SIGHUP, SIGINT and SIGQUIT as Quit ends it. The handler only
// writes a byte to a socket pair; the notifier on its other end, run by whatever event loop or
// processEvents call comes next, closes every dialog (a progress dialog as its Cancel does, a
// message box as its escape button does, any other dialog rejected), then every window, the main
// window among them. A step under way stops at its next check as its Cancel stops it; a dialog
// that opens from then on is closed in the same way at the next check; and the application's
// event loop ends as for Quit, so the window writes its settings as it goes and main shuts
// ImageMagick down, which removes its temporary files. A second signal, while the program ends,
// ends it at once with that signal's default action.
class CQuitSignals final : public QObject
{
    Q_OBJECT

public:
    // Catches the four signals, except one that was ignored when the program started (nohup, a
    // background job's SIGINT and SIGQUIT): it stays ignored. Make one, after the application
    // object, for as long as the event loop runs. The handlers stay installed afterwards: a signal
    // that comes later is kept for endByReceivedSignal.
    explicit CQuitSignals(QObject *parent = nullptr);
    ~CQuitSignals() override;

    // The signal that asked the program to end; 0 while none did.
    static int received();

    // Ends the process by the signal that asked it to end, with that signal's default action, so
    // that its parent (a shell, a service manager) sees the status the signal gives: SIGQUIT
    // writes a core file where core files are enabled. Returns at once when no signal came. Call
    // it last, once the settings are written and ImageMagick is shut down.
    static void endByReceivedSignal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void quit();

    QSocketNotifier *notifier; // owned (child)
    bool quitting = false;
};
