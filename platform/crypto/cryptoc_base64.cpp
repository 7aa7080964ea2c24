// Base64 (RFC 4648, standard alphabet, "=" padding), without line breaks:
// the caller lays the text out.
#include <openssl/evp.h>

#include <cstring>

#include "platform/crypto/certc_request.h"

namespace cryptoc {

namespace {

// OpenSSL's block encoder writes a NUL after its text, so it works on a
// chunk at a time in a buffer of its own rather than on the caller's.
constexpr unsigned int kChunk = 48;  // bytes in, 64 characters out

}  // namespace

int B_EncodeBase64(const unsigned char *in, unsigned int inLen, unsigned char *out,
                   unsigned int maxOut, unsigned int *outLen) {
    if ((!in && inLen > 0) || !out || !outLen) return BE_ARGUMENT;
    if (B_Base64Length(inLen) > maxOut) return BE_OUTPUT_LEN;
    unsigned int written = 0;
    for (unsigned int at = 0; at < inLen; at += kChunk) {
        unsigned int n = inLen - at < kChunk ? inLen - at : kChunk;
        unsigned char text[B_Base64Length(kChunk) + 1];
        int chars = EVP_EncodeBlock(text, in + at, static_cast<int>(n));
        memcpy(out + written, text, static_cast<size_t>(chars));
        written += static_cast<unsigned int>(chars);
    }
    *outLen = written;
    return 0;
}

}  // namespace cryptoc
