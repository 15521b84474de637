// The built-in artwork and fonts: every image the forms and the program ask for is in the
// resources at its path and size, and the program's font families resolve to the bundled faces.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "shell/applicationfonts.h"

// Data-driven Qt tests that load images from the resource system and ask Qt which font it really
// picked. Each _data method fills a table, and the test method of the same name runs once per row,
// fetching the columns by name. Image rows are checked by decoding the file and reading its
// pixels, so a picture that is present but blank fails too. A further test takes its paths from
// the source tree instead of a table. The font rows depend on the registration done once before
// the first test function.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void image_data();
    void image();
    void cropHandleDiagonal_data();
    void cropHandleDiagonal();
    void styleSheetImagesExist();
    void fontFamily_data();
    void fontFamily();
};

void TestResources::initTestCase()
{
    // Qt Test calls initTestCase before the other test functions, so the bundled fonts are already
    // registered when fontFamily resolves its requests.
    registerApplicationFonts();
}

void TestResources::image_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");

    const QString controls = QStringLiteral(":/controls/Resources/controls/");
    const QSize indicator(13, 13);
    const QSize arrow(7, 7);
    // The empty state is the normal look: "pushbutton" gives pushbutton.png, then
    // pushbutton_hover.png and pushbutton_pressed.png. Three states of seven controls make 21
    // rows.
    const char *const states[] = { "", "_hover", "_pressed" };
    for (const char *state : states) {
        const QString suffix = QLatin1String(state) + QStringLiteral(".png");
        for (const char *name : { "pushbutton", "spinup", "spindown" }) {
            const QString file = QLatin1String(name) + suffix;
            const QSize size
                = QLatin1String(name) == QLatin1String("pushbutton") ? QSize(40, 26) : QSize(16, 12);
            QTest::newRow(qPrintable(file)) << controls + file << size << true;
        }
        for (const char *name :
            { "checkbox_unchecked", "checkbox_checked", "radiobutton_unchecked", "radiobutton_checked" }) {
            const QString file = QLatin1String(name) + suffix;
            QTest::newRow(qPrintable(file)) << controls + file << indicator << true;
        }
    }
    // The arrows have a disabled picture but no hover or pressed one, so they stay outside the
    // loop over the states.
    for (const char *name : { "up_arrow", "up_arrow_disabled", "down_arrow", "down_arrow_disabled" }) {
        const QString file = QLatin1String(name) + QStringLiteral(".png");
        QTest::newRow(qPrintable(file)) << controls + file << arrow << true;
    }

    QTest::newRow("splash") << QStringLiteral(":/Resources/splashstitch.png") << QSize(400, 260) << true;
    QTest::newRow("window icon") << QStringLiteral(":/Resources/logoicon2.png") << QSize(256, 256) << true;
    // False only skips the alpha check in image(); it doesn't demand an opaque picture.
    QTest::newRow("checker tile") << QStringLiteral(":/Resources/checker.png") << QSize(32, 32) << false;
    QTest::newRow("crop handle NW") << QStringLiteral(":/Resources/cropNW.png") << QSize(106, 106) << true;
    QTest::newRow("crop handle NE") << QStringLiteral(":/Resources/cropNE.png") << QSize(106, 106) << true;
}

void TestResources::image()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    if (alpha)
        QVERIFY(image.hasAlphaChannel());

    // Something is drawn: not one flat colour, not wholly transparent.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Both results are needed: a flat opaque picture is visible but has one colour, while fully
    // transparent pixels can still differ in their hidden RGB values and count as several colours.
    QSet<QRgb> colours;
    bool visible = false;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            colours.insert(argb.pixel(x, y));
            visible = visible || qAlpha(argb.pixel(x, y)) > 0;
        }
    }
    QVERIFY(visible);
    QVERIFY(colours.size() > 1);
}

// The crop frame puts cropNW at the top-left and bottom-right corners, cropNE at the other two:
// each handle's band runs along its own diagonal and leaves the other two corners clear.
void TestResources::cropHandleDiagonal_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("northWest");

    QTest::newRow("cropNW") << QStringLiteral(":/Resources/cropNW.png") << true;
    QTest::newRow("cropNE") << QStringLiteral(":/Resources/cropNE.png") << false;
}

