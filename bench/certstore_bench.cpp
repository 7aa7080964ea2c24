// Encrypting and decrypting 1 MiB: the buffer functions, the device-key file
// writer and reader, and the in-place pass-phrase conversions, against the
// openssl command line doing AES-128-CBC on the same bytes with the same key
// and IV. Runs inside the sandbox (scripts/bench): the device key needs the
// configuration manager stand-in, started here, and the test bed's material.
//
// openssl's side is a whole process per operation, as a script on the
// handset would run it: its start is measured on its own (an empty input) so
// that its cipher work alone can be read off too; OpenSSL's cipher called
// in-process is the floor nothing can go under.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/cfgmgr_standin.h"
#include "bench/ratio_reporter.h"
#include "lib4619/fips/device_key.h"
#include "libcertstore/encrypted_file.h"

// POSIX leaves this declaration to the program; openssl_enc hands it on so that the child gets
// this process's environment.
extern char **environ;

namespace {

// 1048576 bytes, a multiple of the 16-byte AES block, so padding adds a whole block: openssl turns
// kPlain into 1048592 bytes.
constexpr size_t kSize = 1 << 20;
constexpr const char kPhrase[] = "benchmark phrase";
// kDeviceFile is encrypted under the device key, kPhraseFile under kPhrase. kPlain, kBody and
// kEmpty are openssl's inputs, written once by World; kOut is overwritten by each openssl run.
constexpr const char kDeviceFile[] = "/flash0/sec/usr/keys/bench.secret";
constexpr const char kPhraseFile[] = "/flash0/sec/usr/misc/bench.cfg";
constexpr const char kPlain[] = "/flash0/sec/usr/misc/bench.plain";
constexpr const char kBody[] = "/flash0/sec/usr/misc/bench.body";
constexpr const char kEmpty[] = "/flash0/sec/usr/misc/bench.empty";
constexpr const char kOut[] = "/flash0/sec/usr/misc/bench.out";

void save(const char *path, const void *data, size_t n) {
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(data, 1, n, f) != n) {
        fprintf(stderr, "certstore_bench: cannot write %s\n", path);
        exit(1);
    }
    fclose(f);
}

// Two digits per byte with the leading zero kept, 0x0a giving "0a", so 16 bytes make the 32 digits
// openssl expects for -K and -iv.
std::string hex(const unsigned char *p, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

struct World {
    // Initialized before the constructor's body, which asks for the device key in its first call.
    CfgMgrStandin standin{"certstore_bench",
                          {HANDSET_SOURCE_DIR "/testbed/peers/cfgmgr/handset.fixture"}};
    std::vector<unsigned char> plain;  // the data and its 0x00
    // Allocated by getEncryptKeyUsingPhrase and kept for the whole run, since the buffer
    // benchmarks and evp read it directly.
    unsigned char *record = nullptr;   // the phrase's key record
    int recordLength = 0;
    // The same key and IV as in record, in the form the command line takes.
    std::string keyHex, ivHex;

    World() {
        unsigned char *probe = nullptr;
        int length = 0;
        // Asked for only to find out early whether there is a device key. The file benchmarks do
        // not look at their calls' results, so without this check they could time failures.
        if (GetSystemEncryptKey(kDeviceFile, &probe, &length) != 0) {
            fprintf(stderr, "certstore_bench: no device key (stand-in or material missing)\n");
            exit(1);
        }
        free(probe);

        plain.resize(kSize + 1);
        // Cut to a byte, i * 7 alone would repeat in every 4096-byte page; i / 4096 shifts each
        // page by one. Byte 0 is 0, while byte 4096 is 28672 + 1 = 0x7001, stored as 0x01.
        for (size_t i = 0; i < kSize; ++i) plain[i] = static_cast<unsigned char>(i * 7 + i / 4096);
        plain[kSize] = 0;
        getEncryptKeyUsingPhrase(kPhrase, &record, &recordLength);
        // The record holds the IV in its first 16 bytes and the key in the next 16; evp relies on
        // the same layout.
        ivHex = hex(record, 16);
        keyHex = hex(record + 16, 16);

        // Without the closing 0x00, which only the in-process side adds to its input.
        save(kPlain, plain.data(), kSize);
        save(kEmpty, "", 0);
        unsigned char *c = nullptr;
        int cl = 0;
        // The cipher text openssl decrypts is the library's own, so both sides undo the same
        // bytes.
        EncryptData(plain.data(), kSize, record, recordLength, &c, &cl);
        save(kBody, c, static_cast<size_t>(cl));
        free(c);
        WriteDataToEncryptFile(plain.data(), kSize, kDeviceFile);
    }
};

// Built on first use and shared by all the benchmarks, so they work with one key record and one
// set of input files.
World &world() {
    static World w;
    return w;
}

// "openssl enc" from in to out, one process, waited for.
void openssl_enc(bool decrypt, const char *in, const char *out) {
    World &w = world();
    // With -K and -iv given, openssl derives no key and writes no salt header: the output is the
    // bare cipher text, comparable with the other sides.
    std::vector<std::string> args{"openssl",
                                  "enc",
                                  decrypt ? "-d" : "-e",
                                  "-aes-128-cbc",
                                  "-K",
                                  w.keyHex,
                                  "-iv",
                                  w.ivHex,
                                  "-in",
                                  in,
                                  "-out",
                                  out};
    // argv points into the strings of args, so args must be complete before this and stay alive
    // until the spawn.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    // posix_spawnp finds the end of the arguments by this null.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "certstore_bench: cannot start openssl\n");
        exit(1);
    }
    int status = 0;
    // Waiting inside the timed call makes an iteration cover the process's whole life, from start
    // to exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "certstore_bench: openssl enc failed\n");
        exit(1);
    }
}

