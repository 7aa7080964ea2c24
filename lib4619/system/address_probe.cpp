// The duplicate-address probe: iputils arping in its duplicate address
// detection mode, whose exit status 1 means another host answered.
#include <sys/wait.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "lib4619/common/spawn.h"
#include "lib4619/system/network_services.h"

namespace {

constexpr const char kArping[] = "/sbin/arping";

// An operand the probe would take for an option (or one that is missing)
// never reaches it.
bool usable_operand(const char *text) {
    return text && text[0] != '-';
}

}  // namespace

int isThisAddressDuplicate(const char *ifname, const char *dottedAddr) noexcept {
    if (!dottedAddr || strcmp(dottedAddr, "0.0.0.0") == 0) {
        syslog(LOG_DEBUG, "duplicate ip ? no");
        return 0;
    }
    if (!usable_operand(ifname)) {
        syslog(LOG_ERR, "isThisAddressDuplicate(): refusing the interface name <%.32s>",
               ifname ? ifname : "(null)");
        return 0;
    }
    if (!usable_operand(dottedAddr)) {
        syslog(LOG_ERR, "isThisAddressDuplicate(): refusing the address <%.32s>", dottedAddr);
        return 0;
    }

    // posix_spawn takes the vector as char *const[]; it changes none of it.
    char *argv[] = {const_cast<char *>(kArping),
                    const_cast<char *>("-D"),
                    const_cast<char *>("-q"),
                    const_cast<char *>("-c"),
                    const_cast<char *>("4"),
                    const_cast<char *>("-w"),
                    const_cast<char *>("2"),
                    const_cast<char *>("-I"),
                    const_cast<char *>(ifname),
                    const_cast<char *>(dottedAddr),
                    nullptr};
    char line[256];
    size_t used = 0;
    for (char **arg = argv; *arg && used < sizeof line; ++arg) {
        int n = snprintf(line + used, sizeof line - used, "%s%s", used ? " " : "", *arg);
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
    syslog(LOG_DEBUG, "duplicate ip check.(cmd=%s)", line);

    int status = l4619::spawn_and_wait(kArping, argv);
    if (status == -1) {
        syslog(LOG_ERR, "isThisAddressDuplicate(): %m");
        return 0;
    }
    bool duplicate = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    syslog(LOG_DEBUG, "duplicate ip ? %s", duplicate ? "yes" : "no");
    return duplicate ? 1 : 0;
}
