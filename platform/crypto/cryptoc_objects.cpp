// Creating, setting and destroying the kit's algorithm and key objects.
#include "platform/crypto/cryptoc_objects.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>

namespace cryptoc {

namespace {

// Caps the public exponent at 64 bits.
constexpr unsigned int kMaxExponentBytes = 8;

int set_aes(B_ALGORITHM_OBJ obj, const void *info) {
    const auto *iv = static_cast<const ITEM *>(info);
    // The length must be exact: a shorter IV would make the copy below read past its end, a longer
    // one would be cut silently.
    if (!iv || !iv->data || iv->len != kAesBlock) return BE_ALGORITHM_INFO;
    memcpy(obj->iv, iv->data, kAesBlock);
    return 0;
}

int set_rsa_key_gen(B_ALGORITHM_OBJ obj, const void *info) {
    const auto *params = static_cast<const A_RSA_KEY_GEN_PARAMS *>(info);
    if (!params) return BE_ALGORITHM_INFO;
    const ITEM &e = params->publicExponent;
    // The last byte is the lowest, so its low bit tells odd from even: 01 00 01 (65537) passes, 01
    // 00 00 is refused. Leading zero bytes count towards the limit of eight.
    if (!e.data || e.len == 0 || e.len > kMaxExponentBytes || !(e.data[e.len - 1] & 1))
        return BE_ALGORITHM_INFO;
    obj->modulusBits = params->modulusBits;
    obj->exponent.assign(e.data, e.data + e.len);
    return 0;
}

}  // namespace

int B_CreateAlgorithmObject(B_ALGORITHM_OBJ *obj) {
    if (!obj) return BE_ARGUMENT;
    *obj = new (std::nothrow) AlgorithmObject;
    return *obj ? 0 : BE_ALLOC;
}

int B_SetAlgorithmInfo(B_ALGORITHM_OBJ obj, B_INFO_TYPE type, const void *info) {
    if (!obj) return BE_ARGUMENT;
    // An object takes its algorithm once. A refused call leaves info at 0, so the caller may try
    // again with other parameters.
    if (obj->info) return BE_ALGORITHM_ALREADY_SET;
    int status = BE_ALGORITHM_INFO;
    switch (type) {
        case AI_AES_CBCPad:
            status = set_aes(obj, info);
            break;
        case AI_X962Random_V0:
            // Neither a prime nor an XSEED: nothing here asks for them.
            status = info ? BE_ALGORITHM_INFO : 0;
            break;
        case AI_RSAKeyGen:
            status = set_rsa_key_gen(obj, info);
            break;
        case AI_SHA1WithRSAEncryption:
            status = info ? BE_ALGORITHM_INFO : 0;
            break;
        default:
            break;
    }
    if (status == 0) obj->info = type;
    return status;
}

// Takes the address of the handle so that it can be nulled: a second call with the same variable
// does nothing. Parts never made are still null, which the free functions accept.
void B_DestroyAlgorithmObject(B_ALGORITHM_OBJ *obj) {
    if (!obj || !*obj) return;
    EVP_CIPHER_CTX_free((*obj)->cipher);  // clears the key schedule
    OPENSSL_cleanse((*obj)->iv, sizeof(*obj)->iv);
    destroy_random((*obj)->random);
    EVP_MD_CTX_free((*obj)->sign);
    delete *obj;
    *obj = nullptr;
}

int B_CreateKeyObject(B_KEY_OBJ *key) {
    if (!key) return BE_ARGUMENT;
    *key = new (std::nothrow) KeyObject;
    return *key ? 0 : BE_ALLOC;
}

// Raw bytes are copied here, so the caller keeps its own buffer; other types go to set_asymmetric
// as DER.
int B_SetKeyInfo(B_KEY_OBJ key, B_INFO_TYPE type, const void *info) {
    if (!key || !info) return BE_ARGUMENT;
    if (key->info) return BE_KEY_ALREADY_SET;
    const auto *item = static_cast<const ITEM *>(info);
    if (type != KI_Item) return set_asymmetric(*key, type, *item);
    if (!item->data || item->len == 0) return BE_KEY_INFO;
    key->bytes = static_cast<unsigned char *>(OPENSSL_malloc(item->len));
    if (!key->bytes) return BE_ALLOC;
    memcpy(key->bytes, item->data, item->len);
    key->length = item->len;
    // Set last, so a failed allocation leaves the key unset and free to be set again.
    key->info = type;
    return 0;
}

int B_GetKeyInfo(void **info, B_KEY_OBJ key, B_INFO_TYPE type) {
    if (!info || !key) return BE_ARGUMENT;
    if (!key->info) return BE_KEY_NOT_SET;
    return get_asymmetric(info, *key, type);
}

void B_DestroyKeyObject(B_KEY_OBJ *key) {
    if (!key || !*key) return;
    // The length must still be the allocated one, since it decides how many bytes are cleared.
    OPENSSL_clear_free((*key)->bytes, (*key)->length);
    clear_asymmetric(**key);
    delete *key;
    *key = nullptr;
}

}  // namespace cryptoc
