#pragma once

#include <QMap>

// Stitch counts and thread lengths of one colour. Lengths are in cell units (the side of a cell).
class CPatternStatistics
{
public:
    CPatternStatistics();

    // Sum of counts.
    int stitchCount() const;
    // stitchCount() + backstitchCount.
    int totalCount() const;
    // Sum of lengths in ascending stitch type order.
    double stitchLength() const;
    // stitchLength() + backstitchLength.
    double totalLength() const;

    // Stitch type code to number of stitches.
    QMap<int, int> counts;
    // Stitch type code to thread length.
    QMap<int, double> lengths;
    int backstitchCount;
    double backstitchLength;
};
