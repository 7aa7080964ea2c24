// Creating, setting and destroying the kit's algorithm and key objects.
#include "platform/crypto/cryptoc_objects.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>

namespace cryptoc {

int B_CreateAlgorithmObject(B_ALGORITHM_OBJ *obj) {
    if (!obj) return BE_ARGUMENT;
    *obj = new (std::nothrow) AlgorithmObject;
    return *obj ? 0 : BE_ALLOC;
}

int B_SetAlgorithmInfo(B_ALGORITHM_OBJ obj, B_INFO_TYPE type, const void *info) {
    if (!obj || !info) return BE_ARGUMENT;
    if (obj->info) return BE_ALGORITHM_ALREADY_SET;
    if (type != AI_AES_CBCPad) return BE_ALGORITHM_INFO;
    const auto *iv = static_cast<const ITEM *>(info);
    if (!iv->data || iv->len != kAesBlock) return BE_ALGORITHM_INFO;
    memcpy(obj->iv, iv->data, kAesBlock);
    obj->info = type;
    return 0;
}

void B_DestroyAlgorithmObject(B_ALGORITHM_OBJ *obj) {
    if (!obj || !*obj) return;
    EVP_CIPHER_CTX_free((*obj)->cipher);  // clears the key schedule
    OPENSSL_cleanse((*obj)->iv, sizeof(*obj)->iv);
    delete *obj;
    *obj = nullptr;
}

int B_CreateKeyObject(B_KEY_OBJ *key) {
    if (!key) return BE_ARGUMENT;
    *key = new (std::nothrow) KeyObject;
    return *key ? 0 : BE_ALLOC;
}

int B_SetKeyInfo(B_KEY_OBJ key, B_INFO_TYPE type, const void *info) {
    if (!key || !info) return BE_ARGUMENT;
    if (key->info) return BE_KEY_ALREADY_SET;
    if (type != KI_Item) return BE_KEY_INFO;
    const auto *item = static_cast<const ITEM *>(info);
    if (!item->data || item->len == 0) return BE_KEY_INFO;
    key->bytes = static_cast<unsigned char *>(OPENSSL_malloc(item->len));
    if (!key->bytes) return BE_ALLOC;
    memcpy(key->bytes, item->data, item->len);
    key->length = item->len;
    key->info = type;
    return 0;
}

void B_DestroyKeyObject(B_KEY_OBJ *key) {
    if (!key || !*key) return;
    OPENSSL_clear_free((*key)->bytes, (*key)->length);
    delete *key;
    *key = nullptr;
}

}  // namespace cryptoc
