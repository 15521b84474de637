#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariant>

#include <Magick++.h>

#include <memory>

#include "imaging/imageconversion.h"

class CQuantizeAhead;

// Keys of the configuration store. Every page and the printing code reach a setting by its number.
enum {
    CFG_FABRIC_COUNT_X = 0,
    CFG_FABRIC_COUNT_Y = 1,
    CFG_UNITS = 2,
    CFG_FLAG_3 = 3,
    CFG_USE_MAX_COLORS = 4,
    CFG_MAX_COLORS = 5,
    CFG_PATTERN_SCALE = 6,
    CFG_FLAG_7 = 7,
    CFG_FLAG_8 = 8,
    CFG_IMAGE_MODIFIED = 9,
    CFG_OPEN_MODE = 10,
    CFG_IMAGE = 11,
    CFG_IMAGE_WIDTH = 12,
    CFG_IMAGE_HEIGHT = 13,
    CFG_FLOSS_SCHEME = 14,
    CFG_PATTERN_SIZE = 15,
    CFG_PALETTE_FLAG = 16,
    CFG_STITCH_STRANDS = 17,
    CFG_BACKSTITCH_STRANDS = 18,
    CFG_VALUE_19 = 19,
    CFG_SYMBOL_FONT = 20,
    CFG_BACKGROUND_COLOR = 21,
    CFG_LAST_OPEN_FOLDER = 22,
    CFG_LAST_SAVE_FOLDER = 23,
    CFG_PRINT_COVER = 24,
    CFG_PRINT_FLOSS_LIST = 25,
    CFG_PRINT_PATTERN = 26,
    CFG_COVER_TITLE = 27,
    CFG_COVER_AUTHOR = 28,
    CFG_COVER_COPYRIGHT = 29,
    CFG_COVER_INSTRUCTIONS = 30,
    CFG_PRINT_MODE = 31
};

// Values of CFG_PRINT_MODE.
enum { PRINT_BW_SYMBOLS = 32, PRINT_COLOR_BLOCKS = 33 };

// The settings and working images of the pattern being made. One instance per process, reached
// through the static members; reset() replaces it with a fresh one holding every default.
class CConfiguration : public QObject
{
    Q_OBJECT

public:
    explicit CConfiguration(QObject *parent);
    ~CConfiguration() override;

    static CConfiguration *instance;

    // Creates the instance when there is none; true when one exists afterwards. The instance is
    // deleted by shutDownImageMagick, before ImageMagick goes.
    static bool create();
    // Deletes the instance (its images and its reduction-ahead worker); there is none afterwards.
    static void destroy();
    // Deletes the instance and creates a new one with all defaults.
    static void reset();

    // An invalid QVariant for a key outside 0..31 or without an instance.
    static QVariant get(int key);
    // Ignores read-only keys (12, 13, 15) and keys outside 0..31.
    static void set(int key, const QVariant &value);

    // Image-to-pattern pipeline. Images are handed out as copies that share pixels until changed.
    static void setSourceImage(const Magick::Image &image);
    // Makes the picture the source, sampled at once to the pattern size (samplePicture: the
    // pixels toImage would give, converted only where sampled); the picture's pixels are shared,
    // not copied. The row callback is advanced while sampling. Magick++ exceptions pass through,
    // and then the source stays as it was.
    static void setSourcePicture(const QImage &picture, const RowProgress &progress);
    // True once a source image or picture is set.
    static bool hasSource();
    // The source at full size in ImageMagick's form. A source image is handed out as a copy that
    // shares its pixels. A picture source is converted whole at each call and nothing of it is
    // kept: the caller holds the only ImageMagick copy, 8 bytes a pixel (800 MB for 100 MP), which
    // the wizard never asks for. Empty without a source. Magick++ exceptions pass through.
    static Magick::Image sourceImage();
    // The pattern image (empty when there is none). A render that needs the room of the pattern
    // shown lets it go and makes it again from its settings when the render fails; where that fails
    // too, there is no pattern image until a render succeeds. Never throws.
    static Magick::Image patternImage();
    // The source point-sampled to the pattern size (see samplePattern). The sample is kept while
    // the source and the pattern size stay the same, so renders that change only the scheme or
    // the colour limit do not sample again. Magick++ exceptions pass through.
    static Magick::Image sampledImage();
    static void scaleImage();
    static void loadSchemePalette();
    // Starts reducing the sample's colours to the colour limit on a worker thread, for
    // convertToPatternColors to pick up, when a limit is in use and the sample of the pattern
    // size is at hand (nothing is sampled here). Does nothing otherwise.
    static void reduceColorsAhead();
    // The sample's colours reduced to the colour limit (reduceSampleColors; the reduction made
    // ahead when there is one for this sample and limit), then mapped onto the scheme's flosses,
    // into the pattern image. Magick++ exceptions pass through, and then the pattern image stays
    // as it was.
    static void convertToPatternColors();
    static void computeDefaultScale();

private:
    friend class CQuantizeAheadProbe; // the tests watch the reduction ahead through it

