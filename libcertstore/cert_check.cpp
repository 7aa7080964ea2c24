// Checking certificates: a signature against a CA, a certificate against
// the handset's private key, and whether a file is a DER certificate.
#include <syslog.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "libcertstore/ber_files.h"
#include "libcertstore/cert_file.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/key_files.h"
#include "platform/crypto/sslc_cert_info.h"

namespace {

using namespace certstore;

// The certificate object's DER parsed as the SSL-C ME functions take it;
// NULL when the object gives none (an empty DER counts as none).
X509Ptr parse_object(CERT_OBJ cert, bool &gotDer) {
    unsigned char *der = nullptr;
    unsigned int n = 0;
    // gotDer tells apart the two reasons for a NULL result, no DER and DER that does not parse, so
    // that verifyCert can log each.
    gotDer = cryptoc::C_GetCertDER(cert, &der, &n) == 0 && der && n > 0;
    return gotDer ? parse_der_cert(der, n) : nullptr;
}

struct PkeyFree {
    void operator()(sslc::EVP_PKEY *key) const { sslc::EVP_PKEY_free(key); }
};

}  // namespace

// Both objects are turned into X509 form through their DER, because the verify call takes that
// form. 0 says that caCert's public key verifies cert's signature; passing one object twice tests
// whether it is self-signed.
int verifyCert(CERT_OBJ cert, CERT_OBJ caCert) noexcept {
    bool gotDer = false;
    X509Ptr c = parse_object(cert, gotDer);
    if (!gotDer) {
        syslog(LOG_ERR, "verifyCert (SSLCME): C_getCertDER failed for cert");
        return 1;
    }
    if (!c) {
        syslog(LOG_ERR, "verifyCert (SSLCME): SSLCERT_from_binary failed for cert");
        return 1;
    }
    // This overwrites gotDer, so cert's result has to be tested before this call.
    X509Ptr ca = parse_object(caCert, gotDer);
    if (!gotDer) {
        syslog(LOG_ERR, "verifyCert (SSLCME): C_getCertDER failed for caCert");
        return 1;
    }
    if (!ca) {
        syslog(LOG_ERR, "verifyCert  SSLCERT_from_binary failed for caCert");
        return 1;
    }
    // The key must not go into a PkeyFree pointer, which would free it a second time, and it is
    // usable only while ca lives.
    sslc::EVP_PKEY *key = sslc::TC_X509_get_pubkey(ca.get());  // the CA's to free
    if (!key) {
        syslog(LOG_ERR, "verifyCert: SSLCERT_get_pubkey failed for caCert");
        return 1;
    }
    // An algorithm OpenSSL does not have (MD2) does not verify either.
    if (sslc::TC_X509_verify(c.get(), key) != 1) {
        syslog(LOG_INFO, "Cert verification failed");
        return 1;
    }
    syslog(LOG_INFO, "Cert verification success");
    return 0;
}

// Each stage has its own result code and the first failure ends the check, so when both files are
// missing the certificate is the one reported.
int verifyCertWithPvtKey(const char *certPath, const char *keyPath) noexcept {
    OwnedItem der;
    if (getBERdataFromFile(&der.item, certPath) != 0) {
        syslog(LOG_ERR, "Error reading certificate file=%s", shown(certPath));
        return CERT_KEY_NO_CERT_FILE;
    }
    X509Ptr cert = parse_der_cert(der.item.data, der.item.len);
    if (!cert) {
        syslog(LOG_ERR, "failed to create  cert struct");
        return CERT_KEY_BAD_CERT;
    }
    OwnedItem keyDer;
    if (getBERdataFromEncryptFile(&keyDer.item, keyPath) != 0) {
        syslog(LOG_ERR, "Error reading private key file=%s", shown(keyPath));
        return CERT_KEY_NO_KEY_FILE;
    }
    // The d2i call moves the pointer it is given past the parsed bytes. Handing it a copy keeps
    // keyDer.item.data at the start of its buffer.
    const unsigned char *p = keyDer.item.data;
    std::unique_ptr<sslc::EVP_PKEY, PkeyFree> key(
        keyDer.item.len > 0
            ? sslc::d2i_TC_PrivateKey(sslc::KEY_TYPE_RSA, nullptr, &p, keyDer.item.len)
            : nullptr);
    if (!key) {
        syslog(LOG_ERR, "failed to create  pvt key struct");
        return CERT_KEY_BAD_KEY;
    }
    if (sslc::TC_X509_check_private_key(cert.get(), key.get()) != 1) {
        syslog(LOG_ERR, "** cert and pkey don't match**");
        return CERT_KEY_MISMATCH;
    }
    syslog(LOG_INFO, "Private key and certificate verification success");
    return 0;
}

// Answers 1 for yes and 0 for no, the reverse of the 0-for-success functions here. A session that
// fails to open also gives 0.
int IsBERCert(const char *path) noexcept {
    Session s;
    if (!s.open()) {
        syslog(LOG_ERR, "csr_app_init failed");
        return 0;
    }
    OwnedCert cert;
    int status = csr_loadCert(&cert.p, path, s.context());
    if (status != 0) {
        syslog(LOG_ERR, "Loading cert: %s failed(err=%x), Certificate is not in DER format",
               shown(path), status);
        return 0;
    }
    return 1;
}

// Gives -1 without a session, 1 when the certificate does not load or its signature does not
// verify, and otherwise the loader's own status. IsBERCert opens a second session while s is still
// open.
int VerifySignedCert(const char *certPath, const char *caPath) noexcept {
    Session s;
    if (!s.open()) {
        syslog(LOG_ERR, "csr_app_init failed");
        return -1;
    }
    if (!IsBERCert(certPath)) {
        syslog(LOG_ERR,
               "Phone Certificate import failed, Phone certificate is not in DER format\n");
        return 1;
    }
    // Declared after s, so they are destroyed before the session whose context loaded them.
    OwnedCert cert, ca;
    // The certificate is loaded first, then the CA; the first failure returns and verifyCert is
    // not reached.
    for (auto [object, path] : {std::pair{&cert, certPath}, std::pair{&ca, caPath}}) {
        int status = csr_loadCert(&object->p, path, s.context());
        if (status != 0) {
            syslog(LOG_ERR, "Loading cert: %s failed(err=%x)", shown(path), status);
            return status;
        }
    }
    return verifyCert(cert.p, ca.p);
}

// Needs no session. The parsed certificate is dropped on return and only the status counts;
// ImportAuthSrvRootCertificate takes anything but 0 as not DER.
int CheckForCertFileFormat(const char *path) noexcept {
    X509Ptr cert;
    return read_cert_file(path, cert);
}
