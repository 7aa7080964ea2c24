// Attaching the configuration store and taking its section locks: what every
// accessor of the store is built on (section getters and setters here, the
// status setters and the WLAN-profile accessors elsewhere in the library).
#pragma once

#include <atomic>

#include "lib4619/config/store.h"

// Where this process attached the store (none until the first access) and
// the id of its semaphore set (-1 until obtained).
extern std::atomic<PhoneCfgStore *> phoneCfg;
extern std::atomic<int> cfgSemId;

// Attaches the segment and obtains the semaphore set, whichever this process
// does not hold yet. 1 when both are held; 0 after logging why not.
int initCfg() noexcept;

// initCfg, logging "Unable to initialize the shared memory\n" when it fails:
// the first step of every accessor.
bool attach_store() noexcept;

// One semop of -1 (+1) with SEM_UNDO on the section's semaphore: a process
// that dies holding a section gives it back. 1 done, 0 failed (logged).
int getCfgToken(int semid, int section) noexcept;
int releaseCfgToken(int semid, int section) noexcept;
int cfg_lock(int semid, int section) noexcept;
int cfg_unlock(int semid, int section) noexcept;

// A held section, released when it goes out of scope. unlock() tells the
// caller whether the release worked, which decides the accessor's result.
class SectionLock {
public:
    explicit SectionLock(int section) noexcept;
    ~SectionLock();
    SectionLock(const SectionLock &) = delete;
    SectionLock &operator=(const SectionLock &) = delete;
    bool held() const { return held_; }
    bool unlock() noexcept;

private:
    int semid_;
    int section_;
    bool held_;
};

// The selected-profile word of the status record, read straight from the
// store (the caller holds the section it is reading for), as a slot number;
// -1 for none. A word outside 0..3 counts as none.
int selected_profile_slot(const PhoneCfgStore *store) noexcept;

// Copies one section record (sections 0, 1 and 2: the slot index, above 3
// the selected one) under the section's lock. 1 when the unlock succeeded.
int getCfgData(void *dst, unsigned index, int section, int prompted) noexcept;
// getCfgData, also telling which slot of a four-slot section it copied: -1
// when no profile is selected and dst was left as it was, which the result
// alone (still 1) does not show. -1 for the other sections too.
int getCfgDataSlot(void *dst, unsigned index, int section, int prompted, int *slot) noexcept;

// Compares src with the stored record, and when it changed validates (only
// logging), stores and announces it. Sections 3, 4, 6..9, 12..15.
int setCfgData(const void *src, int section) noexcept;