void TestResources::cropHandleDiagonal()
{
    QFETCH(QString, path);
    QFETCH(bool, northWest);

    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    // The points sit 4 pixels in from the edges. With a width of 106, last is 105, so cropNW is
    // sampled at (4, 4) and (101, 101), and its clear corners at (101, 4) and (4, 101). The width
    // also serves for y, which relies on a square image.
    const int last = image.width() - 1;
    const QPoint onDiagonal[] = { northWest ? QPoint(4, 4) : QPoint(last - 4, 4),
        northWest ? QPoint(last - 4, last - 4) : QPoint(4, last - 4) };
    const QPoint offDiagonal[] = { northWest ? QPoint(last - 4, 4) : QPoint(4, 4),
        northWest ? QPoint(4, last - 4) : QPoint(last - 4, last - 4) };
    // On the band more than half opacity is enough, which leaves room for soft edges; the clear
    // corners below must be exactly transparent.
    for (const QPoint &point : onDiagonal)
        QVERIFY2(qAlpha(image.pixel(point)) > 128, qPrintable(path));
    for (const QPoint &point : offDiagonal)
        QCOMPARE(qAlpha(image.pixel(point)), 0);

    // The light band crosses the middle.
    const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
    // qGray ignores alpha, so opacity is tested separately from lightness.
    QVERIFY(qAlpha(middle) > 200);
    QVERIFY(qGray(middle) > 200);
}

// Every url(:/...) in the forms' and the widgets' style sheets names an image that is built in.
void TestResources::styleSheetImagesExist()
{
    // PELMARO_TEST_DATA must be a string literal, since it is joined to the relative path at
    // compile time.
    const QDir forms(QStringLiteral(PELMARO_TEST_DATA "/../../ui"));
    QVERIFY(forms.exists());
    // Captures from ":/" up to the closing bracket: url(:/Resources/checker.png) yields
    // :/Resources/checker.png. A quoted path, or one with a space in it, doesn't match and isn't
    // checked.
    const QRegularExpression url(QStringLiteral(R"(url\((:/[^)\s]+)\))"));
    int found = 0;
    QDirIterator it(forms.absolutePath(), { QStringLiteral("*.ui"), QStringLiteral("*.cpp") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile source(file);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        for (const QRegularExpressionMatch &match : url.globalMatch(text)) {
            const QString path = match.captured(1);
            QVERIFY2(
                !QImage(path).isNull(), qPrintable(QFileInfo(file).fileName() + QStringLiteral(": ") + path));
            ++found;
        }
    }
    // Without this the test would pass having checked nothing, for instance if the pattern stopped
    // matching. An image named twice counts twice.
    QVERIFY(found > 0);
}

void TestResources::fontFamily_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("style");

    // The requested names differ from the families expected back, so these rows test the
    // substitution as well as the choice of face. Medium is requested as a family of its own, not
    // as a weight.
    const QString office = QStringLiteral("Meta Offc Pro");
    const QString medium = QStringLiteral("Meta Offc Pro Medium");
    const QString fira = QStringLiteral("Fira Sans");
    const QString firaMedium = QStringLiteral("Fira Sans Medium");
    QTest::newRow("normal") << office << false << false << fira << QStringLiteral("Regular");
    QTest::newRow("italic") << office << false << true << fira << QStringLiteral("Italic");
    QTest::newRow("bold") << office << true << false << fira << QStringLiteral("Bold");
    QTest::newRow("bold italic") << office << true << true << fira << QStringLiteral("Bold Italic");
    QTest::newRow("medium") << medium << false << false << firaMedium << QStringLiteral("Medium");
    QTest::newRow("medium italic") << medium << false << true << firaMedium
                                   << QStringLiteral("Medium Italic");
}

void TestResources::fontFamily()
{
    QFETCH(QString, requested);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, family);
    QFETCH(QString, style);

    QFont font(requested);
    font.setPixelSize(16);
    font.setBold(bold);
    font.setItalic(italic);
    // QFont holds only the request; QFontInfo describes the font that Qt matched to it. Comparing
    // against the QFont would merely return the values set above.
    const QFontInfo info(font);
    QCOMPARE(info.family(), family);
    QCOMPARE(info.styleName(), style);
    QCOMPARE(info.bold(), bold);
    QCOMPARE(info.italic(), italic);
}

// Supplies main() with the application object, which must exist before fonts are registered or
// resolved.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
