// Draws the interface artwork into a Resources folder: the style-sheet images of the controls
// (Resources/controls/), the splash, the window icon, the crop handles and the checker tile.
// Usage: pelmaro-makeartwork [resources-folder]   (default: the source tree's Resources/)
// Needs a Qt platform for the fonts; QT_QPA_PLATFORM=offscreen is enough.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

// The main window's frame colours.
const QColor PEACH_LIGHT(249, 208, 155);
const QColor PEACH(249, 188, 115);
const QColor WINE(109, 7, 53);

const QColor PEACH_PALE(253, 238, 218);
const QColor WINE_LIGHT(146, 30, 82);
const QColor WINE_DARK(78, 0, 36);
const QColor ROSE(196, 58, 104);
const QColor CONTROL_BORDER(196, 150, 112);
const QColor CONTROL_BORDER_DARK(168, 122, 88);
const QColor DISABLED(196, 188, 182);

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QImage newImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Writes a non-premultiplied ARGB PNG; false (and a message) when the file cannot be written.
bool save(const QImage &image, const QString &path)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    if (!straight.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    out() << path << ' ' << image.width() << 'x' << image.height() << '\n';
    return true;
}

QLinearGradient vertical(qreal top, qreal bottom, const QColor &from, const QColor &to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// One cross stitch filling the square `cell`: the under leg (/) first, then the top leg (\),
// as a stitcher works it. `colour` is the thread; the under leg is drawn a shade darker.
void drawCrossStitch(QPainter &painter, const QRectF &cell, const QColor &colour, qreal thickness = 0.26)
{
    const qreal inset = cell.width() * 0.2;
    const QRectF r = cell.adjusted(inset, inset, -inset, -inset);
    const qreal width = cell.width() * thickness;

    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour.darker(118), width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(r.bottomLeft(), r.topRight());
    // A faint shadow where the top leg crosses the under leg.
    painter.setPen(QPen(QColor(0, 0, 0, 40), width * 1.35, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(
        r.center() - QPointF(width * 0.4, width * 0.4), r.center() + QPointF(width * 0.4, width * 0.4));
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(r.topLeft(), r.bottomRight());
    // The sheen of the thread along the top leg.
    QColor sheen = colour.lighter(135);
    sheen.setAlpha(150);
    painter.setPen(QPen(sheen, width * 0.3, Qt::SolidLine, Qt::RoundCap));
    const QPointF shift(-width * 0.16, width * 0.16);
    painter.drawLine(r.topLeft() + shift + QPointF(width * 0.3, width * 0.3),
        r.bottomRight() + shift - QPointF(width * 0.3, width * 0.3));
    painter.restore();
}

// Aida cloth: a white panel with the holes of a grid of `cell` pixels starting at `origin`.
void drawAida(QPainter &painter, const QRectF &panel, qreal cell, qreal radius)
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(panel, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPath(clip);
    painter.setClipPath(clip);
    painter.setBrush(QColor(120, 90, 70, 38));
    for (qreal y = panel.top(); y <= panel.bottom() + 0.5; y += cell)
        for (qreal x = panel.left(); x <= panel.right() + 0.5; x += cell)
            painter.drawEllipse(QPointF(x, y), cell * 0.09, cell * 0.09);
    painter.restore();
}

// ---- controls -------------------------------------------------------------------------------

enum class State { Normal, Hover, Pressed };

// Border image of a push button (and of the closed drop-down); 5-pixel borders are cut from it.
QImage pushButton(State state)
{
    const int width = 40;
    const int height = 26;
    QImage image = newImage(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF frame(0.5, 0.5, width - 1, height - 1);
    QColor border = CONTROL_BORDER;
    QLinearGradient fill;
    switch (state) {
    case State::Normal: fill = vertical(1, height - 1, QColor(255, 255, 255), PEACH_PALE); break;
    case State::Hover:
        fill = vertical(1, height - 1, QColor(255, 247, 236), PEACH_LIGHT);
        border = WINE_LIGHT;
        break;
    case State::Pressed:
        fill = vertical(1, height - 1, PEACH, PEACH_LIGHT);
        border = WINE;
        break;
    }
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 4, 4);

    // A highlight along the top edge of a raised button, a shadow inside a pressed one.
    if (state == State::Pressed) {
        painter.setPen(QPen(QColor(109, 7, 53, 50), 1.0));
        painter.drawLine(QPointF(4, 1.5), QPointF(width - 4, 1.5));
    } else {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
        painter.drawLine(QPointF(4, 1.5), QPointF(width - 4, 1.5));
    }
    return image;
}

void drawTick(QPainter &painter, const QColor &colour)
{
    QPainterPath tick;
    tick.moveTo(3.2, 6.6);
    tick.lineTo(5.5, 8.9);
    tick.lineTo(9.9, 4.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

// 13 x 13 indicator of a check box (`round` false) or a radio button (`round` true).
QImage indicator(bool round, bool checked, State state)
{
    const int size = 13;
    QImage image = newImage(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, size - 1, size - 1);

    QColor border;
    QLinearGradient fill;
    if (!checked) {
        switch (state) {
        case State::Normal:
            border = CONTROL_BORDER_DARK;
            fill = vertical(0, size, QColor(255, 255, 255), QColor(255, 248, 240));
            break;
        case State::Hover:
            border = WINE_LIGHT;
            fill = vertical(0, size, QColor(255, 252, 247), PEACH_PALE);
            break;
        case State::Pressed:
            border = WINE;
            fill = vertical(0, size, PEACH_LIGHT, PEACH_PALE);
            break;
        }
    } else {
        switch (state) {
        case State::Normal:
            border = WINE_DARK;
            fill = vertical(0, size, WINE_LIGHT, WINE);
            break;
        case State::Hover:
            border = WINE;
            fill = vertical(0, size, QColor(172, 48, 104), WINE_LIGHT);
            break;
        case State::Pressed:
            border = WINE_DARK;
            fill = vertical(0, size, WINE_DARK, WINE);
            break;
        }
    }
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(fill);
    if (round)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 2.5, 2.5);

    if (checked) {
        const QColor mark = state == State::Pressed ? PEACH_LIGHT : QColor(255, 255, 255);
        if (round) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(QPointF(6.5, 6.5), 2.4, 2.4);
        } else {
            drawTick(painter, mark);
        }
    }
    return image;
}

// 7 x 7 arrow of the spin boxes and the drop-down.
QImage arrow(bool up, bool enabled)
{
    QImage image = newImage(7, 7);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF triangle;
    if (up)
        triangle << QPointF(0.2, 5.4) << QPointF(3.5, 1.6) << QPointF(6.8, 5.4);
    else
        triangle << QPointF(0.2, 1.6) << QPointF(6.8, 1.6) << QPointF(3.5, 5.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? WINE : DISABLED);
    painter.drawPolygon(triangle);
    return image;
}

// Border image of a spin-box button, 1-pixel borders; the arrow is drawn over it by the style.
QImage spinButton(bool up, State state)
{
    const int width = 16;
    const int height = 12;
    QImage image = newImage(width, height);
    QPainter painter(&image);
    QLinearGradient fill;
    switch (state) {
    case State::Normal: fill = vertical(0, height, QColor(255, 255, 255), PEACH_PALE); break;
    case State::Hover: fill = vertical(0, height, QColor(255, 247, 236), PEACH_LIGHT); break;
    case State::Pressed: fill = vertical(0, height, PEACH, PEACH_LIGHT); break;
    }
    // The button lies over the spin box's own border at the right, so its 1-pixel rim carries
    // that border's colour (#bfbcb9) and warms up under the mouse.
    const QColor rim = state == State::Normal ? QColor(0xbf, 0xbc, 0xb9)
        : state == State::Hover               ? CONTROL_BORDER
                                              : CONTROL_BORDER_DARK;
    painter.fillRect(QRect(0, 0, width, height), rim);
    painter.fillRect(QRect(1, 1, width - 2, height - 2), fill);
    // A light line inside the rim on the side away from the other button.
    painter.fillRect(QRect(1, up ? 1 : height - 2, width - 2, 1), QColor(255, 255, 255, 150));
    return image;
}

// ---- pictures -------------------------------------------------------------------------------

// 32 x 32 tile of white and light grey 16-pixel squares behind transparent pictures.
QImage checker()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 255, 255));
    QPainter painter(&image);
    const QColor grey(222, 222, 222);
    painter.fillRect(QRect(16, 0, 16, 16), grey);
    painter.fillRect(QRect(0, 16, 16, 16), grey);
    return image;
}

