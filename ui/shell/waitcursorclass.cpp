/*
 * Ties busy cursors to object lifetime: constructors set them, destructors undo that. The
 * application-wide kind pushes onto Qt's override cursor stack, while the window kind changes one
 * widget's own cursor. Override cursors outrank widget cursors, so the last class empties the
 * stack before its window's cursor can show.
 */
#include "waitcursorclass.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>

CWaitCursorClass::CWaitCursorClass()
    : movie(QStringLiteral(":/MainWindow/waiting.gif"))
{
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

CWaitCursorClass::~CWaitCursorClass()
{
    QApplication::restoreOverrideCursor();
}

void CWaitCursorClass::waitingIconChanged()
{
    QPixmap composed(32, 32);
    composed.fill(Qt::transparent);
    const QPixmap frame = movie.currentPixmap();
    {
        QPainter painter(&composed);
        painter.drawPixmap(16 - frame.width() / 2, 16 - frame.height() / 2, frame);
    }
    cursorPixmap = composed;
    QApplication::changeOverrideCursor(QCursor(cursorPixmap, -1, -1));
}

CWindowWaitCursor::CWindowWaitCursor(QWidget *window)
    : window(window)
    , hadCursor(window && window->testAttribute(Qt::WA_SetCursor))
    , previous(hadCursor ? window->cursor() : QCursor())
{
    if (window)
        window->setCursor(Qt::BusyCursor);
}

CWindowWaitCursor::~CWindowWaitCursor()
{
    // The QPointer is null too when the window was destroyed meanwhile.
    if (!window)
        return;
    if (hadCursor)
        window->setCursor(previous);
    else
        window->unsetCursor();
}

CWindowOnlyWaitCursor::CWindowOnlyWaitCursor(QWidget *window)
    : busyWindow(window)
{
    while (const QCursor *cursor = QApplication::overrideCursor()) {
        taken.append(*cursor);
        QApplication::restoreOverrideCursor();
    }
}

CWindowOnlyWaitCursor::~CWindowOnlyWaitCursor()
{
    // Pushed back from the bottom up: taken {C, B, A} returns as A, B, C, with C on top again.
    for (auto cursor = taken.crbegin(); cursor != taken.crend(); ++cursor)
        QApplication::setOverrideCursor(*cursor);
}
