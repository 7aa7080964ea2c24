// The details of a certificate for display: its names in the one-line form
// and its validity.
#include <syslog.h>

#include <cstring>

#include "libcertstore/cert_file.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/store_paths.h"
#include "platform/crypto/sslc_cert_info.h"

namespace {

using namespace certstore;

// The certificate of each getCertData type.
constexpr const char *kTypes[] = {
    paths::kMicCert,       paths::kLscCert, paths::kUserCert,
    paths::kAuthCaDefault, paths::kMicRoot, paths::kMicCa,
};

// The name's one-line form into field (cleared first): false when the
// certificate has no such name.
bool put_name(sslc::TC_X509_NAME *name, char (&field)[255]) {
    memset(field, 0, sizeof field);
    return name && sslc::TC_X509_NAME_oneline(name, field, CERT_INFO_NAME_LIMIT);
}

}  // namespace

int getCertDataByFileName(const char *path, CertInfoRecord *info) noexcept {
    if (!info) return -1;
    info->valid = 0;
    X509Ptr cert;
    int status = read_cert_file(path, cert);
    if (status != 0) return status == CERT_FILE_MISSING ? CERT_FILE_UNREADABLE : status;
    info->valid = 1;
    if (put_name(sslc::TC_X509_get_subject_name(cert.get()), info->subject))
        syslog(LOG_DEBUG, "getCertData cert =%s subject= %s", path, info->subject);
    if (put_name(sslc::TC_X509_get_issuer_name(cert.get()), info->issuer))
        syslog(LOG_DEBUG, "getCertData cert =%s Issuer= %s", path, info->issuer);
    // A time that does not read shows as 0; the certificate parsed all the same.
    if (!sslc::TC_X509_get_validity_seconds(cert.get(), &info->notBefore, &info->notAfter))
        info->notBefore = info->notAfter = 0;
    return 0;
}

int getCertData(int type, CertInfoRecord *info) noexcept {
    if (!info) return -1;
    info->valid = 0;
    if (type < 0 || type >= static_cast<int>(sizeof kTypes / sizeof kTypes[0])) {
        syslog(LOG_ERR, "Invalid cert Type=%d", type);
        return -1;
    }
    return getCertDataByFileName(kTypes[type], info);
}
