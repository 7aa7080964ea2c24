// The network daemon at rest: the time from its exec to init's SIGCONT, its
// resident memory once up, and the CPU it uses over an idle stretch (it
// must be none: nothing polls). Each against the reference program, a bare
// program linked the same way that tells init at once, measured alternately
// in the same run.
//
// Every process of the sandbox runs on one CPU, as on the handset.
//
//   scripts/bench linkd_startup_idle [-- --benchmark_...]
//   LINKD_IDLE_SECONDS=N shortens the idle stretch (default 30).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench/linkd_common.h"

namespace {

using namespace std::chrono_literals;

using linkdbench::start_until_sigcont;

double median_us(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : static_cast<double>(v[v.size() / 2]) / 1000.0;
}

void stop(testbed::Child &c) {
    c.signal(SIGTERM);
    if (c.wait(20000ms) == -1) c.kill();
}

void BM_ExecToSigcont(benchmark::State &state) {
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    linkdbench::world();
    std::vector<int64_t> daemon, reference;
    for (auto _ : state) {
        testbed::Child d, r;
        int64_t t = start_until_sigcont(d, {LINKD_PROGRAM});
        if (t > 0) daemon.push_back(t);
        state.PauseTiming();
        stop(d);
        state.ResumeTiming();
        t = start_until_sigcont(r, {LINKD_REFERENCE});
        if (t > 0) reference.push_back(t);
        state.PauseTiming();
        stop(r);
        state.ResumeTiming();
    }
    state.counters["linkd_us"] = median_us(daemon);
    state.counters["reference_us"] = median_us(reference);
    state.counters["ratio"] = median_us(daemon) / median_us(reference);
}
BENCHMARK(BM_ExecToSigcont)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_IdleMemoryAndCpu(benchmark::State &state) {
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    linkdbench::world();
    const char *env = getenv("LINKD_IDLE_SECONDS");
    unsigned idle = env ? static_cast<unsigned>(atoi(env)) : 30;
    for (auto _ : state) {
        testbed::Child d, r;
        start_until_sigcont(d, {LINKD_PROGRAM});
        start_until_sigcont(r, {LINKD_REFERENCE});
        // The start-up's static set-up and scripts are over well before.
        sleep(2);
        long ticks = linkdbench::cpu_ticks(d.pid());
        long switches = linkdbench::context_switches(d.pid());
        sleep(idle);
        state.counters["idle_s"] = idle;
        state.counters["idle_ticks"] = static_cast<double>(linkdbench::cpu_ticks(d.pid()) - ticks);
        state.counters["idle_wakeups"] =
            static_cast<double>(linkdbench::context_switches(d.pid()) - switches);
        state.counters["rss_kB"] = static_cast<double>(linkdbench::rss_kb(d.pid()));
        state.counters["ref_rss_kB"] = static_cast<double>(linkdbench::rss_kb(r.pid()));
        state.counters["rss_ratio"] = state.counters["rss_kB"] / state.counters["ref_rss_kB"];
        stop(d);
        stop(r);
    }
}
BENCHMARK(BM_IdleMemoryAndCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
