/*
 * Finds other daemons through their pid files to send them SIGHUP, and stops DHCP clients together
 * with the signal worker. terminateProcess sends the signal and waits, while the worker reaps the
 * child and clears the busy flag that ends the wait.
 */
#include "linkd/daemons.h"

#include <fcntl.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib4619/common/unique_fd.h"
#include "linkd/inetd_decode.h"
#include "linkd/signals.h"

namespace linkd {

const char *const processNameTable[kProcessNames] = {
    "dhcp",        "tftpd",   "cfgmgr",       "cfgtftp",
    "zelp",        "evmgr",   "linkd",        "security_subsystem",
    "gui",         "wlanmgr", "audio-server", "vqn",
    "wlan-driver", "dpm",     "www",          "fwupdate",
    "syslogd",     "cqm",     "java",         "btman",
};

pid_t readPidFile(const char *path) {
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_WARNING, "pid file %s doesn't exist\n", path);
        return 0;
    }
    char text[32];
    ssize_t n = read(fd.get(), text, sizeof text);
    // read adds no terminating NUL, so the length goes along. An empty file or a failed read gives
    // 0.
    return n > 0 ? pidFromText(text, static_cast<size_t>(n)) : 0;
}

void sighupByPidFile(int index) {
    if (index < 0 || index >= kProcessNames) return;
    char path[100];
    if (index == kSecurityModule)
        snprintf(path, sizeof path, "%s", "/var/tmp/sec/secd.pid");
    else
        snprintf(path, sizeof path, "%s/%s.pid", "/var/run", processNameTable[index]);
    // kill treats 0 and negative numbers as process groups or broadcasts, so a file holding "-1"
    // must be dropped as well.
    pid_t pid = readPidFile(path);
    // A stale or forged pid file must not make the daemon signal init or
    // itself.
    if (pid <= 0 || pid == 1 || pid == getpid()) return;
    syslog(LOG_DEBUG, "sending SIGHUP to pid=%d", static_cast<int>(pid));
    kill(pid, SIGHUP);
}

void terminateProcess(std::atomic<pid_t> &clientPid, std::atomic<int> &busy) {
    using namespace std::chrono_literals;
    // Set before the first signal; set afterwards, it could overwrite the worker's clearing and
    // hide that the client was reaped.
    busy.store(1);
    const pid_t client = clientPid.load();
    for (pid_t pid = client; pid != 0; pid = clientPid.load()) {
        syslog(LOG_DEBUG, "kill(%d)", static_cast<int>(pid));
        int r = kill(pid, SIGTERM);
        if (r != 0) {
            // Saved at once, because syslog may change errno before the test below.
            int err = errno;
            syslog(LOG_ERR, "terminateProcess():kill(): %m:enum=%d", r);
            // The process no longer exists, so there is nothing to wait for. Other errors go on to
            // the wait and another try.
            if (err == ESRCH) {
                busy.store(0);
                break;
            }
        }
        // The worker clears busy once it has reaped the client: the wait
        // ends then, not after the whole period.
        if (waitUntilReaped(busy, 2000ms)) break;
    }
    syslog(LOG_DEBUG, " terminated process=%d successfully", static_cast<int>(client));
    busy.store(0);
    clientPid.store(0);
}

// If a signal interrupts sleep(4) with 3 seconds left, sleep returns 3 and the loop sleeps for
// those.
void sleepFully(unsigned seconds) {
    while (seconds > 0) seconds = sleep(seconds);
}

}  // namespace linkd
