// Keys and certificates from files into kit objects.
#include <syslog.h>

#include "libcertstore/ber_files.h"
#include "libcertstore/key_files.h"
#include "libcertstore/session.h"

namespace {

using namespace cryptoc;

// The forms a key file may hold, tried in this order.
const B_INFO_TYPE kPublicForms[] = {KI_RSAPublicBER, KI_DSAPublicBER, KI_DSAPublicX957BER};
// Both tables have exactly three entries, the count the loop in csr_loadKey uses for either of
// them; a form added to one needs the loop changed too.
const B_INFO_TYPE kPrivateForms[] = {KI_PKCS_RSAPrivateBER, KI_DSAPrivateBER, KI_DSAPrivateX957BER};

// The file's bytes, cleared when they go: a private key's among them.
struct FileItem {
    ITEM item = {};
    FileItem() = default;
    FileItem(const FileItem &) = delete;
    FileItem &operator=(const FileItem &) = delete;
    ~FileItem() { certstore::free_item(item); }
};

}  // namespace

// Reads the key file through the encrypted-file reader for both key types, then offers the bytes
// to one key object in each form of the chosen table until one is accepted.
int csr_loadKey(int keyType, B_KEY_OBJ *key, const char *path) noexcept {
    if (!key || !path) {
        syslog(LOG_ERR, "csr_loadKey: null args");
        return CSR_E_ARGUMENT;
    }
    // The caller's old object goes before anything is read, so *key must be initialised on entry,
    // and a failed load does not bring the old key back.
    B_DestroyKeyObject(key);
    FileItem ber;
    int status = getBERdataFromEncryptFile(&ber.item, path);
    if (status != 0) {
        syslog(LOG_ERR, "loadKey: getBERdataFromFile failed <%s>", path);
        return status;
    }
    if (keyType != CSR_KEY_PUBLIC && keyType != CSR_KEY_PRIVATE) {
        syslog(LOG_ERR, "loadKey: invalid key type");
        return CSR_E_ARGUMENT;
    }
    status = B_CreateKeyObject(key);
    if (status != 0) {
        syslog(LOG_ERR, "loadKey: B_CreateKeyObject failed <%s>", path);
        return status;
    }
    const B_INFO_TYPE *forms = keyType == CSR_KEY_PUBLIC ? kPublicForms : kPrivateForms;
    for (int i = 0; i < 3; ++i) {
        // The same object is tried with each form, and the first success ends the search. After
        // three refusals status holds only the last form's error, which is logged, while the
        // caller gets CSR_E_KEY_FORM.
        status = B_SetKeyInfo(*key, forms[i], &ber.item);
        if (status == 0) return 0;
    }
    syslog(LOG_ERR, "loadKey: B_SetKeyInfo failed st=%x", status);
    B_DestroyKeyObject(key);
    return CSR_E_KEY_FORM;
}

// Works like csr_loadKey but reads the file as plain bytes and has a single form to try, so the
// kit's own status goes back to the caller.
int csr_loadCert(CERT_OBJ *cert, const char *path, CERTC_CTX ctx) noexcept {
    if (!cert || !path || !ctx) {
        syslog(LOG_ERR, "loadCert: null args");
        return CSR_E_ARGUMENT;
    }
    C_DestroyCertObject(cert);
    FileItem der;
    int status = getBERdataFromFile(&der.item, path);
    if (status != 0) {
        syslog(LOG_ERR, "loadCert:getBERdataFromFile failed <%s>", path);
        return status;
    }
    status = C_CreateCertObject(cert, ctx);
    if (status != 0) {
        syslog(LOG_ERR, "csr_loadCert: C_CreateCertObject failed <%s>", path);
        return status;
    }
    status = C_SetCertBER(*cert, der.item.data, der.item.len);
    if (status != 0) {
        syslog(LOG_ERR,
               "loadCert: C_SetCertBER failed <%s>,(err=%x) Invalid or Unsupported File format. "
               "Expecting DER format certificate file",
               path, status);
        // The object exists but holds no certificate at this point, so it is destroyed rather than
        // left with the caller.
        C_DestroyCertObject(cert);
        return status;
    }
    return 0;
}
