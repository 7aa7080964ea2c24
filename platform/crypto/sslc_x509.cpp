// X.509 certificates over OpenSSL's.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <new>

#include "platform/crypto/sslc_objects.h"

namespace sslc {

TC_X509 *d2i_TC_X509(TC_X509 **out, const unsigned char **pp, long length) {
    if (!pp || !*pp || length <= 0) return nullptr;
    const unsigned char *p = *pp;
    ::X509 *x509 = d2i_X509(nullptr, &p, length);
    if (!x509) return nullptr;
    auto *cert = new (std::nothrow) TC_X509;
    if (!cert) {
        X509_free(x509);
        return nullptr;
    }
    cert->x509 = x509;
    *pp = p;
    if (out) {
        TC_X509_free(*out);
        *out = cert;
    }
    return cert;
}

EVP_PKEY *TC_X509_get_pubkey(TC_X509 *cert) {
    if (!cert) return nullptr;
    if (cert->pubkey) return cert->pubkey;
    ::EVP_PKEY *key = X509_get0_pubkey(cert->x509);
    if (!key || !EVP_PKEY_up_ref(key)) return nullptr;
    cert->pubkey = wrap_pkey(key);
    return cert->pubkey;
}

int TC_X509_verify(TC_X509 *cert, EVP_PKEY *key) {
    if (!cert || !key || !key->key) return 0;
    // OpenSSL answers -1 when it cannot check at all; to the kit's callers
    // that is a certificate that does not verify.
    return X509_verify(cert->x509, key->key) == 1 ? 1 : 0;
}

void TC_X509_free(TC_X509 *cert) {
    if (!cert) return;
    EVP_PKEY_free(cert->pubkey);
    X509_free(cert->x509);
    delete cert;
}

}  // namespace sslc
