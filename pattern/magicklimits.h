#pragma once

#include <QSize>
#include <QString>

#include <Magick++.h>

#include <exception>

// What ImageMagick's resource limits let the pipeline make, asked before a render starts, and
// ImageMagick's errors in words for the user.

// The first of ImageMagick's limits that a pattern image would pass while the pipeline makes it.
enum class CPatternLimit {
    None, // the pattern can be made
    Width, // more columns than ImageMagick's width limit
    Height, // more rows than its height limit
    Storage // its pixel caches fit neither into memory (memory and area limits) nor onto disk
};

// The limit a render of a pattern of size (in stitches) would pass, with or without the colour
// limit (the colour reduction holds more bytes a stitch), beside the pixel caches ImageMagick holds
// already (the pattern image shown stays until the new one is complete). The render's caches
// must fit all in memory (memory and area limits) or all on disk (the disk limit, and the space
// free in ImageMagick's folder for temporary files).
CPatternLimit patternSizeLimit(const QSize &size, bool colourLimit);

// The pattern size for a scale (percent) of a picture: each side times the scale / 100, rounded
// (the size CFG_PATTERN_SIZE gives).
QSize patternSizeAt(const QSize &picture, int scale);

// The largest scale of at most maximumScale at which patternSizeLimit finds no limit for a pattern
// of the picture; 0 when none does.
int largestFittingScale(const QSize &picture, int maximumScale, bool colourLimit);

// An ImageMagick error in plain words: its reason and description, without the program name in
// front, the place in ImageMagick's sources behind, or quoted file names such as its temporary
// cache files.
QString plainMagickError(const std::exception &error);
