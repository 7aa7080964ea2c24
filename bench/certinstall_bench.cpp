// Verifying and installing the handset's certificate, and writing one PKCS
// #12 file, against the openssl command line doing the same on the same
// files: "openssl verify" for VerifySignedCert, "openssl pkcs12 -export" with
// the same algorithms and iteration count for the export, both of them for
// the install. Runs inside the sandbox (scripts/bench): the device key and
// the certificate-file password need the configuration manager stand-in,
// started here, and the test bed's material.
//
// openssl's side is a whole process per operation, as a script on the
// handset would run it; its start alone ("openssl version") is measured too,
// so that its own work can be read off. OpenSSL's PKCS #12 writer called
// in-process with the same settings is the floor of the export.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/cfgmgr_standin.h"
#include "bench/program_runs.h"
#include "bench/ratio_reporter.h"
#include "lib4619/fips/device_key.h"
#include "libcertstore/ber_files.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/pkcs12_export.h"
#include "libcertstore/session.h"

namespace {

// kOpenssl is argv[0] of each openssl run. kWork takes the clear files both sides read. kBase is
// the stem handed to csr_genKey and kPkcs8 the encrypted key file read straight after it, so the
// two change together.
constexpr const char kOpenssl[] = "/usr/bin/openssl";
constexpr const char kWork[] = "/tmp/certinstall-bench";
constexpr const char kBase[] = "/flash0/sec/usr/keys/phoneKey";
constexpr const char kPkcs8[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS8";
constexpr const char kPfx[] = "/flash0/sec/usr/keys/bench.pfx";
// Both outputs repeat kWork's text, so a new work folder has to be entered here as well.
constexpr const char kOut[] = "/tmp/certinstall-bench/openssl.pfx";
constexpr const char kFloorOut[] = "/tmp/certinstall-bench/floor.pfx";
constexpr const char kBenchPassword[] = "bench-password-1";

// Ends the whole run instead of skipping one benchmark, because the benchmarks share the same
// files. Being noreturn, it lets callers use a pointer after the check without a further branch.
[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "certinstall_bench: %s failed\n", what);
    exit(1);
}

std::string work(const char *name) {
    return std::string(kWork) + "/" + name;
}

// Puts the program's path in front of args and waits for a zero exit status; anything else ends
// the run. The CPU figure bench::run asks for is dropped, as the comparison goes by wall-clock
// time.
void openssl(const std::vector<std::string> &args, const char *what) {
    std::vector<std::string> argv{kOpenssl};
    argv.insert(argv.end(), args.begin(), args.end());
    double cpu = 0;
    if (bench::run(argv, cpu) != 0) fail(what);
}

// Replaces what was at path; a short write ends the run, so no benchmark works on a cut-off file.
void save(const std::string &path, const void *data, size_t n) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, n, f) != n) fail(path.c_str());
    fclose(f);
}

