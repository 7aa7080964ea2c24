// The handset's RSA key pair: generated with the session's random object and
// written as its three key files.
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/config/status.h"
#include "libcertstore/file_replace.h"
#include "libcertstore/key_files.h"
#include "libcertstore/session.h"

int g_setExitHandler = 0;

namespace {

using namespace cryptoc;

// The three key file paths of a base path, each in the 256 bytes the
// format "%s.%s" has always been given. A base path too long for them is
// refused whole rather than cut into another file's name.
struct KeyPaths {
    char pub[256];
    char pkcs8[256];
    char pkcs1[256];

    // All three names must fit or none is used. The longest suffix with its dot takes 9 characters
    // and the terminator one, so a base path may have at most 246 characters, although the .pub
    // name alone would still fit at 251.
    bool compose(const char *base) {
        return compose_one(pub, base, "pub") && compose_one(pkcs8, base, "pvtPKCS8") &&
               compose_one(pkcs1, base, "pvtPKCS1");
    }

  private:
    static bool compose_one(char (&out)[256], const char *base, const char *suffix) {
        // snprintf returns the length the full name would have had, so a result of 256 or more
        // means it was cut, and a negative one means the formatting failed.
        int n = snprintf(out, sizeof out, "%s.%s", base, suffix);
        return n > 0 && static_cast<size_t>(n) < sizeof out;
    }
};

// The kit reads a chooser up to its null entry, so that entry must stay last.
const B_ALGORITHM_METHOD *const kKeyGenChooser[] = {&AM_RSA_KEY_GEN, nullptr};

}  // namespace

void exit_Handler(void) {
    setCertGenerationStatus(0);
}

void certstore::register_exit_handler() noexcept {
    // atexit runs a handler once for each registration, so the flag keeps later key generations
    // from adding it again.
    if (g_setExitHandler == 0) {
        atexit(exit_Handler);
        g_setExitHandler = 1;
    }
}

int generateRSAkeyPair(int bits, B_ALGORITHM_OBJ random, B_KEY_OBJ *pub, B_KEY_OBJ *pvt,
                       A_SURRENDER_CTX *surrender) noexcept {
    // Returns before anything is created or destroyed. Past this point a failure destroys both key
    // objects, so the caller must not go on using them.
    if (!pub || !pvt) return E_INVALID_PARAMETER;
    certstore::register_exit_handler();
    // The public exponent with its most significant byte first: 1 * 65536 + 0 * 256 + 1 = 65537.
    unsigned char exponent[] = {0x01, 0x00, 0x01};
    // params only points to exponent, so both stay in scope until the key pair has been generated.
    A_RSA_KEY_GEN_PARAMS params{static_cast<unsigned int>(bits), {exponent, sizeof exponent}};
    B_ALGORITHM_OBJ gen = nullptr;
    // Each later step runs only when the one before returned 0, so status keeps the first failure
    // and every outcome reaches the cleanup below.
    int status = B_CreateAlgorithmObject(&gen);
    if (status != 0) {
        syslog(LOG_ERR, "generateRSAkeyPair: B_CreateAlgorithObject failed");
    } else if ((status = B_SetAlgorithmInfo(gen, AI_RSAKeyGen, &params)) != 0) {
        syslog(LOG_ERR, "generateRSAkeyPair: B_SetAlgorithmInfo failed");
    } else if ((status = B_GenerateInit(gen, kKeyGenChooser, surrender)) != 0) {
        syslog(LOG_ERR, "generateRSAkeyPair: B_GenerateInit failed");
    } else {
        syslog(LOG_INFO, "generateRSAkeyPair: generating RSA keypair for %d bits", bits);
        status = B_GenerateKeyPair(gen, *pub, *pvt, random, surrender);
        if (status != 0)
            syslog(LOG_ERR, "generateRSAkeyPair: B_GenerateKeyPair failed");
        else
            syslog(LOG_INFO, "generateRSAkeyPair: B_GenerateKeyPair ok");
    }
    B_DestroyAlgorithmObject(&gen);
    if (status != 0) {
        B_DestroyKeyObject(pub);
        B_DestroyKeyObject(pvt);
    }
    return status;
}