// Counts 1 MiB of plain text per iteration in both directions and leaves the padding out, so
// encryption and decryption rates compare directly.
void bytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_EncryptData(benchmark::State &state) {
    World &w = world();
    for (auto _ : state) {
        unsigned char *out = nullptr;
        int n = 0;
        EncryptData(w.plain.data(), kSize, w.record, w.recordLength, &out, &n);
        // The library allocates a new buffer on each call; that and its release are part of the
        // measured cost.
        free(out);
    }
    bytes(state);
}

void BM_DecryptData(benchmark::State &state) {
    World &w = world();
    unsigned char *cipher = nullptr;
    int cl = 0;
    // Encrypted once before the loop, so only decryption is timed.
    EncryptData(w.plain.data(), kSize, w.record, w.recordLength, &cipher, &cl);
    for (auto _ : state) {
        unsigned char *out = nullptr;
        int n = 0;
        // The length passed is one less than the one EncryptData reported.
        DecryptData(cipher, cl - 1, w.record, w.recordLength, &out, &n);
        free(out);
    }
    free(cipher);
    bytes(state);
}

void BM_WriteDataToEncryptFile(benchmark::State &state) {
    World &w = world();
    for (auto _ : state) WriteDataToEncryptFile(w.plain.data(), kSize, kDeviceFile);
    bytes(state);
}

void BM_ReadDataFromEncryptFile(benchmark::State &state) {
    world();
    // Written here, so the reader does not depend on what another benchmark left in the file.
    WriteDataToEncryptFile(world().plain.data(), kSize, kDeviceFile);
    for (auto _ : state) {
        unsigned char *out = nullptr;
        int n = 0;
        ReadDataFromEncryptFile(&out, &n, kDeviceFile);
        free(out);
    }
    bytes(state);
}

void BM_EncryptFile(benchmark::State &state) {
    World &w = world();
    for (auto _ : state) {
        // EncryptFile converts in place, so the plain text has to be put back each time, or the
        // next iteration would encrypt its own output. The clock stands still meanwhile.
        state.PauseTiming();
        save(kPhraseFile, w.plain.data(), kSize);
        state.ResumeTiming();
        EncryptFile(kPhraseFile, kPhrase);
    }
    bytes(state);
}

void BM_DecryptFile(benchmark::State &state) {
    World &w = world();
    for (auto _ : state) {
        // Decryption in place uses up its input: each iteration needs a newly encrypted file, and
        // both steps that make it stay out of the timing.
        state.PauseTiming();
        save(kPhraseFile, w.plain.data(), kSize);
        EncryptFile(kPhraseFile, kPhrase);
        state.ResumeTiming();
        DecryptFile(kPhraseFile, kPhrase);
    }
    bytes(state);
}

void BM_OpensslEncrypt(benchmark::State &state) {
    for (auto _ : state) openssl_enc(false, kPlain, kOut);
    bytes(state);
}

void BM_OpensslDecrypt(benchmark::State &state) {
    for (auto _ : state) openssl_enc(true, kBody, kOut);
    bytes(state);
}

// No byte rate here, as the input is empty; main subtracts this time to get at openssl's cipher
// work.
void BM_OpensslStartOnly(benchmark::State &state) {
    for (auto _ : state) openssl_enc(false, kEmpty, kOut);
}

