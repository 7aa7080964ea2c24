// Kit sessions and objects that close or go when their scope ends, and the
// SSL-C ME certificates the store's checks parse.
#pragma once

#include <memory>

#include "libcertstore/session.h"
#include "platform/crypto/sslc.h"

namespace certstore {

// A crypto session for one operation.
class Session {
  public:
    Session() : status_(csr_app_init(&app_)) {}
    ~Session() { cleanup_csr_app(&app_.context); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    bool open() const { return status_ == 0; }
    CERTC_CTX context() const { return app_.context; }

  private:
    CsrAppContext app_{};
    int status_;
};

struct OwnedCert {
    CERT_OBJ p = nullptr;
    OwnedCert() = default;
    OwnedCert(const OwnedCert &) = delete;
    OwnedCert &operator=(const OwnedCert &) = delete;
    ~OwnedCert() { cryptoc::C_DestroyCertObject(&p); }
};

struct OwnedKey {
    B_KEY_OBJ p = nullptr;
    OwnedKey() = default;
    OwnedKey(const OwnedKey &) = delete;
    OwnedKey &operator=(const OwnedKey &) = delete;
    ~OwnedKey() { cryptoc::B_DestroyKeyObject(&p); }
};

struct OwnedList {
    LIST_OBJ p = nullptr;
    OwnedList() = default;
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;
    ~OwnedList() { cryptoc::C_DestroyListObject(&p); }
};

struct X509Free {
    void operator()(sslc::TC_X509 *cert) const { sslc::TC_X509_free(cert); }
};
using X509Ptr = std::unique_ptr<sslc::TC_X509, X509Free>;

// A DER X.509 certificate that is all of the n bytes; NULL otherwise.
X509Ptr parse_der_cert(const unsigned char *der, unsigned int n);

// A path as log lines show it.
inline const char *shown(const char *path) {
    return path ? path : "(null)";
}

}  // namespace certstore
