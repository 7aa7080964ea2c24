// Installing the handset's signed certificate and CA roots, and deleting
// the user certificate.
#include <syslog.h>
#include <unistd.h>

#include "libcertstore/cert_store.h"
#include "libcertstore/kit_scope.h"
#include "libcertstore/pkcs12_set.h"
#include "libcertstore/store_paths.h"

namespace {

using namespace certstore;

void remove_file(const char *path) {
    unlink(path);  // a missing file is no error
}

}  // namespace

// Runs both checks before the first write, then exports the PKCS #12 file, copies the certificates
// and clears the request last.
int ImportSignedCertificate(const char *certPath, const char *caPath) noexcept {
    Session s;
    if (!s.open()) {
        syslog(LOG_ERR, "csr_app_init failed");
        return CERT_IMPORT_NO_SESSION;
    }
    // Only a certificate that the CA signed for the handset's own key
    // becomes the handset's certificate.
    int verified = VerifySignedCert(certPath, caPath);
    if (verified == 1) {
        syslog(LOG_ERR, "Phone Certificate import failed, %s is not signed by the CA of %s",
               shown(certPath), shown(caPath));
        return CERT_IMPORT_NOT_SIGNED;
    }
    // Other non-zero results, such as -1 for no session or a kit load status, go back unchanged.
    if (verified != 0) return verified;
    // Each failure counts as a foreign key here, an unreadable key file included. The check reads
    // the PKCS #1 file, while the export below takes the PKCS #8 one.
    if (verifyCertWithPvtKey(certPath, paths::kUserKeyPkcs1) != 0) {
        syslog(LOG_ERR, "Phone Certificate import failed, %s does not hold this phone's key",
               shown(certPath));
        return CERT_IMPORT_NOT_OWN_KEY;
    }

    int status = export_set(s.context(), certPath, paths::kUserKeyPkcs8, caPath, paths::kUserPfx);
    if (status != 0) return status;
    // The request stays pending until both certificates are in place, so a
    // failed copy can be made good by importing again.
    if (CopyFile(certPath, paths::kUserCert) != 0 || CopyFile(caPath, paths::kUserRoot) != 0) {
        // When only the second copy failed, the new user certificate is already in place beside
        // the old CA.
        syslog(LOG_ERR, "Phone Certificate import failed, the certificates were not stored");
        return CERT_IMPORT_NOT_COPIED;
    }
    remove_file(kInstallPending);
    remove_file(kUserRequest);
    remove_file(paths::kImportedRoot);
    return 0;
}

int ImportCARootCertificate(const char *path) noexcept {
    syslog(LOG_DEBUG, "ImportCARootCertificate<------%s", shown(path));
    {
        // The block ends the session before the format check and the copy. cert is declared after
        // s, so it is destroyed first, while the session still exists.
        Session s;
        if (!s.open()) {
            syslog(LOG_ERR, "csr_app_init failed");
            syslog(LOG_ERR, "Certificate %s is not in DER format. CA Certificate import failed",
                   shown(path));
            return -1;
        }
        OwnedCert cert;
        int status = csr_loadCert(&cert.p, path, s.context());
        if (status != 0) {
            syslog(LOG_ERR, "Loading cert: %s failed(err=%x), Certificate is not in DER format",
                   shown(path), status);
            syslog(LOG_ERR, "Certificate %s is not in DER format. CA Certificate import failed",
                   shown(path));
            return -1;
        }
    }
    // Missing, unreadable and non-DER results all become -2 here.
    if (CheckForCertFileFormat(path) != 0) return -2;
    syslog(LOG_DEBUG, "ImportCARootCertificat------>");
    // A failed copy returns 1, so callers must test for non-zero, not just for negative values.
    return CopyFile(path, paths::kImportedRoot);
}

// Missing files are skipped, so a repeated call or a half-installed set does no harm. The result
// is 0 even when a file could not be removed.
int DeleteUserCertificate(void) noexcept {
    for (const char *path :
         {paths::kUserCert, paths::kUserPfx, paths::kUserRoot, paths::kUserKeyPkcs8,
          paths::kUserKeyPkcs1, kUserRequest, kInstallPending})
        remove_file(path);
    return 0;
}

// Removes the CA with id 0 only; the numbered authsrvroot files stay.
int DeleteAuthSrvRootCertificate(void) noexcept {
    remove_file(paths::kAuthCaDefault);
    return 0;
}
