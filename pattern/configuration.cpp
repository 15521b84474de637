#include "configuration.h"

#include <QSize>

#include "imaging/magicklimits.h"
#include "imaging/quantizeahead.h"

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
    if (!instance)
        instance = new CConfiguration(nullptr);
    return instance != nullptr;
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
