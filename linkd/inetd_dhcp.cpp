// The DHCP clients' reports and the commands about the wireless record.
#include <signal.h>
#include <syslog.h>

#include "lib4619/gui/messaging.h"
#include "lib4619/initclient/init_client.h"
#include "linkd/daemon_state.h"
#include "linkd/dhcp_status.h"
#include "linkd/inetd_common.h"
#include "linkd/inetd_handlers.h"
#include "linkd/interfaces.h"
#include "linkd/netstate.h"
#include "linkd/util/msg_queue.h"
#include "linkd/util/to_text.h"

namespace linkd {

namespace {

constexpr int kSigIpCfg = 28;  // the client's notice that its address changed
constexpr const char *kGuiFifo = "/var/tmp/XMLMSG";
constexpr int kGuiNetworkMessage = 59;

// The wireless and Ethernet clients report the wireless record; anyone
// else reports the USB one.
bool from_wireless_client(long mtype) {
    // A report's mtype is compared with the pids on file, so a client is recognised only if it
    // puts its own pid there. A pid of 0 stands for no client and matches no report, since a
    // queued message's mtype is above zero.
    return mtype == wlanClientPid.load() || mtype == ethClientPid.load();
}

}  // namespace

// The message carries only the signal number; the address comes from the record kept here. A
// client therefore has to send its record through inetdDhcpInfo before this notice, or the old
// address is what gets judged and announced.
void inetdSignalCmd(const ReceivedCmd &cmd) {
    if (cmd.msg.payload.value != kSigIpCfg) return;
    syslog(LOG_INFO, "Network update bulletin from wireless/ether-dhcp. SIGIPCFG received");
    const bool wireless = from_wireless_client(cmd.msg.mtype);
    if (!wireless) syslog(LOG_INFO, "Network update bulletin from dhcp-usb0. SIGIPCFG received");
    // One local copy serves the log lines, the test and the branches, so a record stored meanwhile
    // cannot make them disagree.
    const NetworkConfigRecord rec = wireless ? wlan_record() : usb_record();

    if (wireless)
        syslog(LOG_DEBUG, "device ip address=%s, dhcp state=%s", ipToText(rec.ipAddress),
               paddedStateName(rec.dhcpState));
    else
        syslog(LOG_DEBUG, "Usb device ip address=%s, dhcp state=%s", ipToText(rec.ipAddress),
               paddedStateName(rec.dhcpState));
    logDhcpStatusBits(rec.statusBits);

    // Either condition alone keeps the network from being announced: a record with the timeout bit
    // set is passed over even when it holds an address, and so is an error-free record whose
    // address is 0.
    if ((rec.statusBits & DHCP_TIMEOUT_ERR) || rec.ipAddress == 0) return;
    if (wireless) {
        syslog(LOG_INFO, "Network is up. inform init");
        SendMsgToGuiNamedQ(kGuiFifo, kGuiNetworkMessage, "Network up");
        SendNetworkEventToInit("tiwlan0", 1);
        syslog(LOG_INFO, "Sending network up event.");
        // The second argument tells the links apart: 1 here, as in configureWlanStatic, and 2 for
        // USB. Init is told of the wireless side only.
        postNetworkEvent(2, 1);
    } else {
        syslog(LOG_INFO, "Usb Network is up. inform init");
        SendMsgToGuiNamedQ(kGuiFifo, kGuiNetworkMessage, "Usb Network up");
        postNetworkEvent(2, 2);
    }
}

// Replaces the whole stored record, chosen by who sent it, and announces nothing. inetdSignalCmd
// and inetdDhcpGet read what is left here.
void inetdDhcpInfo(const ReceivedCmd &cmd) {
    syslog(LOG_INFO, "dhcp info mtype = %d", static_cast<int>(cmd.msg.mtype));
    if (from_wireless_client(cmd.msg.mtype)) {
        set_wlan_record(cmd.msg.payload.record);
        syslog(LOG_DEBUG, "Updating inted  wireless/ether info");
    } else {
        set_usb_record(cmd.msg.payload.record);
        syslog(LOG_DEBUG, "Updating inted usb info");
    }
}

void inetdDhcpGet(const ReceivedCmd &cmd) {
    InetdDhcpAnswer answer{};
    // The requester names in its payload the mtype it will wait for, so several can share the
    // answer queue. It must be positive, as System V queues accept no other type. Only the
    // wireless record is ever given.
    answer.mtype = cmd.msg.payload.value;
    answer.record = wlan_record();
    const NetworkConfigRecord &rec = answer.record;
    syslog(LOG_INFO, "pCmd->type=%ld", answer.mtype);
    syslog(LOG_INFO, "pCmd->mtype = %ld \n", cmd.msg.mtype);
    syslog(LOG_INFO, "dhcp status -- 0x%lx \n", static_cast<unsigned long>(rec.statusBits));
    syslog(LOG_INFO, "dhcp state  -- 0x%lx \n", static_cast<unsigned long>(rec.dhcpState));
    syslog(LOG_INFO, "IP ----------- %s \n", ipToText(rec.ipAddress));
    syslog(LOG_INFO, "Def Gwy ------ %s \n", ipToText(rec.router));
    syslog(LOG_INFO, "Subnet Mask -- %s \n", ipToText(rec.subnetMask));
    int id = -1;
    if (openMsgQueue("inetdDhcpGet", DHCP_GET_MESSAGE_QUE, &id) != 0) return;
    // A System V message size leaves out the leading mtype, hence the size of the record and not
    // of the whole answer.
    sendOnQueue(id, &answer, sizeof answer.record, "inetdDhcpGet");
}

void inetdDhcpRelease(const ReceivedCmd &) {
    syslog(LOG_INFO, "Release DHCP  \n");
    pid_t client = wlanClientPid.load();
    // Needed before kill: a pid of 0 would send the signal to this daemon's whole process group.
    if (!client) return;
    syslog(LOG_DEBUG, "sending SIGUSR2 to wlan_dhcp_client[%d] to release ip",
           static_cast<int>(client));
    kill(client, SIGUSR2);
}

void inetdDhcpAcquire(const ReceivedCmd &) {
    // A client being replaced is not there to be told, nor yet missing.
    std::lock_guard lock(clientMutex);
    pid_t client = wlanClientPid.load();
    if (!client) {
        // With no client to signal, the interface goes through its full start, which may apply a
        // static profile and start no client at all.
        startInterface(IFACE_WLAN);
        return;
    }
    syslog(LOG_DEBUG, "sending SIGUSR1 to wlan_dhcp_client[%d] to acquire ip",
           static_cast<int>(client));
    kill(client, SIGUSR1);
}

}  // namespace linkd
