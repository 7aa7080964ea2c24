// One TC_REQUEST for a 4 MiB file end to end (the request, the server list
// from the network record, the classification by the security daemon's
// stand-in, the transfer by /sbin/tftp from the LAN's tftpd-hpa, the reply)
// against the same /sbin/tftp run alone from the same server. The two take
// turns within each round, the first changing from round to round; the
// medians and their ratio are the counters, with the idle daemon's resident
// memory. Both run at the handset's trace level for module 1 (3).
//
// Run inside the sandbox: scripts/bench fetchd_request
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"
#include "fetchd/requester/fetch_request.h"
#include "lib4619/config/netrecord.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/network.h"
#include "testbed/lib/placed_program.h"
#include "testbed/lib/secd_standin.h"
#include "testbed/lib/testbed.h"

namespace {

constexpr size_t kFileSize = 4 * 1024 * 1024;
constexpr char kRemote[] = "bench-4mib.bin";
constexpr char kViaDaemon[] = "/tmp/bench.fetchd";
constexpr char kAlone[] = "/tmp/bench.tftp";

using bench::median;
using bench::now_ms;

// /sbin/tftp alone, as fetchd runs it.
int tftp_alone(const std::string &server) {
    double cpu_ms = 0;
    return bench::run({"/sbin/tftp", "-s", server, kRemote, kAlone, "0"}, cpu_ms);
}

int via_daemon() {
    int status = -1;
    if (GetFileUsingTFTPWithPriority(kRemote, kViaDaemon, 1, 0, 0, 0, &status) != 0) return -1;
    return status;
}

long resident_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void BM_FetchRequestFourMebibytes(benchmark::State &state) {
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    testbed::CfgMgrStandin::Options options;
    options.fixtures.push_back(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
    testbed::CfgMgrStandin store(options);
    store.set("syslog 4 u16 3");
    testbed::Lan lan;
    lan.assign("192.0.2.100");
    std::string content;
    content.reserve(kFileSize);
    for (size_t i = 0; i < kFileSize; ++i) content += static_cast<char>((i * 131 + i / 509) & 0xff);
    lan.tftp_put(kRemote, content);
    testbed::PlacedProgram tftp("/sbin/tftp", TFTP_BUILT_PROGRAM);
    const std::string server = testbed::kLan.server;

    NetworkConfigRecord rec{};
    inet_pton(AF_INET, server.c_str(), &rec.tftpServers[0]);
    mkdir("/etc/dhcpc", 0755);
    mkdir("/usr/tmp", 01777);
    writeNetworkConfig(&rec, "tiwlan0");
    testbed::SecdStandin secd;
    secd.command("server " + server + " 10");

    // At level 3 the daemon says nothing when it is up: its security-daemon
    // client socket, made last, tells.
    unlink("/tmp/secClnt_tftpcl");
    testbed::Child fetchd = testbed::Child::spawn({FETCHD_BUILT_PROGRAM});
    if (!testbed::wait_until([] { return testbed::file_exists("/tmp/secClnt_tftpcl"); })) {
        state.SkipWithError("fetchd did not come up");
        return;
    }
    usleep(200000);
    state.counters["idle_rss_kib"] = static_cast<double>(resident_kib(fetchd.pid()));

    std::vector<double> daemon_ms, alone_ms;
    size_t round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            bool daemon_turn = (round + static_cast<size_t>(k)) % 2 == 0;
            const char *local = daemon_turn ? kViaDaemon : kAlone;
            unlink(local);
            double start = now_ms();
            int status = daemon_turn ? via_daemon() : tftp_alone(server);
            double took = now_ms() - start;
            if (status != 0 || testbed::read_file(local) != content) {
                state.SkipWithError(daemon_turn ? "the request failed" : "tftp failed");
                return;
            }
            (daemon_turn ? daemon_ms : alone_ms).push_back(took);
        }
        ++round;
    }
    state.counters["fetchd_ms"] = median(daemon_ms);
    state.counters["tftp_alone_ms"] = median(alone_ms);
    state.counters["ratio"] = median(daemon_ms) / median(alone_ms);
    state.counters["busy_rss_kib"] = static_cast<double>(resident_kib(fetchd.pid()));
}

BENCHMARK(BM_FetchRequestFourMebibytes)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
