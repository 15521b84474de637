#include "benchmarks.h"

void benchEditor();
void benchStitches();
void benchPipeline();
void benchPdf();
void benchPhoto();

std::map<std::string, std::function<void()>> allBenchmarks()
{
    std::map<std::string, std::function<void()>> benchmarks;
    benchmarks["editor"] = benchEditor;
    benchmarks["stitches"] = benchStitches;
    benchmarks["pipeline"] = benchPipeline;
    benchmarks["pdf"] = benchPdf;
    benchmarks["photo"] = benchPhoto;
    return benchmarks;
}
