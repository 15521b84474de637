#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

// Ruler units, numbered as the CFG_UNITS setting.
enum { SCALE_STITCHES = 0, SCALE_INCHES = 1, SCALE_CENTIMETERS = 2 };

// Ruler orientations.
enum { SCALE_HORIZONTAL = 1, SCALE_VERTICAL = 2 };

// One tick of a ruler. position is in pixels along the ruler from the start of its contents
// rectangle (the offset already applied); length in pixels; label empty for an unlabelled tick.
struct CScaleTick
{
    double position;
    int length;
    QString label;
};

// The ruler along the top or the left edge of the pattern editor. The editor creates it without a
// parent and feeds it; the page's layout then owns it.
class CScale : public QWidget
{
    Q_OBJECT

public:
    explicit CScale(int orientation);
    ~CScale() override;

    QSize sizeHint() const override;

    void setUnits(int units);
    // Pixels per cell along the ruler.
    void setCellSize(double size);
    // Cells between labelled ticks in SCALE_STITCHES.
    void setMajorStep(int step);
    // Cells of the pattern along the ruler.
    void setCellCount(int count);
    // Cells per inch of fabric.
    void setFabricCount(double count);
    // Pixel position of the pattern's origin: the editor's x or y inside its scroll area (0 or negative).
    void setOffset(double offset);

    // The ticks the ruler draws, in drawing order. Empty when the tick step is 0.
    QVector<CScaleTick> ticks() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int units;
    double cellSize;
    int majorStep;
    int cellCount;
    double fabricCount;
    double offset;
    int orientation;

    friend class tst_Scale;
};