// The handset's 2048-bit key pair, a CA of the openssl command line and the
// certificate it signed for the handset's key, each in the forms both sides
// read; the LSC set made of the same.
struct World {
    CfgMgrStandin standin{"certinstall_bench",
                          {HANDSET_SOURCE_DIR "/testbed/peers/cfgmgr/handset.fixture"}};
    // The steps feed one another: the key pair, its clear copies, the CA, a request signed by the
    // handset's key, the certificate, then the DER forms. Each openssl call reads files an earlier
    // step left.
    World() {
        mkdir(kWork, 0700);
        // openssl_export names this variable in -passout, so both sides protect their files with
        // the same password and openssl has nothing to prompt for.
        setenv("BENCH_PASS", kBenchPassword, 1);
        CsrAppContext app{};
        if (csr_app_init(&app) != 0) fail("csr_app_init");
        // The key objects are dropped at once: from here on the key is taken from the file at
        // kPkcs8.
        cryptoc::B_KEY_OBJ pub = nullptr, pvt = nullptr;
        if (csr_genKey(&app, 2048, kBase, &pub, &pvt) != 0) fail("csr_genKey");
        cryptoc::B_DestroyKeyObject(&pub);
        cryptoc::B_DestroyKeyObject(&pvt);
        cleanup_csr_app(&app.context);

        // The key comes back decrypted as DER. It goes out twice before the buffer is freed: in
        // clear for openssl, and encrypted again as the key of the LSC set.
        ITEM der{};
        if (getBERdataFromEncryptFile(&der, kPkcs8) != 0) fail("reading the key");
        save(work("handset.der"), der.data, der.len);
        if (WriteDataToEncryptFile(der.data, static_cast<int>(der.len),
                                   "/flash0/sec/lsc0/phoneKey.pvtPKCS8") != 0)
            fail("the LSC key");
        memset(der.data, 0, der.len);
        free(der.data);
        // The PEM form serves openssl's -inkey and PEM_read_PrivateKey in the in-process floor.
        openssl({"pkey", "-inform", "DER", "-in", work("handset.der"), "-out", work("handset.pem")},
                "the PEM key");

        // -nodes leaves the CA key without a pass phrase, so signing below runs unattended.
        // CA:true marks the certificate as an issuer, which verification of the chain depends on.
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", work("ca.key"), "-out",
                 work("ca.pem"), "-subj", "/C=US/O=Velto/CN=Velto Bench CA", "-days", "3650",
                 "-addext", "basicConstraints=critical,CA:true"},
                "the CA");
        // The request is made with the handset's own key, so the signed certificate matches it; a
        // PKCS #12 export refuses a key and certificate that do not belong together.
        openssl({"req", "-new", "-key", work("handset.der"), "-keyform", "DER", "-subj",
                 "/C=US/O=Velto/CN=handset-0042", "-out", work("phone.csr")},
                "the request");
        // -CAcreateserial makes the serial number file this new CA does not have yet.
        openssl({"x509", "-req", "-in", work("phone.csr"), "-CA", work("ca.pem"), "-CAkey",
                 work("ca.key"), "-CAcreateserial", "-days", "730", "-out", work("phone.pem")},
                "signing");
        // The library's calls are given the DER copies (.cer), openssl the PEM ones; the
        // certificates are the same.
        openssl({"x509", "-in", work("ca.pem"), "-outform", "DER", "-out", work("ca.cer")}, "DER");
        openssl({"x509", "-in", work("phone.pem"), "-outform", "DER", "-out", work("phone.cer")},
                "DER");
        // This and the root below join the key written earlier in lsc0, completing the set.
        openssl({"x509", "-in", work("phone.pem"), "-outform", "DER", "-out",
                 "/flash0/sec/lsc0/phone.crt"},
                "the LSC certificate");
        openssl(
            {"x509", "-in", work("ca.pem"), "-outform", "DER", "-out", "/flash0/sec/lsc0/root.cer"},
            "the LSC root");
    }
};

// Built on the first call and kept until exit. Benchmarks that need it call it before their timing
// loop, so making keys and certificates is not counted.
World &world() {
    static World w;
    return w;
}

// For library calls that return 0 on success. It writes to stderr, which QuietStdout leaves alone,
// so a failure still shows from inside a quiet benchmark.
void check(int r, const char *what) {
    if (r != 0) {
        fprintf(stderr, "certinstall_bench: %s returned 0x%x\n", what, static_cast<unsigned>(r));
        exit(1);
    }
}

