// The PKCS #12 files of the manufacturing-installed (MIC) and locally
// significant (LSC) certificate sets.
#include <sys/stat.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "lib4619/fips/device_key.h"
#include "libcertstore/kit_scope.h"
#include "libcertstore/pkcs12_export.h"
#include "libcertstore/pkcs12_set.h"
#include "libcertstore/store_paths.h"
#include "platform/crypto/secret.h"

namespace {

using namespace certstore;

bool exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The certificate-file password; never logged or kept, cleared when it goes.
class CertPassword {
  public:
    CertPassword() { GetCertProtectPassword(&text_); }
    ~CertPassword() {
        if (text_) crypto::free_secret(text_, strlen(text_));
    }
    CertPassword(const CertPassword &) = delete;
    CertPassword &operator=(const CertPassword &) = delete;
    const char *get() const { return text_; }

  private:
    char *text_ = nullptr;
};

}  // namespace

namespace certstore {

int export_set(CERTC_CTX ctx, const char *cert, const char *key, const char *ca, const char *pfx) {
    // Without a password (NULL) the export refuses: a file is never
    // written under none.
    CertPassword password;
    return ExportKeyAndCertsToPKCS12(ctx, password.get(), cert, key, ca, pfx);
}

}  // namespace certstore

namespace {

// A set's export in a session of its own: -1 when none can be opened.
int export_in_session(const char *cert, const char *key, const char *ca, const char *pfx) {
    Session s;
    if (!s.open()) {
        syslog(LOG_ERR, "csr_app_init failed");
        return -1;
    }
    return export_set(s.context(), cert, key, ca, pfx);
}

}  // namespace

int Convert_MIC_To_PKCS12(void) noexcept {
    if (exists(paths::kMicPfx)) {
        syslog(LOG_INFO, "PFX file exist for MIC");
        return 0;
    }
    syslog(LOG_INFO, "Starting exporting MIC key to PFX formart");
    int status = export_in_session(paths::kMicCert, paths::kMicKey, paths::kMicCa, paths::kMicPfx);
    if (status == 0) syslog(LOG_INFO, "PFX file for MIC created");
    return status;
}

int Convert_LSC_To_PKCS12(int force) noexcept {
    if (force == 0 && exists(paths::kLscPfx)) {
        syslog(LOG_INFO, "PFX file exist for LSC");
        return 0;
    }
    if (!exists(paths::kLscCert)) {
        syslog(LOG_INFO, "Phone LSC issued by ENRL not exist");
        return 0;
    }
    int status =
        export_in_session(paths::kLscCert, paths::kLscKey, paths::kLscRoot, paths::kLscPfx);
    if (status == 0) syslog(LOG_INFO, "PFX file for  LSC(ENRL Issued) cert is created");
    return status;
}
