// The four WLAN profile names (section 1).
#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/config/store.h"
#include "lib4619/config/store_access.h"

int getProfileName(char *name, int index) noexcept {
    if (!name) return 0;
    char stored[CFG_NAME_SIZE];
    int slot;
    int r =
        getCfgDataSlot(stored, static_cast<unsigned>(index), CFG_SECTION_PROFILE_NAMES, 0, &slot);
    // A stored name that fills its slot without a NUL reaches the caller
    // cut to 63 characters, so it is always a text.
    if (slot >= 0) l4619::copy_field(name, CFG_NAME_SIZE, stored, sizeof stored);
    return r;
}

int setProfileName(const char *name, int index) noexcept {
    if (!name) return 0;
    if (!attach_store()) return 0;
    unsigned slot = static_cast<unsigned>(index);
    if (slot >= CFG_PROFILES) return 0;
    // Read no further than the caller's text and zero the rest of the slot.
    char text[CFG_NAME_SIZE];
    l4619::copy_field(text, sizeof text, name, sizeof text);

    SectionLock lock(CFG_SECTION_PROFILE_NAMES);
    if (!lock.held()) return 0;
    memcpy(phoneCfg.load(std::memory_order_acquire)->profileNames[slot], text, sizeof text);
    return lock.unlock() ? 1 : 0;
}
