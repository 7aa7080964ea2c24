// Fuzz target: certificate files as the certificate store reads them from a
// path it is given: the format check, the DER test, the details record, a
// certificate checked against a CA file, and against an encrypted PKCS #1
// key file of any plaintext. The input is split into the two files.
//
// Whatever the bytes: the format check and the DER test agree on what is a
// certificate; the details record holds NUL-terminated names inside their
// limit with zeros after them, and its id is left alone; every result is
// one its function can give; no file the store read is changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/device_key.h"
#include "fuzz/support/world.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/encrypted_file.h"

namespace {

constexpr char kCert[] = "/tmp/flash0/cert.cer";
constexpr char kOther[] = "/tmp/flash0/other";

void check_name(const char (&field)[255]) {
    size_t len = strnlen(field, sizeof field);
    FUZZ_PROMISE(len < CERT_INFO_NAME_LIMIT);
    for (size_t i = len; i < sizeof field; ++i) FUZZ_PROMISE(field[i] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return fuzz::enter_world_with_device_key() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 2);
    const std::string cert = in.ConsumeRandomLengthString(4096);
    const std::string other = in.ConsumeRemainingBytesAsString();
    if (!fuzz::put_file(kCert, cert.data(), cert.size())) return 0;

    const int format = CheckForCertFileFormat(kCert);
    FUZZ_PROMISE(format == 0 || format == CERT_FILE_UNREADABLE || format == CERT_FILE_NOT_DER ||
                 format == CERT_FILE_MISSING);
    const int ber = IsBERCert(kCert);
    FUZZ_PROMISE(ber == 0 || ber == 1);
    if (format == 0) FUZZ_PROMISE(ber == 1);

    CertInfoRecord info;
    memset(&info, 0x55, sizeof info);
    info.id = 77;
    const int rc = getCertDataByFileName(kCert, &info);
    FUZZ_PROMISE(rc == 0 || rc == CERT_FILE_UNREADABLE || rc == CERT_FILE_NOT_DER);
    FUZZ_PROMISE(info.id == 77);
    if (rc == 0 && info.valid == 1) {
        check_name(info.subject);
        check_name(info.issuer);
    }

    switch (mode) {
        case 1: {  // checked against a CA certificate file
            if (!fuzz::put_file(kOther, other.data(), other.size())) return 0;
            const int v = VerifySignedCert(kCert, kOther);
            if (format != 0) FUZZ_PROMISE(v != 0);
            break;
        }
        case 2: {  // and against a private key file
            const auto *raw = reinterpret_cast<const unsigned char *>(other.data());
            if (WriteDataToEncryptFile(raw, static_cast<int>(other.size()), kOther) != 0) return 0;
            const std::string key = fuzz::read_file(kOther);
            const int v = verifyCertWithPvtKey(kCert, kOther);
            if (format != 0) FUZZ_PROMISE(v != 0);
            FUZZ_PROMISE(fuzz::read_file(kOther) == key);
            break;
        }
        default:
            break;
    }
    FUZZ_PROMISE(fuzz::read_file(kCert) == cert);
    return 0;
}
