// Owning pointers to OpenSSL's objects, each freed with its own function
// (the secret ones clearing what they held). Only the layer's own files
// include this.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <memory>

namespace ossl {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T *p) const {
        Free(p);
    }
};

using Bn = std::unique_ptr<BIGNUM, Deleter<&BN_free>>;
using SecretBn = std::unique_ptr<BIGNUM, Deleter<&BN_clear_free>>;
using Pkey = std::unique_ptr<::EVP_PKEY, Deleter<&EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<&EVP_PKEY_CTX_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<&OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<&OSSL_PARAM_free>>;
using Spki = std::unique_ptr<X509_PUBKEY, Deleter<&X509_PUBKEY_free>>;
using Pkcs8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<&PKCS8_PRIV_KEY_INFO_free>>;

}  // namespace ossl
