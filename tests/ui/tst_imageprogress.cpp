#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <Magick++.h>

#include "patterntestsupport.h"
#include "shell/imageprogress.h"

namespace {

// Counts the paint events of one widget.
class CPaintCounter : public QObject
{
public:
    explicit CPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestImageProgress : public QObject
{
    Q_OBJECT

    // ImageMagick as the program sets it up, shut down after every other member.
    const CImageMagickSession magick;

private slots:
    void conversionAdvancesEveryRowAndPaintsPerFrame_data();
    void conversionAdvancesEveryRowAndPaintsPerFrame();
};

void TestImageProgress::conversionAdvancesEveryRowAndPaintsPerFrame_data()
{
    QTest::addColumn<bool>("toMagick");
    QTest::newRow("picture to Magick image") << true;
    QTest::newRow("Magick image to picture") << false;
}

// The dialog takes every row's value and events are processed, but a fast conversion redraws
// the bar about once per screen frame, not once per percent; afterwards the bar is redrawn
// normally again.
void TestImageProgress::conversionAdvancesEveryRowAndPaintsPerFrame()
{
    QFETCH(bool, toMagick);
    const int width = 8;
    const int rows = 3000;
    QImage picture(width, rows, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    const Magick::Image image = toImage(picture, RowProgress());

    QMainWindow window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QProgressDialog dialog(QStringLiteral("Working"), QStringLiteral("Cancel"), 0, width * rows + 1, &window);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setValue(1);
    QVERIFY(dialog.isVisible());
    auto *bar = dialog.findChild<QProgressBar *>();
    QVERIFY(bar);
    QCoreApplication::processEvents();

    QSignalSpy advanced(bar, &QProgressBar::valueChanged);
    CPaintCounter counter(bar);
    QElapsedTimer timer;
    timer.start();
    if (toMagick)
        toImage(picture, &dialog);
    else
        toQImage(image, &dialog, true);
    const double elapsedMs = timer.nsecsElapsed() / 1e6;

    // Every row advances the dialog, to row × width.
    QCOMPARE(advanced.count(), rows);
    QCOMPARE(advanced.first().value(0).toInt(), 0);
    QCOMPARE(advanced.last().value(0).toInt(), (rows - 1) * width);
    const qreal rate = dialog.screen()->refreshRate() > 0 ? dialog.screen()->refreshRate() : 60.0;
    const int framesElapsed = int(elapsedMs * rate / 1000.0) + 2;
    QVERIFY2(counter.paints <= framesElapsed,
        qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(elapsedMs)));

    QVERIFY(bar->updatesEnabled());
    const int paintsBefore = counter.paints;
    dialog.setValue(width * rows + 1);
    QCOMPARE(counter.paints, paintsBefore + 1);
}

QTEST_MAIN(TestImageProgress)
#include "tst_imageprogress.moc"