// 106 x 106 crop handle: grey corners at the ends of one diagonal joined by a light band, a
// double-headed resize arrow. `northWest` true: the top-left to bottom-right diagonal.
// The whole square is the grip; the crop frame puts it inside its rectangle at the corners.
QImage cropHandle(bool northWest)
{
    const int size = 106;
    QImage image = newImage(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!northWest) {
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }

    const qreal s = size;
    const qreal corner = s * 0.46;
    const QColor grey(72, 72, 72, 215);
    const QColor edge(255, 255, 255, 230);

    // The two corner triangles, each with a light rim facing the middle.
    QPainterPath corners;
    QPolygonF topLeft;
    topLeft << QPointF(1, 1) << QPointF(corner, 1) << QPointF(1, corner);
    QPolygonF bottomRight;
    bottomRight << QPointF(s - 1, s - 1) << QPointF(s - corner, s - 1) << QPointF(s - 1, s - corner);
    corners.addPolygon(topLeft);
    corners.closeSubpath();
    corners.addPolygon(bottomRight);
    corners.closeSubpath();
    painter.setPen(QPen(edge, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(grey);
    painter.drawPath(corners);

    // The band from corner to corner: a grey outline under a light core.
    const QPointF from(s * 0.12, s * 0.12);
    const QPointF to(s * 0.88, s * 0.88);
    painter.setPen(QPen(grey, 21, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    painter.setPen(QPen(QColor(250, 250, 250, 240), 14, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    return image;
}

// 256 x 256 window icon: one big cross stitch on wine, readable down to 16 pixels.
QImage logoIcon()
{
    const int size = 256;
    QImage image = newImage(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(8, 8, 240, 240);
    QPainterPath shape;
    shape.addRoundedRect(tile, 52, 52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vertical(tile.top(), tile.bottom(), QColor(148, 28, 82), QColor(92, 3, 43)));
    painter.drawPath(shape);

    // The holes of the cloth, faint, four by four.
    painter.save();
    painter.setClipPath(shape);
    painter.setBrush(QColor(255, 255, 255, 34));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            painter.drawEllipse(QPointF(50 + column * 52, 50 + row * 52), 6, 6);
    painter.restore();

    // A soft rim of light along the top of the tile.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 46), 3));
    painter.drawRoundedRect(tile.adjusted(2.5, 2.5, -2.5, -2.5), 50, 50);

    const QPointF a(72, 72);
    const QPointF b(184, 184);
    const QPointF c(184, 72);
    const QPointF d(72, 184);
    const qreal width = 44;

    // Under leg, a shade darker; a shadow where the top leg lies over it; then the top leg.
    QLinearGradient under(c, d);
    under.setColorAt(0, QColor(240, 170, 96));
    under.setColorAt(1, QColor(222, 148, 78));
    painter.setPen(QPen(QBrush(under), width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(d, c);
    painter.setPen(QPen(QColor(60, 0, 25, 90), width + 10, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(112, 112), QPointF(144, 144));
    QLinearGradient top(a, b);
    top.setColorAt(0, QColor(255, 232, 200));
    top.setColorAt(1, PEACH);
    painter.setPen(QPen(QBrush(top), width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a + QPointF(-6, 8), b + QPointF(-14, 0));
    return image;
}

// 400 x 260 splash with rounded, transparent corners.
QImage splash(const QString &titleFamily, const QString &textFamily)
{
    const int width = 400;
    const int height = 260;
    QImage image = newImage(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The card, in the gradient of the main window's frame.
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, width, height), 12, 12);
    QLinearGradient background(0, 0, 0, height);
    background.setColorAt(0, PEACH_LIGHT);
    background.setColorAt(0.55, QColor(252, 232, 205));
    background.setColorAt(1, PEACH_LIGHT);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawPath(card);

    // A piece of cloth with a stitched heart.
    const qreal cell = 16;
    const QRectF cloth(24, 26, cell * 11, cell * 13);
    painter.setBrush(QColor(109, 7, 53, 30));
    painter.drawRoundedRect(cloth.translated(0, 3), 10, 10);
    drawAida(painter, cloth, cell, 10);

    static const char *const heart[] = {
        ".WW...WW.", //
        "WPPW.WRRW", //
        "WPRRWRRRW", //
        "WRRRRRRRW", //
        ".WRRRRRW.", //
        "..WRRRW..", //
        "...WRW...", //
        "....W....",
    };
    const QPointF heartOrigin(cloth.left() + cell, cloth.top() + cell * 2);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 9; ++column) {
            const char symbol = heart[row][column];
            if (symbol == '.')
                continue;
            const QColor colour = symbol == 'W' ? WINE : symbol == 'R' ? ROSE : PEACH;
            drawCrossStitch(painter,
                QRectF(heartOrigin + QPointF(column * cell, row * cell), QSizeF(cell, cell)), colour);
        }
    }
    // A short band of peach stitches under the heart.
    for (int column = 0; column < 9; ++column) {
        if (column % 2 == 0)
            drawCrossStitch(painter,
                QRectF(heartOrigin + QPointF(column * cell, 9.5 * cell), QSizeF(cell, cell)),
                column == 4 ? WINE : PEACH);
    }

    // The name and what the program does.
    const qreal textLeft = cloth.right() + 22;
    const qreal textWidth = width - textLeft - 20;
    QFont title(titleFamily);
    title.setPixelSize(46);
    title.setWeight(QFont::Medium);
    title.setLetterSpacing(QFont::PercentageSpacing, 98);
    while (QFontMetricsF(title).horizontalAdvance(QStringLiteral("Pelmaro")) > textWidth
        && title.pixelSize() > 20)
        title.setPixelSize(title.pixelSize() - 1);
    const QFontMetricsF titleMetrics(title);
    const qreal baseline = 112;
    painter.setFont(title);
    painter.setPen(WINE);
    painter.drawText(QPointF(textLeft, baseline), QStringLiteral("Pelmaro"));

    // A running stitch under the name.
    const qreal stitchY = baseline + 16;
    painter.setPen(QPen(PEACH.darker(112), 2.2, Qt::SolidLine, Qt::RoundCap));
    const qreal nameWidth = titleMetrics.horizontalAdvance(QStringLiteral("Pelmaro"));
    for (qreal x = textLeft + 2; x + 8 <= textLeft + nameWidth; x += 13)
        painter.drawLine(QPointF(x, stitchY), QPointF(x + 8, stitchY));

    QFont text(textFamily);
    text.setPixelSize(15);
    painter.setFont(text);
    painter.setPen(QColor(92, 40, 52));
    const QFontMetricsF textMetrics(text);
    const qreal line = textMetrics.lineSpacing();
    painter.drawText(
        QPointF(textLeft, stitchY + 14 + textMetrics.ascent()), QStringLiteral("Your photos as"));
    painter.drawText(QPointF(textLeft, stitchY + 14 + textMetrics.ascent() + line),
        QStringLiteral("cross-stitch patterns"));

    // A row of small crosses along the foot of the card.
    const qreal small = 10;
    for (int i = 0; i < 9; ++i) {
        const QColor colour = i % 2 == 0 ? WINE : ROSE;
        drawCrossStitch(painter, QRectF(textLeft + i * (small + 6), height - 46, small, small), colour, 0.3);
    }

    // A fine rim so the card keeps its edge on light desktops.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(109, 7, 53, 70), 1.0));
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 11.5, 11.5);
    return image;
}

// Registers the bundled faces from `fontFolder`; returns their families, first the regular one.
QStringList loadFonts(const QString &fontFolder)
{
    QStringList families;
    const QStringList files
        = QDir(fontFolder).entryList({ QStringLiteral("*.ttf") }, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(fontFolder + QLatin1Char('/') + file);
        if (id < 0) {
            QTextStream(stderr) << "cannot load font " << file << '\n';
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family))
                families << family;
    }
    return families;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString folder = arguments.size() > 1 ? arguments.at(1) : QStringLiteral(PELMARO_RESOURCES_DIR);
    const QString controls = folder + QStringLiteral("/controls");
    if (!QDir().mkpath(controls)) {
        QTextStream(stderr) << "cannot create " << controls << '\n';
        return 1;
    }

    const QStringList families = loadFonts(folder + QStringLiteral("/Fonts"));
    if (families.isEmpty()) {
        QTextStream(stderr) << "no fonts in " << folder << "/Fonts\n";
        return 1;
    }
    // The regular family carries the medium weight too; the title asks for it by weight.
    const QString textFamily
        = families.contains(QStringLiteral("Fira Sans")) ? QStringLiteral("Fira Sans") : families.first();

    bool ok = true;
    const auto write = [&ok](const QImage &image, const QString &path) { ok = save(image, path) && ok; };

    const struct
    {
        State state;
        const char *suffix;
    } states[] = { { State::Normal, "" }, { State::Hover, "_hover" }, { State::Pressed, "_pressed" } };

    for (const auto &s : states) {
        const QString suffix = QLatin1String(s.suffix);
        write(
            pushButton(s.state), controls + QStringLiteral("/pushbutton") + suffix + QStringLiteral(".png"));
        for (const bool checked : { false, true }) {
            const QString check = checked ? QStringLiteral("_checked") : QStringLiteral("_unchecked");
            write(indicator(false, checked, s.state),
                controls + QStringLiteral("/checkbox") + check + suffix + QStringLiteral(".png"));
            write(indicator(true, checked, s.state),
                controls + QStringLiteral("/radiobutton") + check + suffix + QStringLiteral(".png"));
        }
        write(spinButton(true, s.state),
            controls + QStringLiteral("/spinup") + suffix + QStringLiteral(".png"));
        write(spinButton(false, s.state),
            controls + QStringLiteral("/spindown") + suffix + QStringLiteral(".png"));
    }
    write(arrow(true, true), controls + QStringLiteral("/up_arrow.png"));
    write(arrow(true, false), controls + QStringLiteral("/up_arrow_disabled.png"));
    write(arrow(false, true), controls + QStringLiteral("/down_arrow.png"));
    write(arrow(false, false), controls + QStringLiteral("/down_arrow_disabled.png"));

    write(checker(), folder + QStringLiteral("/checker.png"));
    write(cropHandle(true), folder + QStringLiteral("/cropNW.png"));
    write(cropHandle(false), folder + QStringLiteral("/cropNE.png"));
    write(logoIcon(), folder + QStringLiteral("/logoicon2.png"));
    write(splash(textFamily, textFamily), folder + QStringLiteral("/splashstitch.png"));
    return ok ? 0 : 1;
}
