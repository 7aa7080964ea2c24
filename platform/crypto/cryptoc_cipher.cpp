// AES-128-CBC with PKCS #5 padding: the init, update and final steps of the
// kit's symmetric operations, over OpenSSL's cipher contexts.
#include <openssl/evp.h>

#include <climits>

#include "platform/crypto/cryptoc_objects.h"

namespace cryptoc {

const B_ALGORITHM_METHOD AM_AES_CBC_ENCRYPT = {"AM_AES_CBC_ENCRYPT"};
const B_ALGORITHM_METHOD AM_AES_CBC_DECRYPT = {"AM_AES_CBC_DECRYPT"};

namespace {

// Shared by both directions. A refusal by the checks leaves an operation already under way as it
// was; from the reset below on, a failure leaves the object with none, so update and final refuse
// it.
int init(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser, Operation op) {
    if (!obj) return BE_ARGUMENT;
    if (obj->info != AI_AES_CBCPad) return BE_ALGORITHM_NOT_SET;
    if (!key || key->info != KI_Item) return BE_KEY_NOT_SET;
    if (key->length != kAes128Key) return BE_WRONG_KEY_FOR_ALGORITHM;
    const B_ALGORITHM_METHOD &method =
        op == Operation::encrypt ? AM_AES_CBC_ENCRYPT : AM_AES_CBC_DECRYPT;
    if (!chooser_has(chooser, method)) return BE_METHOD_NOT_IN_CHOOSER;

    obj->operation = Operation::none;
    // The context stays with the object and is set up afresh by each later init.
    if (!obj->cipher) obj->cipher = EVP_CIPHER_CTX_new();
    if (!obj->cipher) return BE_ALLOC;
    int enc = op == Operation::encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(obj->cipher, EVP_aes_128_cbc(), nullptr, key->bytes, obj->iv, enc) != 1)
        return BE_CIPHER;
    obj->operation = op;
    obj->input = 0;
    return 0;
}

// Feeds one piece of the message through the context. Pieces may have any length, and outLen may
// come back as 0 while a block is still filling.
int update(B_ALGORITHM_OBJ obj, Operation op, unsigned char *out, unsigned int *outLen,
           unsigned int maxOut, const unsigned char *in, unsigned int inLen) {
    if (!obj || !out || !outLen || (!in && inLen > 0)) return BE_ARGUMENT;
    if (obj->operation != op) return BE_NOT_INITIALIZED;
    // Keeps the length within the int OpenSSL takes, with two blocks to spare for what it held
    // back.
    if (inLen > INT_MAX - 2 * kAesBlock) return BE_INPUT_LEN;
    // What the cipher may write at most: the input and what it held back
    // from before (encryption), and a whole held-back block (decryption).
    size_t room = size_t{inLen} + (op == Operation::encrypt ? kAesBlock - 1 : kAesBlock);
    // With 15 bytes held back, encrypting 17 more writes 32, which is exactly 17 + 15. The test
    // uses this worst case, so a buffer that would just do may still be refused.
    if (maxOut < room) return BE_OUTPUT_LEN;
    int written = 0;
    if (EVP_CipherUpdate(obj->cipher, out, &written, in, static_cast<int>(inLen)) != 1) {
        obj->operation = Operation::none;
        return BE_CIPHER;
    }
    // Counted only so that final can tell a wrong length from wrong padding.
    obj->input += inLen;
    *outLen = static_cast<unsigned int>(written);
    return 0;
}

int final(B_ALGORITHM_OBJ obj, Operation op, unsigned char *out, unsigned int *outLen,
          unsigned int maxOut) {
    if (!obj || !out || !outLen) return BE_ARGUMENT;
    if (obj->operation != op) return BE_NOT_INITIALIZED;
    // Tested before the operation is ended, so the caller can try again with a larger buffer.
    // Encryption always writes a whole block here: 32 bytes of input end as 48.
    if (maxOut < kAesBlock) return BE_OUTPUT_LEN;
    obj->operation = Operation::none;  // a new operation needs a new init
    int written = 0;
    if (EVP_CipherFinal_ex(obj->cipher, out, &written) != 1) {
        if (op == Operation::encrypt) return BE_CIPHER;
        // After 20 bytes, 4 are left over and the length is at fault. After 32, the blocks were
        // whole, so the padding did not check out. No input at all also gives BE_INPUT_DATA.
        return obj->input % kAesBlock ? BE_INPUT_LEN : BE_INPUT_DATA;
    }
    *outLen = static_cast<unsigned int>(written);
    return 0;
}

}  // namespace

int B_EncryptInit(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser,
                  A_SURRENDER_CTX *) {
    return init(obj, key, chooser, Operation::encrypt);
}

// The second algorithm object and the surrender context are accepted for the kit's signature and
// ignored.
int B_EncryptUpdate(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                    B_ALGORITHM_OBJ, A_SURRENDER_CTX *) {
    return update(obj, Operation::encrypt, out, outLen, maxOut, in, inLen);
}

int B_EncryptFinal(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                   unsigned int maxOut, B_ALGORITHM_OBJ, A_SURRENDER_CTX *) {
    return final(obj, Operation::encrypt, out, outLen, maxOut);
}

int B_DecryptInit(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser,
                  A_SURRENDER_CTX *) {
    return init(obj, key, chooser, Operation::decrypt);
}

int B_DecryptUpdate(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                    B_ALGORITHM_OBJ, A_SURRENDER_CTX *) {
    return update(obj, Operation::decrypt, out, outLen, maxOut, in, inLen);
}

// Writes what is left of the last block once its padding is gone, 0 to 15 bytes.
int B_DecryptFinal(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                   unsigned int maxOut, B_ALGORITHM_OBJ, A_SURRENDER_CTX *) {
    return final(obj, Operation::decrypt, out, outLen, maxOut);
}

}  // namespace cryptoc
