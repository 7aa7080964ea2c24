// The OpenSSL library context that every kit operation with keys works in,
// and where its random bytes come from. Only the layer's own files include
// this.
//
// OpenSSL draws random bytes for key generation (prime candidates, the
// witnesses of its primality tests), for RSA blinding and for salts from
// the DRBGs of a library context. The kit's contract is that the random
// object an operation is given provides them, and that the continuous test
// watches every byte. So the layer keeps a library context of its own,
// never OpenSSL's default one (which belongs to the process that loaded
// us), whose DRBGs are a provider of ours: every request goes to the random
// object that the running kit operation made current on its thread
// (RandomScope), or, outside such an operation, to the layer's own SHA-1
// generator, seeded from the kernel and re-seeded from it on every request.
// Both are the kit's SHA-1 generator, so random_output_check sees all of it.
#pragma once

#include <openssl/types.h>

#include "platform/crypto/cryptoc.h"

namespace cryptoc {

// The context; made on first use with OpenSSL's default provider and our
// random provider in it. NULL only when OpenSSL itself cannot make it.
OSSL_LIB_CTX *library();

// While it lives, random bytes that OpenSSL asks of the library context on
// this thread come from random (NULL: from the layer's own generator).
// status() is 0, or the status of the first generation of random that
// failed meanwhile.
class RandomScope {
  public:
    explicit RandomScope(B_ALGORITHM_OBJ random);
    ~RandomScope();
    RandomScope(const RandomScope &) = delete;
    RandomScope &operator=(const RandomScope &) = delete;
    int status() const { return status_; }

  private:
    friend int draw(unsigned char *out, size_t n);
    B_ALGORITHM_OBJ random_;
    RandomScope *outer_;
    int status_ = 0;
};

// n bytes for OpenSSL: from the current scope's random object, else from the
// layer's own generator. 0 or the failing generation's status.
int draw(unsigned char *out, size_t n);

}  // namespace cryptoc
