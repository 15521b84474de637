#include "configuration.h"

#include <QCoreApplication>
#include <QSize>

#include "floss/flosspalette.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "imaging/magicklimits.h"
#include "imaging/magicksetup.h"
#include "imaging/pipeline.h"
#include "imaging/quantizeahead.h"
#include "stitches/patternstreams.h"

CConfiguration *CConfiguration::instance = nullptr;

CConfiguration::CConfiguration(QObject *parent)
    : QObject(parent)
    , fabricCountX(16.0)
    , fabricCountY(16.0)
    , units(0)
    , flag3(true)
    , patternScale(10)
    , useMaxColors(true)
    , maxColors(10)
    , imageModified(false)
    , openMode(0)
    , imageWidth(0)
    , imageHeight(0)
    , sampledKey(0)
    , flossScheme(QStringLiteral("DMC"))
    , paletteFlag(false)
    , flag7(false)
    , flag8(false)
    , stitchStrands(2)
    , backstitchStrands(1)
    , value19(8)
    , symbolFont(QStringLiteral("Arial"))
    , backgroundColor(Qt::white)
    , lastOpenFolder(QStringLiteral("/"))
    , lastSaveFolder(QStringLiteral("/"))
    , printCover(false)
    , printFlossList(true)
    , printPattern(true)
    , printMode(PRINT_COLOR_BLOCKS)
{ }

CConfiguration::~CConfiguration() = default;

bool CConfiguration::create()
{
    // The rooms below take the settings they need through these, asked whenever they need them.
    static const bool connected = [] {
        CFlossPalette::setStrandsSource([] {
            CFlossPalette::CStrands strands;
            strands.stitch = get(CFG_STITCH_STRANDS).toInt();
            strands.backstitch = get(CFG_BACKSTITCH_STRANDS).toInt();
            return strands;
        });
        setPaletteRecordSettings([] {
            CPaletteRecordSettings settings;
            settings.scheme = get(CFG_FLOSS_SCHEME).toString();
            settings.paletteFlag = get(CFG_PALETTE_FLAG).toBool();
            return settings;
        });
        // The images and the worker go before ImageMagick does.
        runBeforeImageMagickShutDown(&CConfiguration::destroy);
        return true;
    }();
    Q_UNUSED(connected);
    if (!instance)
        instance = new CConfiguration(nullptr);
    return instance != nullptr;
}

void CConfiguration::destroy()
{
    delete instance;
    instance = nullptr;
}

void CConfiguration::reset()
{
    delete instance;
    instance = nullptr;
    create();
}

QVariant CConfiguration::get(int key)
{
    const CConfiguration *c = instance;
    if (!c)
        return QVariant();

    switch (key) {
    case CFG_FABRIC_COUNT_X: return c->fabricCountX;
    case CFG_FABRIC_COUNT_Y: return c->fabricCountY;
    case CFG_UNITS: return c->units;
    case CFG_FLAG_3: return c->flag3;
    case CFG_USE_MAX_COLORS: return c->useMaxColors;
    case CFG_MAX_COLORS: return c->maxColors;
    case CFG_PATTERN_SCALE: return c->patternScale;
    case CFG_FLAG_7: return c->flag7;
    case CFG_FLAG_8: return c->flag8;
    case CFG_IMAGE_MODIFIED: return c->imageModified;
    case CFG_OPEN_MODE: return c->openMode;
    case CFG_IMAGE: return QVariant::fromValue(c->image);
    case CFG_IMAGE_WIDTH: return c->imageWidth;
    case CFG_IMAGE_HEIGHT: return c->imageHeight;
    case CFG_FLOSS_SCHEME: return c->flossScheme;
    case CFG_PATTERN_SIZE: return patternSizeAt(QSize(c->imageWidth, c->imageHeight), c->patternScale);
    case CFG_PALETTE_FLAG: return c->paletteFlag;
    case CFG_STITCH_STRANDS: return c->stitchStrands;
    case CFG_BACKSTITCH_STRANDS: return c->backstitchStrands;
    case CFG_VALUE_19: return c->value19;
    case CFG_SYMBOL_FONT: return c->symbolFont;
    case CFG_BACKGROUND_COLOR: return QVariant::fromValue(c->backgroundColor);
    case CFG_LAST_OPEN_FOLDER: return c->lastOpenFolder;
    case CFG_LAST_SAVE_FOLDER: return c->lastSaveFolder;
    case CFG_PRINT_COVER: return c->printCover;
    case CFG_PRINT_FLOSS_LIST: return c->printFlossList;
    case CFG_PRINT_PATTERN: return c->printPattern;
    case CFG_COVER_TITLE: return c->coverTitle;
    case CFG_COVER_AUTHOR: return c->coverAuthor;
    case CFG_COVER_COPYRIGHT: return c->coverCopyright;
    case CFG_COVER_INSTRUCTIONS: return c->coverInstructions;
    case CFG_PRINT_MODE: return c->printMode;
    default: return QVariant();
    }
}

