/* A handset process of the simplest kind, built against an installed tree
 * with nothing but what pkg-config says: it uses each library once, asks the
 * fetch daemon for a file through the requester routine it compiled in, and
 * says where the loader found the libraries.
 *
 *   handset-program SRCFILE DSTFILE
 *
 * Prints one line per step; exits 0 when every step went as it should. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fetchd/requester/fetch_request.h"
#include "lib4619/store/utilvar.h"
#include "libcertstore/encrypted_file.h"

static const char *loaded_from(void *symbol) {
    Dl_info info;
    if (dladdr(symbol, &info) == 0 || info.dli_fname == NULL) return "(unknown)";
    return info.dli_fname;
}

/* The utility block in System V shared memory: a value written and read
 * back under the block's semaphore. A block another process made stays. */
static int utility_block(void) {
    int created = initGUtilVarStruct();
    int32_t value = 0;
    int ok = setGUtilVarIntVal(3, 0, 4619) == 0 && getGUtilVarVal(3, 0, &value) == 0;
    printf("utility block: %d\n", (int)value);
    if (created == 1) rmGUtilVarStruct();
    return ok && value == 4619;
}

/* A secret encrypted under a pass phrase's key and decrypted again, through
 * libcertstore and the crypto library beneath it. */
static int secret(void) {
    static const char text[] = "handset secret";
    unsigned char *key = NULL, *sealed = NULL, *opened = NULL;
    int keyLen = 0, sealedLen = 0, openedLen = 0, ok = 0;
    if (getEncryptKeyUsingPhrase("install check", &key, &keyLen) == 0 &&
        EncryptData((const unsigned char *)text, (int)strlen(text), key, keyLen, &sealed,
                    &sealedLen) == 0 &&
        DecryptData(sealed, sealedLen - 1, key, keyLen, &opened, &openedLen) == 0) {
        printf("secret: %d bytes sealed, opened \"%.*s\"\n", sealedLen, (int)strlen(text),
               (const char *)opened);
        ok = strncmp((const char *)opened, text, strlen(text)) == 0;
    }
    free(key);
    free(sealed);
    free(opened);
    return ok;
}

/* One request to the fetch daemon, waiting for its reply. */
static int fetch(const char *src, const char *dst) {
    int status = -1;
    int result = GetFileUsingTFTPWithPriority(src, dst, 1, 1, 0, 5, &status);
    printf("requester: %d, status %d\n", result, status);
    if (status >= 0 && status < FETCH_STATUS_TEXTS)
        printf("status text: %s\n", fetchStatusText[status]);
    return result == 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SRCFILE DSTFILE\n", argv[0]);
        return 2;
    }
    int ok = utility_block();
    ok &= secret();
    ok &= fetch(argv[1], argv[2]);
    printf("lib4619: %s\n", loaded_from((void *)initGUtilVarStruct));
    printf("libcertstore: %s\n", loaded_from((void *)EncryptData));
    return ok ? 0 : 1;
}
