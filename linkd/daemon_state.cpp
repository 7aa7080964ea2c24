#include "linkd/daemon_state.h"

namespace linkd {

std::atomic<int> exitRequested{0};
std::atomic<pid_t> wlanClientPid{0}, ethClientPid{0}, usbClientPid{0};
std::atomic<int> wlanKillBusy{0}, usbKillBusy{0};
std::atomic<int> scriptRunning{0};
std::atomic<int> bringingDown{0}, upPending{0}, netUp{0}, usbUp{0};
std::atomic<int> webAccessSnapshot{0};
std::atomic<int> dscpSnapshot{0x18};

char adminPasswordSnapshot[64];
uint16_t traceLevelSnapshot[SYSLOG_MODULES];
WavelinkSettings wavelinkSnapshot;

std::mutex recordMutex;
NetworkProfile profileSnapshot;
// No client has reported yet: state 0xFFFF from the start, so no thread
// ever sees a record in between.
NetworkConfigRecord wlanRecord{kNoRecordYet};
NetworkConfigRecord usbRecord;

QueueIds queueIds;

NetworkProfile profile_snapshot() {
    std::lock_guard lock(recordMutex);
    return profileSnapshot;
}

void set_profile_snapshot(const NetworkProfile &p) {
    std::lock_guard lock(recordMutex);
    profileSnapshot = p;
}

NetworkConfigRecord wlan_record() {
    std::lock_guard lock(recordMutex);
    return wlanRecord;
}

void set_wlan_record(const NetworkConfigRecord &r) {
    std::lock_guard lock(recordMutex);
    wlanRecord = r;
}

NetworkConfigRecord usb_record() {
    std::lock_guard lock(recordMutex);
    return usbRecord;
}

void set_usb_record(const NetworkConfigRecord &r) {
    std::lock_guard lock(recordMutex);
    usbRecord = r;
}

}  // namespace linkd
