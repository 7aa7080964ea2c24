// What the request side's objects hold. Only the layer's own files include
// this.
#pragma once

#include <openssl/x509.h>

#include "platform/crypto/certc_request.h"

namespace cryptoc {

struct NameObject {
    X509_NAME *name = nullptr;
};

}  // namespace cryptoc
