#include "pagepreview.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollArea>

#include <optional>
#include <utility>

#include "configuration.h"
#include "editor/editor.h"
#include "editor/navigator.h"
#include "editor/paletteview.h"
#include "editor/scale.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "imaging/magicklimits.h"
#include "shell/imageprogress.h"
#include "shell/waitcursorclass.h"
#include "stitches/stitchconversion.h"

CPagePreview::CPagePreview(QWidget *parent)
    : QWidget(parent)
    , paletteView(nullptr)
    , editor(nullptr)
    , hRuler(nullptr)
    , vRuler(nullptr)
{
    setupUi(this);

    paletteView = new CPaletteView(this, nullptr);

    auto *editorArea = new QScrollArea;
    editorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editorArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor = new CEditor(editorArea);
    editorArea->setWidget(editor);

    hRuler = editor->horizontalRuler();
    vRuler = editor->verticalRuler();
    gridLayout->addWidget(hRuler, 0, 1);
    gridLayout->addWidget(vRuler, 1, 0);
    gridLayout->addWidget(editorArea, 1, 1);

    ui_scrollPalette->setWidgetResizable(true);
    ui_scrollPalette->setWidget(paletteView);

    editor->setPage(this);

    connect(editor, &CEditor::changedVisibleCells, ui_navigator, &CNavigator::setVisibleCells);
    connect(ui_navigator, &CNavigator::clicked, editor, qOverload<const QPoint &>(&CEditor::previewClicked));
}

CPagePreview::~CPagePreview() = default;

bool CPagePreview::convert()
{
    const Magick::Image pattern = CConfiguration::patternImage();
    const int width = int(pattern.columns());
    const int height = int(pattern.rows());
    // A failed render whose pattern shown could not be made again leaves no pattern image: the
    // page keeps the last pattern's stitches.
    if (CConfiguration::hasSource() && (width == 0 || height == 0)) {
        QMessageBox::warning(this, tr("Conversion Warning"),
            tr("The pattern could not be converted to stitches.\n%1")
                .arg(tr("There is no pattern image: ImageMagick could not make it again after a failed "
                        "render. Change a setting to render it anew.")));
        return false;
    }

    // The dialog stays open until the page is set up. It is on the screen before the first row
    // processes events, so that clicks meet the modal dialog instead of the wizard.
    QProgressDialog dialog(tr("Converting to stitches"), tr("Cancel"), 0, width * height, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.show();
    // The window waits under the busy cursor; the dialog, whose Cancel the user may press, keeps
    // the normal one.
    std::optional<CWindowWaitCursor> busyWindow(std::in_place, window());

    // The pattern image is read before anything of the last pattern goes: an ImageMagick error
    // leaves the page as it was.
    QImage image;
    try {
        image = toQImage(pattern, &dialog, false);
    } catch (const Magick::Exception &error) {
        dialog.close();
        busyWindow.reset();
        QMessageBox::warning(this, tr("Conversion Warning"),
            tr("The pattern could not be converted to stitches.\n%1").arg(plainMagickError(error)));
        return false;
    }

    // The last pattern's cells and palette go before the new ones are made, so that the two never
    // take memory together; cells of the same size are written over instead.
    clearPalette();
    if (patternGrid.width() != width || patternGrid.height() != height)
        patternGrid = CPatternGrid();
    previewPixmap = QPixmap();
    ui_navigator->setThumbnail(QPixmap());

    const CFlossScheme *scheme = CSchemeManager::findScheme(CConfiguration::get(CFG_FLOSS_SCHEME).toString());
    CStitchConversionSettings settings;
    settings.flossName
        = [scheme](const QColor &color) { return scheme ? scheme->flossName(color) : QString(); };
    settings.stitchStrands = CConfiguration::get(CFG_STITCH_STRANDS).toInt();
    settings.backstitchStrands = CConfiguration::get(CFG_BACKSTITCH_STRANDS).toInt();
    settings.beforeRow = [&dialog, width](int y) {
        dialog.setValue(y * width);
        QCoreApplication::processEvents();
        return !dialog.wasCanceled();
    };
    const bool complete = convertToStitches(image, patternGrid, pagePalette, settings) == height;

    if (!complete) {
        // Nothing of a half-made pattern is kept.
        clearPalette();
        patternGrid = CPatternGrid();
        image = QImage();
    }
    // The image is not needed beside the pixmap: the pixmap takes its pixels over.
    previewPixmap = QPixmap::fromImage(std::move(image));
    ui_navigator->setThumbnail(previewPixmap);
    ui_navigator->update();

    editor->setPage(this);
    // The editor is back at zoom 4; the slider follows without setting the zoom again.
    {
        const QSignalBlocker blocker(zoomSlider);
        zoomSlider->setValue(4);
    }
    paletteView->update();
    return complete;
}

void CPagePreview::clearPalette()
{
    pagePalette.clear();
}

bool CPagePreview::clearUnusedColors()
{
    return false;
}

bool CPagePreview::managePalette()
{
    return false;
}

void CPagePreview::on_zoomSlider_valueChanged()
{
    if (editor)
        editor->setZoom(double(zoomSlider->value()));
}
