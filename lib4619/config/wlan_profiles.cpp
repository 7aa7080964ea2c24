// The four WLAN profiles (section 0): reading them with the prompted
// credentials and the certificate fields filled in, and writing them with
// validation, the change notice and the hand-over to the wireless driver.
#include <syslog.h>

#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/store.h"
#include "lib4619/config/store_access.h"
#include "lib4619/config/validators.h"
#include "lib4619/config/wlan_credentials.h"
#include "platform/wlan/wlan.h"

namespace {

// The misc settings' prompted-credentials word; 0 when they cannot be read.
int prompted_credentials() {
    MiscSettings misc;
    return getMiscSettings(&misc) == 1 ? misc.promptedCredentials : 0;
}

// Whether name, as setProfileName would store it, differs from the name in
// slot (or the stored one cannot be read).
bool name_differs(const char *name, unsigned slot) {
    char text[CFG_NAME_SIZE];
    l4619::copy_field(text, sizeof text, name, sizeof text);
    char stored[CFG_NAME_SIZE];
    int copied;
    if (getCfgDataSlot(stored, slot, CFG_SECTION_PROFILE_NAMES, 0, &copied) != 1) return true;
    return memcmp(text, stored, sizeof text) != 0;
}

}  // namespace

int getWlanProfileNew(WlanProfile *out, char *name, int index) noexcept {
    if (!out) return 0;
    if (name) getProfileName(name, index);
    // Only profile 0 asked for by its own index carries the prompted
    // credentials: through the selection it comes without them.
    int prompted = index == 0 ? prompted_credentials() : 0;
    int slot;
    int r = getCfgDataSlot(out, static_cast<unsigned>(index), CFG_SECTION_WLAN_PROFILES, prompted,
                           &slot);
    // With no profile selected the caller's record stays as it was.
    if (slot >= 0 && out->securityMode == WLAN_SEC_CERTIFICATE) fill_certificate_fields(out);
    return r;
}

int getSelectedWlanProfileNew(WlanProfile *out, char *name) noexcept {
    if (!out) return 0;
    StatusInfo status;
    if (getStatusInfo(&status) == 1 && status.selectedProfile == -1) return 0;
    int slot;
    int r = getCfgDataSlot(out, static_cast<unsigned>(-1), CFG_SECTION_WLAN_PROFILES,
                           prompted_credentials(), &slot);
    // Unselected meanwhile, or a selection outside 0..3: nothing was read.
    if (slot < 0) return 0;
    if (r == 1 && name) return getProfileName(name, out->number);
    return r;
}

int setWlanProfileNew(WlanProfile *p, const char *name, int index) noexcept {
    if (!p) return 0;
    int prompted = prompted_credentials();
    if (!attach_store()) return 0;
    unsigned slot = static_cast<unsigned>(index);
    if (slot >= CFG_PROFILES) return 0;
    bool name_changed = name && name_differs(name, slot) && setProfileName(name, index) == 1;

    WlanProfile *stored = &phoneCfg.load(std::memory_order_acquire)->wlanProfiles[slot];
    bool prompt_handled = false, prompt_stored = false, changed = false;
    {
        SectionLock lock(CFG_SECTION_WLAN_PROFILES);
        if (!lock.held()) return 0;
        if (slot == 0 && prompted && wlan_uses_user_credentials(p->securityMode)) {
            prompt_stored = setPromptCredential(p->userName, p->password) == 1;
            memset(p->userName, 0, sizeof p->userName);
            memset(p->password, 0, sizeof p->password);
            prompt_handled = true;
        }
        // The wireless manager takes a certificate-mode profile over every
        // time, changed or not.
        if (p->securityMode == WLAN_SEC_CERTIFICATE) {
            fill_certificate_fields(p);
            changed = true;
        }
        if (memcmp(stored, p, sizeof *p) != 0) {
            if (!validate_wlan_profile(p))
                syslog(LOG_ERR, "WLAN profile settings validation failed: %s\n",
                       cfg_err_text(cfg_errno));
            memcpy(stored, p, sizeof *p);
            changed = true;
        }
        if (!lock.unlock()) return 0;
    }
    // After the release, so the configuration manager can read the profile
    // while it handles the notice.
    if (changed || name_changed)
        send_event_cfgmgr2(CFGMGR_MSG_CONFIG_CHANGED, CFG_EVT_WLAN_PROFILE, p->number);
    // The caller, and the driver, see the prompted credentials again.
    if (prompt_handled) getCfgData(p, 0, CFG_SECTION_WLAN_PROFILES, 1);
    if (changed || prompt_stored) wlanAPI_update_profile(p);
    return 1;
}
