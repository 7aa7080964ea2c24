// What the kit's public-key objects are made of: OpenSSL keys and
// certificates, with the ownership the kit gives them. Only the layer's own
// files include this.
#pragma once

#include <openssl/types.h>

#include "platform/crypto/sslc.h"

namespace sslc {

// Always an RSA key once set; empty (NULL) before.
struct RSA {
    ::EVP_PKEY *key = nullptr;
};

// The generic key and, when someone asked for it or handed it over, the RSA
// object that shows the same key; both go when the generic key goes.
struct EVP_PKEY {
    ::EVP_PKEY *key = nullptr;
    RSA *rsa = nullptr;
};

// The certificate and, once asked for, its public key.
struct TC_X509 {
    ::X509 *x509 = nullptr;
    EVP_PKEY *pubkey = nullptr;
};

// A generic key holding key (one reference taken over); NULL when out of
// memory, and then the reference is dropped.
EVP_PKEY *wrap_pkey(::EVP_PKEY *key);
// What a d2i function of the kit hands out: key wrapped, *pp moved to end
// and *out (when not NULL) replaced by it; NULL as wrap_pkey.
EVP_PKEY *hand_out(::EVP_PKEY *key, EVP_PKEY **out, const unsigned char **pp,
                   const unsigned char *end);

}  // namespace sslc
