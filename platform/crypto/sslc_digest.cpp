// The kit's MD5 and SHA-1 contexts over OpenSSL's digest contexts.
#include <openssl/evp.h>

#include "platform/crypto/sslc.h"

namespace sslc {

namespace {

EVP_MD_CTX *state_of(DigestContext &c) {
    return static_cast<EVP_MD_CTX *>(c.state);
}

// The OpenSSL context is made on the first init and kept for later ones, so one DigestContext can
// hash several messages in turn; the destructor frees it. On entry c->state must be null or a
// context made here.
int init(DigestContext *c, const EVP_MD *md) {
    if (!c) return 0;
    if (!c->state) c->state = EVP_MD_CTX_new();
    if (!c->state) return 0;
    return EVP_DigestInit_ex(state_of(*c), md, nullptr) == 1 ? 1 : 0;
}

int update(DigestContext *c, const void *data, size_t length) {
    if (!c || !c->state || (!data && length > 0)) return 0;
    return EVP_DigestUpdate(state_of(*c), data, length) == 1 ? 1 : 0;
}

// The reset runs even when finishing fails, so the next message needs an init before its first
// update. No length is checked: md must hold 16 bytes for MD5 and 20 for SHA-1.
int final(DigestContext *c, unsigned char *md) {
    if (!c || !c->state || !md) return 0;
    int done = EVP_DigestFinal_ex(state_of(*c), md, nullptr) == 1 ? 1 : 0;
    EVP_MD_CTX_reset(state_of(*c));
    return done;
}

}  // namespace

DigestContext::~DigestContext() {
    EVP_MD_CTX_free(state_of(*this));
}

int MD5_Init(MD5_CTX *c) {
    return init(c, EVP_md5());
}
int MD5_Update(MD5_CTX *c, const void *data, size_t length) {
    return update(c, data, length);
}
int MD5_Final(unsigned char md[MD5_LENGTH], MD5_CTX *c) {
    return final(c, md);
}

int SHA1_Init(SHA_CTX *c) {
    return init(c, EVP_sha1());
}
int SHA1_Update(SHA_CTX *c, const void *data, size_t length) {
    return update(c, data, length);
}
int SHA1_Final(unsigned char md[SHA1_LENGTH], SHA_CTX *c) {
    return final(c, md);
}

}  // namespace sslc
