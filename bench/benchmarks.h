#pragma once

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Every benchmark group, by name. Each prints its figures as "name value unit" lines.
std::map<std::string, std::function<void()>> allBenchmarks();

// The picture every group works on: sky-like and ground-like gradients, soft blobs, hard-edged
// shapes, thin lines and fine sensor-like noise, so that the decoder, the colour reduction and the
// mapping work as they do on a camera picture. The same picture for the same size every time.
QImage makePhoto(int width, int height);

inline void printFigure(const char *name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The median of the figures of several runs; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}
