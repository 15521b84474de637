#pragma once

#include <QSize>
#include <QString>

#include <Magick++.h>

#include <exception>

// What ImageMagick's resource limits let the pipeline make, asked before a render starts, and
// ImageMagick's errors in words for the user.

// The first of ImageMagick's limits that a pattern image (or the photo it is sampled from) would
// pass while the pipeline makes it.
enum class CPatternLimit {
    None, // the pattern can be made
    Width, // more columns than ImageMagick's width limit
    Height, // more rows than its height limit
    Storage // its pixel caches fit neither into memory (memory and area limits) nor onto disk
};

// The limit a render of a pattern of size (in stitches) would pass, with or without the colour
// limit (the colour reduction holds more bytes a stitch). The answer depends on the size, the
// colour limit and ImageMagick's limits (with the room on the disk of its folder for temporary
// files) only, never on what the program holds at the moment: before a render the program lets go
// of the sample of another size and of the colour reductions made ahead for other settings, and of
// the pattern shown unless the sample goes beside it where it goes alone (sampleGoesWhereAlone)
// and the render fits beside it (renderFitsBesideShown); the pattern shown is made again from its
// settings when the render fails. More
// memory or disk room never refuses a size accepted with less; every smaller size is accepted too.
// picture is the photo the pattern is sampled from: its pixels bound the distinct values the
// mapping gathers (an empty size bounds nothing).
CPatternLimit patternSizeLimit(const QSize &size, bool colourLimit, const QSize &picture = QSize());

// Whether a render of a pattern of size fits with shown (the pattern shown; empty when it was let
// go) held where its pixels are now, beside sample (the sample of size, empty when it is not
// made yet: it is then made beside shown).
bool renderFitsBesideShown(const QSize &size, bool colourLimit, const QSize &picture,
    const Magick::Image &shown, const Magick::Image &sample);

// Whether a sample of size, made beside shown (the pattern shown, where its pixels are now; empty
// when there is none), goes where ImageMagick puts it with nothing else held. True also when it
// fits nowhere with nothing held (letting go of shown would not help it) and when size passes a
// side limit.
bool sampleGoesWhereAlone(const QSize &size, const QSize &picture, const Magick::Image &shown);

// Whether a render of sample with the colour limit fits with the sample kept beside its colour
// reduction (a copy is reduced, as the reduction made ahead on its worker does), from where shown
// (the pattern shown; empty when let go) and sample are now. When it does not, the render
// reduces the sample itself and makes it again afterwards, and no reduction runs ahead for it.
bool reductionBesideSample(const Magick::Image &sample, const Magick::Image &shown, const QSize &picture);

// The pattern size for a scale (percent) of a picture: each side times the scale / 100, rounded
// (the size CFG_PATTERN_SIZE gives).
QSize patternSizeAt(const QSize &picture, int scale);

// The largest scale of at most maximumScale at which patternSizeLimit finds no limit for a pattern
// of the picture; 0 when none does.
int largestFittingScale(const QSize &picture, int maximumScale, bool colourLimit);

// Width or Height when a side of the picture is longer than ImageMagick takes (its width and
// height limits, a setting of ImageMagick on this computer); None otherwise. For the photo, this is
// all: ImageMagick never holds the whole photo otherwise, so its other limits are the pattern's
// business (patternSizeLimit, which asks this first).
CPatternLimit pictureSizeLimit(const QSize &picture);

// The folder in which ImageMagick makes its temporary files (pixel caches on disk) now, as
// ImageMagick itself chooses it: the temporary-path of its registry or policy, else the
// environment's MAGICK_TEMPORARY_PATH, MAGICK_TMPDIR or TMPDIR, else the system's; the current
// folder when the folder chosen does not exist.
QString magickTemporaryFolder();

// The bytes ImageMagick's pixel caches may take on disk in all: the disk limit, and no more than
// the disk of magickTemporaryFolder() offers them (its free space together with the program's
// own caches there).
MagickCore::MagickSizeType magickDiskRoom();

// True when the free space of magickTemporaryFolder() (with the program's own caches there), not
// ImageMagick's disk limit, bounds magickDiskRoom().
bool magickDiskRoomIsFreeSpace();

// An ImageMagick error (or a std::bad_alloc) in a sentence for the user, made from the kind of the
// error and the limits it met, never from ImageMagick's own wording (which names temporary files
// and places in ImageMagick's sources). The caller says which step failed.
QString plainMagickError(const std::exception &error);
