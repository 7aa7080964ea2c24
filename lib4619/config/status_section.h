// The status section held for one change.
#pragma once

#include "lib4619/config/store_access.h"

namespace l4619 {

// Attaches the store, takes the status section's semaphore, lets change edit
// the stored record and releases the section. false when the store could
// not be attached or the section not taken or released: the caller then
// announces nothing.
template <class Change>
bool change_status(Change &&change) noexcept {
    if (!attach_store()) return false;
    SectionLock lock(CFG_SECTION_STATUS);
    if (!lock.held()) return false;
    change(phoneCfg.load()->status);
    return lock.unlock();
}

}  // namespace l4619
