/*
 * Reads single settings afresh on each call and compares some of them with snapshots shared
 * through the daemon state. A comparison that finds its change also updates the snapshot, so the
 * next call measures from the new value.
 */
#include "linkd/settings_reads.h"

#include <syslog.h>

#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/config/store.h"
#include "linkd/daemon_state.h"

namespace linkd {

int readDscp() {
    ZelpSettings zelp{};
    getZELPSettings(&zelp);
    // The shift drops the two lowest bits: a stored 0xB8 (184) gives 46.
    return (zelp.dscpPhoneConfig >> 2) & 0xFF;
}

int readWebAccess() {
    ZelpSettings zelp{};
    getZELPSettings(&zelp);
    return zelp.webAccess == 0 || zelp.webAccess == 2 ? 1 : 0;
}

int readSelectedProfileIndex() {
    StatusInfo status{};
    getStatusInfo(&status);
    return status.selectedProfile;
}

int readPreserveSyslog() {
    StatusInfo status{};
    getStatusInfo(&status);
    return status.preserveSyslog;
}

void readTraceLevels(uint16_t out[SYSLOG_MODULES]) {
    SyslogSettings settings{};
    getSyslogSettings(&settings);
    // The size is taken from the source field because out is really a pointer here, and its sizeof
    // would be the pointer's size.
    memcpy(out, settings.traceLevel, sizeof settings.traceLevel);
}

void takeAdminPassword(const MiscSettings &misc) {
    // The stored password need not end within its field.
    l4619::copy_field(adminPasswordSnapshot, sizeof adminPasswordSnapshot, misc.adminPassword,
                      sizeof misc.adminPassword);
}

int adminPasswordChanged() {
    MiscSettings misc{};
    getMiscSettings(&misc);
    size_t len = l4619::field_len(misc.adminPassword, sizeof misc.adminPassword);
    size_t old = l4619::field_len(adminPasswordSnapshot, sizeof adminPasswordSnapshot);
    // Lengths are compared first, so "abc" and "abcd" differ, and bytes after the end of either
    // password do not count.
    if (len == old && memcmp(misc.adminPassword, adminPasswordSnapshot, len) == 0) return 0;
    takeAdminPassword(misc);
    return 1;
}

int wavelinkServerChanged() {
    WavelinkSettings now{};
    if (!getWavelinkSettings(&now)) {
        syslog(LOG_ERR, "Failed to get wavelink settings from configuration");
        return 0;
    }
    // Only a switch from on to off counts, and only while the settings are enabled. In the other
    // cases the snapshot stays as it was.
    if (now.enabled == 0 || wavelinkSnapshot.useAltAvalancheServer == 0 ||
        now.useAltAvalancheServer != 0)
        return 0;
    syslog(LOG_DEBUG, "Alternate Avalanche Server is turned off. Request DHCP ");
    wavelinkSnapshot = now;
    return 1;
}

}  // namespace linkd
