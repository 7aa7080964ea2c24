// How long an event takes from sendEventToEvMgr in the publisher to the
// subscriber's callback, through the event manager stand-in, against a raw
// round trip of the same 20 bytes over a Unix stream socket between the same
// two processes (this one and the stand-in, which echoes them). The two are
// sampled alternately in one run, so both see the same machine.
//
// Run inside the sandbox: scripts/bench event_latency
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/latency.h"
#include "lib4619/events/events.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"

namespace {

using bench::now_ns;

std::atomic<int64_t> received_at{0};

void on_event(EvMgrEvent *) {
    received_at.store(now_ns());
    received_at.notify_one();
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
    bench::report_against_raw(state, "event", event_ns, raw_ns);
}

BENCHMARK(BM_EventVersusRawSocket)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
