// The manufacturing CA and root that the handset offers for export under
// "/htdocs", by the names its web pages use.
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "libcertstore/cert_store.h"
#include "libcertstore/store_paths.h"

namespace {

// The export name (with its NUL) into out when the file exists under
// "/htdocs", else an empty text.
template <size_t N>
bool offer(const char *file, const char (&name)[N], char *out) {
    struct stat st;
    if (stat(file, &st) != 0) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, name, N);
    return true;
}

}  // namespace

int ExportManufacturingCACert(char *out) noexcept {
    static constexpr char kName[] = "/FS/veltoCA.cer";
    static_assert(sizeof kName == 16, "the caller's buffer holds 16 bytes");
    if (!out) return -1;
    if (!offer(certstore::paths::kMfgCa, kName, out)) {
        syslog(LOG_INFO, "MIC CA does not exist");
        return -1;
    }
    syslog(LOG_INFO, "MIC CA path for export %s", out);
    return 0;
}

int ExportManufacturingRootCert(char *out) noexcept {
    static constexpr char kName[] = "/FS/veltoRoot.cer";
    static_assert(sizeof kName == 18, "the caller's buffer holds 18 bytes");
    if (!out) return -1;
    if (!offer(certstore::paths::kMfgRoot, kName, out)) {
        syslog(LOG_INFO, "MIC Root does not exist");
        return -1;
    }
    syslog(LOG_INFO, "MIC Root  path for export %s", out);
    return 0;
}
