// How long one 4 MiB file takes from the LAN's tftpd-hpa across tiwlan0's
// veth link, in 512-byte blocks, fetched by our tftp, by Debian's tftp-hpa
// client and by curl (tftp://, no options, so 512-byte blocks too). The
// clients take turns within each round, the first one changing from round
// to round, so all of them see the same machine; the medians of the rounds
// and our ratio to each are the counters. tftp runs at the handset's trace
// level for module 1 (3, errors only); ours_debug_ms is the same program
// logging every line at level 7. The *_cpu_ms counters are the medians of
// the user and system time each client spent: what the program itself
// costs, apart from the waiting that the protocol sets.
//
// Run inside the sandbox: scripts/bench tftp_transfer
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/program_runs.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/network.h"
#include "testbed/lib/placed_program.h"
#include "testbed/lib/testbed.h"

namespace {

constexpr size_t kFileSize = 4 * 1024 * 1024;
constexpr char kRemote[] = "bench-4mib.bin";

using bench::median;
using bench::now_ms;
using bench::run;

struct Client {
    std::string name;
    std::string local;
    std::vector<std::string> argv;
    int trace_level = 3;
};

void BM_TftpFourMebibytes(benchmark::State &state) {
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    testbed::CfgMgrStandin::Options options;
    options.fixtures.push_back(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
    testbed::CfgMgrStandin store(options);
    testbed::Lan lan;
    lan.assign("192.0.2.100");
    std::string content;
    content.reserve(kFileSize);
    for (size_t i = 0; i < kFileSize; ++i) content += static_cast<char>((i * 131 + i / 509) & 0xff);
    lan.tftp_put(kRemote, content);
    testbed::PlacedProgram tftp("/sbin/tftp", TFTP_BUILT_PROGRAM);

    const std::string server = testbed::kLan.server;
    const std::vector<Client> clients = {
        {"ours", "/tmp/bench.ours", {"/sbin/tftp", "-s", server, kRemote, "/tmp/bench.ours"}},
        {"hpa",
         "/tmp/bench.hpa",
         {"/usr/bin/tftp", "-m", "binary", server, "-c", "get", kRemote, "/tmp/bench.hpa"}},
        {"curl",
         "/tmp/bench.curl",
         {"/usr/bin/curl", "-s", "--tftp-no-options", "-o", "/tmp/bench.curl",
          "tftp://" + server + "/" + kRemote}},
        {"ours_debug",
         "/tmp/bench.ours",
         {"/sbin/tftp", "-s", server, kRemote, "/tmp/bench.ours"},
         7},
    };
    std::map<std::string, std::vector<double>> times, cpu_times;
    size_t round = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < clients.size(); ++k) {
            const Client &c = clients[(round + k) % clients.size()];
            store.set("syslog 4 u16 " + std::to_string(c.trace_level));
            unlink(c.local.c_str());
            double cpu = 0;
            double start = now_ms();
            int status = run(c.argv, cpu);
            double took = now_ms() - start;
            if (status != 0 || testbed::read_file(c.local) != content) {
                state.SkipWithError((c.name + ": transfer failed").c_str());
                return;
            }
            times[c.name].push_back(took);
            cpu_times[c.name].push_back(cpu);
        }
        ++round;
    }
    for (const auto &[name, samples] : times) state.counters[name + "_ms"] = median(samples);
    for (const auto &[name, samples] : cpu_times)
        state.counters[name + "_cpu_ms"] = median(samples);
    state.counters["ratio_to_hpa"] = median(times["ours"]) / median(times["hpa"]);
    state.counters["ratio_to_curl"] = median(times["ours"]) / median(times["curl"]);
}

BENCHMARK(BM_TftpFourMebibytes)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
