// How long an event takes from sendEventToEvMgr in the publisher to the
// subscriber's callback, through the event manager stand-in, against a raw
// round trip of the same 20 bytes over a Unix stream socket between the same
// two processes (this one and the stand-in, which echoes them). The two are
// sampled alternately in one run, so both see the same machine.
//
// Run inside the sandbox: scripts/bench event_latency
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lib4619/events/events.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"

namespace {

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::atomic<int64_t> received_at{0};

void on_event(EvMgrEvent *) {
    received_at.store(now_ns());
    received_at.notify_one();
}

double percentile(std::vector<int64_t> samples, double p) {
    std::sort(samples.begin(), samples.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(samples.size() - 1));
    return static_cast<double>(samples[at]) / 1000.0;  // microseconds
}

void BM_EventVersusRawSocket(benchmark::State &state) {
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    testbed::Evmgr evmgr;
    evmgr.command("quiet on");
    if (subscribeToEventManager(EVMGR_CLASS_NETWORK, on_event) != 0) {
        state.SkipWithError("cannot subscribe");
        return;
    }
    int echo = evmgr.open_echo();
    const int words[] = {4, 1};
    const int32_t frame[5] = {EVMGR_CLASS_NETWORK, 3, 4, 1, 0};
    std::vector<int64_t> event_ns, raw_ns;

    for (auto _ : state) {
        received_at.store(0);
        int64_t start = now_ns();
        if (sendEventToEvMgr(EVMGR_CLASS_NETWORK, 2, words, 0) != 0) {
            state.SkipWithError("publishing failed");
            break;
        }
        received_at.wait(0);
        event_ns.push_back(received_at.load() - start);

        char back[sizeof frame];
        start = now_ns();
        if (write(echo, frame, sizeof frame) != sizeof frame) break;
        for (size_t got = 0; got < sizeof back;) {
            ssize_t n = read(echo, back + got, sizeof back - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        raw_ns.push_back(now_ns() - start);
    }
    close(echo);
    unsubscribeFromEventManager(EVMGR_CLASS_MASK);
    if (event_ns.empty() || raw_ns.empty()) return;

    double ev50 = percentile(event_ns, 0.5), ev99 = percentile(event_ns, 0.99);
    double raw50 = percentile(raw_ns, 0.5), raw99 = percentile(raw_ns, 0.99);
    state.counters["event_p50_us"] = ev50;
    state.counters["event_p99_us"] = ev99;
    state.counters["raw_p50_us"] = raw50;
    state.counters["raw_p99_us"] = raw99;
    state.counters["ratio_p50"] = ev50 / raw50;
    state.counters["ratio_p99"] = ev99 / raw99;
}

BENCHMARK(BM_EventVersusRawSocket)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
