// Fuzz target: the bytes of a key or certificate file as they may be found
// in flash, given to every key form and to a certificate object, as the
// loaders do. Whatever the bytes, nothing reads or writes out of bounds, and
// a key that was taken gives back its DER (which for a lax BER input may
// differ from the bytes), which another key object takes and gives back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/crypto/certc.h"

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

const B_INFO_TYPE kForms[] = {KI_RSAPublicBER,  KI_PKCS_RSAPrivateBER, KI_DSAPublicBER,
                              KI_DSAPrivateBER, KI_DSAPublicX957BER,   KI_DSAPrivateX957BER};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ITEM item{const_cast<uint8_t *>(data), static_cast<unsigned int>(size)};
    for (B_INFO_TYPE form : kForms) {
        B_KEY_OBJ key = nullptr;
        check(B_CreateKeyObject(&key) == 0);
        if (B_SetKeyInfo(key, form, &item) == 0) {
            // The standard forms come back byte for byte; the OIW ones are
            // given back under X9.57's identifier.
            B_INFO_TYPE back = form == KI_DSAPublicBER    ? KI_DSAPublicX957BER
                               : form == KI_DSAPrivateBER ? KI_DSAPrivateX957BER
                                                          : form;
            void *info = nullptr;
            check(B_GetKeyInfo(&info, key, back) == 0);
            const auto *given = static_cast<const ITEM *>(info);
            check(given->len > 0);
            B_KEY_OBJ again = nullptr;
            check(B_CreateKeyObject(&again) == 0);
            check(B_SetKeyInfo(again, back, given) == 0);
            void *againInfo = nullptr;
            check(B_GetKeyInfo(&againInfo, again, back) == 0);
            const auto *same = static_cast<const ITEM *>(againInfo);
            check(same->len == given->len && memcmp(same->data, given->data, given->len) == 0);
            B_DestroyKeyObject(&again);
            if (form == KI_PKCS_RSAPrivateBER)
                check(B_GetKeyInfo(&info, key, KI_PKCS_RSAPrivate) == 0);
        }
        B_DestroyKeyObject(&key);
    }

    CERTC_CTX ctx = nullptr;
    check(C_InitializeCertC(nullptr, nullptr, 0, &ctx) == 0);
    CERT_OBJ cert = nullptr;
    check(C_CreateCertObject(&cert, ctx) == 0);
    if (C_SetCertBER(cert, data, static_cast<unsigned int>(size)) == 0) {
        unsigned char *der = nullptr;
        unsigned int len = 0;
        check(C_GetCertDER(cert, &der, &len) == 0 && len > 0);
    }
    C_DestroyCertObject(&cert);
    C_FinalizeCertC(&ctx);
    return 0;
}
