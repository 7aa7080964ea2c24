// RSA key-pair generation: the kit's generation (the session's random
// object, the SHA-1 generator with its continuous test, OpenSSL's prime
// search) and csr_genKey with its three encrypted key files, against the
// openssl command line's genpkey for the same size, in one run. OpenSSL's
// own generation in-process (its DRBG, no files) is the floor; the openssl
// process's start alone is measured too, to read its generation off.
//
// A generation's time depends on how far the prime search has to go, so
// every benchmark is a single generation repeated many times: compare the
// medians, and the spread (min, p10, p90, max). Runs in the sandbox
// (scripts/bench): the key files need the device key.
//
//   scripts/bench keygen_bench -- --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/cfgmgr_standin.h"
#include "bench/program_runs.h"
#include "bench/spread.h"
#include "libcertstore/key_files.h"
#include "libcertstore/session.h"

namespace {

using namespace cryptoc;

constexpr const char kBase[] = "/flash0/sec/usr/keys/benchKey";
constexpr int kRepetitions = 61;

struct World {
    CfgMgrStandin standin{"keygen_bench",
                          {HANDSET_SOURCE_DIR "/testbed/peers/cfgmgr/handset.fixture"}};
    CsrAppContext app{};
    World() {
        if (csr_app_init(&app) != 0) {
            fprintf(stderr, "keygen_bench: no crypto session\n");
            exit(1);
        }
    }
    ~World() { cleanup_csr_app(&app.context); }
};

World &world() {
    static World w;
    return w;
}

void fail(const char *what) {
    fprintf(stderr, "keygen_bench: %s failed\n", what);
    exit(1);
}

void BM_KitKeyPair(benchmark::State &state) {
    World &w = world();
    int bits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        B_KEY_OBJ pub = nullptr, pvt = nullptr;
        B_ALGORITHM_OBJ random = nullptr;
        if (B_CreateKeyObject(&pub) || B_CreateKeyObject(&pvt) ||
            C_GetRandomObject(w.app.context, &random) ||
            generateRSAkeyPair(bits, random, &pub, &pvt, nullptr))
            fail("generateRSAkeyPair");
        B_DestroyKeyObject(&pub);
        B_DestroyKeyObject(&pvt);
    }
}

void BM_CsrGenKey(benchmark::State &state) {
    World &w = world();
    for (auto _ : state) {
        B_KEY_OBJ pub = nullptr, pvt = nullptr;
        if (csr_genKey(&w.app, static_cast<int>(state.range(0)), kBase, &pub, &pvt))
            fail("csr_genKey");
        B_DestroyKeyObject(&pub);
        B_DestroyKeyObject(&pvt);
    }
}

constexpr const char kOpenssl[] = "/usr/bin/openssl";

void BM_OpensslGenpkey(benchmark::State &state) {
    std::string bits = "rsa_keygen_bits:" + std::to_string(state.range(0));
    double cpu = 0;
    for (auto _ : state)
        if (bench::run(
                {kOpenssl, "genpkey", "-algorithm", "RSA", "-pkeyopt", bits, "-out", "/dev/null"},
                cpu) != 0)
            fail("openssl genpkey");
}

void BM_OpensslStartOnly(benchmark::State &state) {
    double cpu = 0;
    for (auto _ : state)
        if (bench::run({kOpenssl, "version"}, cpu) != 0) fail("openssl version");
}

void BM_EvpKeygenInProcess(benchmark::State &state) {
    for (auto _ : state) {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY *key = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(state.range(0))) <= 0 ||
            EVP_PKEY_generate(ctx, &key) <= 0)
            fail("EVP_PKEY_generate");
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(ctx);
    }
}

void spread(benchmark::internal::Benchmark *b) {
    bench::spread(b, kRepetitions);
}

BENCHMARK(BM_KitKeyPair)->Arg(1024)->Arg(2048)->Apply(spread);
BENCHMARK(BM_CsrGenKey)->Arg(1024)->Arg(2048)->Apply(spread);
BENCHMARK(BM_OpensslGenpkey)->Arg(1024)->Arg(2048)->Apply(spread);
BENCHMARK(BM_OpensslStartOnly)->Apply(spread);
BENCHMARK(BM_EvpKeygenInProcess)->Arg(1024)->Arg(2048)->Apply(spread);

}  // namespace

BENCHMARK_MAIN();
