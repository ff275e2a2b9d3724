#pragma once

// The closing lines of a benchmark program that measures whole operations against a reference of
// the same run: each sample's median, and the ratio to the reference next to its goal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quillbeam::bench {

// The middle sample (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// A ratio shown for comparison only, in the column of the ratios with goals.
inline void printFigure(const std::string& label, double ratio) {
    std::printf("  %-28s %6.3fx\n", (label + ":").c_str(), ratio);
}

inline void printRatio(const std::string& label, double measured, double reference, double goal) {
    if (reference <= 0) {
        std::printf("  %-28s no reference measured\n", (label + ":").c_str());
        return;
    }
    const double ratio = measured / reference;
    std::printf("  %-28s %6.3fx (goal <= %gx) %s\n", (label + ":").c_str(), ratio, goal, ratio <= goal ? "ok" : "OVER");
}

// The usual benchmark main, then the summary.
inline int runThenSummarise(int argc, char** argv, void (*summary)()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    return 0;
}

}  // namespace quillbeam::bench
