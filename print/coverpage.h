#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "pageoverview.h"

class QPainter;

struct CCoverTexts
{
    QString title;
    QString author;
    QString copyright;
    QString instructions; // may hold line breaks
};

struct CCoverFonts
{
    QFont title;
    QFont author;
    QFont copyright;
    QFont instructions;
};

// Draws the cover into page (device pixels, usually the page rectangle at the origin): title and
// author at the top, the picture in the middle, the instructions, a rule and the copyright at the
// bottom; gap is the space between the blocks. Then starts a new page. Instructions that do not fit
// below the author and the picture (which keeps at least half its height) continue from the top of
// the following pages, each followed by a new page. The painter's state is kept.
void printCoverPage(QPainter *painter, const QRect &page, const CCoverTexts &texts, const QPixmap &picture,
    const CCoverFonts &fonts, int gap, const NewPageFunction &newPage);
