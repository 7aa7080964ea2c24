#include "lib4619/config/wlan_credentials.h"

#include <syslog.h>

#include <cstring>
#include <string>

#include "lib4619/common/text.h"
#include "lib4619/config/store_access.h"
#include "lib4619/config/validators.h"
#include "lib4619/fips/device_key.h"

namespace {

constexpr size_t kField = 64;

// One prompted field: stored when the given text differs and passes the
// text rule. true when it was stored.
bool store_prompted(char (&stored)[kField], const char *given, int err) {
    if (!given || memcmp(stored, given, kField) == 0) return false;
    if (!validate_string_within(given, 63, kField)) {
        // Unlike a profile, an invalid prompted credential is not stored.
        syslog(LOG_ERR, "WLAN prompt credential validation failed: %s\n", cfg_err_text(err));
        return false;
    }
    crypto::Secret<kField> text;
    l4619::copy_field(reinterpret_cast<char *>(text.bytes), kField, given, kField);
    if (memcmp(stored, text.bytes, kField) == 0) return false;  // differed after the NUL only
    memcpy(stored, text.bytes, kField);
    return true;
}

struct CertificatePaths {
    const char *cert;
    const char *key;
};

constexpr CertificatePaths kPaths[] = {
    {"/flash0/sec/usr/certs/phone.cer", "/flash0/sec/usr/keys/phoneKey.pfx"},
    {"/flash0/sec/mic/certs/phone.cer", "/flash0/sec/mic/keys/phoneKey.pfx"},
    {"/flash0/sec/lsc0/phone.crt", "/flash0/sec/lsc0/keys/phoneKey.pfx"},
};

constexpr bool paths_fit() {
    for (const CertificatePaths &p : kPaths)
        if (std::char_traits<char>::length(p.cert) >= sizeof(WlanProfile::certFile) ||
            std::char_traits<char>::length(p.key) >= sizeof(WlanProfile::keyFile))
            return false;
    return true;
}
static_assert(paths_fit(), "each path fits its field with its NUL");

// The path and its NUL over the first bytes of the field; what follows in
// the field stays as it was.
template <size_t N>
void put_path(char (&field)[N], const char *path) {
    memcpy(field, path, strlen(path) + 1);
}

}  // namespace

int setPromptCredential(const char *user, const char *password) noexcept {
    PhoneCfgStore *store = phoneCfg.load(std::memory_order_acquire);
    if (!store) return 0;
    bool user_stored =
        store_prompted(store->promptUserName, user, cfg_err("config wlan prompt username"));
    bool password_stored =
        store_prompted(store->promptPassword, password, cfg_err("config wlan prompt password"));
    return user_stored || password_stored ? 1 : 0;
}

void fill_certificate_fields(WlanProfile *p) noexcept {
    char *password = nullptr;
    if (GetCertProtectPassword(&password) == 0 && password) {
        // The whole field: the tail of a longer password written before
        // (another mode's) must not stay behind in the store.
        memset(p->password, 0, sizeof p->password);
        memcpy(p->password, password, strnlen(password, CERT_PROTECT_PASSWORD_LENGTH));
        crypto::free_secret(password, CERT_PROTECT_PASSWORD_LENGTH + 1);
    }
    int32_t source = p->certSource;
    if (source < WLAN_CERT_USER_INSTALLED || source > WLAN_CERT_LSC) return;
    put_path(p->certFile, kPaths[source].cert);
    put_path(p->keyFile, kPaths[source].key);
}
