// A DHCP_GET round trip through the network daemon (the 8-byte command on
// INETD_MESSAGE_QUE, the 364-byte record back on DHCP_GET_MESSAGE_QUE)
// against a raw System V queue ping-pong of the same sizes between this
// process and an echo process, sampled alternately in one run. Run with the
// daemon's trace level at 7 (its nine log lines per command go to the
// syslog daemon) and at 3 (they are masked in the daemon): the difference
// is what its logging costs.
//
// Every process of the sandbox runs on one CPU, as on the handset.
//
//   scripts/bench linkd_dhcp_get
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/linkd_common.h"
#include "testbed/common/inetd_wire.h"

namespace {

using namespace std::chrono_literals;

namespace inetd = testbed::inetd;

struct Answer {
    long mtype;
    char body[512];
};

// Answers each 8-byte message of type 1 on `in` with 364 bytes of type 2 on
// `out`, as the daemon answers DHCP_GET.
int echo_loop(int in, int out) {
    Answer m;
    for (;;) {
        if (msgrcv(in, &m, 8, 1, 0) < 0) return 0;
        m.mtype = 2;
        memset(m.body, 0, 364);
        if (msgsnd(out, &m, 364, 0) != 0) return 0;
    }
}

double percentile_us(std::vector<int64_t> v, double p) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return static_cast<double>(v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))]) /
           1000.0;
}

void BM_DhcpGetAgainstRawQueues(benchmark::State &state) {
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    auto &w = linkdbench::world();
    const int level = static_cast<int>(state.range(0));
    w.cfgmgr->set("syslog 14 u16 " + std::to_string(level));
    w.cfgmgr->set("status 44 i32 -1");
    testbed::Child daemon;
    if (linkdbench::start_until_sigcont(daemon, {LINKD_PROGRAM}) < 0) {
        state.SkipWithError("linkd did not come up");
        return;
    }
    sleep(1);  // the start-up's scripts are over

    int answers = msgget(ftok("/tmp", 'b'), IPC_CREAT | 0660);
    int ping = msgget(IPC_PRIVATE, IPC_CREAT | 0600), pong = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    testbed::Child echo = testbed::Child::fork([&] { return echo_loop(ping, pong); });

    inetd::Message get = inetd::message(1, inetd::kDhcpGet);
    inetd::put32(get.body + inetd::kPayload, 4711);
    struct {
        long mtype;
        char body[8];
    } raw{1, {}};
    Answer back;
    std::vector<int64_t> daemon_ns, raw_ns;
    for (auto _ : state) {
        int64_t t = linkdbench::now_ns();
        if (inetd::send(get, 8) != 0 || msgrcv(answers, &back, sizeof back.body, 4711, 0) < 0) {
            state.SkipWithError("no answer from linkd");
            break;
        }
        daemon_ns.push_back(linkdbench::now_ns() - t);
        t = linkdbench::now_ns();
        if (msgsnd(ping, &raw, sizeof raw.body, 0) != 0 ||
            msgrcv(pong, &back, sizeof back.body, 2, 0) < 0) {
            state.SkipWithError("no answer from the echo");
            break;
        }
        raw_ns.push_back(linkdbench::now_ns() - t);
    }
    msgctl(ping, IPC_RMID, nullptr);
    msgctl(pong, IPC_RMID, nullptr);
    echo.wait(2000ms);
    daemon.signal(SIGTERM);
    daemon.wait(20000ms);

    double d50 = percentile_us(daemon_ns, 0.5), r50 = percentile_us(raw_ns, 0.5);
    state.counters["linkd_p50_us"] = d50;
    state.counters["linkd_p99_us"] = percentile_us(daemon_ns, 0.99);
    state.counters["raw_p50_us"] = r50;
    state.counters["raw_p99_us"] = percentile_us(raw_ns, 0.99);
    state.counters["ratio_p50"] = d50 / r50;
}
BENCHMARK(BM_DhcpGetAgainstRawQueues)
    ->ArgName("trace_level")
    ->Arg(7)
    ->Arg(3)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
