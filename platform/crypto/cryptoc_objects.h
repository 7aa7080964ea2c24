// What the kit's algorithm and key objects hold. Only the layer's own files
// include this.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <vector>

#include "platform/crypto/cryptoc.h"

namespace cryptoc {

constexpr size_t kAesBlock = 16;
constexpr size_t kAes128Key = 16;

enum class Operation { none, encrypt, decrypt, generate, sign };

// The SHA-1 generator's state (cryptoc_random.cpp).
struct ShaRandom;
void destroy_random(ShaRandom *random);

struct AlgorithmObject {
    B_INFO_TYPE info{};  // 0 until set

    // AI_AES_CBCPad
    unsigned char iv[kAesBlock]{};
    EVP_CIPHER_CTX *cipher = nullptr;  // made by the first init
    Operation operation = Operation::none;
    size_t input = 0;  // bytes given to the running operation

    // AI_X962Random_V0: made by B_RandomInit
    ShaRandom *random = nullptr;

    // AI_RSAKeyGen (operation generate once initialised)
    unsigned int modulusBits = 0;
    std::vector<unsigned char> exponent;

    // AI_SHA1WithRSAEncryption (operation sign once initialised)
    EVP_MD_CTX *sign = nullptr;
};

// What a key object holds: raw bytes (KI_Item) or an asymmetric key, with
// the encodings it handed out, kept until it goes.
struct KeyObject {
    B_INFO_TYPE info{};  // the form it was set in; 0 until set
    unsigned char *bytes = nullptr;
    size_t length = 0;

    EVP_PKEY *pkey = nullptr;
    bool isPrivate = false;
    // What B_GetKeyInfo handed out, each cleared when the object goes.
    struct Given {
        B_INFO_TYPE type;
        ITEM item;
        std::vector<ITEM> parts;  // KI_PKCS_RSAPrivate's components
        A_PKCS_RSA_PRIVATE_KEY components;
    };
    std::vector<Given *> given;
};

// Keys in their DER forms (cryptoc_keys.cpp).
void clear_asymmetric(KeyObject &key);
int set_asymmetric(KeyObject &key, B_INFO_TYPE type, const ITEM &der);
int get_asymmetric(void **info, KeyObject &key, B_INFO_TYPE type);

bool chooser_has(B_ALGORITHM_CHOOSER chooser, const B_ALGORITHM_METHOD &method);

}  // namespace cryptoc
