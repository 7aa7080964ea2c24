/*
 * Sets up the daemon's process state at start-up and takes it apart again at the end. init moves
 * to the configuration directory, reads inetd.conf, makes sure tos.conf exists and then creates
 * the message queues, storing their ids in the shared queueIds. shutdownCleanup works from the
 * shared client pids and usbUp, and finishes with the queues. It waits for the clients itself, so
 * the signal worker must have stopped before it runs.
 */
#include "linkd/lifecycle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "lib4619/common/unique_fd.h"
#include "linkd/child.h"
#include "linkd/daemon_state.h"
#include "linkd/signals.h"
#include "linkd/util/inetd_conf.h"
#include "linkd/util/msg_queue.h"

namespace linkd {

namespace {

constexpr const char *kTosConf = "/etc/inetd/tos.conf";

void create_tos_file() {
    // Opening without O_CREAT tests for the file, so an existing tos.conf is left as it is and
    // initTosFile runs only on one opened by the second attempt.
    l4619::UniqueFd fd(open(kTosConf, O_RDWR | O_CLOEXEC));
    if (fd) return;
    syslog(LOG_DEBUG, "%s does not exist \n", kTosConf);
    if (chdir("/etc/inetd") != 0) syslog(LOG_WARNING, "chdir /etc/inetd failed : %m \n");
    fd.reset(open(kTosConf, O_RDWR | O_CREAT | O_CLOEXEC, 0664));
    if (!fd) {
        syslog(LOG_WARNING, "open %s failed : %m \n", kTosConf);
        return;
    }
    initTosFile(fd.get());
}

// Stops one of the daemon's clients and waits for it.
void stop_client(pid_t pid, bool log_sending) {
    if (log_sending) syslog(LOG_INFO, "sending SIGTERM to wlan_dhcp %d \n", static_cast<int>(pid));
    kill(pid, SIGTERM);
    int status = 0;
    pid_t r = waitChild(pid, &status);
    // The exit code sits in bits 8 to 15 of a wait status: exit(3) gives 0x0300 and logs 3. A
    // client killed by SIGTERM has status 15 and logs 0.
    syslog(LOG_INFO, "pid=%d, wlan dhcp pid=%d status=%d", static_cast<int>(r),
           static_cast<int>(pid), (status >> 8) & 0xFF);
}

}  // namespace

int init() {
    if (chdir("/etc") != 0) {
        // errno is saved first because syslog may change it before it becomes the exit status.
        int err = errno;
        syslog(LOG_WARNING, "chdir /etc failed : %m \n");
        _exit(err);
    }
    if (chdir("inetd") != 0) {
        if (mkdir("inetd", 0) != 0) {
            int err = errno;
            syslog(LOG_WARNING, "chdir /etc/inetd failed : %m \n");
            _exit(err);
        }
        // The umask applies to mkdir but not to chmod, so the directory ends up with exactly 0755.
        chmod("inetd", 0755);
    }
    readInetdConfLocked();
    create_tos_file();

    struct Queue {
        int slot;
        int *id;
    };
    // The order here is the order of creation, and so decides which failure is returned when
    // several queues would fail.
    const Queue queues[] = {
        {INETD_MESSAGE_QUE, &queueIds.inetd},
        {TFTP_RSP_QUE, &queueIds.tftpRsp},
        {DNS_PROC_MESSAGE_QUE, &queueIds.dnsProc},
        {PING_RSP_QUE, &queueIds.pingRsp},
    };
    for (const Queue &q : queues) {
        int r = createMsgQueue("init", q.slot, q.id);
        if (r == 0) continue;
        switch (q.slot) {
            case INETD_MESSAGE_QUE:
                syslog(LOG_INFO, "init(): INETD_MESSAGE_QUE failed");
                break;
            case TFTP_RSP_QUE:
                syslog(LOG_INFO, "init(): TFTP_RSP_QUE creation failed");
                break;
            case DNS_PROC_MESSAGE_QUE:
                syslog(LOG_INFO, "init(): VQN_RSP_QUE creation failed");
                break;
            default:
                syslog(LOG_INFO, "init(): PING_RSP_QUE creation failed");
                break;
        }
        // Queues created before the failing one are kept.
        return r;
    }
    return 0;
}

int destroyMessageQues() {
    for (int slot : {INETD_MESSAGE_QUE, TFTP_RSP_QUE, DNS_PROC_MESSAGE_QUE, PING_RSP_QUE})
        destroyIPCID("destroyMessageQues", slot);
    return 0;
}

void shutdownCleanup() {
    syslog(LOG_CRIT, "SIGTERM received. cleaning up...");
    runCommandText("/sbin/ifconfig tiwlan0 down");
    runCommandText("/usr/bin/killall -9 dhcpc");
    // The pid is loaded once, so the test and the kill use the same value. A second load could
    // give 0, and kill(0, SIGTERM) would signal the whole process group.
    if (pid_t pid = wlanClientPid.load()) stop_client(pid, true);
    if (pid_t pid = usbClientPid.load()) stop_client(pid, false);
    if (usbUp.load()) {
        syslog(LOG_DEBUG, "brining down usb0");
        runCommandText("/sbin/ifconfig usb0 down");
    }
    destroyMessageQues();
    syslog(LOG_CRIT, "finished cleanup before exiting");
}

void writeToConsole() {
    static const char kNotice[] = "Status   .........Wireless interface is up\n";
    // O_NOCTTY keeps the console from becoming the controlling terminal, and O_NONBLOCK keeps a
    // stalled console from holding up the caller.
    l4619::UniqueFd fd(open("/dev/console", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "writeToConsole(): Failed to open console");
        return;
    }
    ssize_t ignored = write(fd.get(), kNotice, sizeof kNotice - 1);
    (void)ignored;
}

void *siginfoThrd(void *) {
    syslog(LOG_INFO, "siginfoThrd(): FIX CODE");
    return nullptr;
}

}  // namespace linkd
