/*
 * Brings up the wireless, USB or Ethernet interface. For wireless and USB, startInterface reads
 * the settings and, if they ask for a static address, builds a record and applies it through the
 * client script; otherwise, and for Ethernet, it starts a DHCP client as a child. The clients'
 * pids live in atomics shared with the command handlers, and clientMutex is held for the whole
 * start. scriptRunning is raised while a script configures or takes down an interface.
 */
#include "linkd/interfaces.h"

#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/config/store.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/initclient/init_client.h"
#include "linkd/child.h"
#include "linkd/client_script.h"
#include "linkd/daemon_state.h"
#include "linkd/daemons.h"
#include "linkd/netstate.h"
#include "linkd/signals.h"
#include "linkd/util/inetd_conf.h"

namespace linkd {

namespace {

constexpr int kPhraseConfiguringIp = 459;
constexpr int kPhraseUsbInterfaceUp = 5827;
constexpr uint32_t kStaticStatus = 0x12300000;  // every DHCP_PROGRAMMED bit

// pid points at the shared atomic itself, so a client started through a slot is at once visible to
// the code that signals it.
struct ClientSlot {
    int iface;
    const char *ifname;
    std::atomic<pid_t> *pid;
};

// The messages use %m, so the caller must put the error in errno first. USB has no case of its own
// and falls to the default.
void log_exec_failure(int iface) {
    switch (iface) {
        case IFACE_WLAN:
            syslog(LOG_WARNING, "dhcp fork failed while launching dhcp for wlan: %m \n");
            break;
        case IFACE_ETH:
            syslog(LOG_WARNING, "dhcp fork failed while launching dhcp for ethernet: %m \n");
            break;
        default:
            syslog(LOG_WARNING, "dhcp fork failed while launching dhcp for usb0: %m \n");
            break;
    }
}

// Starts "/sbin/dhcpc" with argv and records its pid in slot. A failed
// fork records nothing and says nothing.
void start_client(const ClientSlot &slot, char *const argv[]) {
    ChildProgram program;
    program.path = kDhcpClient;
    program.argv = argv;
    program.execFailureStatus = 2;
    ChildStart c = startChild(program, slot.pid);
    // The exec error is handed back in the result, not in errno, so it is copied there for %m to
    // print.
    if (c.execError) {
        errno = c.execError;
        log_exec_failure(slot.iface);
        return;
    }
    if (c.pid > 0) recheckChildren();
}

}  // namespace

int getInterfaceMac(const char *ifname, char *out) {
    // The socket carries no traffic; the ioctl just needs a descriptor of the network layer.
    l4619::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return -1;
    ifreq ifr{};
    l4619::copy_field(ifr.ifr_name, sizeof ifr.ifr_name, ifname, sizeof ifr.ifr_name);
    if (ioctl(fd.get(), SIOCGIFHWADDR, &ifr) != 0) return -1;
    // Read as unsigned: with a signed char, a byte such as 0xA0 would be sign-extended and print
    // as FFFFFFA0. The bytes 00 1A 2B 3C 4D 5E give "001A2B3C4D5E", 12 digits and a NUL.
    const auto *mac = reinterpret_cast<const unsigned char *>(ifr.ifr_hwaddr.sa_data);
    snprintf(out, 13, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return 0;
}

// Puts a static profile in the form a DHCP client would report, so the script and the readers of
// the record need no second case. The state is DISABLED, as no client is at work.
NetworkConfigRecord staticWlanRecord(const NetworkProfile &profile) {
    NetworkConfigRecord rec{};
    rec.dhcpState = DISABLED;
    rec.statusBits = kStaticStatus;
    if (profile.useStaticTftp == 1) rec.statusBits |= DHCP_FIXED_TFTP;
    rec.ipAddress = profile.ipAddress;
    rec.subnetMask = profile.subnetMask;
    rec.router = profile.gateways[0];
    // The first gateway became the router, so gateways 1 to 4 move down to places 0 to 3; the
    // profile must hold at least five.
    for (int i = 0; i < 4; ++i) rec.moreRouters[i] = profile.gateways[i + 1];
    memcpy(rec.dnsServers, profile.dnsServers, sizeof rec.dnsServers);
    rec.tftpServers[0] = profile.tftpServers[0];
    rec.tftpServers[1] = profile.tftpServers[1];
    l4619::copy_field(rec.domainName, sizeof rec.domainName, profile.domainName,
                      sizeof profile.domainName);
    return rec;
}

// Fills only the address, mask and first gateway, and leaves the status bits at zero. Unlike the
// wireless record its state is BOUND, as if a lease were held.
NetworkConfigRecord staticUsbRecord(const UsbSettings &usb) {
    NetworkConfigRecord rec{};
    rec.dhcpState = BOUND;
    rec.ipAddress = usb.ipAddress;
    rec.subnetMask = usb.subnetMask;
    rec.router = usb.gateways[0];
    return rec;
}

int configureInterface(const NetworkConfigRecord &rec, const char *ifname) {
    runScriptInit(ifname);
    syslog(LOG_DEBUG, "run_script(...)");
    // Raised only around the second run; the INIT run above comes before it.
    scriptRunning.store(1);
    int r = run_script(&rec, ifname);
    scriptRunning.store(0);
    // A script that could not even be given its environment did not
    // configure anything.
    if (r > 0) {
        // The name must match exactly: tiwlan0 is reported to init, and any other interface gets
        // the USB phrase on the display.
        if (strcmp(ifname, "tiwlan0") == 0) {
            SendNetworkEventToInit(ifname, 1);
            syslog(LOG_INFO, "Sending network up event.");
        } else {
            showStatusPhrase(kPhraseUsbInterfaceUp);
            syslog(LOG_INFO, "Usb interface is configured");
        }
    } else {
        syslog(LOG_INFO, "failed to configure %s interface", ifname);
    }
    // The same value for success and failure, so a caller cannot learn the outcome from it.
    return 1;
}

void configureWlanStatic(const NetworkProfile &profile) {
    syslog(LOG_INFO, "configuring wlan interface static information");
    NetworkConfigRecord rec = staticWlanRecord(profile);
    if (profile.useStaticTftp != 1)
        syslog(LOG_WARNING, "Static network settings:  Alternate tftp servers not specified!!");
    // Stored before the script runs, so inetdDhcpGet already answers with the static values while
    // the interface is being set up.
    set_wlan_record(rec);
    syslog(LOG_INFO, "configuring wlan interface with static information");
    configureInterface(rec, "tiwlan0");
    // Stored and announced whatever the script made of it.
    setNetworkSettings(&rec);
    postNetworkEvent(2, 1);
    syslog(LOG_INFO, "Network is up. informing init...");
}

void configureUsbStatic(const UsbSettings &usb) {
    NetworkConfigRecord rec = staticUsbRecord(usb);
    configureInterface(rec, "usb0");
    writeNetworkConfig(&rec, "usb0");
    // Checked after the address is on the interface; if another host holds it, usb0 is taken down
    // again.
    if (checkDuplicateIp("usb0")) {
        scriptRunning.store(1);
        deconfigure("usb0");
        scriptRunning.store(0);
    }
}

// Returns 0 on every path, including an unknown number, an unreadable hardware address and a
// client that did not start.
int startInterface(int iface) {
    static const ClientSlot slots[] = {
        {IFACE_WLAN, "tiwlan0", &wlanClientPid},
        {IFACE_USB, "usb0", &usbClientPid},
        {IFACE_ETH, "eth0", &ethClientPid},
    };
    std::lock_guard lock(clientMutex);
    if (iface == IFACE_WLAN) {
        NetworkProfile profile{};
        getSelectedNetworkProfile(&profile);
        // Done before the static test, so the snapshot is current whether or not a client follows.
        set_profile_snapshot(profile);
        if (profile.useStaticIp == 1) {
            syslog(LOG_INFO, "Configuring wireless interface with static configuration");
            configureWlanStatic(profile);
            return 0;
        }
    } else if (iface == IFACE_USB) {
        UsbSettings usb{};
        getUSBSettings(&usb);
        if (usb.useStaticIp == 1) {
            // Not waited for: its end is reaped and cleared by the worker.
            if (pid_t client = usbClientPid.load()) kill(client, SIGTERM);
            syslog(LOG_INFO, "configure.. usb");
            configureUsbStatic(usb);
            return 0;
        }
    } else if (iface != IFACE_ETH) {
        return 0;
    }

    // Only 1 to 3 get this far, and the table must keep the order of the enum: IFACE_ETH, 3, takes
    // slots[2].
    const ClientSlot &slot = slots[iface - 1];
    // A second client on usb0 would run beside the first, its pid lost and
    // never stopped: the one running goes first.
    if (iface == IFACE_USB && usbClientPid.load()) terminateProcess(usbClientPid, usbKillBusy);
    char mac[13];
    // An interface without a hardware address gets no client.
    if (getInterfaceMac(slot.ifname, mac) != 0) return 0;

    // argv wants writable strings, so these are arrays and not literals.
    char program[] = "/sbin/dhcpc";
    char vendor[] = "4619";
    char nowait[] = "nowait";
    char ifname[IFNAMSIZ];
    snprintf(ifname, sizeof ifname, "%s", slot.ifname);
    if (iface == IFACE_ETH) {
        // Without dhcpNowait the fifth entry is already the null that ends argv, and the client
        // gets three arguments after its name; with it, "nowait" is the fourth.
        char *argv[] = {program, mac, vendor, ifname, inetdConfCopy().dhcpNowait ? nowait : nullptr,
                        nullptr};
        start_client(slot, argv);
        return 0;
    }
    if (iface == IFACE_WLAN) {
        syslog(LOG_DEBUG, "tell wlan go active for dhcp operation");
        SendStatusPromptIdToGui(1, 0, 0, -1, 5, kPhraseConfiguringIp);
    }
    char *argv[] = {program, ifname, nullptr};
    start_client(slot, argv);
    return 0;
}

}  // namespace linkd
