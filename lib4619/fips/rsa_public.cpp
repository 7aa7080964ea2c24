// The RSA public-key helpers: the public-key operation on a signature block
// and a certificate's signature check, with the key given raw, as DER or as
// a certificate. Every failure is a plain 0: these are checks, and the
// caller only needs to know that the check did not pass.
#include "lib4619/fips/rsa_public.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib4619/fips/rsa_internal.h"
#include "platform/crypto/sslc.h"

namespace {

// Frees, when it goes, whatever a key reference was turned into: a
// certificate with its key, else a generic key, else an RSA key.
struct KitKey {
    sslc::TC_X509 *cert = nullptr;
    sslc::EVP_PKEY *pkey = nullptr;
    sslc::RSA *rsa = nullptr;
    KitKey() = default;
    KitKey(const KitKey &) = delete;
    KitKey &operator=(const KitKey &) = delete;
    ~KitKey() {
        if (cert)
            sslc::TC_X509_free(cert);
        else if (pkey)
            sslc::EVP_PKEY_free(pkey);
        else
            sslc::RSA_free(rsa);
    }
};

sslc::TC_X509 *read_certificate(const unsigned char *der, int32_t length) {
    if (!der || length < 1) return nullptr;
    const unsigned char *p = der;
    return sslc::d2i_TC_X509(nullptr, &p, length);
}

// The RSA key a reference names, for rsa().
bool rsa_key_of(const RsaPublicKeyRef &ref, KitKey &key) {
    switch (ref.kind) {
        case RSA_KEY_RAW: {
            key.rsa = raw_pubkey_to_RSA_internal(ref.u.raw.exponent, ref.u.raw.exponentLength,
                                                 ref.u.raw.modulus, ref.u.raw.modulusLength);
            return key.rsa != nullptr;
        }
        case RSA_KEY_DER: {
            if (!ref.u.der.bytes || ref.u.der.length < 1) return false;
            const unsigned char *p = ref.u.der.bytes;
            key.rsa = sslc::d2i_RSAPublicKey(nullptr, &p, ref.u.der.length);
            return key.rsa != nullptr;
        }
        case RSA_KEY_CERT: {
            key.cert = read_certificate(ref.u.der.bytes, ref.u.der.length);
            if (!key.cert) return false;
            // Both belong to the certificate and go with it.
            key.rsa = sslc::EVP_PKEY_get_RSA(sslc::TC_X509_get_pubkey(key.cert));
            return key.rsa != nullptr;
        }
        default:
            return false;
    }
}

// The generic key a reference names, for rsa_validate_cert().
bool public_key_of(const RsaPublicKeyRef &ref, KitKey &key) {
    switch (ref.kind) {
        case RSA_KEY_RAW: {
            key.rsa = raw_pubkey_to_RSA_internal(ref.u.raw.exponent, ref.u.raw.exponentLength,
                                                 ref.u.raw.modulus, ref.u.raw.modulusLength);
            if (!key.rsa) return false;
            key.pkey = sslc::EVP_PKEY_new();
            if (!key.pkey) return false;
            if (!sslc::EVP_PKEY_assign_RSA(key.pkey, key.rsa)) {
                // Not handed over: both are freed on their own.
                sslc::EVP_PKEY_free(key.pkey);
                key.pkey = nullptr;
                return false;
            }
            key.rsa = nullptr;  // the generic key owns it now
            return true;
        }
        case RSA_KEY_DER: {
            if (!ref.u.der.bytes || ref.u.der.length < 1) return false;
            const unsigned char *p = ref.u.der.bytes;
            key.pkey = sslc::d2i_TC_PublicKey(sslc::KEY_TYPE_RSA, nullptr, &p, ref.u.der.length);
            return key.pkey != nullptr;
        }
        case RSA_KEY_CERT: {
            key.cert = read_certificate(ref.u.der.bytes, ref.u.der.length);
            return key.cert && sslc::TC_X509_get_pubkey(key.cert);
        }
        default:
            return false;
    }
}

}  // namespace

sslc::RSA *raw_pubkey_to_RSA_internal(const unsigned char *exponent, int exponentLength,
                                      const unsigned char *modulus, int modulusLength) {
    sslc::RSA *rsa = sslc::RSA_new();
    if (!rsa) return nullptr;
    if (!sslc::RSA_set(rsa, modulus, modulusLength, exponent, exponentLength)) {
        sslc::RSA_free(rsa);
        return nullptr;
    }
    return rsa;
}

int rsa(unsigned char *block, unsigned int length, const RsaPublicKeyRef *ref) noexcept {
    if (!block || length == 0 || length > INT32_MAX || !ref) return 0;
    KitKey key;
    if (!rsa_key_of(*ref, key)) return 0;

    int size = sslc::RSA_size(key.rsa);
    if (size == 0) return 0;
    auto *recovered = static_cast<unsigned char *>(malloc(static_cast<size_t>(size)));
    if (!recovered) return 0;
    int r = sslc::RSA_public_decrypt(static_cast<int>(length), block, recovered, key.rsa,
                                     sslc::PKCS1_PADDING);
    int done = 0;
    // The caller knows how long the recovered data is (a digest, say) and
    // reads it from the block's end.
    if (r > 0 && static_cast<unsigned int>(r) <= length) {
        memcpy(block + (length - static_cast<unsigned int>(r)), recovered, static_cast<size_t>(r));
        done = 1;
    }
    free(recovered);
    return done;
}

int rsa_validate_cert(const unsigned char *certificate, int length,
                      const RsaPublicKeyRef *issuerKey) noexcept {
    if (!certificate || length < 1 || !issuerKey) return 0;
    sslc::TC_X509 *cert = read_certificate(certificate, length);
    if (!cert) return 0;
    int verified = 0;
    {
        KitKey issuer;
        if (public_key_of(*issuerKey, issuer)) {
            sslc::EVP_PKEY *pkey =
                issuer.cert ? sslc::TC_X509_get_pubkey(issuer.cert) : issuer.pkey;
            verified = sslc::TC_X509_verify(cert, pkey) ? 1 : 0;
        }
    }
    sslc::TC_X509_free(cert);
    return verified;
}
