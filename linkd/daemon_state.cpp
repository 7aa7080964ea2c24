/*
 * Holds the single definition of the state that the daemon's threads share. Flags and pids are
 * used directly as atomics, while the profile and the interface records pass through two helpers
 * that copy them whole under recordMutex.
 */
#include "linkd/daemon_state.h"

namespace linkd {

std::atomic<int> exitRequested{0};
std::atomic<pid_t> wlanClientPid{0}, ethClientPid{0}, usbClientPid{0};
std::atomic<int> wlanKillBusy{0}, usbKillBusy{0};
std::atomic<int> scriptRunning{0};
std::atomic<int> bringingDown{0}, upPending{0}, netUp{0}, usbUp{0};
std::atomic<int> webAccessSnapshot{0};
// 0x18 is 24, so configureIptables runs "/sbin/cfgiptables 24" until another value is stored.
std::atomic<int> dscpSnapshot{0x18};

char adminPasswordSnapshot[64];
uint16_t traceLevelSnapshot[SYSLOG_MODULES];
WavelinkSettings wavelinkSnapshot;

std::recursive_mutex clientMutex;
std::mutex recordMutex;
NetworkProfile profileSnapshot;
// No client has reported yet: state 0xFFFF from the start, so no thread
// ever sees a record in between.
NetworkConfigRecord wlanRecord{kNoRecordYet};
// Starts zeroed as a static object, so its state is 0 and not 0xFFFF.
NetworkConfigRecord usbRecord;

QueueIds queueIds;

namespace {

// The returned copy is made before the lock is released. recordMutex is not recursive, so a caller
// must not already hold it.
template <class T>
T locked_copy(const T &record) {
    std::lock_guard lock(recordMutex);
    return record;
}

template <class T>
void locked_store(T &record, const T &value) {
    std::lock_guard lock(recordMutex);
    record = value;
}

}  // namespace

NetworkProfile profile_snapshot() {
    return locked_copy(profileSnapshot);
}
void set_profile_snapshot(const NetworkProfile &p) {
    locked_store(profileSnapshot, p);
}
NetworkConfigRecord wlan_record() {
    return locked_copy(wlanRecord);
}
void set_wlan_record(const NetworkConfigRecord &r) {
    locked_store(wlanRecord, r);
}
NetworkConfigRecord usb_record() {
    return locked_copy(usbRecord);
}
void set_usb_record(const NetworkConfigRecord &r) {
    locked_store(usbRecord, r);
}

}  // namespace linkd