// Every CopyFile prints its result; a benchmark's report should not drown.
struct QuietStdout {
    // Taken before the constructor's body puts /dev/null on descriptor 1; the destructor needs it
    // to bring the real output back.
    int saved = dup(1);
    QuietStdout() {
        // Text already buffered belongs to the real output and has to leave before the switch.
        fflush(stdout);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        // The reverse: lines still buffered from the library must go to /dev/null before
        // descriptor 1 is restored, or they would surface in the report.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void BM_VerifySignedCert(benchmark::State &state) {
    world();
    QuietStdout quiet;
    std::string cert = work("phone.cer"), ca = work("ca.cer");
    for (auto _ : state) check(VerifySignedCert(cert.c_str(), ca.c_str()), "VerifySignedCert");
}

// The counterpart is BM_OpensslVerifyAndExport. Each iteration installs the same certificate
// again.
void BM_ImportSignedCertificate(benchmark::State &state) {
    world();
    QuietStdout quiet;
    std::string cert = work("phone.cer"), ca = work("ca.cer");
    for (auto _ : state)
        check(ImportSignedCertificate(cert.c_str(), ca.c_str()), "ImportSignedCertificate");
}

// The context is opened and cleaned up outside the loop, so only the export is timed. Password and
// certificates are those openssl_export uses, though the key is given as the encrypted kPkcs8 and
// not as clear PEM.
void BM_ExportKeyAndCertsToPKCS12(benchmark::State &state) {
    world();
    QuietStdout quiet;
    CsrAppContext app{};
    check(csr_app_init(&app), "csr_app_init");
    std::string cert = work("phone.cer"), ca = work("ca.cer");
    for (auto _ : state)
        check(ExportKeyAndCertsToPKCS12(app.context, kBenchPassword, cert.c_str(), kPkcs8,
                                        ca.c_str(), kPfx),
              "ExportKeyAndCertsToPKCS12");
    cleanup_csr_app(&app.context);
}

void BM_Convert_LSC_To_PKCS12(benchmark::State &state) {
    world();
    QuietStdout quiet;
    for (auto _ : state) check(Convert_LSC_To_PKCS12(1), "Convert_LSC_To_PKCS12");
}

void openssl_verify() {
    openssl({"verify", "-CAfile", work("ca.pem"), work("phone.pem")}, "openssl verify");
}

// The algorithms and the count of 2048 have to stay equal to those in BM_Pkcs12CreateInProcess, or
// the table in main compares different amounts of key derivation.
void openssl_export() {
    openssl({"pkcs12",    "-export",
             "-in",       work("phone.pem"),
             "-inkey",    work("handset.pem"),
             "-certfile", work("ca.pem"),
             "-keypbe",   "PBE-SHA1-3DES",
             "-certpbe",  "PBE-SHA1-3DES",
             "-macalg",   "sha1",
             "-iter",     "2048",
             "-passout",  "env:BENCH_PASS",
             "-out",      kOut},
            "openssl pkcs12 -export");
}

void BM_OpensslVerify(benchmark::State &state) {
    world();
    for (auto _ : state) openssl_verify();
}

void BM_OpensslPkcs12Export(benchmark::State &state) {
    world();
    for (auto _ : state) openssl_export();
}

// Two processes, one after the other; the starts value of 2 in main's table relies on this.
void BM_OpensslVerifyAndExport(benchmark::State &state) {
    world();
    for (auto _ : state) {
        openssl_verify();
        openssl_export();
    }
}

// Needs no world(): "version" reads none of its files, so little besides starting and ending the
// process is timed.
void BM_OpensslStartOnly(benchmark::State &state) {
    for (auto _ : state) openssl({"version"}, "openssl version");
}

// OpenSSL's PKCS #12 writer in this process with the same settings, from
// the key and certificates already parsed, written to a file.
void BM_Pkcs12CreateInProcess(benchmark::State &state) {
    world();
    auto load = [](const std::string &path) {
        FILE *f = fopen(path.c_str(), "r");
        if (!f) fail(path.c_str());
        X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        fclose(f);
        if (!x) fail(path.c_str());
        return x;
    };
    // Parsed once before the loop, so the floor holds no file reading or PEM decoding.
    X509 *cert = load(work("phone.pem")), *ca = load(work("ca.pem"));
    FILE *kf = fopen(work("handset.pem").c_str(), "r");
    EVP_PKEY *key = kf ? PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr) : nullptr;
    if (kf) fclose(kf);
    if (!key) fail("the PEM key");
    STACK_OF(X509) *cas = sk_X509_new_null();
    // The stack now owns ca, which sk_X509_pop_free releases at the end; cert stays outside it and
    // is freed by itself.
    sk_X509_push(cas, ca);
    const int nid = NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
    for (auto _ : state) {
        // The MAC count of -1 makes PKCS12_create leave the MAC out. PKCS12_set_mac then adds one
        // with SHA-1, a fresh 20-byte salt and 2048 rounds, matching openssl_export whatever the
        // library's default digest is.
        PKCS12 *p12 = PKCS12_create(kBenchPassword, nullptr, key, cert, cas, nid, nid, 2048, -1, 0);
        if (!p12 || !PKCS12_set_mac(p12, kBenchPassword, -1, nullptr, 20, 2048, EVP_sha1()))
            fail("PKCS12_create");
        // Starting from null, i2d_PKCS12 allocates the buffer itself, hence OPENSSL_free and not
        // free.
        unsigned char *der = nullptr;
        int n = i2d_PKCS12(p12, &der);
        save(kFloorOut, der, static_cast<size_t>(n));
        OPENSSL_free(der);
        PKCS12_free(p12);
    }
    sk_X509_pop_free(cas, X509_free);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// Real time, because openssl's work happens in child processes whose CPU time this process's own
// clock does not include.
#define CERTINSTALL_BENCHMARK(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
CERTINSTALL_BENCHMARK(BM_VerifySignedCert);
CERTINSTALL_BENCHMARK(BM_OpensslVerify);
CERTINSTALL_BENCHMARK(BM_ImportSignedCertificate);
CERTINSTALL_BENCHMARK(BM_OpensslVerifyAndExport);
CERTINSTALL_BENCHMARK(BM_ExportKeyAndCertsToPKCS12);
CERTINSTALL_BENCHMARK(BM_Convert_LSC_To_PKCS12);
CERTINSTALL_BENCHMARK(BM_OpensslPkcs12Export);
CERTINSTALL_BENCHMARK(BM_Pkcs12CreateInProcess);
CERTINSTALL_BENCHMARK(BM_OpensslStartOnly);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    // Times are looked up by benchmark name, so the names in the table below must match the
    // registered functions exactly.
    auto &t = r.ms;
    double start = t["BM_OpensslStartOnly"];
    // openssl's side of the install is two processes, so two starts.
    const struct {
        const char *ours, *openssl;
        int starts;
        // Null where there is no in-process counterpart; the last column then stays blank.
        const char *floor;
    } pairs[] = {
        {"BM_VerifySignedCert", "BM_OpensslVerify", 1, nullptr},
        {"BM_ImportSignedCertificate", "BM_OpensslVerifyAndExport", 2, nullptr},
        {"BM_ExportKeyAndCertsToPKCS12", "BM_OpensslPkcs12Export", 1, "BM_Pkcs12CreateInProcess"},
        {"BM_Convert_LSC_To_PKCS12", "BM_OpensslPkcs12Export", 1, "BM_Pkcs12CreateInProcess"},
    };
    printf("\nopenssl's process start alone: %.2f ms\n", start);
    printf("%-30s %9s %-26s %9s %8s %16s %12s\n", "ours", "ms", "openssl", "ms", "ratio",
           "minus its starts", "/ in-process");
    for (const auto &p : pairs) {
        double ours = t[p.ours], theirs = t[p.openssl];
        // A benchmark that did not run, for instance under a filter, has no time to compare, so
        // its row is left out.
        if (ours <= 0 || theirs <= 0) continue;
        // With openssl at 20 ms, a start of 4 ms and two starts, 12 ms of work remain; 3 ms on our
        // side then prints as 0.15x of the whole and 0.25x of the work.
        double work = theirs - p.starts * start;
        char floor[32] = "";
        if (p.floor && t[p.floor] > 0) snprintf(floor, sizeof floor, "%.2fx", ours / t[p.floor]);
        // The + 3 skips "BM_". When the measured starts use up openssl's whole time, the ratio
        // prints as 0.00x instead of a negative or infinite figure.
        printf("%-30s %9.2f %-26s %9.2f %7.2fx %15.2fx %12s\n", p.ours + 3, ours, p.openssl + 3,
               theirs, ours / theirs, work > 0 ? ours / work : 0.0, floor);
    }
    benchmark::Shutdown();
    return 0;
}