int csr_genKey(CsrAppContext *app, int bits, const char *basePath, B_KEY_OBJ *pub,
               B_KEY_OBJ *pvt) noexcept {
    syslog(LOG_ERR, "csr_genKey: will try %d times with timeout <%d> sec", 1, 0);
    // Must come first, since the lines after it write through pub and pvt.
    if (!app || !pub || !pvt) {
        syslog(LOG_ERR, "genKey: null args");
        return 1;
    }
    *pub = nullptr;
    *pvt = nullptr;
    if (bits != CSR_KEY_BITS_512 && bits != CSR_KEY_BITS_1024 && bits != CSR_KEY_BITS_2048) {
        syslog(LOG_ERR, "csr_genkey: unsupported key size <%d>, should be 512/1024/2048", bits);
        return 1;
    }
    if (!basePath) {
        syslog(LOG_ERR, "genKey: null key file names");
        return 1;
    }
    // The names are settled before any key object exists, so a base path that is too long is
    // refused without spending time on a key generation.
    KeyPaths paths;
    if (!paths.compose(basePath)) {
        // The precision limits the logged path to its first 64 characters.
        syslog(LOG_ERR, "genKey: key file names too long for <%.*s...>", 64, basePath);
        return 1;
    }

    int status = B_CreateKeyObject(pub);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: B_CreateKeyObject failed for pub");
        return status;
    }
    status = B_CreateKeyObject(pvt);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: B_CreateKeyObject failed for pvt");
        return status;
    }
    B_ALGORITHM_OBJ random = nullptr;
    status = C_GetRandomObject(app->context, &random);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: C_getRandomObject failed");
        return status;
    }

    syslog(LOG_INFO, "genKey: last try, so let run to completion");
    syslog(LOG_INFO, "genKey: generating <%d> bit RSA keypair\n\r", bits);
    // The null surrender context gives the kit no callback through which to interrupt the
    // generation, so this call blocks until it ends.
    status = generateRSAkeyPair(bits, random, pub, pvt, nullptr);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: generateRSAkeyPair failed");
        return status;
    }
    syslog(LOG_INFO, "genKey: generateRSAkeyPair ok");

    // The three files are one key pair: each is written and flushed beside
    // the old one first, and only then do they go in place, so a flash
    // without room for all of them keeps the old pair whole and matching.
    certstore::FileReplacement pubFile, pkcs8File, pkcs1File;
    // From here on an early return is enough to undo the staging: the destructors of the three
    // FileReplacement objects remove their temporary files, and the existing key files stay as
    // they were.
    status = certstore::stage_key_file(CSR_KEY_PUBLIC, *pub, paths.pub, pubFile);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: SaveEncryptKeyToFile failed for pub key");
        return status;
    }
    syslog(LOG_DEBUG, "PKCS8 PATH=%s", paths.pkcs8);
    status = certstore::stage_key_file(CSR_KEY_PRIVATE, *pvt, paths.pkcs8, pkcs8File);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: SaveEncryptKeyToFile failed for pkcs8 pvt key");
        return status;
    }
    syslog(LOG_DEBUG, "%s", paths.pkcs1);
    status = certstore::stage_pkcs1_key_file(app->context, *pvt, paths.pkcs1, pkcs1File);
    if (status != 0) {
        syslog(LOG_ERR, "genKey: savePKCS1KeyToFile failed for pkcs1 pvt key");
        return status;
    }

    // Holds references because a FileReplacement cannot be copied; the commits must act on the
    // very objects staged above.
    const struct {
        certstore::FileReplacement &file;
        const char *path;
        const char *failed;
        const char *saved;
    } steps[] = {
        {pubFile, paths.pub, "genKey: SaveEncryptKeyToFile failed for pub key", "public key"},
        {pkcs8File, paths.pkcs8, "genKey: SaveEncryptKeyToFile failed for pkcs8 pvt key",
         "pkcs8 private key"},
        {pkcs1File, paths.pkcs1, "genKey: savePKCS1KeyToFile failed for pkcs1 pvt key",
         "pkcs1 private key"},
    };
    // The staging has already flushed and closed each file, so a commit here has only the rename
    // left that can fail. At the first failure the loop ends, and the destructors remove the
    // temporary files not yet renamed.
    for (const auto &step : steps) {
        if (!step.file.commit()) {
            // %m prints errno as commit left it, so no other call may come between the two.
            syslog(LOG_ERR, "WriteDataToEncryptFile: cannot put the new file in place, %s: %m",
                   step.path);
            syslog(LOG_ERR, "%s", step.failed);
            return 1;
        }
        syslog(LOG_INFO, "genKey: saved %s to <%s>", step.saved, step.path);
    }
    return 0;
}
