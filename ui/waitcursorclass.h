#pragma once

#include <QMovie>
#include <QObject>
#include <QPixmap>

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
