/*
 * Holds the small colour, number and font calculations that the printing code shares.
 */
#include "printfunctions.h"

#include <QPainter>
#include <QtMath>

QColor contrastColor(const QColor &color)
{
    const int largest = qMax(color.red(), qMax(color.green(), color.blue()));
    return largest < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

QColor averageColor(const QColor &a, const QColor &b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2, 255);
}

QString numberText(int number)
{
    return QString::number(number, 10);
}

double roundTo(double value, int decimals)
{
    const double factor = qPow(10.0, decimals);
    // qRound() returns an int, so value * factor must fit into one; 1.752 with 2 decimals becomes
    // 175, then 1.75.
    return qRound(value * factor) / factor;
}

void fitFontToHeight(QPainter *painter, int height)
{
    QFont font = painter->font();
    // The first size that is too tall ends the search and the one before it is set; if none is, 99
    // stays.
    for (int size = 5; size <= 99; ++size) {
        font.setPointSize(size);
        painter->setFont(font);
        if (painter->boundingRect(QRect(), Qt::AlignCenter, QStringLiteral("@")).height() > height) {
            font.setPointSize(size - 1);
            painter->setFont(font);
            return;
        }
    }
}
