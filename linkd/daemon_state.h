// The daemon's state, shared by its main thread, command thread, event
// thread and signal worker.
//
// Flags and process ids are atomics: each is read and written whole by any
// thread without a lock. The records that more than one thread reads and
// writes (the interfaces' records and the selected profile) are copied in
// and out under recordMutex. The other snapshots are taken at start-up,
// before the event subscription exists, and afterwards touched only by the
// event thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "lib4619/config/netrecord.h"
#include "lib4619/config/settings.h"

namespace linkd {

inline constexpr int kSyslogModule = 6;           // linkd's entry in processNameTable
inline constexpr uint32_t kNoRecordYet = 0xFFFF;  // wlanRecord's state until a client reports

extern std::atomic<int> exitRequested;  // SIGTERM received

// Running DHCP clients of tiwlan0, eth0 and usb0; 0 when none.
extern std::atomic<pid_t> wlanClientPid, ethClientPid, usbClientPid;
// A terminateProcess of that client is in progress.
extern std::atomic<int> wlanKillBusy, usbKillBusy;
// "/sbin/dhcpClient-script" is being run and waited for by the daemon itself.
extern std::atomic<int> scriptRunning;

// The up/down handshake with init.
extern std::atomic<int> bringingDown;  // init told "down", its {5, 1} not yet seen
extern std::atomic<int> upPending;     // an up notice arrived meanwhile
extern std::atomic<int> netUp;         // init told "up" for the wireless interface
extern std::atomic<int> usbUp;         // the USB interface has been brought up

extern std::atomic<int> webAccessSnapshot;  // 1 enabled, 0 disabled
extern std::atomic<int> dscpSnapshot;       // last value given to "/sbin/cfgiptables"

// Event-thread snapshots (see above).
extern char adminPasswordSnapshot[64];
extern uint16_t traceLevelSnapshot[SYSLOG_MODULES];
extern WavelinkSettings wavelinkSnapshot;

// One thread at a time decides about the DHCP clients: whether one runs,
// stopping it, starting the next. Start-up, the command thread (DHCP_SET and
// its kin) and the event thread (resets, profile and connectivity changes,
// the USB cable) all do, and a client one of them started while another
// paused between stopping a client and starting the next would run beside
// that next one, its pid lost. Held across those pauses, so a command waits
// for a reset to end; recursive, as those reactions start interfaces.
extern std::recursive_mutex clientMutex;

// Guarded by recordMutex.
extern std::mutex recordMutex;
extern NetworkProfile profileSnapshot;
extern NetworkConfigRecord
    wlanRecord;                        // the last one a wireless client reported, or the static one
extern NetworkConfigRecord usbRecord;  // the last one the USB client reported

// Copies under recordMutex.
NetworkProfile profile_snapshot();
void set_profile_snapshot(const NetworkProfile &p);
NetworkConfigRecord wlan_record();
void set_wlan_record(const NetworkConfigRecord &r);
NetworkConfigRecord usb_record();
void set_usb_record(const NetworkConfigRecord &r);

// The ids of the queues the daemon creates at start-up.
struct QueueIds {
    int inetd = -1;  // INETD_MESSAGE_QUE
    int tftpRsp = -1;
    int dnsProc = -1;  // slot 9
    int pingRsp = -1;
};
extern QueueIds queueIds;

}  // namespace linkd
