// What the kit's memory database holds. Only the layer's own files include
// this.
#pragma once

#include <openssl/types.h>

#include <vector>

#include "platform/crypto/certc_pkcs12.h"

namespace cryptoc {

struct MemoryDatabase {
    struct Entry {
        const BoundService *by;  // the binding it came through, and goes with
        X509 *cert;
        EVP_PKEY *key;  // NULL until its private key is put beside it
    };
    std::vector<Entry> entries;
};

struct BoundService {
    MemoryDatabase *db;
};

}  // namespace cryptoc
