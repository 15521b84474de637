/*
 * Sums counts and lengths afresh on each call, so the results follow any change to them; the
 * totals add the backstitch figures, which are kept apart and start at zero.
 */
#include "patternstatistics.h"

CPatternStatistics::CPatternStatistics()
    : backstitchCount(0)
    , backstitchLength(0.0)
{ }

int CPatternStatistics::stitchCount() const
{
    int count = 0;
    for (const int n : counts)
        count += n;
    return count;
}

int CPatternStatistics::totalCount() const
{
    return stitchCount() + backstitchCount;
}

double CPatternStatistics::stitchLength() const
{
    double length = 0.0;
    for (const double l : lengths)
        length += l;
    return length;
}

double CPatternStatistics::totalLength() const
{
    return stitchLength() + backstitchLength;
}
