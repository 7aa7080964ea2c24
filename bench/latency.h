// Latency samples of one path against a raw path, taken alternately in one
// run: the clock, percentiles and the counters a comparison reports.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The p-th percentile (0..1) of samples in nanoseconds, in microseconds.
inline double percentile_us(std::vector<int64_t> samples, double p) {
    std::sort(samples.begin(), samples.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(samples.size() - 1));
    return static_cast<double>(samples[at]) / 1000.0;
}

// NAME_p50_us, NAME_p99_us, raw_p50_us, raw_p99_us, ratio_p50 and ratio_p99.
inline void report_against_raw(benchmark::State &state, const std::string &name,
                               const std::vector<int64_t> &path_ns,
                               const std::vector<int64_t> &raw_ns) {
    if (path_ns.empty() || raw_ns.empty()) return;
    double p50 = percentile_us(path_ns, 0.5), p99 = percentile_us(path_ns, 0.99);
    double raw50 = percentile_us(raw_ns, 0.5), raw99 = percentile_us(raw_ns, 0.99);
    state.counters[name + "_p50_us"] = p50;
    state.counters[name + "_p99_us"] = p99;
    state.counters["raw_p50_us"] = raw50;
    state.counters["raw_p99_us"] = raw99;
    state.counters["ratio_p50"] = p50 / raw50;
    state.counters["ratio_p99"] = p99 / raw99;
}

}  // namespace bench
