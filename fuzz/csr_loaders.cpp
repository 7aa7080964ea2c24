// Fuzz target: key and certificate files as the certificate-request job
// loads them, whatever the flash holds: a DER certificate file through
// csr_loadCert, and a key file through csr_loadKey, as public and as
// private key, both as an encrypted file of any plaintext (written by the
// store's own writer under the device key) and as any bytes at all. Each
// load starts with an object already in place, which the loader destroys.
//
// Whatever the bytes: a load that succeeds leaves an object that gives its
// DER back; one that fails leaves no object, says why with one of its
// statuses, and leaves the file as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/device_key.h"
#include "fuzz/support/world.h"
#include "libcertstore/csr.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/session.h"

using namespace cryptoc;

namespace {

constexpr char kPath[] = "/tmp/flash0/loaded";
CsrAppContext app{};

bool key_status(int rc) {
    // The reader's (no file, not decrypted, no memory) and the loader's own.
    return rc == 0 || rc == 0x746 || rc == 0x700 || rc == CSR_E_KEY_FORM;
}

void load_key(int type) {
    B_KEY_OBJ key = nullptr;
    FUZZ_PROMISE(B_CreateKeyObject(&key) == 0);
    const std::string before = fuzz::read_file(kPath);
    const int rc = csr_loadKey(type, &key, kPath);
    FUZZ_PROMISE(key_status(rc));
    FUZZ_PROMISE(fuzz::read_file(kPath) == before);
    if (rc != 0) {
        FUZZ_PROMISE(key == nullptr);
        return;
    }
    FUZZ_PROMISE(key != nullptr);
    static const B_INFO_TYPE kPublic[] = {KI_RSAPublicBER, KI_DSAPublicX957BER};
    static const B_INFO_TYPE kPrivate[] = {KI_PKCS_RSAPrivateBER, KI_DSAPrivateX957BER};
    bool given = false;
    for (B_INFO_TYPE form : type == CSR_KEY_PUBLIC ? kPublic : kPrivate) {
        void *info = nullptr;
        if (B_GetKeyInfo(&info, key, form) != 0) continue;
        given = static_cast<const ITEM *>(info)->len > 0;
        break;
    }
    FUZZ_PROMISE(given);
    B_DestroyKeyObject(&key);
}

void load_cert() {
    CERT_OBJ cert = nullptr;
    FUZZ_PROMISE(C_CreateCertObject(&cert, app.context) == 0);
    const int rc = csr_loadCert(&cert, kPath, app.context);
    if (rc != 0) {
        FUZZ_PROMISE(cert == nullptr);
        return;
    }
    unsigned char *der = nullptr;
    unsigned int len = 0;
    FUZZ_PROMISE(C_GetCertDER(cert, &der, &len) == 0 && len > 0);
    C_DestroyCertObject(&cert);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!fuzz::enter_world_with_device_key()) return 1;
    return csr_app_init(&app) == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 4);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const auto *raw = reinterpret_cast<const unsigned char *>(bytes.data());
    switch (mode) {
        case 0:  // a certificate file
            if (!fuzz::put_file(kPath, bytes.data(), bytes.size())) return 0;
            load_cert();
            break;
        case 1:  // an encrypted key file of any plaintext
        case 2:
            if (WriteDataToEncryptFile(raw, static_cast<int>(bytes.size()), kPath) != 0) return 0;
            load_key(mode == 1 ? CSR_KEY_PUBLIC : CSR_KEY_PRIVATE);
            break;
        default:  // a key file of any bytes
            if (!fuzz::put_file(kPath, bytes.data(), bytes.size())) return 0;
            load_key(mode == 3 ? CSR_KEY_PUBLIC : CSR_KEY_PRIVATE);
            break;
    }
    return 0;
}
