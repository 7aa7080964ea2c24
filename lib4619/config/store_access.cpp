/*
 * Attaches the shared configuration segment and its semaphore set, then copies whole section
 * records between the segment and callers' buffers. Each getter and setter here keeps one order:
 * attach_store, load the pointer, take a SectionLock, copy, unlock, and the release decides
 * whether it reports success. The two atomics are filled by initCfg under attach_mutex and read
 * without it afterwards. Setters send their change notice last, once the section is free.
 */
#include "lib4619/config/store_access.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "lib4619/common/sysv.h"
#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/netrecord.h"
#include "lib4619/config/section_table.h"
#include "lib4619/config/validators.h"
#include "lib4619/config/wlan_credentials.h"

std::atomic<PhoneCfgStore *> phoneCfg{nullptr};
std::atomic<int> cfgSemId{-1};

namespace {

// Concurrent first calls from two threads must not attach twice.
std::mutex attach_mutex;

// ftok derives the key from the path's file identity and the letter, so the process that creates
// the segment must use the same pair.
key_t store_key() { return ftok("/tmp", 'y'); }
key_t semaphore_key() { return ftok("/tmp", 'x'); }

}  // namespace

int initCfg() noexcept {
    // The usual path takes no mutex; the acquire loads pair with the release stores below. Both
    // values are tested because an earlier call may have got only the segment.
    if (phoneCfg.load(std::memory_order_acquire) && cfgSemId.load(std::memory_order_acquire) >= 0)
        return 1;
    std::lock_guard<std::mutex> guard(attach_mutex);
    if (!phoneCfg.load(std::memory_order_relaxed)) {
        // Without IPC_CREAT a missing segment is an error, not a reason to make an empty one.
        int shmid = shmget(store_key(), CFG_STORE_SIZE, 0666);
        if (shmid < 0) {
            syslog(LOG_ERR, "getCfgShm:shmget failed. Err: %m\n");
            return 0;
        }
        void *at = shmat(shmid, nullptr, 0);
        // shmat signals failure with -1, not null, so a null test would let a bad address through.
        if (at == reinterpret_cast<void *>(-1)) {
            syslog(LOG_ERR, "Error while attaching the Shared memory: %m\n");
            return 0;
        }
        phoneCfg.store(static_cast<PhoneCfgStore *>(at), std::memory_order_release);
    }
    if (cfgSemId.load(std::memory_order_relaxed) < 0) {
        // The segment stays attached when this fails; a later call only
        // needs the semaphore set.
        int semid = semget(semaphore_key(), CFG_SEMAPHORES, 0666);
        if (semid < 0) {
            syslog(LOG_ERR, "libcfg semget failed: %m\n");
            return 0;
        }
        cfgSemId.store(semid, std::memory_order_release);
    }
    return 1;
}

bool attach_store() noexcept {
    if (initCfg()) return true;
    syslog(LOG_ERR, "Unable to initialize the shared memory\n");
    return false;
}

int getCfgToken(int semid, int section) noexcept {
    // The log has to follow the failed step directly, as %m prints the current errno.
    if (l4619::sem_step(semid, static_cast<unsigned short>(section), -1) < 0) {
        syslog(LOG_ERR, "getCfgToken:semop failed: %m\n");
        return 0;
    }
    return 1;
}

int releaseCfgToken(int semid, int section) noexcept {
    if (l4619::sem_step(semid, static_cast<unsigned short>(section), 1) < 0) {
        syslog(LOG_ERR, "releaseCfgToken:semop failed: %m\n");
        return 0;
    }
    return 1;
}

int cfg_lock(int semid, int section) noexcept {
    if (getCfgToken(semid, section)) return 1;
    syslog(LOG_ERR, "Failed to get cfg token\n");
    return 0;
}

int cfg_unlock(int semid, int section) noexcept {
    if (releaseCfgToken(semid, section)) return 1;
    syslog(LOG_ERR, "CFG: cfg_unlock failed\n");
    return 0;
}

// The semaphore id is read once, so attach_store must have succeeded before; until then it is -1.
// Callers must test held() before touching the section.
SectionLock::SectionLock(int section) noexcept
    : semid_(cfgSemId.load(std::memory_order_acquire)), section_(section) {
    held_ = cfg_lock(semid_, section_) == 1;
}

// Covers early returns; after an explicit unlock() it does nothing.
SectionLock::~SectionLock() { unlock(); }

// held_ is cleared before the release, so the destructor cannot release again. A second +1 would
// lift the semaphore from 1 to 2 and let two holders in at once. A failed release is therefore not
// retried.
bool SectionLock::unlock() noexcept {
    if (!held_) return false;
    held_ = false;
    return cfg_unlock(semid_, section_) == 1;
}

int selected_profile_slot(const PhoneCfgStore *store) noexcept {
    int32_t selected;
    memcpy(&selected, &store->status.selectedProfile, sizeof selected);
    // Only 0..3 name a slot: anything else stored there counts as none
    // rather than indexing past the four profiles.
    return selected >= 0 && selected < CFG_PROFILES ? selected : -1;
}