// OpenSSL's AES-128-CBC over the same bytes, in this process, nothing else.
void evp(benchmark::State &state, int enc) {
    World &w = world();
    // in has room for the longer case, the cipher text. When decrypting, EVP_CipherUpdate may need
    // one block more than its input, kSize + 16 + 16, which gives out its kSize + 32.
    std::vector<unsigned char> in(kSize + 16), out(kSize + 32);
    if (enc) {
        memcpy(in.data(), w.plain.data(), kSize + 1);
    } else {
        unsigned char *c = nullptr;
        int cl = 0;
        EncryptData(w.plain.data(), kSize, w.record, w.recordLength, &c, &cl);
        memcpy(in.data(), c, static_cast<size_t>(cl));
        free(c);
    }
    // Encrypting takes the data and its 0x00, 1048577 bytes, which padding brings to 1048592, or
    // kSize + 16: exactly the length decrypting starts from.
    int inLength = enc ? static_cast<int>(kSize) + 1 : static_cast<int>(kSize) + 16;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int a = 0, b = 0;
        // Set up anew in each iteration, because a finished context cannot go on and CBC has to
        // start from the IV again. Key and IV come from the record, the IV first.
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, w.record + 16, w.record, enc);
        EVP_CipherUpdate(ctx, out.data(), &a, in.data(), inLength);
        // The last block is written behind the a bytes already put out.
        EVP_CipherFinal_ex(ctx, out.data() + a, &b);
        // Nothing reads out, so this keeps the compiler from treating the result as unneeded.
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    bytes(state);
}
void BM_EvpEncryptInProcess(benchmark::State &state) {
    evp(state, 1);
}
void BM_EvpDecryptInProcess(benchmark::State &state) {
    evp(state, 0);
}

// Wall-clock time, since openssl's cipher work is done in another process and would be missing
// from this one's CPU time.
#define CERTSTORE_BENCHMARK(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
// BM_EncryptData comes first and builds World ahead of its loop; openssl_enc calls world() from
// within the timed loops, so it should find it ready.
CERTSTORE_BENCHMARK(BM_EncryptData);
CERTSTORE_BENCHMARK(BM_DecryptData);
CERTSTORE_BENCHMARK(BM_WriteDataToEncryptFile);
CERTSTORE_BENCHMARK(BM_ReadDataFromEncryptFile);
CERTSTORE_BENCHMARK(BM_EncryptFile);
CERTSTORE_BENCHMARK(BM_DecryptFile);
CERTSTORE_BENCHMARK(BM_OpensslEncrypt);
CERTSTORE_BENCHMARK(BM_OpensslDecrypt);
CERTSTORE_BENCHMARK(BM_OpensslStartOnly);
CERTSTORE_BENCHMARK(BM_EvpEncryptInProcess);
CERTSTORE_BENCHMARK(BM_EvpDecryptInProcess);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    auto &t = r.ms;
    double start = t["BM_OpensslStartOnly"];
    printf(
        "\nopenssl enc, 1 MiB: encrypt %.2f ms, decrypt %.2f ms; of which its process start "
        "%.2f ms\n",
        t["BM_OpensslEncrypt"], t["BM_OpensslDecrypt"], start);
    // Encrypting calls are set against openssl's and EVP's encryption, decrypting ones against
    // decryption. The strings are keys into t and must equal the registered names.
    const struct {
        const char *ours, *openssl, *evp;
    } pairs[] = {
        {"BM_EncryptData", "BM_OpensslEncrypt", "BM_EvpEncryptInProcess"},
        {"BM_DecryptData", "BM_OpensslDecrypt", "BM_EvpDecryptInProcess"},
        {"BM_WriteDataToEncryptFile", "BM_OpensslEncrypt", "BM_EvpEncryptInProcess"},
        {"BM_ReadDataFromEncryptFile", "BM_OpensslDecrypt", "BM_EvpDecryptInProcess"},
        {"BM_EncryptFile", "BM_OpensslEncrypt", "BM_EvpEncryptInProcess"},
        {"BM_DecryptFile", "BM_OpensslDecrypt", "BM_EvpDecryptInProcess"},
    };
    printf("%-28s %9s %13s %22s %14s\n", "ours (1 MiB)", "ms", "/ openssl enc",
           "/ openssl minus start", "/ in-process");
    for (const auto &p : pairs) {
        double ours = t[p.ours], theirs = t[p.openssl];
        // Without both times there is no ratio, so the row is skipped.
        if (ours <= 0 || theirs <= 0) continue;
        // At 2 ms against openssl's 8 ms with a 4 ms start, the columns show 0.25x and 0.50x. If
        // the start takes up all of openssl's time, the second prints 0.00x. The + 3 drops "BM_"
        // from the name.
        printf("%-28s %9.3f %12.2fx %21.2fx %13.2fx\n", p.ours + 3, ours, ours / theirs,
               theirs - start > 0 ? ours / (theirs - start) : 0.0, ours / t[p.evp]);
    }
    benchmark::Shutdown();
    return 0;
}
