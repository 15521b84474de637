/*
 * Adds up the per-type maps on request, so changes to the public fields show in the next total.
 */
#include "patternstatistics.h"

#include <numeric>

CPatternStatistics::CPatternStatistics()
    : backstitchCount(0)
    , backstitchLength(0.0)
{ }

int CPatternStatistics::stitchCount() const
{
    return std::accumulate(counts.cbegin(), counts.cend(), 0);
}

int CPatternStatistics::totalCount() const
{
    return stitchCount() + backstitchCount;
}

double CPatternStatistics::stitchLength() const
{
    // The 0.0 start value keeps the sum in double; an int 0 would truncate it at each step.
    return std::accumulate(lengths.cbegin(), lengths.cend(), 0.0);
}

double CPatternStatistics::totalLength() const
{
    return stitchLength() + backstitchLength;
}