namespace {

// Copies slot `slot` of a four-slot section (0, 1 or 2) into dst.
void copy_slot(PhoneCfgStore *store, void *dst, int section, int slot, int prompted) {
    // The caller holds the section and passes a slot of 0 to 3; neither is checked here.
    switch (section) {
        case CFG_SECTION_WLAN_PROFILES: {
            auto *out = static_cast<WlanProfile *>(dst);
            memcpy(out, &store->wlanProfiles[slot], sizeof *out);
            // The prompted name and password replace those in the copy only, and just for slot 0.
            // They belong to section 0 as well, so the lock already held covers them.
            if (slot == 0 && prompted &&
                wlan_uses_user_credentials(store->wlanProfiles[0].securityMode)) {
                memcpy(out->userName, store->promptUserName, sizeof out->userName);
                memcpy(out->password, store->promptPassword, sizeof out->password);
            }
            break;
        }
        case CFG_SECTION_PROFILE_NAMES:
            memcpy(dst, store->profileNames[slot], CFG_NAME_SIZE);
            break;
        case CFG_SECTION_NETWORK_PROFILES:
            memcpy(dst, &store->networkProfiles[slot], sizeof(NetworkProfile));
            break;
    }
}

}  // namespace

int getCfgData(void *dst, unsigned index, int section, int prompted) noexcept {
    int slot;
    return getCfgDataSlot(dst, index, section, prompted, &slot);
}

// slot_out must not be null: it is set to -1 before the first check, so each failing return leaves
// it defined.
int getCfgDataSlot(void *dst, unsigned index, int section, int prompted, int *slot_out) noexcept {
    *slot_out = -1;
    if (!dst) return 0;  // no record to copy into
    if (!attach_store()) return 0;
    PhoneCfgStore *store = phoneCfg.load(std::memory_order_acquire);
    SectionLock lock(section);
    if (!lock.held()) return 0;

    if (section == CFG_SECTION_WLAN_PROFILES || section == CFG_SECTION_PROFILE_NAMES ||
        section == CFG_SECTION_NETWORK_PROFILES) {
        // Read under this section's lock, not the status lock: a concurrent
        // status change may give the old or the new selection.
        int slot = index < CFG_PROFILES ? static_cast<int>(index) : selected_profile_slot(store);
        // Index 7 with selection 2 copies slot 2 and reports 2; with selection 9 nothing is copied
        // and -1 is reported.
        if (slot >= 0) copy_slot(store, dst, section, slot, prompted);
        *slot_out = slot;
    } else if (const SectionRecord *rec = section_record(section)) {
        // dst must have room for rec->size bytes, as no length is passed in.
        memcpy(dst, reinterpret_cast<const char *>(store) + rec->offset, rec->size);
        if (section == CFG_SECTION_SERVICES) {
            syslog(LOG_DEBUG, "getCfgData:");
            dump_svc_cfg(&store->services);
        }
    } else {
        syslog(LOG_ERR, "Unknown data type specified %d\n", section);
    }
    return lock.unlock() ? 1 : 0;
}

int setCfgData(const void *src, int section) noexcept {
    const SectionRecord *rec = section_record(section);
    // Tested before attaching: a section without a table record or a validator cannot be written
    // through here.
    if (!src || !rec || !rec->validate) return 0;
    if (!attach_store()) return 0;
    PhoneCfgStore *store = phoneCfg.load(std::memory_order_acquire);
    char *stored = reinterpret_cast<char *>(store) + rec->offset;

    SectionLock lock(section);
    if (!lock.held()) return 0;
    bool changed;
    if (section == CFG_SECTION_SERVICES) {
        // A record that differs only in the services' ids counts as unchanged, so the new ids are
        // not stored either.
        changed = CompareServicesData(reinterpret_cast<const ServicesSettings *>(stored),
                                      static_cast<const ServicesSettings *>(src)) == 1;
        if (changed) syslog(LOG_DEBUG, "Phone servcies settings changed");
    } else {
        // Compares raw bytes, so leftovers behind a string's NUL count as a change too.
        changed = memcmp(stored, src, rec->size) != 0;
    }
    if (changed) {
        if (!rec->validate(src)) rec->log_invalid(cfg_err_text(cfg_errno));
        memcpy(stored, src, rec->size);
        // Written while the section is still held, so two setters never
        // write the flash copy at once; its result does not matter here.
        if (section == CFG_SECTION_SYSLOG)
            writeSyslogConfigToFlash(static_cast<const SyslogSettings *>(src));
    }
    // When the release fails the new record is already stored, yet the caller gets 0 and no notice
    // goes out.
    if (!lock.unlock()) return 0;
    // After the release, so the configuration manager can read the section
    // while it handles the notice.
    if (changed) send_event_cfgmgr(CFGMGR_MSG_CONFIG_CHANGED, rec->code);
    return 1;
}

// Shares attach_mutex with initCfg, so attaching and detaching cannot overlap. Accessors do not
// take it while they use the pointer, so none may be running in this process. cfgSemId is kept,
// and the next initCfg only has to attach the segment.
int cleanup(void) noexcept {
    std::lock_guard<std::mutex> guard(attach_mutex);
    PhoneCfgStore *store = phoneCfg.load(std::memory_order_acquire);
    if (!store) return 1;
    if (shmdt(store) < 0) {
        syslog(LOG_ERR, "Error while dettaching the Shared memory: %m\n");
        return 0;
    }
    // Cleared only after shmdt succeeded; on failure the pointer stays in use.
    phoneCfg.store(nullptr, std::memory_order_release);
    return 1;
}
