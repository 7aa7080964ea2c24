// A certificate and its private key, and CA certificates into a list, from
// their files.
#include "libcertstore/cert_store.h"
#include "libcertstore/kit_scope.h"
#include "platform/crypto/certc_pkcs12.h"

int GetCertAndPvtKey(CERTC_CTX ctx, const char *certPath, const char *keyPath, CERT_OBJ *cert,
                     B_KEY_OBJ *key) noexcept {
    int status = csr_loadCert(cert, certPath, ctx);
    if (status != 0) return status;
    return csr_loadKey(CSR_KEY_PRIVATE, key, keyPath);
}

int AddCertsToListPrompt(CERTC_CTX ctx, const char *path, LIST_OBJ list) noexcept {
    certstore::OwnedCert cert;
    int status = csr_loadCert(&cert.p, path, ctx);
    if (status != 0) return status;
    return cryptoc::C_AddCertToList(list, cert.p, nullptr);
}
