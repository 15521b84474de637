// The pattern images of real photos along the user's road (import, optional rotation, Next, then
// scheme, scale and colour-limit changes on the Pattern page) against golden images committed
// under tests/data/golden, one folder per photo. PELMARO_WRITE_GOLDEN=1 writes them instead.

#include <QDir>
#include <QSettings>
#include <QTest>

#include "configuration.h"
#include "imaging/imageconversion.h"
#include "patterntestsupport.h"
#include "testsupport.h"
#include "wizard/mainwindow.h"
#include "wizard/pageimage.h"
#include "wizard/pagepattern.h"

namespace {

struct CSetting
{
    QString scheme;
    int scale; // 0: the default scale of the photo
    int limit; // 0: no colour limit
};

// Every combination, in the order a user could change them one control at a time.
QList<CSetting> settings()
{
    QList<CSetting> result;
    for (const QString &scheme :
        { QStringLiteral("DMC"), QStringLiteral("Anchor"), QStringLiteral("DMC Satin") })
        for (const int scale : { 0, 37, 100 })
            for (const int limit : { 10, 1, 64, 0 })
                result.append({ scheme, scale, limit });
    return result;
}

QString goldenPath(const QString &folder, const CSetting &setting)
{
    QString scheme = setting.scheme;
    scheme.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString scale = setting.scale == 0 ? QStringLiteral("default") : QString::number(setting.scale);
    const QString limit = setting.limit == 0 ? QStringLiteral("off") : QString::number(setting.limit);
    return TestSupport::dataPath(
        QStringLiteral("golden/%1/%2_scale-%3_limit-%4.png").arg(folder, scheme, scale, limit));
}

bool writingGolden()
{
    return qEnvironmentVariableIntValue("PELMARO_WRITE_GOLDEN") == 1;
}

} // namespace

class TestPatternImages : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void initTestCase();
    void init();

    void patternImages_data();
    void patternImages();

private:
    // Compares the pattern image and the Pattern page's preview with the golden image, or writes
    // the golden image. Empty when they agree, else what differs.
    QString check(CPagePattern *page, const QString &folder, const CSetting &setting);
};

void TestPatternImages::initTestCase()
{
    QSettings settings(QStringLiteral("Pelmaro"), QStringLiteral("PelmaroLite"));
    settings.clear();
    settings.setValue(QStringLiteral("License"), true);
    settings.sync();
}

void TestPatternImages::init()
{
    CConfiguration::reset();
}

QString TestPatternImages::check(CPagePattern *page, const QString &folder, const CSetting &setting)
{
    const QString path = goldenPath(folder, setting);
    const QImage pattern = toQImage(CConfiguration::patternImage(), RowProgress());
    if (writingGolden()) {
        QDir().mkpath(QFileInfo(path).path());
        return pattern.save(path) ? QString() : QStringLiteral("cannot write ") + path;
    }

    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (golden.isNull())
        return QStringLiteral("missing golden image ") + path;
    QString diff = TestSupport::compareImages(pattern, golden);
    if (diff.isEmpty()) {
        // The preview is a pixmap, premultiplied: transparent white reads back as transparent black.
        const QImage shown = page->graphicsViewPattern->image();
        diff = TestSupport::compareImages(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            golden.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (!diff.isEmpty())
            diff.prepend(QStringLiteral("preview: "));
    }
    if (!diff.isEmpty())
        diff = QStringLiteral("%1, scale %2, limit %3: %4")
                   .arg(setting.scheme)
                   .arg(setting.scale)
                   .arg(setting.limit)
                   .arg(diff);
    return diff;
}

void TestPatternImages::patternImages_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("rotation"); // 0, or 90 (right) or 270 (left)
    QTest::addColumn<QString>("folder");

    QTest::newRow("jpeg 300x200") << QStringLiteral("images/photo-300x200.jpg") << 0
                                  << QStringLiteral("photo-300x200-jpg");
    QTest::newRow("jpeg 300x200 rotated right")
        << QStringLiteral("images/photo-300x200.jpg") << 90 << QStringLiteral("photo-300x200-jpg-right");
    QTest::newRow("jpeg 120x90") << QStringLiteral("images/photo-120x90.jpg") << 0
                                 << QStringLiteral("photo-120x90-jpg");
    QTest::newRow("bmp 96x64") << QStringLiteral("images/photo-96x64.bmp") << 0
                               << QStringLiteral("photo-96x64-bmp");
    QTest::newRow("png with alpha 160x120")
        << QStringLiteral("images/photo-alpha-160x120.png") << 0 << QStringLiteral("photo-alpha-160x120-png");
    QTest::newRow("png with alpha 160x120 rotated left") << QStringLiteral(
        "images/photo-alpha-160x120.png") << 270 << QStringLiteral("photo-alpha-160x120-png-left");
}

void TestPatternImages::patternImages()
{
    QFETCH(QString, photo);
    QFETCH(int, rotation);
    QFETCH(QString, folder);

    CMainWindow window;
    window.show();
    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    CPageImage *imagePage = window.widgetImage;
    QVERIFY(imagePage->graphicsView->loadImage(TestSupport::dataPath(photo)));
    imagePage->graphicsView->setScale(imagePage->graphicsView->fitScale());
    imagePage->imageModified();
    emit imagePage->updateNavigation();
    if (rotation == 90)
        QTest::mouseClick(imagePage->buttonRotateRight, Qt::LeftButton);
    else if (rotation == 270)
        QTest::mouseClick(imagePage->buttonRotateLeft, Qt::LeftButton);
    const int defaultScale = CConfiguration::get(CFG_PATTERN_SCALE).toInt();

    QTest::mouseClick(window.btnNext, Qt::LeftButton);
    QCOMPARE(window.currentPage, 2);
    CPagePattern *page = window.widgetPattern;

    // Straight after Next: the default scale, DMC, at most 10 colours.
    const QString afterNext = check(page, folder, { QStringLiteral("DMC"), 0, 10 });
    QVERIFY2(afterNext.isEmpty(), qPrintable(afterNext));

    for (const CSetting &setting : settings()) {
        page->FlossScheme->setCurrentIndex(page->FlossScheme->findText(setting.scheme));
        page->PatternScale->setValue(setting.scale == 0 ? defaultScale : setting.scale);
        page->UseMaximumColors->setChecked(setting.limit != 0);
        if (setting.limit != 0)
            page->MaximumColors->setValue(setting.limit);
        page->flushPendingRender();
        const QString diff = check(page, folder, setting);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

QTEST_MAIN(TestPatternImages)
#include "tst_patternimages.moc"
