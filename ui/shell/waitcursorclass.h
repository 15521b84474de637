#pragma once

#include <QCursor>
#include <QList>
#include <QMovie>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// Shows the application's busy cursor for exactly as long as the object lives. Create it on the
// stack around a synchronous step; objects may nest, each removes the cursor it set.
class CWaitCursorClass : public QObject
{
    Q_OBJECT

public:
    CWaitCursorClass();
    ~CWaitCursorClass() override;

public slots:
    // Makes the animation's current frame, centred on a 32 x 32 transparent image, the cursor in
    // place of the one this object set. Nothing connects it: the plain busy cursor shows.
    void waitingIconChanged();

private:
    QMovie movie;
    QPixmap cursorPixmap;
};

// Shows the busy cursor over one window (and its widgets without a cursor of their own) for as long
// as the object lives, not over the application's other windows: a dialog over that window that
// waits for the user, such as a progress dialog with a Cancel button, keeps the normal cursor.
// The window's own cursor comes back on destruction.
class CWindowWaitCursor
{
public:
    explicit CWindowWaitCursor(QWidget *window);
    ~CWindowWaitCursor();
    CWindowWaitCursor(const CWindowWaitCursor &) = delete;
    CWindowWaitCursor &operator=(const CWindowWaitCursor &) = delete;

private:
    QPointer<QWidget> window;
    bool hadCursor;
    QCursor previous;
};

// For as long as the object lives, the busy cursor over one window only, as CWindowWaitCursor
// shows it, with the application's busy cursors (CWaitCursorClass) taken off meanwhile and put
// back on destruction: a step inside the busy cursor's lifetime whose dialog's Cancel is a real
// answer shows that dialog with the normal cursor.
class CWindowOnlyWaitCursor
{
public:
    explicit CWindowOnlyWaitCursor(QWidget *window);
    ~CWindowOnlyWaitCursor();
    CWindowOnlyWaitCursor(const CWindowOnlyWaitCursor &) = delete;
    CWindowOnlyWaitCursor &operator=(const CWindowOnlyWaitCursor &) = delete;

private:
    QList<QCursor> taken; // the application's override cursors, the top one first
    CWindowWaitCursor busyWindow;
};
