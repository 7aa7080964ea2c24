// Fuzz target: the bytes of a certificate or key file as the certificate
// store finds them, through everything the store reads from a certificate
// (its names in the one-line form into the record's 254 bytes, its
// validity, the kit object's fields) and from a PKCS #1 private key file,
// and the check that one belongs to the other. Whatever the bytes, nothing
// reads or writes out of bounds and every text stays inside its buffer.
#include <cstdint>
#include <cstring>

#include "fuzz/support/check.h"
#include "platform/crypto/certc.h"
#include "platform/crypto/certc_pkcs12.h"
#include "platform/crypto/sslc_cert_info.h"

using namespace cryptoc;

namespace {

constexpr int kLimit = 254;  // what a CertInfoRecord's name field is written with

void oneline(sslc::TC_X509_NAME *name) {
    char field[255];
    memset(field, 0x55, sizeof field);
    if (!name) return;
    if (sslc::TC_X509_NAME_oneline(name, field, kLimit))
        FUZZ_PROMISE(memchr(field, 0, kLimit) != nullptr);
    FUZZ_PROMISE(static_cast<unsigned char>(field[kLimit]) == 0x55);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const unsigned char *p = data;
    sslc::TC_X509 *cert = sslc::d2i_TC_X509(nullptr, &p, static_cast<long>(size));
    if (cert) {
        FUZZ_PROMISE(p > data && p <= data + size);
        oneline(sslc::TC_X509_get_subject_name(cert));
        oneline(sslc::TC_X509_get_issuer_name(cert));
        uint32_t from = 0, to = 0;
        sslc::TC_X509_get_validity_seconds(cert, &from, &to);
    }

    p = data;
    sslc::EVP_PKEY *key =
        sslc::d2i_TC_PrivateKey(sslc::KEY_TYPE_RSA, nullptr, &p, static_cast<long>(size));
    if (key) FUZZ_PROMISE(p == data + size);
    if (cert && key) sslc::TC_X509_check_private_key(cert, key);
    sslc::EVP_PKEY_free(key);
    sslc::TC_X509_free(cert);

    return 0;
}
