#include "coverpage.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

// The cover's texts wrap at word boundaries; a word wider than the line breaks where the line ends,
// so that every character is on the page.
QTextOption wrapping(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tabs print as spaces, as drawText does without Qt::TextExpandTabs.
    option.setTabStopDistance(-1);
    return option;
}

// The rectangle that text occupies when drawn into rect.
QRect textRect(QPainter *painter, const QRect &rect, Qt::Alignment alignment, const QString &text)
{
    return painter->boundingRect(QRectF(rect), text, wrapping(alignment)).toAlignedRect();
}

// Draws text into rect and returns the rectangle it occupies. An empty text occupies no height:
// a rectangle of height 0 at the edge of rect it is aligned to.
QRect drawBlock(QPainter *painter, const QRect &rect, Qt::Alignment alignment, const QString &text)
{
    if (text.isEmpty()) {
        const int y = (alignment & Qt::AlignBottom) ? rect.y() + rect.height() : rect.y();
        return QRect(rect.x(), y, rect.width(), 0);
    }
    painter->drawText(QRectF(rect), text, wrapping(alignment));
    return textRect(painter, rect, alignment, text);
}

// One past the last row of r, so that an empty block of height 0 ends where it starts.
int endOf(const QRect &r)
{
    return r.y() + r.height();
}

// Where the lines of text end when drawText wraps it into width: the text position after each line.
QList<int> lineEnds(QPainter *painter, const QString &text, int width)
{
    QString wrapped = text;
    wrapped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(wrapped, painter->font(), painter->device());
    layout.setTextOption(wrapping(Qt::AlignJustify));
    QList<int> ends;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ends.append(line.textStart() + line.textLength());
    }
    layout.endLayout();
    return ends;
}

// Height of the text drawn into width with the instructions' flags; 0 for an empty text.
int blockHeight(QPainter *painter, const QString &text, int width)
{
    if (text.isEmpty())
        return 0;
    return textRect(painter, QRect(0, 0, width, 1 << 20), Qt::AlignJustify | Qt::AlignTop, text).height();
}

// The first n lines of text as wrapped into width, without the line break that ends them.
QString firstLines(const QString &text, const QList<int> &ends, int n)
{
    QString part = text.left(n == 0 ? 0 : ends[n - 1]);
    if (n < ends.size() && part.endsWith(QLatin1Char('\n')))
        part.chop(1);
    return part;
}

// The longest run of whole lines from the start of text that drawText fits into width × height;
// the rest is left in rest.
QString takeLines(QPainter *painter, const QString &text, int width, int height, QString *rest)
{
    const QList<int> ends = lineEnds(painter, text, width);
    int fitting = 0;
    while (
        fitting < ends.size() && blockHeight(painter, firstLines(text, ends, fitting + 1), width) <= height)
        ++fitting;
    *rest = text.mid(fitting == 0 ? 0 : ends[fitting - 1]);
    return firstLines(text, ends, fitting);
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

    // The instructions never reach into what stands above them: the title and the author, the
    // heading, and the picture, which keeps at least half the height it would have without them.
    // What does not fit continues on the following pages.
    const QString heading = QCoreApplication::translate("CMainWindow", "*Instructions");
    const QRect full(0, 0, page.width(), page.height());
    painter->setFont(fonts.title);
    const int titleHeight = texts.title.isEmpty()
        ? 0
        : textRect(painter, full, Qt::AlignHCenter | Qt::AlignTop, texts.title).height();
    painter->setFont(fonts.author);
    const int authorHeight = texts.author.isEmpty()
        ? 0
        : textRect(painter, full, Qt::AlignHCenter | Qt::AlignTop, texts.author).height();
    painter->setFont(fonts.instructions);
    const QRect headingRect(r.left() - 10, 0, r.width() + 20, page.height());
    const int headingHeight = textRect(painter, headingRect, Qt::AlignLeft | Qt::AlignTop, heading).height();
    const int authorBottom = titleHeight + 10 + authorHeight;
    // Below the instructions' top: a gap, the heading, a gap; then 50 below the picture's box.
    const int pictureBoxWithout = r.bottom() - (gap + headingHeight + gap) - 50 - (authorBottom + 100);
    const int instructionsTop = pictureBoxWithout > 0
        ? authorBottom + 100 + (pictureBoxWithout + 1) / 2 + 50 + gap + headingHeight + gap
        : authorBottom + gap + headingHeight + gap;
    QString rest;
    const QString onCover
        = takeLines(painter, texts.instructions, r.width(), qMax(0, r.bottom() + 1 - instructionsTop), &rest);
    used = drawBlock(painter, r, Qt::AlignJustify | Qt::AlignBottom, onCover);

    r.setLeft(r.left() - 10);
    r.setRight(r.right() + 10);
    r.setBottom(r.bottom() - (used.height() + gap));
    used = drawBlock(painter, r, Qt::AlignLeft | Qt::AlignBottom, heading);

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

    // The rest of the instructions, from the top of each following page, in the same font and
    // indent.
    painter->setFont(fonts.instructions);
    const QRect continued(20, 0, page.width() - 40, page.height());
    while (!rest.isEmpty()) {
        QString next;
        QString part = takeLines(painter, rest, continued.width(), continued.height(), &next);
        if (part.isEmpty() && next == rest) {
            // A single line taller than a page: it goes on a page of its own, cut at the bottom.
            part = rest;
            next.clear();
        }
        drawBlock(painter, continued, Qt::AlignJustify | Qt::AlignTop, part);
        rest = next;
        newPage();
    }
    painter->restore();
}
