// One-shot digests. The result goes through a local buffer so that a digest
// that fails half-way leaves the caller's buffer as it was.
#include "lib4619/fips/digests.h"

#include <cstring>

#include "platform/crypto/secret.h"
#include "platform/crypto/sslc.h"

namespace {

bool refused(const unsigned char *out, const void *data, int length) {
    return !out || !data || length <= 0;
}

}  // namespace

int PK_compute_md5_hash(unsigned char out[16], const void *data, int length) noexcept {
    if (refused(out, data, length)) return 0;
    crypto::Secret<sslc::MD5_LENGTH> md;
    sslc::MD5_CTX ctx;
    if (!sslc::MD5_Init(&ctx) || !sslc::MD5_Update(&ctx, data, static_cast<size_t>(length)) ||
        !sslc::MD5_Final(md.bytes, &ctx))
        return 0;
    memcpy(out, md.bytes, md.size);
    return 1;
}

int PK_compute_sha1_hash(unsigned char out[20], const void *data, int length) noexcept {
    if (refused(out, data, length)) return 0;
    crypto::Secret<sslc::SHA1_LENGTH> md;
    sslc::SHA_CTX ctx;
    if (!sslc::SHA1_Init(&ctx) || !sslc::SHA1_Update(&ctx, data, static_cast<size_t>(length)) ||
        !sslc::SHA1_Final(md.bytes, &ctx))
        return 0;
    memcpy(out, md.bytes, md.size);
    return 1;
}