void CConfiguration::set(int key, const QVariant &value)
{
    CConfiguration *c = instance;
    if (!c)
        return;

    switch (key) {
    case CFG_FABRIC_COUNT_X: c->fabricCountX = value.toDouble(); break;
    case CFG_FABRIC_COUNT_Y: c->fabricCountY = value.toDouble(); break;
    case CFG_UNITS: c->units = value.toInt(); break;
    case CFG_FLAG_3: c->flag3 = value.toBool(); break;
    case CFG_USE_MAX_COLORS: c->useMaxColors = value.toBool(); break;
    case CFG_MAX_COLORS: c->maxColors = value.toInt(); break;
    case CFG_PATTERN_SCALE: c->patternScale = value.toInt(); break;
    case CFG_FLAG_7: c->flag7 = value.toBool(); break;
    // This flag is stored as a number: only a non-zero number turns it on.
    case CFG_FLAG_8: c->flag8 = value.toInt() != 0; break;
    case CFG_IMAGE_MODIFIED: c->imageModified = value.toBool(); break;
    case CFG_OPEN_MODE: c->openMode = value.toInt(); break;
    case CFG_IMAGE:
        c->image = value.value<QPixmap>();
        if (!c->image.isNull()) {
            c->imageWidth = c->image.width();
            c->imageHeight = c->image.height();
        }
        break;
    case CFG_FLOSS_SCHEME: c->flossScheme = value.toString(); break;
    case CFG_PALETTE_FLAG: c->paletteFlag = value.toBool(); break;
    case CFG_STITCH_STRANDS: c->stitchStrands = value.toInt(); break;
    case CFG_BACKSTITCH_STRANDS: c->backstitchStrands = value.toInt(); break;
    case CFG_VALUE_19: c->value19 = value.toInt(); break;
    case CFG_SYMBOL_FONT: c->symbolFont = value.toString(); break;
    case CFG_BACKGROUND_COLOR: c->backgroundColor = value.value<QColor>(); break;
    case CFG_LAST_OPEN_FOLDER: c->lastOpenFolder = value.toString(); break;
    case CFG_LAST_SAVE_FOLDER: c->lastSaveFolder = value.toString(); break;
    case CFG_PRINT_COVER: c->printCover = value.toBool(); break;
    case CFG_PRINT_FLOSS_LIST: c->printFlossList = value.toBool(); break;
    case CFG_PRINT_PATTERN: c->printPattern = value.toBool(); break;
    case CFG_COVER_TITLE: c->coverTitle = value.toString(); break;
    case CFG_COVER_AUTHOR: c->coverAuthor = value.toString(); break;
    case CFG_COVER_COPYRIGHT: c->coverCopyright = value.toString(); break;
    case CFG_COVER_INSTRUCTIONS: c->coverInstructions = value.toString(); break;
    case CFG_PRINT_MODE: c->printMode = value.toInt(); break;
    default: break; // read-only and unknown keys
    }
}

