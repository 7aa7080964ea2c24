// The certificate and public-key kit's helpers that the certificate store
// links: a certificate's names in their one-line form, its validity in
// seconds, RSA private keys in their PKCS #1 form, and whether a private
// key goes with a certificate. OpenSSL 3 does the work (sslc_cert_info.cpp).
// Conventions are those of sslc.h.
#pragma once

#include <cstdint>

#include "platform/crypto/sslc.h"

namespace sslc {

// A name inside a certificate; it belongs to the certificate.
struct TC_X509_NAME;

TC_X509_NAME *TC_X509_get_subject_name(TC_X509 *cert);
TC_X509_NAME *TC_X509_get_issuer_name(TC_X509 *cert);
// The name in one line, each attribute as "/", its short name, "=", its
// value ("/C=US/CN=handset"; bytes outside printable ASCII as \xXX), into
// buf of size bytes, NUL included: attributes that do not fit whole are
// left out. buf, or NULL for a NULL name or buffer or a size below 1.
char *TC_X509_NAME_oneline(TC_X509_NAME *name, char *buf, int size);
// 1 and the start and end of validity in seconds since 1970 (UTC), cut to
// the 32-bit range (before 1970: 0; after early 2106: 0xFFFFFFFF); 0 when
// either time does not read.
int TC_X509_get_validity_seconds(TC_X509 *cert, uint32_t *notBefore, uint32_t *notAfter);

// A private key of the given type (KEY_TYPE_RSA: a PKCS #1 RSAPrivateKey,
// and nothing else, PKCS #8 included) that is all of the length bytes; NULL
// on bad input or another type. *pp moves past what was read.
EVP_PKEY *d2i_TC_PrivateKey(int type, EVP_PKEY **out, const unsigned char **pp, long length);
// 1 when key is the private key of the certificate's public key, else 0.
int TC_X509_check_private_key(TC_X509 *cert, EVP_PKEY *key);

}  // namespace sslc
