// What the session side's certificate and list objects hold. Only the
// layer's own files include this.
#pragma once

#include <openssl/types.h>

#include <vector>

#include "platform/crypto/certc.h"

namespace cryptoc {

struct CertObject {
    CERTC_CTX ctx = nullptr;
    X509 *x509 = nullptr;
    unsigned char *der = nullptr;
    unsigned int len = 0;
};

struct ListObject {
    std::vector<ITEM> items;
};

}  // namespace cryptoc