Magick::Image CConfiguration::sourceImage()
{
    if (!instance)
        return Magick::Image();
    if (!instance->sourcePicture.isNull())
        return toImage(instance->sourcePicture, RowProgress());
    return instance->source;
}

void CConfiguration::setSourceImage(const Magick::Image &image)
{
    if (!instance)
        return;
    instance->source = image;
    instance->sourcePicture = QImage();
    instance->keepSample(Magick::Image(), QSize());
    // A pattern let go cannot be made again from another photo.
    instance->shownReleased = false;
}

void CConfiguration::setSourcePicture(const QImage &picture, const RowProgress &progress)
{
    CConfiguration *c = instance;
    if (!c)
        return;
    const QSize box = get(CFG_PATTERN_SIZE).toSize();
    c->dropSample();
    Magick::Image sample;
    try {
        c->releaseShownForSample(box);
        sample = samplePicture(picture, box, progress);
    } catch (...) {
        c->restoreShown();
        throw;
    }
    c->source = Magick::Image();
    c->sourcePicture = picture;
    c->keepSample(sample, box);
    // A pattern let go for this sample was made from the photo replaced: it cannot be made again.
    c->shownReleased = false;
}

bool CConfiguration::hasSource()
{
    return instance && (!instance->sourcePicture.isNull() || instance->source.columns() > 0);
}

Magick::Image CConfiguration::patternImage()
{
    if (!instance)
        return Magick::Image();
    return instance->working;
}

Magick::Image CConfiguration::sampledImage()
{
    CConfiguration *c = instance;
    if (!c)
        return Magick::Image();
    try {
        c->prepareSample(get(CFG_PATTERN_SIZE).toSize());
    } catch (...) {
        c->restoreShown();
        throw;
    }
    return c->sampled;
}

void CConfiguration::scaleImage()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // working changes only when the sample succeeds.
    const Magick::Image sample = sampledImage();
    c->working = sample;
    c->shownRecipe = CPatternRecipe();
    c->shownRecipe.box = c->sampledBox;
    c->shownReleased = false;
}

void CConfiguration::loadSchemePalette()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // An unknown title keeps the previous palette.
    if (CFlossScheme *scheme = CSchemeManager::findScheme(c->flossScheme))
        c->palette = *scheme->paletteImage();
}

void CConfiguration::convertToPatternColors()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    // The steps run on a local image that replaces working once complete, so after an ImageMagick
    // error working still holds the last complete pattern image (made again when it was let go
    // for the render).
    CPatternRecipe wanted;
    Magick::Image result;
    try {
        wanted.box = get(CFG_PATTERN_SIZE).toSize();
        c->prepareSample(wanted.box);
        loadSchemePalette();
        wanted.mapped = true;
        wanted.colourLimit = c->useMaxColors;
        wanted.colours = c->maxColors;
        wanted.palette = c->palette;
        result = c->makePattern(wanted);
    } catch (...) {
        result = Magick::Image();
        c->restoreShown();
        throw;
    }
    c->working = result;
    c->shownRecipe = wanted;
    c->shownReleased = false;
}

void CConfiguration::reduceColorsAhead()
{
    CConfiguration *c = instance;
    if (!c || !c->useMaxColors || c->sampledKey == 0 || c->sampled.columns() == 0
        || c->sampledBox != get(CFG_PATTERN_SIZE).toSize())
        return;
    // The worker's copy and reduction need what a render's reduction beside the sample needs: a
    // pattern beyond ImageMagick's limits is refused by the render, and one that is reduced in the
    // sample's own pixels has no room for a copy; neither may fill memory or disk here first.
    if (!reductionBesideSample(c->sampled, c->working, QSize(c->imageWidth, c->imageHeight)))
        return;
    if (!c->ahead) {
        c->ahead = std::make_unique<CQuantizeAhead>();
        // ImageMagick is shut down after the application object goes: the worker thread must have
        // ended by then, wherever the configuration lives on.
        static bool stopsWithApplication = false;
        if (!stopsWithApplication) {
            qAddPostRoutine([] {
                if (instance)
                    instance->ahead.reset();
            });
            stopsWithApplication = true;
        }
    }
    c->ahead->request(c->sampledKey, c->maxColors, c->sampled);
}

