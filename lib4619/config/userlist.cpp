// The recent-user list "/etc/userlist" and the prompted credentials it
// clears.
#include "lib4619/config/userlist.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "lib4619/common/replace_file.h"
#include "lib4619/config/store_access.h"
#include "lib4619/config/user_list.h"
#include "lib4619/config/wlan_credentials.h"

namespace {

constexpr const char kPath[] = "/etc/userlist";
// User names are shown at the prompt to whoever holds the handset.
constexpr mode_t kMode = 0644;

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Clears the prompted user name and password, so the user is asked again.
void forget_prompted_credentials() {
    if (!attach_store()) return;
    SectionLock lock(CFG_SECTION_WLAN_PROFILES);
    if (!lock.held()) return;
    PhoneCfgStore *store = phoneCfg.load(std::memory_order_acquire);
    crypto::cleanse(store->promptUserName, sizeof store->promptUserName);
    crypto::cleanse(store->promptPassword, sizeof store->promptPassword);
}

// Profile 0's user name after prefix, as one entry in entry; false when
// there is no user name or the two do not fit in an entry.
bool profile0_entry(int prompted, std::string_view prefix, char (&entry)[USER_LIST_ENTRY_MAX + 1],
                    size_t &length) {
    ProfileCopy profile;
    if (getCfgData(&profile.p, 0, CFG_SECTION_WLAN_PROFILES, prompted) != 1) return false;
    size_t name = strnlen(profile.p.userName, sizeof profile.p.userName);
    if (name == 0) return false;
    if (prefix.size() + name > USER_LIST_ENTRY_MAX) {
        // A cut entry would offer the user a name that is not theirs.
        syslog(LOG_ERR, "User name of %zu characters after a prefix of %zu does not fit in %s\n",
               name, prefix.size(), kPath);
        return false;
    }
    memcpy(entry, prefix.data(), prefix.size());
    memcpy(entry + prefix.size(), profile.p.userName, name);
    length = prefix.size() + name;
    entry[length] = '\0';
    return true;
}

std::string_view prefix_of(const char *prefix) {
    return prefix ? std::string_view(prefix, strnlen(prefix, USER_LIST_ENTRY_MAX + 1))
                  : std::string_view();
}

}  // namespace

int getUserList(char *out, const char *prefix) noexcept {
    if (!out) return 0;
    out[0] = '\0';
    forget_prompted_credentials();

    if (File file{fopen(kPath, "re")}) {
        RecentUsers users;
        users.read(file.get(), kPath);
        size_t n = 0;
        for (size_t i = 0; i < users.size(); ++i) {
            std::string_view e = users.entry(i);
            memcpy(out + n, e.data(), e.size());
            n += e.size();
        }
        out[n] = '\0';
        return static_cast<int>(users.size());
    }
    char entry[USER_LIST_ENTRY_MAX + 1];
    size_t length;
    if (!profile0_entry(0, prefix_of(prefix), entry, length)) return 0;
    memcpy(out, entry, length + 1);
    return 1;
}

int setUserList(const char *prefix) noexcept {
    char entry[USER_LIST_ENTRY_MAX + 1];
    size_t length;
    if (!profile0_entry(1, prefix_of(prefix), entry, length)) return 0;

    RecentUsers users;
    // A list that cannot be read is started afresh with this entry alone.
    if (File file{fopen(kPath, "re")}) users.read(file.get(), kPath);
    if (!users.put_first({entry, length})) return 1;  // first already

    char content[RecentUsers::kFileSize];
    size_t size = users.render(content);
    // Written whole beside the old list and renamed over it, so a cut write
    // never costs the list; writers in two processes each rename a file of
    // their own.
    if (l4619::replace_file_unique(kPath, content, size, kMode) != 0)
        syslog(LOG_ERR, "Unable to write %s: %m\n", kPath);
    return 1;
}
