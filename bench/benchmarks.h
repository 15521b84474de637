#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>

// Every benchmark group, by name. Each prints its figures as "name value unit" lines.
std::map<std::string, std::function<void()>> allBenchmarks();

inline void printFigure(const char *name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}