void CConfiguration::dropSample()
{
    keepSample(Magick::Image(), QSize());
    // Nor are the reductions made ahead of it.
    if (ahead)
        ahead->keepOnly(0, 0);
}

Magick::Image CConfiguration::sampleAt(const QSize &box) const
{
    return sourcePicture.isNull() ? samplePattern(source, box)
                                  : samplePicture(sourcePicture, box, RowProgress());
}

void CConfiguration::prepareSample(const QSize &box)
{
    if (sampledBox.isValid() && sampledBox == box)
        return;
    // The sample of another size is never used again: it goes before the new one is made.
    dropSample();
    releaseShownForSample(box);
    keepSample(sampleAt(box), box);
}

Magick::Image CConfiguration::makePattern(const CPatternRecipe &recipe)
{
    prepareSample(recipe.box);
    Magick::Image result = sampled;
    if (!recipe.mapped)
        return result;
    const QSize size(int(result.columns()), int(result.rows()));
    const QSize picture(imageWidth, imageHeight);
    // Nothing but this render's own reduction ahead holds pixels beside it.
    if (ahead)
        ahead->keepOnly(sampledKey, recipe.colourLimit ? recipe.colours : 0);
    bool sampleUsedUp = false;
    const bool reducedAhead = recipe.colourLimit && ahead && ahead->take(sampledKey, recipe.colours, &result);
    if (!reducedAhead)
        releaseShownFor(size, recipe.colourLimit, sampled);
    if (recipe.colourLimit && !reducedAhead) {
        if (!reductionBesideSample(sampled, working, picture)) {
            // No room for a copy beside the sample: the sample itself is reduced (this is its only
            // reference then) and made again below.
            keepSample(Magick::Image(), QSize());
            sampleUsedUp = true;
        }
        reduceSampleColors(result, recipe.colours);
    }
    // The mapping writes into the pixels: the sample stays as it is.
    result.modifyImage();
    mapOntoPalette(result, recipe.palette);
    if (sampleUsedUp)
        prepareSample(recipe.box);
    keepOpacity(result, sampled);
    result.modifyImage();
    return result;
}

void CConfiguration::releaseShownFor(const QSize &size, bool colourLimit, const Magick::Image &sample)
{
    const QSize picture(imageWidth, imageHeight);
    if (working.columns() == 0 || patternSizeLimit(size, colourLimit, picture) != CPatternLimit::None
        || renderFitsBesideShown(size, colourLimit, picture, working, sample))
        return;
    working = Magick::Image();
    shownReleased = true;
}

void CConfiguration::releaseShownForSample(const QSize &box)
{
    if (working.columns() == 0 || sampleGoesWhereAlone(box, QSize(imageWidth, imageHeight), working))
        return;
    working = Magick::Image();
    shownReleased = true;
}

void CConfiguration::restoreShown()
{
    if (!shownReleased || working.columns() > 0)
        return;
    // The failed render's sample and reductions go first: the pattern is made with nothing else
    // held, as it was made before.
    dropSample();
    try {
        working = makePattern(shownRecipe);
        shownReleased = false;
    } catch (...) {
        dropSample();
    }
}

void CConfiguration::keepSample(const Magick::Image &sample, const QSize &box)
{
    // Keys are never reused, so no reduction of an earlier sample is taken for this one.
    static quint64 lastKey = 0;
    sampled = sample;
    sampledBox = box;
    sampledKey = ++lastKey;
}

void CConfiguration::computeDefaultScale()
{
    CConfiguration *c = instance;
    if (!c)
        return;
    const int larger = c->image.isNull() ? 0 : qMax(c->image.width(), c->image.height());
    c->patternScale = defaultPatternScale(larger);
}
