#include "benchmarks.h"

std::map<std::string, std::function<void()>> allBenchmarks()
{
    std::map<std::string, std::function<void()>> benchmarks;
    return benchmarks;
}