    // The settings that make a pattern image from the source: the sample of box, and unless only
    // sampled (scaleImage), its colours reduced to colours when colourLimit, mapped onto palette.
    struct CPatternRecipe
    {
        QSize box;
        bool mapped = false;
        bool colourLimit = false;
        int colours = 0;
        Magick::Image palette;
    };

    // Makes sample (taken from the source at box) the cached sample, under a new key.
    void keepSample(const Magick::Image &sample, const QSize &box);
    // Lets go of the cached sample and of every reduction made ahead, so that nothing of them
    // holds memory or disk beside a new sample.
    void dropSample();
    // The source sampled at box, made now. Magick++ exceptions pass through.
    Magick::Image sampleAt(const QSize &box) const;
    // Makes the sample of box the cached one unless it is: the old sample goes first, and the
    // pattern shown when the new one would not go where it goes with nothing else held.
    // Magick++ exceptions pass through.
    void prepareSample(const QSize &box);
    // The pattern image of recipe, made from the source; the pattern shown is let go first when
    // the render fits without it but not beside it. Magick++ exceptions pass through.
    Magick::Image makePattern(const CPatternRecipe &recipe);
    // Lets go of the pattern shown (its settings kept in shownRecipe) unless a render of a pattern
    // of size fits beside it where it is, or fits no better without it; sample is the sample of
    // size (empty when it is not made yet).
    void releaseShownFor(const QSize &size, bool colourLimit, const Magick::Image &sample);
    // Lets go of the pattern shown unless a sample of box goes beside it where it goes alone.
    void releaseShownForSample(const QSize &box);
    // After a failed render: the pattern shown, when it was let go, made again from its settings
    // with nothing else held. When that fails too the pattern image stays empty (and a later
    // failure tries again); nothing is thrown.
    void restoreShown();

    double fabricCountX;
    double fabricCountY;
    int units;
    bool flag3;
    int patternScale;
    bool useMaxColors;
    int maxColors;
    bool imageModified;
    int openMode;
    QPixmap image;
    int imageWidth;
    int imageHeight;
    Magick::Image source;
    QImage sourcePicture; // the source when set as a picture; then source is empty
    Magick::Image working;
    CPatternRecipe shownRecipe; // what made working
    bool shownReleased = false; // working was let go for a render: made again if it fails
    Magick::Image palette;
    Magick::Image sampled; // cache of sampledImage(), for the source and sampledBox
    QSize sampledBox;
    quint64 sampledKey; // changes with every new sample
    std::unique_ptr<CQuantizeAhead> ahead; // made on the first reduceColorsAhead
    QString flossScheme;
    bool paletteFlag;
    bool flag7;
    bool flag8;
    int stitchStrands;
    int backstitchStrands;
    int value19;
    QString symbolFont;
    QColor backgroundColor;
    QString lastOpenFolder;
    QString lastSaveFolder;
    bool printCover;
    bool printFlossList;
    bool printPattern;
    QString coverTitle;
    QString coverAuthor;
    QString coverCopyright;
    QString coverInstructions;
    int printMode;
};
