// Fuzz target: encrypted files as a reader finds them, whatever the flash
// holds: read under the device key of their path, decrypted in place under a
// pass phrase, and their ciphertext decrypted as a buffer; and, for any
// data, the round trips through the writers. A header whose lengths do not
// fit the file, or a plaintext whose length or trailing 0x00 do not check,
// is refused before anything is handed out; a file that is refused stays as
// it was, byte for byte; what is accepted is exactly the header's N bytes
// and its 0x00, and what was written reads back as it went in.
#include "libcertstore/encrypted_file.h"

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/device_key.h"
#include "fuzz/support/world.h"

namespace {

// Under a folder of the world's own: the path's text only picks the key.
constexpr char kPath[] = "/tmp/flash0/fuzz.enc";
constexpr char kPhrase[] = "fuzz pass phrase";

uint32_t header_n(const std::string &file) {
    uint32_t n = 0;
    if (file.size() >= 4) memcpy(&n, file.data(), 4);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return fuzz::enter_world_with_device_key() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 4);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const char *path = kPath;
    switch (mode) {
        case 0: {  // in place under the pass phrase
            if (!fuzz::put_file(path, bytes.data(), bytes.size())) return 0;
            int rc = DecryptFile(path, kPhrase);
            std::string after = fuzz::read_file(path);
            FUZZ_PROMISE(rc == 0 || rc == 1);
            if (rc == 0)
                FUZZ_PROMISE(after.size() == header_n(bytes));
            else
                FUZZ_PROMISE(after == bytes);
            break;
        }
        case 1: {  // read under the device key of its path
            if (!fuzz::put_file(path, bytes.data(), bytes.size())) return 0;
            unsigned char *plain = reinterpret_cast<unsigned char *>(1);
            int n = -1;
            int rc = ReadDataFromEncryptFile(&plain, &n, path);
            FUZZ_PROMISE(rc == 0 || rc == 1);
            if (rc == 0) {
                FUZZ_PROMISE(static_cast<uint32_t>(n) == header_n(bytes) && plain[n] == 0);
                free(plain);
            }
            break;
        }
        case 2: {  // a ciphertext buffer under the pass phrase's key
            unsigned char *key = nullptr;
            int key_len = 0;
            if (getEncryptKeyUsingPhrase(kPhrase, &key, &key_len) != 0) return 0;
            unsigned char *out = nullptr;
            int out_len = 0;
            if (!bytes.empty() && DecryptData(reinterpret_cast<const unsigned char *>(bytes.data()),
                                              static_cast<int>(bytes.size()) - 1, key, key_len,
                                              &out, &out_len) == 0) {
                FUZZ_PROMISE(out_len >= 0 && static_cast<size_t>(out_len) < bytes.size());
                free(out);
            }
            free(key);
            break;
        }
        case 3: {  // a plain file encrypted and decrypted again
            if (!fuzz::put_file(path, bytes.data(), bytes.size())) return 0;
            FUZZ_PROMISE(EncryptFile(path, kPhrase) == 0);
            FUZZ_PROMISE(DecryptFile(path, kPhrase) == 0);
            FUZZ_PROMISE(fuzz::read_file(path) == bytes);
            break;
        }
        default: {  // written and read back under the device key
            unlink(path);
            FUZZ_PROMISE(
                WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(bytes.data()),
                                       static_cast<int>(bytes.size()), path) == 0);
            unsigned char *plain = nullptr;
            int n = 0;
            FUZZ_PROMISE(ReadDataFromEncryptFile(&plain, &n, path) == 0);
            FUZZ_PROMISE(static_cast<size_t>(n) == bytes.size() &&
                         memcmp(plain, bytes.data(), bytes.size()) == 0);
            free(plain);
            break;
        }
    }
    return 0;
}
