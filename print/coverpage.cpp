#include "coverpage.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// Draws text into rect and returns the rectangle it occupies. An empty text occupies no height:
// a rectangle of height 0 at the edge of rect it is aligned to.
QRect drawBlock(QPainter *painter, const QRect &rect, int flags, const QString &text)
{
    if (text.isEmpty()) {
        const int y = (flags & Qt::AlignBottom) ? rect.y() + rect.height() : rect.y();
        return QRect(rect.x(), y, rect.width(), 0);
    }
    QRect used;
    painter->drawText(rect, flags | Qt::TextWordWrap, text, &used);
    return used;
}

// One past the last row of r, so that an empty block of height 0 ends where it starts.
int endOf(const QRect &r)
{
    return r.y() + r.height();
}

} // namespace

void printCoverPage(QPainter *painter, const QRect &page, const CCoverTexts &texts, const QPixmap &picture,
    const CCoverFonts &fonts, int gap, const NewPageFunction &newPage)
{
    painter->save();
    QRect r(0, 0, page.width(), page.height());

    painter->setFont(fonts.copyright);
    QRect used = drawBlock(painter, r, Qt::AlignLeft | Qt::AlignBottom, texts.copyright);
    r.setBottom(r.bottom() - (used.height() + gap));

    painter->setPen(QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());

    painter->setFont(fonts.instructions);
    r.setLeft(r.left() + 20);
    r.setRight(r.right() - 20);
    r.setBottom(r.bottom() - (gap + 2));
    used = drawBlock(painter, r, Qt::AlignJustify | Qt::AlignBottom, texts.instructions);

    r.setLeft(r.left() - 10);
    r.setRight(r.right() + 10);
    r.setBottom(r.bottom() - (used.height() + gap));
    used = drawBlock(painter, r, Qt::AlignLeft | Qt::AlignBottom,
        QCoreApplication::translate("CMainWindow", "*Instructions"));

    r.setBottom(r.bottom() - (used.height() + gap));
    r.setLeft(r.left() - 10);
    r.setRight(r.right() + 10);

    painter->setFont(fonts.title);
    used = drawBlock(painter, r, Qt::AlignHCenter | Qt::AlignTop, texts.title);

    painter->setFont(fonts.author);
    r.setTop(endOf(used) + 10);
    used = drawBlock(painter, r, Qt::AlignHCenter | Qt::AlignTop, texts.author);

    r.setTop(endOf(used) + 100);
    r.setBottom(r.bottom() - 50);
    if (r.width() > 0 && r.height() > 0 && !picture.isNull()) {
        const QPixmap scaled = picture.scaled(r.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
        painter->drawPixmap(r.width() / 2 - scaled.width() / 2, r.top(), scaled);
    }

    newPage();
    painter->restore();
}
