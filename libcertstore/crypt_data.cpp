// Encrypting and decrypting a buffer with a key record: AES-128-CBC with
// PKCS #5 padding, the IV in record bytes 0-15 and the key in bytes 16-31.
// Each failure returns the number of the step that failed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/fips/device_key.h"
#include "libcertstore/encrypted_file.h"
#include "platform/crypto/cryptoc.h"
#include "platform/crypto/secret.h"

namespace {

using namespace cryptoc;

enum class Direction { encrypt, decrypt };

// The kit objects of one operation, destroyed (and cleared) with it.
struct Objects {
    B_ALGORITHM_OBJ algorithm = nullptr;
    B_KEY_OBJ key = nullptr;
    Objects() = default;
    Objects(const Objects &) = delete;
    Objects &operator=(const Objects &) = delete;
    ~Objects() {
        B_DestroyKeyObject(&key);
        B_DestroyAlgorithmObject(&algorithm);
    }
};

const B_ALGORITHM_METHOD *const kChooser[] = {&AM_AES_CBC_ENCRYPT, &AM_AES_CBC_DECRYPT, nullptr};

// The algorithm set to AES-CBC with the record's IV (failures -1, -2), the
// key object holding a copy of its key (-3, -4), the operation initialised
// (-5).
int prepare(Objects &o, Direction direction, const unsigned char *keyRecord) {
    ITEM iv{const_cast<unsigned char *>(keyRecord + offsetof(EncryptKeyRecord, iv)), 16};
    if (B_CreateAlgorithmObject(&o.algorithm) != 0) return -1;
    if (B_SetAlgorithmInfo(o.algorithm, AI_AES_CBCPad, &iv) != 0) return -2;
    if (B_CreateKeyObject(&o.key) != 0) return -3;
    crypto::SecretBuffer copy(malloc(16), 16);
    if (!copy) return -3;
    memcpy(copy.get(), keyRecord + offsetof(EncryptKeyRecord, key), 16);
    ITEM key{copy.get(), 16};
    if (B_SetKeyInfo(o.key, KI_Item, &key) != 0) return -4;
    int init = direction == Direction::encrypt
                   ? B_EncryptInit(o.algorithm, o.key, kChooser, nullptr)
                   : B_DecryptInit(o.algorithm, o.key, kChooser, nullptr);
    return init == 0 ? 0 : -5;
}

int run(Direction direction, const unsigned char *in, int len, const unsigned char *keyRecord,
        unsigned char **out, int *outLen) {
    // The caller's buffer holds len + 1 bytes: the data and its 0x00.
    if (!in || !keyRecord || !out || !outLen || len < 0 || len > INT_MAX - 18) return -1;
    const unsigned int input = static_cast<unsigned int>(len) + 1;
    const bool encrypt = direction == Direction::encrypt;
    // Room for the input and a block more (and a byte more on the way back).
    const size_t room = size_t{input} + 16;
    const size_t scratchSize = encrypt ? room : room + 1;

    Objects o;
    int prepared = prepare(o, direction, keyRecord);
    if (prepared != 0) return prepared;

    // The output goes straight into the buffer handed out: a few bytes
    // longer than the result at most, and never copied. Decrypted, it holds
    // the secret, so a failure clears it before it goes.
    crypto::SecretBuffer buffer(malloc(scratchSize), scratchSize);
    if (!buffer) return -1;
    unsigned int updated = 0;
    int status = encrypt ? B_EncryptUpdate(o.algorithm, buffer.get(), &updated, room, in, input,
                                           nullptr, nullptr)
                         : B_DecryptUpdate(o.algorithm, buffer.get(), &updated, room, in, input,
                                           nullptr, nullptr);
    if (status != 0) {
        if (encrypt)
            printf("B_EncryptUpdate Status=%d\n", status);
        else
            printf("B_DecryptUpdate Status=%d\n", status);
        return -6;
    }
    unsigned int finished = 0;
    unsigned int left = static_cast<unsigned int>(scratchSize - updated);
    status = encrypt ? B_EncryptFinal(o.algorithm, buffer.get() + updated, &finished, left, nullptr,
                                      nullptr)
                     : B_DecryptFinal(o.algorithm, buffer.get() + updated, &finished, left, nullptr,
                                      nullptr);
    if (status != 0) {
        if (encrypt)
            printf("B_EncryptFinal Status=%d\n", status);
        else
            printf("B_DecryptFinal Status=%d\n", status);
        return -7;
    }
    *outLen = static_cast<int>(updated + finished);
    *out = buffer.release();
    return 0;
}

}  // namespace

int EncryptData(const unsigned char *in, int len, const unsigned char *keyRecord, int keyRecordLen,
                unsigned char **out, int *outLen) noexcept {
    (void)keyRecordLen;  // always 32; callers rely on it not being examined
    return run(Direction::encrypt, in, len, keyRecord, out, outLen);
}

int DecryptData(const unsigned char *in, int len, const unsigned char *keyRecord, int keyRecordLen,
                unsigned char **out, int *outLen) noexcept {
    (void)keyRecordLen;
    return run(Direction::decrypt, in, len, keyRecord, out, outLen);
}
