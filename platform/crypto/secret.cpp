/*
 * Wipes secret memory through OPENSSL_cleanse, on its own or just before freeing a malloc'd
 * buffer.
 */
#include "platform/crypto/secret.h"

#include <openssl/crypto.h>

#include <cstdlib>

namespace crypto {

void cleanse(void *p, size_t n) noexcept {
    if (p && n) OPENSSL_cleanse(p, n);
}

void free_secret(void *p, size_t n) noexcept {
    if (!p) return;
    cleanse(p, n);
    free(p);
}

}  // namespace crypto
