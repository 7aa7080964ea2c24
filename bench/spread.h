// Single runs of a long operation whose time varies from run to run (RSA
// key generation: how far the prime search goes), repeated: the median and
// the spread (min, p10, p90, max) of the repetitions, in milliseconds of
// real time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

inline double percentile(const std::vector<double> &v, double p) {
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    return s[static_cast<size_t>(p * static_cast<double>(s.size() - 1) + 0.5)];
}

// Apply to a benchmark: one iteration per repetition, reps of them, only the
// aggregates reported.
inline void spread(benchmark::internal::Benchmark *b, int reps) {
    b->Iterations(1)
        ->Repetitions(reps)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return percentile(v, 0); })
        ->ComputeStatistics("p10", [](const std::vector<double> &v) { return percentile(v, 0.1); })
        ->ComputeStatistics("p90", [](const std::vector<double> &v) { return percentile(v, 0.9); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return percentile(v, 1); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace bench
