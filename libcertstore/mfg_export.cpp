// The manufacturing CA and root that the handset offers for export under
// "/htdocs", by the names its web pages use.
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "libcertstore/cert_store.h"
#include "libcertstore/store_paths.h"

namespace {

bool exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

}  // namespace

int ExportManufacturingCACert(char *out) noexcept {
    if (!out) return -1;
    if (!exists(certstore::paths::kMfgCa)) {
        syslog(LOG_INFO, "MIC CA does not exist");
        out[0] = '\0';
        return -1;
    }
    static constexpr char kName[] = "/FS/veltoCA.cer";
    static_assert(sizeof kName == 16, "the caller's buffer holds 16 bytes");
    memcpy(out, kName, sizeof kName);
    syslog(LOG_INFO, "MIC CA path for export %s", out);
    return 0;
}

int ExportManufacturingRootCert(char *out) noexcept {
    if (!out) return -1;
    if (!exists(certstore::paths::kMfgRoot)) {
        syslog(LOG_INFO, "MIC Root does not exist");
        out[0] = '\0';
        return -1;
    }
    static constexpr char kName[] = "/FS/veltoRoot.cer";
    static_assert(sizeof kName == 18, "the caller's buffer holds 18 bytes");
    memcpy(out, kName, sizeof kName);
    syslog(LOG_INFO, "MIC Root  path for export %s", out);
    return 0;
}
