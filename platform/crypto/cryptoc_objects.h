// What the kit's algorithm and key objects hold. Only the layer's own files
// include this.
#pragma once

#include <openssl/types.h>

#include <cstddef>

#include "platform/crypto/cryptoc.h"

namespace cryptoc {

constexpr size_t kAesBlock = 16;
constexpr size_t kAes128Key = 16;

enum class Operation { none, encrypt, decrypt };

struct AlgorithmObject {
    B_INFO_TYPE info{};  // 0 until set
    unsigned char iv[kAesBlock]{};
    EVP_CIPHER_CTX *cipher = nullptr;  // made by the first init
    Operation operation = Operation::none;
    size_t input = 0;  // bytes given to the running operation
};

struct KeyObject {
    B_INFO_TYPE info{};  // 0 until set
    unsigned char *bytes = nullptr;
    size_t length = 0;
};

}  // namespace cryptoc
