// Kit sessions and objects that close or go when their scope ends, and the
// SSL-C ME certificates the store's checks parse.
#pragma once

#include <memory>

#include "libcertstore/key_files.h"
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

// A kit object of the operation, destroyed with its own function.
template <typename T, void (*Destroy)(T *)>
struct Owned {
    T p = nullptr;
    Owned() = default;
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { Destroy(&p); }
};
using OwnedCert = Owned<CERT_OBJ, cryptoc::C_DestroyCertObject>;
using OwnedKey = Owned<B_KEY_OBJ, cryptoc::B_DestroyKeyObject>;
using OwnedList = Owned<LIST_OBJ, cryptoc::C_DestroyListObject>;

// An item the library handed out, cleared and released when it goes.
struct OwnedItem {
    ITEM item{};
    OwnedItem() = default;
    OwnedItem(const OwnedItem &) = delete;
    OwnedItem &operator=(const OwnedItem &) = delete;
    ~OwnedItem() { free_item(item); }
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
