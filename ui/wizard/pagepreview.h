#pragma once

#include <QPixmap>
#include <QWidget>

#include "stitches/patterngrid.h"
#include "stitches/patternpalette.h"
#include "ui_pagepreview.h"

class CEditor;
class CPaletteView;
class CScale;

// Preview page: converts the pattern image into stitches and shows the pattern in the editor with its
// rulers, the navigator and the palette view. Owns the grid and the palette of the current pattern.
class CPagePreview : public QWidget, public Ui::CPagePreview
{
    Q_OBJECT

public:
    explicit CPagePreview(QWidget *parent = nullptr);
    ~CPagePreview() override;

    // The stitch conversion of CConfiguration::patternImage(), under a progress dialog that may cancel
    // it at the start of a row. False when cancelled: the page is then left without a pattern. False
    // too when ImageMagick cannot give the pattern image's pixels: the user has been told, and the
    // page keeps the pattern it had.
    bool convert();

    // The page's own palette; the page keeps ownership. Entries die at the next conversion.
    CPatternPalette *patternPalette() { return &pagePalette; }
    // A copy sharing the page's rows.
    CPatternGrid grid() const { return patternGrid; }

    void clearPalette();
    // Palette tool requests; nothing changes, so both return false.
    bool clearUnusedColors();
    bool managePalette();

private slots:
    void on_zoomSlider_valueChanged();

private:
    CPatternPalette pagePalette;
    QPixmap previewPixmap;
    CPaletteView *paletteView;
    CEditor *editor;
    CScale *hRuler;
    CScale *vRuler;
    CPatternGrid patternGrid;
};
