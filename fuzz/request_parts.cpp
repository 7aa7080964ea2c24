// Fuzz target: what the certificate request takes from outside, through the
// crypto layer's request side. The bytes as the extension file found on the
// flash: taken only when they are one Extensions SEQUENCE, which then goes
// into an attributes object. The bytes as a subject value under each string
// type: taken exactly when every character fits the type, and then in the
// name's DER, as OpenSSL reads it back, under that type and byte for byte.
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/crypto/certc_request.h"

using namespace cryptoc;

// The kit asks the program that links it to check generator output; no
// generator runs here.
int cryptoc::random_output_check(unsigned char *, unsigned int, int status) noexcept {
    return status;
}

namespace {

void check(bool ok) {
    if (!ok) abort();
}

bool fits(int tag, const uint8_t *data, size_t size) {
    static const char kPrintable[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '()+,-./:=?";
    for (size_t i = 0; i < size; ++i) {
        if (tag == VT_IA5_STRING ? data[i] > 0x7f : data[i] == 0 || !strchr(kPrintable, data[i]))
            return false;
    }
    return size > 0;
}

void as_extensions(CERTC_CTX ctx, const uint8_t *data, size_t size) {
    EXTENSIONS_OBJ ext = nullptr;
    check(C_CreateExtensionsObject(&ext, CT_CERT_EXTENSIONS, ctx) == 0);
    int status = C_SetExtensionsObjectBER(ext, data, static_cast<unsigned int>(size));
    check(status == 0 || status == E_INVALID_BER);
    ATTRIBUTES_OBJ attrs = nullptr;
    check(C_CreateAttributesObject(&attrs) == 0);
    check(C_AddExtensionRequest(attrs, ext) == (status == 0 ? 0 : E_INVALID_PARAMETER));
    C_DestroyAttributesObject(&attrs);
    C_DestroyExtensionsObject(&ext);
}

void as_value(int tag, const uint8_t *data, size_t size) {
    NAME_OBJ name = nullptr;
    check(C_CreateNameObject(&name) == 0);
    int status = C_AddNameAVA(name, AT_COMMON_NAME, sizeof AT_COMMON_NAME, tag, data,
                              static_cast<unsigned int>(size));
    check((status == 0) == fits(tag, data, size));
    unsigned char *der = nullptr;
    unsigned int len = 0;
    check(C_GetNameDER(name, &der, &len) == 0);
    const unsigned char *p = der;
    X509_NAME *back = d2i_X509_NAME(nullptr, &p, len);
    check(back && p == der + len);
    check(X509_NAME_entry_count(back) == (status == 0 ? 1 : 0));
    if (status == 0) {
        const ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(back, 0));
        check(ASN1_STRING_type(value) == tag);
        check(static_cast<size_t>(ASN1_STRING_length(value)) == size &&
              memcmp(ASN1_STRING_get0_data(value), data, size) == 0);
    }
    X509_NAME_free(back);
    C_DestroyNameObject(&name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static CERTC_CTX ctx = [] {
        CERTC_CTX c = nullptr;
        check(C_InitializeCertC(nullptr, nullptr, 0, &c) == 0);
        return c;
    }();
    as_extensions(ctx, data, size);
    as_value(VT_PRINTABLE_STRING, data, size);
    as_value(VT_IA5_STRING, data, size);
    return 0;
}
