// Certificate names, validity and the private key that goes with one.
#include "platform/crypto/sslc_cert_info.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "platform/crypto/sslc_objects.h"
#include "platform/crypto/x509_time.h"

namespace sslc {

namespace {

// The names are OpenSSL's own, shown under the kit's type.
TC_X509_NAME *as_kit(::X509_NAME *name) {
    return reinterpret_cast<TC_X509_NAME *>(name);
}
::X509_NAME *as_openssl(TC_X509_NAME *name) {
    return reinterpret_cast<::X509_NAME *>(name);
}

// A PKCS #1 RSAPrivateKey is a SEQUENCE of INTEGERs. OpenSSL's decoders
// take a PKCS #8 PrivateKeyInfo (whose second element is the algorithm's
// SEQUENCE) for an RSA key too, whatever structure they are asked for.
bool is_sequence_of_integers(const unsigned char *der, long n) {
    const unsigned char *p = der;
    long length = 0;
    int tag = 0, cls = 0;
    int r = ASN1_get_object(&p, &length, &tag, &cls, n);
    // An error, or an indefinite length, which DER does not have.
    if ((r & 0x81) || !(r & V_ASN1_CONSTRUCTED) || tag != V_ASN1_SEQUENCE) return false;
    const unsigned char *end = p + length;
    for (int element = 0; element < 2; ++element) {
        r = ASN1_get_object(&p, &length, &tag, &cls, end - p);
        if ((r & 0x81) || (r & V_ASN1_CONSTRUCTED) || tag != V_ASN1_INTEGER ||
            cls != V_ASN1_UNIVERSAL)
            return false;
        p += length;
    }
    return true;
}

// A PKCS #1 RSAPublicKey decodes as "type-specific" too: a private key must
// have its private exponent.
bool has_private_exponent(const ::EVP_PKEY *key) {
    BIGNUM *d = nullptr;
    bool has = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d) == 1 && d;
    BN_clear_free(d);
    return has;
}

}  // namespace

TC_X509_NAME *TC_X509_get_subject_name(TC_X509 *cert) {
    return cert ? as_kit(X509_get_subject_name(cert->x509)) : nullptr;
}

TC_X509_NAME *TC_X509_get_issuer_name(TC_X509 *cert) {
    return cert ? as_kit(X509_get_issuer_name(cert->x509)) : nullptr;
}

char *TC_X509_NAME_oneline(TC_X509_NAME *name, char *buf, int size) {
    if (!name || !buf || size < 1) return nullptr;
    return X509_NAME_oneline(as_openssl(name), buf, size);
}

int TC_X509_get_validity_seconds(TC_X509 *cert, uint32_t *notBefore, uint32_t *notAfter) {
    if (!cert || !notBefore || !notAfter) return 0;
    uint32_t from = 0, to = 0;
    if (!crypto::seconds_since_1970(X509_get0_notBefore(cert->x509), &from) ||
        !crypto::seconds_since_1970(X509_get0_notAfter(cert->x509), &to))
        return 0;
    *notBefore = from;
    *notAfter = to;
    return 1;
}

EVP_PKEY *d2i_TC_PrivateKey(int type, EVP_PKEY **out, const unsigned char **pp, long length) {
    // The only key type the kit's callers ask for.
    if (type != KEY_TYPE_RSA || !pp || !*pp || length <= 0) return nullptr;
    if (!is_sequence_of_integers(*pp, length)) return nullptr;
    // The kit's form is the RSAPrivateKey alone.
    ::EVP_PKEY *key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "type-specific", "RSA", EVP_PKEY_KEYPAIR,
                                      nullptr, nullptr),
        OSSL_DECODER_CTX_free);
    if (!decoder) return nullptr;
    const unsigned char *p = *pp;
    size_t left = static_cast<size_t>(length);
    if (!OSSL_DECODER_from_data(decoder.get(), &p, &left) || !key || left != 0 ||
        !EVP_PKEY_is_a(key, "RSA") || !has_private_exponent(key)) {
        ::EVP_PKEY_free(key);
        return nullptr;
    }
    return hand_out(key, out, pp, p);
}

int TC_X509_check_private_key(TC_X509 *cert, EVP_PKEY *key) {
    if (!cert || !key || !key->key) return 0;
    return X509_check_private_key(cert->x509, key->key) == 1 ? 1 : 0;
}

}  // namespace sslc
