#include "benchmarks.h"

void benchEditor();
void benchStitches();
void benchPipeline();
void benchPdf();
void benchPreview();
void benchPhoto();
void benchOpen();

std::map<std::string, std::function<void()>> allBenchmarks()
{
    std::map<std::string, std::function<void()>> benchmarks;
    benchmarks["editor"] = benchEditor;
    benchmarks["stitches"] = benchStitches;
    benchmarks["pipeline"] = benchPipeline;
    benchmarks["pdf"] = benchPdf;
    benchmarks["preview"] = benchPreview;
    benchmarks["photo"] = benchPhoto;
    benchmarks["open"] = benchOpen;
    return benchmarks;
}
