// The four network profiles (section 2) and the selected one.
#include <syslog.h>

#include <cstring>

#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/store.h"
#include "lib4619/config/store_access.h"
#include "lib4619/config/validators.h"

// The cast turns -1 into the same unsigned value that getSelectedNetworkProfile passes, so an
// index of -1 here also asks for the selected profile.
int getNetworkProfile(NetworkProfile *out, int index) noexcept {
    return getCfgData(out, static_cast<unsigned>(index), CFG_SECTION_NETWORK_PROFILES, 0);
}

int getSelectedNetworkProfile(NetworkProfile *out) noexcept {
    return getCfgData(out, static_cast<unsigned>(-1), CFG_SECTION_NETWORK_PROFILES, 0);
}

int setNetworkProfile(const NetworkProfile *p, int index) noexcept {
    if (!p) return 0;
    if (!attach_store()) return 0;
    // A negative index becomes a huge unsigned number (-1 gives 4294967295), so the single
    // comparison below refuses it together with 4 and up.
    unsigned slot = static_cast<unsigned>(index);
    if (slot >= CFG_PROFILES) return 0;
    NetworkProfile *stored = &phoneCfg.load(std::memory_order_acquire)->networkProfiles[slot];

    SectionLock lock(CFG_SECTION_NETWORK_PROFILES);
    if (!lock.held()) return 0;
    // Compared under the lock, so no other holder of the section lock can change the slot between
    // this test and the copy. Equal bytes mean no write and no notice.
    bool changed = memcmp(stored, p, sizeof *p) != 0;
    if (changed) {
        // A failed validation is only logged; the profile is stored all the same.
        if (!validate_network_profile(p))
            syslog(LOG_ERR, "Network profile settings validation failed: %s\n",
                   cfg_err_text(cfg_errno));
        memcpy(stored, p, sizeof *p);
    }
    if (!lock.unlock()) return 0;

    if (changed) {
        StatusInfo status;
        // Read after the section lock is released, so neither this lookup nor the socket send
        // holds up other users of the profiles. If the status cannot be read, the profile is
        // announced as one that is not selected.
        bool selected = getStatusInfo(&status) && status.selectedProfile == index;
        send_event_cfgmgr(CFGMGR_MSG_CONFIG_CHANGED,
                          selected ? CFG_EVT_SELECTED_PROFILE : CFG_EVT_OTHER_PROFILE);
    }
    return 1;
}

int setSelectedNetworkProfile(const NetworkProfile *p) noexcept {
    StatusInfo status;
    if (!getStatusInfo(&status)) return 0;
    // Only 0..3 name a profile; -1 and anything else stored there is none.
    if (status.selectedProfile < 0 || status.selectedProfile >= CFG_PROFILES) return 0;
    return setNetworkProfile(p, status.selectedProfile);
}
