// The other daemons: their names, their pid files, and stopping a DHCP
// client the daemon started.
#pragma once

#include <sys/types.h>

#include <atomic>

namespace linkd {

inline constexpr int kProcessNames = 20;
// The handset's process names: the index of a name is its syslog module and
// names its pid file "/var/run/NAME.pid" (index 7: "/var/tmp/sec/secd.pid").
extern const char *const processNameTable[kProcessNames];

enum ProcessIndex {
    kDhcpModule = 0,
    kTftpdModule = 1,  // fetchd
    kSecurityModule = 7,
    kJavaModule = 18,
    kWwwModule = 14,
    kSyslogdModule = 16,
};

// The decimal number at the start of the file; 0 when the file cannot be
// opened (logged) or holds no number that fits a pid.
pid_t readPidFile(const char *path);

// SIGHUP to the process of processNameTable[index] found through its pid
// file. Never to init, to this daemon or to a pid that is not positive.
void sighupByPidFile(int index);

// Stops a DHCP client: SIGTERM every 2 s until the signal worker has reaped
// it (busy back at 0) or it is gone. pid and busy are 0 afterwards.
void terminateProcess(std::atomic<pid_t> &clientPid, std::atomic<int> &busy);

// sleep, resumed with the time left until it has all passed.
void sleepFully(unsigned seconds);

}  // namespace linkd
