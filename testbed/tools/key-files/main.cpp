// key-files: a handset process that makes and uses the handset's key pair,
// for the simulated handset and for a person at a shell.
//
//   key-files genkey BASE BITS   the key pair and its three key files
//   key-files load TYPE PATH     loads a key file (1 public, 2 private)
//   key-files decrypt PATH       an encrypted file's data on standard output
//   key-files sign PATH          signs standard input (sha1WithRSAEncryption)
//                                with a private key file; the signature on
//                                standard output
//   key-files random N           N bytes from a new session's random object,
//                                in hex
//   key-files repeat             two generators seeded alike, so that the
//                                second repeats the first's output: the
//                                continuous test's failure
// The exit status is 0 when the library's call returned 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libcertstore/ber_files.h"
#include "libcertstore/random_provider.h"
#include "libcertstore/session.h"
#include "platform/crypto/certc.h"

namespace {

using namespace cryptoc;

int usage() {
    fprintf(stderr,
            "usage: key-files genkey BASE BITS | load TYPE PATH | decrypt PATH | sign PATH |\n"
            "                 random N | repeat\n");
    return 2;
}

struct Session {
    CsrAppContext app{};
    int status = csr_app_init(&app);
    ~Session() { cleanup_csr_app(&app.context); }
};

int genkey(const char *base, int bits) {
    Session s;
    if (s.status != 0) {
        printf("csr_app_init returned 0x%x\n", s.status);
        return 1;
    }
    B_KEY_OBJ pub = nullptr, pvt = nullptr;
    int r = csr_genKey(&s.app, bits, base, &pub, &pvt);
    printf("csr_genKey returned 0x%x\n", r);
    B_DestroyKeyObject(&pub);
    B_DestroyKeyObject(&pvt);
    return r == 0 ? 0 : 1;
}

int load(int type, const char *path) {
    B_KEY_OBJ key = nullptr;
    int r = csr_loadKey(type, &key, path);
    printf("csr_loadKey returned 0x%x\n", r);
    B_DestroyKeyObject(&key);
    return r == 0 ? 0 : 1;
}

int decrypt(const char *path) {
    ITEM data{};
    int r = getBERdataFromEncryptFile(&data, path);
    if (r != 0) {
        fprintf(stderr, "getBERdataFromEncryptFile returned 0x%x\n", r);
        return 1;
    }
    bool written = fwrite(data.data, 1, data.len, stdout) == data.len;
    memset(data.data, 0, data.len);
    free(data.data);
    return written ? 0 : 1;
}

int sign(const char *path) {
    std::string in;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) in.append(buf, n);
    B_KEY_OBJ key = nullptr;
    int r = csr_loadKey(CSR_KEY_PRIVATE, &key, path);
    B_ALGORITHM_OBJ alg = nullptr;
    unsigned char sig[512];
    unsigned int length = 0;
    if (r == 0) r = B_CreateAlgorithmObject(&alg);
    if (r == 0) r = B_SetAlgorithmInfo(alg, AI_SHA1WithRSAEncryption, nullptr);
    if (r == 0) r = B_SignInit(alg, key, FixedChooser, nullptr);
    if (r == 0)
        r = B_SignUpdate(alg, reinterpret_cast<const unsigned char *>(in.data()),
                         static_cast<unsigned>(in.size()), nullptr);
    if (r == 0) r = B_SignFinal(alg, sig, &length, sizeof sig, nullptr, nullptr);
    B_DestroyAlgorithmObject(&alg);
    B_DestroyKeyObject(&key);
    if (r != 0) {
        fprintf(stderr, "signing returned 0x%x\n", r);
        return 1;
    }
    return fwrite(sig, 1, length, stdout) == length ? 0 : 1;
}

int print_bytes(B_ALGORITHM_OBJ random, unsigned int n, const char *label) {
    std::string out(n, '\0');
    int r =
        B_GenerateRandomBytes(random, reinterpret_cast<unsigned char *>(out.data()), n, nullptr);
    printf("%s: status 0x%x, ", label, r);
    for (unsigned char c : out) printf("%02x", c);
    printf("\n");
    return r;
}

int random_bytes(unsigned int n) {
    Session s;
    B_ALGORITHM_OBJ random = nullptr;
    if (s.status != 0 || C_GetRandomObject(s.app.context, &random) != 0) return 1;
    return print_bytes(random, n, "random") == 0 ? 0 : 1;
}

int repeat() {
    unsigned char seed[] = "a generator stuck in one state";
    ITEM item{seed, sizeof seed - 1};
    SERVICE_FUNCS fa{}, fb{};
    SERVICE_HANDLE a = nullptr, b = nullptr;
    if (S_InitializeDefaultCSP(nullptr, &item, &fa, &a) != 0 ||
        S_InitializeDefaultCSP(nullptr, &item, &fb, &b) != 0)
        return 1;
    print_bytes(static_cast<DefaultCspHandle *>(a)->randomObject, 20, "first generator");
    int r = print_bytes(static_cast<DefaultCspHandle *>(b)->randomObject, 20, "second generator");
    Finalize(nullptr, a);
    Finalize(nullptr, b);
    return r == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "genkey" && argc == 4) return genkey(argv[2], atoi(argv[3]));
    if (cmd == "load" && argc == 4) return load(atoi(argv[2]), argv[3]);
    if (cmd == "decrypt" && argc == 3) return decrypt(argv[2]);
    if (cmd == "sign" && argc == 3) return sign(argv[2]);
    if (cmd == "random" && argc == 3) return random_bytes(static_cast<unsigned>(atoi(argv[2])));
    if (cmd == "repeat" && argc == 2) return repeat();
    return usage();
}
