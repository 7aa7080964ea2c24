/*
 * Turns configuration, connectivity and USB cable events into actions on the DHCP clients, the
 * interfaces, the filter scripts and the other daemons. Several handlers read a setting afresh,
 * compare it with a snapshot in the daemon state, act on a difference and store the new value for
 * the next event. Handlers that replace the wireless client hold clientMutex from stopping the old
 * one until startInterface returns, pauses included. Init is told about the network through
 * postNetworkEvent, other daemons often through SIGHUP.
 */
#include "linkd/config_events.h"

#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "lib4619/config/netrecord.h"
#include "lib4619/config/store.h"
#include "lib4619/config/trace_mask.h"
#include "lib4619/java/jvm_commands.h"
#include "lib4619/system/network_services.h"
#include "linkd/client_script.h"
#include "linkd/daemon_state.h"
#include "linkd/daemons.h"
#include "linkd/filters.h"
#include "linkd/interfaces.h"
#include "linkd/lifecycle.h"
#include "linkd/netstate.h"
#include "linkd/settings_reads.h"

namespace linkd {

namespace {

constexpr int kPhraseUsbInterfaceDown = 5826;

const char *access_text(int enabled) {
    return enabled ? "enabled" : "disabled";
}

// Stops the wireless client (the caller has logged why).
void stop_wlan_client() {
    wlanKillBusy.store(1);
    terminateProcess(wlanClientPid, wlanKillBusy);
}

}  // namespace

// Chooses among four outcomes from the new profile and whether a client runs: static set-up, a
// start after static use, a client restart, or new settings beside the running client. Only the
// last posts the up event in this function.
void onNetworkProfileChanged() {
    std::lock_guard lock(clientMutex);
    syslog(LOG_CRIT, "network profile changed. sending network down to init");
    postNetworkEvent(1, 1);

    NetworkProfile now{};
    getSelectedNetworkProfile(&now);
    // The old profile must be copied out before set_profile_snapshot replaces it, or the
    // comparison would see the new one twice.
    const NetworkProfile before = profile_snapshot();
    // True only when useStaticTftp goes from 1 to 0. With DHCP and a running client, a change from
    // 0 to 1 takes the last branch instead.
    const bool alternateTftpOff = before.useStaticTftp == 1 && now.useStaticTftp == 0;
    if (alternateTftpOff) syslog(LOG_DEBUG, "no alternate tftp on this profile.");
    set_profile_snapshot(now);

    if (now.useStaticIp == 1) {
        // The client goes first: a static set-up beside a running client
        // would have the two fight over the interface.
        if (wlanClientPid.load()) {
            wlanKillBusy.store(1);
            syslog(LOG_INFO, "changed from dhcp ip configuration to static ip configuration");
            terminateProcess(wlanClientPid, wlanKillBusy);
            wlanClientPid.store(0);
        }
        syslog(LOG_INFO, "Configuring wireless interface with static configuration");
        configureWlanStatic(now);
        return;
    }
    if (!wlanClientPid.load()) {
        syslog(LOG_INFO, "changed from static ip configuration to dhcp ip configuration");
        startInterface(IFACE_WLAN);
        return;
    }
    if (alternateTftpOff) {
        wlanKillBusy.store(1);
        syslog(LOG_INFO, "changed from alternate tftp yes to no. Need to restart dhcp");
        terminateProcess(wlanClientPid, wlanKillBusy);
        // clientMutex stays held through this pause, so another thread that takes it cannot start
        // a client between the stop and the start.
        sleepFully(4);
        startInterface(IFACE_WLAN);
        return;
    }
    syslog(LOG_DEBUG, "alternate tftp might have been changed");
    // The client keeps running on this path. The record read for tiwlan0 goes to
    // setNetworkSettings, and the up event below follows the down event posted on entry.
    NetworkConfigRecord rec{};
    readNetworkConfig(&rec, "tiwlan0");
    setNetworkSettings(&rec);
    sleepFully(4);
    syslog(LOG_INFO, "network is up. informing init...");
    postNetworkEvent(2, 1);
}

void onCallControlChanged() {
    int w = readWebAccess();
    int before = webAccessSnapshot.load();
    if (w != before) {
        syslog(LOG_DEBUG, "web access flag changed from %s to %s ..", access_text(before),
               access_text(w));
        // With a snapshot of 1 and a new value of 0, the log says "enabled to disabled", the
        // filter gets BLOCK and the snapshot becomes 0.
        configure_ip_filters(w ? FILTER_ALLOW : FILTER_BLOCK);
        webAccessSnapshot.store(w);
    }
    int d = readDscp();
    if (d != dscpSnapshot.load()) {
        // Must come before configureIptables, which takes its argument from dscpSnapshot and would
        // otherwise apply the old value.
        dscpSnapshot.store(d);
        syslog(LOG_DEBUG, "TOS changed.. configuring iptables");
        configureIptables();
    }
}

void onMiscChanged() {
    if (!adminPasswordChanged()) return;
    syslog(LOG_DEBUG, "admin password changed. Sending sighup to www");
    sighupByPidFile(kWwwModule);
}

// Signals syslogd on every such event, then each other daemon only if its own module's level
// differs from the snapshot.
void onTraceLevelsChanged() {
    uint16_t now[SYSLOG_MODULES];
    readTraceLevels(now);
    sighupByPidFile(kSyslogdModule);
    auto changed = [&](int module) { return now[module] != traceLevelSnapshot[module]; };
    if (changed(kWwwModule)) {
        syslog(LOG_DEBUG, "syslog level changed for www... sending sighup to www");
        sighupByPidFile(kWwwModule);
    }
    if (changed(kJavaModule)) {
        syslog(LOG_DEBUG, "syslog level changed for java... sending sighup to java");
        // Java is notified by a call instead of through a pid file.
        JwcNotifyConfigChange();
    }
    if (changed(kDhcpModule)) {
        // The pid is loaded once, so the value tested is the value signalled. A second load could
        // return 0, and kill with 0 signals the daemon's whole process group.
        if (pid_t client = wlanClientPid.load()) {
            syslog(LOG_DEBUG, "syslog level changed for dhcp... sending sighup to dhcp");
            kill(client, SIGHUP);
        }
    }
    if (changed(kTftpdModule)) {
        syslog(LOG_DEBUG, "syslog level changed for tftpd... sending sighup to tftpd");
        sighupByPidFile(kTftpdModule);
    }
    if (changed(kSecurityModule)) {
        syslog(LOG_DEBUG,
               "syslog level changed for security subsystem.. sending sighup to security "
               "subsystem");
        sighupByPidFile(kSecurityModule);
    }
    // Replaced only after the last comparison, since the lambda reads the old levels from this
    // array.
    memcpy(traceLevelSnapshot, now, sizeof now);
    l4619::apply_trace_level(kSyslogModule, l4619::TraceOrder::log_then_mask);
}

void onNetworkReset() {
    // Tested before the lock is taken, so a request that arrives during a reset in progress is
    // dropped without waiting for clientMutex.
    if (bringingDown.load()) {
        syslog(LOG_CRIT, "network reset already in progress..ignoring another reset request..");
        return;
    }
    syslog(LOG_CRIT, "processing network reset.");
    std::lock_guard lock(clientMutex);
    postNetworkEvent(1, 1);
    if (wlanClientPid.load()) {
        wlanKillBusy.store(1);
        syslog(LOG_INFO, "terminating dhcp client");
        terminateProcess(wlanClientPid, wlanKillBusy);
        // The pause applies only when a client was stopped; with none running the interface is
        // started at once.
        sleepFully(4);
    }
    startInterface(IFACE_WLAN);
}

void onUsbSettingsChanged() {
    // Without a USB connection nothing is started here; onUsbConnected starts the interface when
    // the cable is detected.
    if (!usbUp.load()) {
        syslog(LOG_INFO, "User changed usb settings...however usb is not up ");
        return;
    }
    syslog(LOG_INFO, "User changed usb settings... ");
    startInterface(IFACE_USB);
}

// An index of -1 means that no profile is associated: init is told "down" and the client is
// stopped. With any other index a running client is stopped too, but the interface is then started
// again.
void onWlanConnectivity() {
    std::lock_guard lock(clientMutex);
    int index = readSelectedProfileIndex();
    if (index == -1) {
        syslog(LOG_CRIT, "wlan connectivity lost. no profile associated");
        postNetworkEvent(1, 1);
        if (wlanClientPid.load()) {
            syslog(LOG_DEBUG, "killing dhcpClient");
            stop_wlan_client();
        }
        return;
    }
    syslog(LOG_CRIT, "wlan connectivity established. selected profile index=%d", index);
    writeToConsole();
    // A client left running would go on beside the new one, its pid lost.
    if (wlanClientPid.load()) stop_wlan_client();
    startInterface(IFACE_WLAN);
}

void onPreserveSyslog() {
    syslog(LOG_INFO, "Preserve syslog feature turned %s", readPreserveSyslog() ? "on" : "off");
    sighupByPidFile(kSyslogdModule);
}

void onWavelinkChanged() {
    // An event that leaves the server setting unchanged causes no network reset.
    if (!wavelinkServerChanged()) return;
    syslog(LOG_INFO, "Wavelink settings changed.. resetting network");
    sendResetNetwork();
}

void onUsbConnected() {
    // A repeated connect event while USB is already up ends here, so it does not start the
    // interface a second time.
    if (usbUp.load()) return;
    syslog(LOG_INFO, "usb slave connection detected. Configuring usb interface...");
    sleepFully(5);
    startInterface(IFACE_USB);
    sleepFully(1);
    // Set only after the interface start and the pause, so until then other threads read USB as
    // down.
    usbUp.store(1);
    webAccessSnapshot.store(readWebAccess());
}

void onUsbDisconnected() {
    if (!usbUp.load()) return;
    syslog(LOG_INFO, "usb slave disconnect detected. Bringing down usb interface...");
    // The flag spans the whole deconfigure call, marking the script as one that the daemon runs
    // and waits for itself.
    scriptRunning.store(1);
    deconfigure("usb0");
    scriptRunning.store(0);
    sleepFully(1);
    showStatusPhrase(kPhraseUsbInterfaceDown);
    usbUp.store(0);
    // Taken only for the decision about the USB client, so the interface is deconfigured without
    // waiting for a reset that holds the lock.
    std::lock_guard lock(clientMutex);
    if (usbClientPid.load()) {
        syslog(LOG_INFO, "usb is disconnected. terminating dhcp client on usb...");
        terminateProcess(usbClientPid, usbKillBusy);
        usbClientPid.store(0);
    }
}

}  // namespace linkd
