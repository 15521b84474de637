#pragma once

#include <QColor>
#include <QString>

class QPainter;

// Small drawing helpers shared by the sections of the PDF document.

// White for a dark colour (largest of red, green, blue below 128), else black.
QColor contrastColor(const QColor &color);
// Component-wise integer mean of two colours, opaque.
QColor averageColor(const QColor &a, const QColor &b);
// Decimal text of a number.
QString numberText(int number);
// The value rounded to the given number of decimals, halves away from zero.
double roundTo(double value, int decimals);
// Sets the largest point size (4 to 99) whose "@" fits into the height in device pixels.
void fitFontToHeight(QPainter *painter, int height);
