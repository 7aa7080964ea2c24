// The certificate request job (generateCSR: its session, the key pair and
// its three encrypted key files, the request signed and written as PEM, the
// generation mark around it) against the openssl command line's
// "req -new -newkey" making the same: an RSA key of the same size and a
// request with the same subject, extensions and signature algorithm, the key
// and request written to the same flash. In one run; the openssl process's
// start alone is measured too, to read it off.
//
// Key generation dominates and its time varies a lot with the prime search,
// so each benchmark is single jobs repeated many times: the ratios are those
// of the medians; the spread is printed for each. Runs in the sandbox
// (scripts/bench): the key files need the device key, and the request its
// extension file.
//
//   scripts/bench csr_bench -- --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/cfgmgr_standin.h"
#include "bench/program_runs.h"
#include "bench/spread.h"
#include "libcertstore/csr.h"

namespace {

constexpr int kRepetitions = 41;
constexpr const char kOpenssl[] = "/usr/bin/openssl";
constexpr const char kOpensslKey[] = "/flash0/sec/usr/keys/bench.key";
constexpr const char kOpensslRequest[] = "/flash0/sec/usr/misc/bench.csr";

void fail(const char *what) {
    fprintf(stderr, "csr_bench: %s failed\n", what);
    exit(1);
}

CsrRequestData sample(int bits) {
    CsrRequestData req{};
    snprintf(req.C, sizeof req.C, "US");
    snprintf(req.ST, sizeof req.ST, "Texas");
    snprintf(req.L, sizeof req.L, "Plano");
    snprintf(req.O, sizeof req.O, "Handset Works");
    snprintf(req.OU, sizeof req.OU, "Voice");
    snprintf(req.emailAddress, sizeof req.emailAddress, "phone-0042@example.com");
    snprintf(req.CN, sizeof req.CN, "handset 0042");
    req.keyBits = bits;
    return req;
}

struct World {
    CfgMgrStandin standin{"csr_bench",
                          {HANDSET_SOURCE_DIR "/testbed/peers/cfgmgr/handset.fixture"}};
    World() {
        // The job raises its thread's priority for good, and openssl is
        // started from the same thread: one job first, so that both sides
        // run at the same priority throughout.
        if (generateCSR(sample(512)) != 0) fail("the first generateCSR");
    }
};

World &world() {
    static World w;
    return w;
}

void BM_GenerateCSR(benchmark::State &state) {
    world();
    CsrRequestData req = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (generateCSR(req) != 0) fail("generateCSR");
}

void BM_OpensslReqNewkey(benchmark::State &state) {
    world();
    const std::string key = "rsa:" + std::to_string(state.range(0));
    double cpu = 0;
    for (auto _ : state)
        if (bench::run({kOpenssl, "req", "-new", "-newkey", key, "-nodes", "-keyout", kOpensslKey,
                        "-out", kOpensslRequest, "-sha1", "-subj",
                        "/C=US/ST=Texas/L=Plano/O=Handset Works/OU=Voice"
                        "/emailAddress=phone-0042@example.com/CN=handset 0042",
                        "-addext", "keyUsage=critical,digitalSignature,keyEncipherment", "-addext",
                        "extendedKeyUsage=clientAuth"},
                       cpu) != 0)
            fail("openssl req");
}

void BM_OpensslStartOnly(benchmark::State &state) {
    double cpu = 0;
    for (auto _ : state)
        if (bench::run({kOpenssl, "version"}, cpu) != 0) fail("openssl version");
}

void spread(benchmark::internal::Benchmark *b) {
    bench::spread(b, kRepetitions);
}

BENCHMARK(BM_GenerateCSR)->Arg(1024)->Arg(2048)->Apply(spread);
BENCHMARK(BM_OpensslReqNewkey)->Arg(1024)->Arg(2048)->Apply(spread);
BENCHMARK(BM_OpensslStartOnly)->Apply(spread);

// Keeps each benchmark's median (ms) for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                ms[run.run_name.args.empty() ? run.run_name.function_name
                                             : run.run_name.function_name + "/" +
                                                   run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    double start = r.ms["BM_OpensslStartOnly"];
    printf("\nmedians; the openssl process's start alone: %.2f ms\n", start);
    printf("%-6s %14s %18s %8s %22s\n", "bits", "generateCSR ms", "openssl req ms", "ratio",
           "ratio, start left out");
    for (const char *bits : {"1024", "2048"}) {
        double ours = r.ms[std::string("BM_GenerateCSR/") + bits];
        double theirs = r.ms[std::string("BM_OpensslReqNewkey/") + bits];
        if (ours <= 0 || theirs <= 0) continue;
        printf("%-6s %14.2f %18.2f %7.2fx %21.2fx\n", bits, ours, theirs, ours / theirs,
               theirs > start ? ours / (theirs - start) : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
