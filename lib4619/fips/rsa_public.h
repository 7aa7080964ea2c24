/* RSA public-key helpers for handset processes that check signed data and
 * certificates. */
#ifndef LIB4619_FIPS_RSA_PUBLIC_H
#define LIB4619_FIPS_RSA_PUBLIC_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

/* Kinds of RsaPublicKeyRef. */
enum {
    RSA_KEY_RAW = 1, /* big-endian exponent and modulus */
    RSA_KEY_DER = 2, /* rsa: a PKCS #1 RSAPublicKey; rsa_validate_cert: a
                        SubjectPublicKeyInfo of an rsaEncryption key */
    RSA_KEY_CERT = 3 /* a DER X.509 certificate, whose subject key is used */
};

/* A public key, by kind: the kind, then (raw) the exponent and modulus with
 * their lengths or (DER, certificate) the DER bytes and their length. Every
 * field is 32 bits on the handset. */
typedef struct RsaPublicKeyRef {
    int32_t kind;
    union {
        struct {
            const unsigned char *exponent;
            int32_t exponentLength;
            const unsigned char *modulus;
            int32_t modulusLength;
        } raw;
        struct {
            const unsigned char *bytes;
            int32_t length;
        } der;
    } u;
} RsaPublicKeyRef;

L4619_BEGIN_DECLS

/* The public-key operation on a PKCS #1 v1.5 signature block of length
 * bytes, in place: the recovered data is copied to the block's end (bytes
 * before it stay as they were). 1 done; 0 for any failure, block untouched. */
L4619_API int rsa(unsigned char *block, unsigned int length,
                  const RsaPublicKeyRef *key) L4619_NOEXCEPT;

/* 1 when the DER certificate's signature verifies with the issuer's key,
 * else 0. Only the signature is checked: not dates, names or extensions. */
L4619_API int rsa_validate_cert(const unsigned char *certificate, int length,
                                const RsaPublicKeyRef *issuerKey) L4619_NOEXCEPT;

L4619_END_DECLS

/* Fields follow the pointer size: 32 bits each on the handset. */
#ifdef __cplusplus
static_assert(offsetof(RsaPublicKeyRef, kind) == 0, "RsaPublicKeyRef.kind");
static_assert(offsetof(RsaPublicKeyRef, u.raw.exponent) == sizeof(void *),
              "RsaPublicKeyRef.exponent");
static_assert(offsetof(RsaPublicKeyRef, u.der.bytes) == offsetof(RsaPublicKeyRef, u.raw.exponent),
              "RsaPublicKeyRef.bytes");
static_assert(offsetof(RsaPublicKeyRef, u.raw.exponentLength) ==
                  offsetof(RsaPublicKeyRef, u.raw.exponent) + sizeof(void *),
              "RsaPublicKeyRef.exponentLength");
static_assert(offsetof(RsaPublicKeyRef, u.der.length) ==
                  offsetof(RsaPublicKeyRef, u.raw.exponentLength),
              "RsaPublicKeyRef.length");
static_assert(sizeof(void *) != 4 || offsetof(RsaPublicKeyRef, u.raw.modulus) == 12,
              "RsaPublicKeyRef.modulus on the handset");
static_assert(sizeof(void *) != 4 || offsetof(RsaPublicKeyRef, u.raw.modulusLength) == 16,
              "RsaPublicKeyRef.modulusLength on the handset");
static_assert(sizeof(void *) != 4 || sizeof(RsaPublicKeyRef) == 20,
              "RsaPublicKeyRef on the handset");
#endif

#endif
