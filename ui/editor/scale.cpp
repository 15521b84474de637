#include "scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

CScale::CScale(int orientation)
    : QWidget(nullptr)
    , units(SCALE_STITCHES)
    , cellSize(0.0)
    , majorStep(0)
    , cellCount(0)
    , fabricCount(0.0)
    , offset(0.0)
    , orientation(orientation)
{
    setContextMenuPolicy(Qt::ActionsContextMenu);
    if (orientation == SCALE_HORIZONTAL) {
        setContentsMargins(3, 0, 0, 0);
        setMinimumHeight(40);
    } else {
        setContentsMargins(0, 3, 0, 0);
        setMinimumWidth(40);
    }
}

CScale::~CScale() = default;

QSize CScale::sizeHint() const
{
    return orientation == SCALE_HORIZONTAL ? QSize(500, 30) : QSize(30, 500);
}

void CScale::setUnits(int units)
{
    this->units = units;
    update();
}

void CScale::setCellSize(double size)
{
    cellSize = size;
    update();
}

void CScale::setMajorStep(int step)
{
    majorStep = step;
    update();
}

void CScale::setCellCount(int count)
{
    cellCount = count;
    update();
}

void CScale::setFabricCount(double count)
{
    fabricCount = count;
    update();
}

void CScale::setOffset(double offset)
{
    this->offset = offset;
    update();
}

QVector<CScaleTick> CScale::ticks() const
{
    double step = 0.0;
    int mediumPeriod = 1;
    int majorPeriod = 1;
    int increment = 1;
    switch (units) {
    case SCALE_INCHES:
        step = cellSize * fabricCount / 16;
        mediumPeriod = 4;
        majorPeriod = 16;
        break;
    case SCALE_CENTIMETERS:
        step = cellSize * fabricCount / 25.4;
        mediumPeriod = 5;
        majorPeriod = 10;
        break;
    default:
        step = cellSize;
        mediumPeriod = 1;
        // A step below 1 would label nothing sensible; every cell is then a major tick.
        majorPeriod = majorStep >= 1 ? majorStep : 1;
        increment = majorPeriod;
        break;
    }

    QVector<CScaleTick> result;
    if (!(step > 0.0))
        return result;

    const double length = cellCount * cellSize;
    // The small allowance keeps the last tick when cellCount x cellSize / cellSize rounds below cellCount.
    const int n = static_cast<int>(length / step + 1e-9);
    result.reserve(n + 1);
    int label = 0;
    for (int i = 0; i <= n; ++i) {
        CScaleTick tick { i * step + offset, 3, QString() };
        if (i % mediumPeriod == 0)
            tick.length = 6;
        if (i % majorPeriod == 0) {
            tick.length = 9;
            tick.label = QStringLiteral("%1").arg(label);
            label += increment;
        }
        result.append(tick);
    }
    return result;
}

void CScale::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));

    const QRect contents = contentsRect();
    const int left = contents.left();
    const int top = contents.top();
    const int right = contents.right();
    const int bottom = contents.bottom();
    const double centre = cellCount * cellSize / 2 + offset;

    if (orientation == SCALE_HORIZONTAL) {
        painter.drawLine(left, bottom, right, bottom);
        const double c = left + centre;
        painter.drawPolygon(
            QPolygonF({ QPointF(c, bottom), QPointF(c - 5, bottom - 5), QPointF(c + 5, bottom - 5) }),
            Qt::OddEvenFill);
    } else {
        painter.drawLine(right, top, right, bottom);
        const double c = top + centre;
        painter.drawPolygon(
            QPolygonF({ QPointF(right, c), QPointF(right - 5, c - 5), QPointF(right - 5, c + 5) }),
            Qt::OddEvenFill);
    }

    // At small zooms the labels of neighbouring major ticks would run into each other; a label that
    // would touch the one before it is left out (its tick stays). A label that would not fit whole
    // on the ruler (its tick lies near an end, or beyond it) is not drawn but keeps its place, so
    // that which labels show does not change as the editor scrolls.
    const QFontMetricsF metrics(font());
    const double labelGap = 4;
    double labelEnd = -1e9;
    for (const CScaleTick &tick : ticks()) {
        if (orientation == SCALE_HORIZONTAL) {
            const double x = left + tick.position;
            painter.drawLine(QPointF(x, bottom), QPointF(x, bottom - tick.length));
            const double labelWidth = metrics.horizontalAdvance(tick.label);
            if (!tick.label.isEmpty() && x + 1 >= labelEnd) {
                labelEnd = x + 1 + labelWidth + labelGap;
                if (x + 1 >= 0 && x + 1 + labelWidth <= width())
                    painter.drawText(QPointF(x + 1, bottom - 9), tick.label);
            }
        } else {
            const double y = top + tick.position;
            painter.drawLine(QPointF(right, y), QPointF(right - tick.length, y));
            if (!tick.label.isEmpty() && y + 1 >= labelEnd) {
                labelEnd = y + 1 + metrics.height() + labelGap;
                if (y + 1 >= 0 && y + 1 + metrics.height() <= height()
                    && metrics.horizontalAdvance(tick.label) <= contents.width())
                    painter.drawText(
                        QRectF(left, y + 1, contents.width(), contents.height()), Qt::AlignTop, tick.label);
            }
        }
    }
}
