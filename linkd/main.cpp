// linkd, the handset's network daemon: brings the wireless and USB
// interfaces up, follows the network's state with init, and serves the
// command queue. Started once by init; takes no arguments.
#include <pthread.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "lib4619/config/store.h"
#include "lib4619/config/trace_mask.h"
#include "lib4619/device/device_state.h"
#include "lib4619/events/events.h"
#include "linkd/daemon_state.h"
#include "linkd/filters.h"
#include "linkd/inetd_server.h"
#include "linkd/interfaces.h"
#include "linkd/lifecycle.h"
#include "linkd/netstate.h"
#include "linkd/settings_reads.h"
#include "linkd/signals.h"
#include "platform/wlan/wlan.h"

using namespace linkd;

namespace {

constexpr int kUsbCableIn = 3;  // getGPIOStat(1)

void start_command_thread() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, inetdCmdThread, nullptr) != 0)
        syslog(LOG_WARNING, "main(): no command thread : %m \n");
}

}  // namespace

int main() {
    // Comes first so that a SIGTERM during start-up is not lost: the handler sets exitRequested,
    // and waitForExitRequest tests it before sleeping, so it then returns at once.
    installSignalHandlers();

    MiscSettings misc{};
    getMiscSettings(&misc);
    dscpSnapshot.store(readDscp());
    upPending.store(0);
    memset(adminPasswordSnapshot, 0, sizeof adminPasswordSnapshot);
    takeAdminPassword(misc);
    if (!getWavelinkSettings(&wavelinkSnapshot))
        syslog(LOG_ERR, "Failed to get wavelink settings from configuration");
    bringingDown.store(0);
    wlanKillBusy.store(0);
    usbKillBusy.store(0);
    netUp.store(0);

    wlanAPI_init("linkd");
    openlog("linkd", LOG_NDELAY, 0);
    readTraceLevels(traceLevelSnapshot);
    l4619::apply_trace_level(kSyslogModule, l4619::TraceOrder::log_then_mask);
    // The callback may run as soon as it is subscribed. It reads netUp, bringingDown and
    // upPending, so those flags have their starting values before this point.
    subscribeToEventManager(kEventMask, networkEventCallback);

    // Threads started from here on block SIGCHLD; none of them needs it, as
    // the signal worker does the reaping.
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, nullptr);

    syslog(LOG_DEBUG, "pid = %d \n", static_cast<int>(getpid()));
    init();
    start_command_thread();

    syslog(LOG_INFO, "successfully came up. Informing init to continue");
    // Process 1 is told to go on only after init() has dealt with the queues and the command
    // thread has been requested.
    kill(1, SIGCONT);

    configure_ip_filters(FILTER_CLEAR);
    configureIptables();
    syslog(LOG_DEBUG, "... configuring www filter as linkd is coming up");
    configure_ip_filters(FILTER_INIT);

    if (readSelectedProfileIndex() != -1) {
        syslog(LOG_DEBUG, "wlan profile is already selected.. ");
        // Events can already arrive by now, so the pid test and the start are one step under
        // clientMutex. A nonzero pid means a client is already recorded, and no second one is
        // started.
        std::lock_guard lock(clientMutex);
        if (!wlanClientPid.load()) startInterface(IFACE_WLAN);
    }
    if (getGPIOStat(1) == kUsbCableIn) {
        syslog(LOG_DEBUG, "usb already plugged.. configuring usb");
        startInterface(IFACE_USB);
        // shutdownCleanup takes usb0 down only when this flag is set.
        usbUp.store(1);
    } else {
        syslog(LOG_DEBUG, "usb not plugged in.!");
    }
    webAccessSnapshot.store(readWebAccess());
    // Follows FILTER_INIT, so the block is applied on top of the initial filters. A stored
    // web-access value of 1, for example, reads as 0 here and blocks.
    if (webAccessSnapshot.load() == 0) {
        syslog(LOG_DEBUG, "Web access is disabled ... at the bootup!!");
        configure_ip_filters(FILTER_BLOCK);
    }

    waitForExitRequest();

    wlanAPI_deinit();
    // The worker is joined before the clean-up, so it cannot reap a client that stop_client is
    // waiting for.
    stopSignalWorker();
    shutdownCleanup();
    return 0;
}
