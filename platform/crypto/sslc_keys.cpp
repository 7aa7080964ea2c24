// RSA public keys and generic public keys over OpenSSL's EVP keys.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <new>

#include "platform/crypto/ossl_ptr.h"
#include "platform/crypto/sslc_objects.h"

namespace sslc {

namespace {

using ossl::Bn;
using ossl::PkeyCtx;

// Reads the bytes as an unsigned big-endian number: 01 00 01 gives 65537.
Bn magnitude(const unsigned char *bytes, int length) {
    if (!bytes || length <= 0) return nullptr;
    return Bn(BN_bin2bn(bytes, length, nullptr));
}

// An RSA public key from its two numbers.
::EVP_PKEY *rsa_public_key(const BIGNUM *n, const BIGNUM *e) {
    ossl::ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e))
        return nullptr;
    // The builder keeps pointers to n and e rather than copies, so both must live until this call.
    ossl::Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
    ::EVP_PKEY *key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
    return key;
}

bool is_rsa(const ::EVP_PKEY *key) {
    return key && EVP_PKEY_is_a(key, "RSA");
}

}  // namespace

RSA *RSA_new() {
    return new (std::nothrow) RSA;
}

// Sets the key once: an object that already has one is refused. Zero numbers are refused too, and
// after a failure on an empty object it is still empty and can be tried again.
int RSA_set(RSA *rsa, const unsigned char *modulus, int modulusLength,
            const unsigned char *exponent, int exponentLength) {
    if (!rsa || rsa->key) return 0;
    Bn n = magnitude(modulus, modulusLength);
    if (!n || BN_is_zero(n.get())) return 0;
    Bn e = magnitude(exponent, exponentLength);
    if (!e || BN_is_zero(e.get())) return 0;
    rsa->key = rsa_public_key(n.get(), e.get());
    return rsa->key ? 1 : 0;
}

// Drops only this object's reference, so a generic key that shows the same OpenSSL key stays
// usable.
void RSA_free(RSA *rsa) {
    if (!rsa) return;
    ::EVP_PKEY_free(rsa->key);
    delete rsa;
}

RSA *d2i_RSAPublicKey(RSA **out, const unsigned char **pp, long length) {
    if (!pp || !*pp || length <= 0) return nullptr;
    // Parsing moves this copy, so on failure the caller's *pp stays where it was.
    const unsigned char *p = *pp;
    ::EVP_PKEY *key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length);
    if (!key) return nullptr;
    RSA *rsa = RSA_new();
    if (!rsa) {
        ::EVP_PKEY_free(key);
        return nullptr;
    }
    rsa->key = key;
    *pp = p;
    if (out) {
        // The old object is freed here, so *out must be null or an object the caller owns.
        RSA_free(*out);
        *out = rsa;
    }
    return rsa;
}

// The modulus length in bytes, 256 for a 2048-bit key; 0 for a missing or empty object.
int RSA_size(const RSA *rsa) {
    if (!rsa || !rsa->key) return 0;
    int size = EVP_PKEY_get_size(rsa->key);
    return size > 0 ? size : 0;
}

// Recovers the data under a signature with its padding stripped and returns its length, or 0 on
// failure. The room in to is taken to be RSA_size bytes, whatever the length of the result.
int RSA_public_decrypt(int flen, const unsigned char *from, unsigned char *to, RSA *rsa,
                       int padding) {
    int size = RSA_size(rsa);
    if (size == 0 || !from || !to || flen <= 0 || padding != PKCS1_PADDING) return 0;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, rsa->key, nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return 0;
    size_t recovered = static_cast<size_t>(size);
    if (EVP_PKEY_verify_recover(ctx.get(), to, &recovered, from, static_cast<size_t>(flen)) <= 0)
        return 0;
    return static_cast<int>(recovered);
}

EVP_PKEY *EVP_PKEY_new() {
    return new (std::nothrow) EVP_PKEY;
}

// On success pkey owns rsa and frees it; on failure the caller still does.
int EVP_PKEY_assign_RSA(EVP_PKEY *pkey, RSA *rsa) {
    if (!pkey || pkey->key || !rsa || !rsa->key) return 0;
    // The generic key takes a reference of its own; the RSA object, now its
    // view of the key, keeps the other and goes with it.
    if (!EVP_PKEY_up_ref(rsa->key)) return 0;
    pkey->key = rsa->key;
    pkey->rsa = rsa;
    return 1;
}

// The result belongs to pkey and must not be freed by the caller. It is made on the first call and
// kept, so later calls return the same pointer.
RSA *EVP_PKEY_get_RSA(EVP_PKEY *pkey) {
    if (!pkey || !is_rsa(pkey->key)) return nullptr;
    if (pkey->rsa) return pkey->rsa;
    RSA *rsa = RSA_new();
    if (!rsa || !EVP_PKEY_up_ref(pkey->key)) {
        // No reference is held yet, so a plain delete is enough; it also accepts null.
        delete rsa;
        return nullptr;
    }
    rsa->key = pkey->key;
    pkey->rsa = rsa;
    return rsa;
}

void EVP_PKEY_free(EVP_PKEY *pkey) {
    if (!pkey) return;
    RSA_free(pkey->rsa);
    ::EVP_PKEY_free(pkey->key);
    delete pkey;
}

EVP_PKEY *wrap_pkey(::EVP_PKEY *key) {
    EVP_PKEY *pkey = EVP_PKEY_new();
    if (!pkey) {
        ::EVP_PKEY_free(key);
        return nullptr;
    }
    pkey->key = key;
    return pkey;
}

// Expects the key wrapped with its algorithm identifier, where d2i_RSAPublicKey reads the bare
// modulus and exponent. The real type is known only after parsing, hence the second check.
EVP_PKEY *d2i_TC_PublicKey(int type, EVP_PKEY **out, const unsigned char **pp, long length) {
    // The only key type the kit's callers ask for.
    if (type != KEY_TYPE_RSA || !pp || !*pp || length <= 0) return nullptr;
    const unsigned char *p = *pp;
    ::EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, length);
    if (!key) return nullptr;
    if (!is_rsa(key)) {
        ::EVP_PKEY_free(key);
        return nullptr;
    }
    return hand_out(key, out, pp, p);
}

EVP_PKEY *hand_out(::EVP_PKEY *key, EVP_PKEY **out, const unsigned char **pp,
                   const unsigned char *end) {
    // Wrapping comes first, so running out of memory leaves *pp and *out untouched.
    EVP_PKEY *pkey = wrap_pkey(key);
    if (!pkey) return nullptr;
    *pp = end;
    if (out) {
        EVP_PKEY_free(*out);
        *out = pkey;
    }
    return pkey;
}

}  // namespace sslc
