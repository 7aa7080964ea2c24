// OpenSSL offers the bare SHA-1 compression only through its low-level
// SHA-1 interface, deprecated since 3.0 but present in every 3.x: the EVP
// digests always pad the message, which G must not. This one file is built
// against that interface (see CMakeLists.txt) and keeps it to itself.
#include "platform/crypto/sha1_compress.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

namespace cryptoc {

bool sha1_g(const unsigned char c[kShaBlock], unsigned char out[kShaBlock]) {
    SHA_CTX state;
    if (SHA1_Init(&state) != 1) return false;
    unsigned char block[SHA_CBLOCK] = {};
    memcpy(block, c, kShaBlock);
    SHA1_Transform(&state, block);
    const SHA_LONG words[] = {state.h0, state.h1, state.h2, state.h3, state.h4};
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(&state, sizeof state);
    return true;
}

}  // namespace cryptoc
