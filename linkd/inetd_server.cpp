/*
 * Takes commands off the daemon's queue and runs each to its end before receiving the next, so a
 * slow handler holds up those behind it. The thread receives raw bytes, has them turned into a
 * ReceivedCmd, and hands that to the dispatcher, which finds the handler in a table by code and
 * checks the length first. Commands that are unknown or too short are logged and dropped. The loop
 * ends when exitRequested is seen after a receive returns.
 */
#include "linkd/inetd_server.h"

#include <sys/msg.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "linkd/daemon_state.h"
#include "linkd/inetd_decode.h"
#include "linkd/inetd_handlers.h"

namespace linkd {

namespace {

// The receive buffer holds the largest message a queue can carry, so a
// message longer than a command is seen whole, logged and cut, and never
// wedges the queue with E2BIG.
constexpr size_t kReceiveMax = 8192;
// msgrcv writes the type into a leading long and the data right after it, so mtype must stay
// first.
struct RawMessage {
    long mtype;
    unsigned char body[kReceiveMax];
};

constexpr unsigned kRetryPauseSeconds = 1;

}  // namespace

void inetdExitCmd(const ReceivedCmd &cmd) {
    // _exit ends the whole daemon at once: no atexit handlers, no static destructors and no
    // flushing of stdio buffers.
    _exit(cmd.msg.payload.exit.status);
}

// The table is built on the first call and then only read. A code without a line in it stays
// nullptr, so a new command needs its entry here and, if its handler reads numbers or a record, a
// minimum length as well.
InetdHandler inetdHandlerFor(int32_t code) {
    static const auto handlers = [] {
        std::array<InetdHandler, INETD_CMD_COUNT> t{};
        t[INETD_CMD_EXIT] = inetdExitCmd;
        t[INETD_CMD_SIGNAL] = inetdSignalCmd;
        t[INETD_CMD_TFTP] = inetdTftpCmd;
        t[INETD_CMD_DHCP_INFO] = inetdDhcpInfo;
        t[INETD_CMD_DHCP_GET] = inetdDhcpGet;
        t[INETD_CMD_TFTPRSP] = inetdTftpRspCmd;
        t[INETD_CMD_DNS_GETBYNAME] = intedDnsGetCmd;
        t[INETD_CMD_DNS_RETBYNAME] = inetdDnsForward;
        t[INETD_CMD_DNS_GETBYADDR] = intedDnsGetCmd;
        t[INETD_CMD_DNS_RETBYADDR] = inetdDnsForward;
        t[INETD_CMD_DHCP_CLEAR] = inetdDhcpRelease;
        t[INETD_CMD_DHCP_RESTART] = inetdDhcpCmd;
        t[INETD_CMD_DHCP_SET] = inetdDhcpAcquire;
        t[INETD_CMD_DHCP_ENABLE] = inetdDhcpCmd;
        t[INETD_CMD_DHCP_DISABLE] = inetdDhcpCmd;
        t[INETD_CMD_DHCP_CLEARTFTP] = inetdDhcpCmd;
        t[INETD_CMD_VQN_SETPORTCFG] = inetdVqnCmd;
        t[INETD_CMD_VQN_GETPORTCFG] = inetdVqnCmd;
        t[INETD_CMD_VQN_GETPORTCFG_RSP] = inetdVqnRsp;
        t[INETD_CMD_PING] = inetdPingCmd;
        t[INETD_CMD_PING_RSP] = inetdPingRspCmd;
        t[INETD_CMD_DHCP_CLEARDNS] = inetdDhcpCmd;
        t[INETD_CMD_DHCP_SET_SHELL] = inetdDhcpAcquire;
        t[INETD_CMD_DHCP_CLR_SHELL] = inetdDhcpCmd;
        t[INETD_CMD_DNS_GETNAME] = intedDnsGetCmd;
        t[INETD_CMD_DHCP_SET_NAME] = inetdDhcpAcquire;
        t[INETD_CMD_SIGINFO] = inetdSiginfoCmd;
        t[INETD_CMD_VQN_NEIGHBOR] = inetdVqnNeighbor;
        t[INETD_CMD_VQN_NEIGHBOR_RSP] = inetdVqnNeighborRsp;
        t[INETD_CMD_DHCP_RET_CMD] = inetdDhcpRetCmd;
        t[INETD_CMD_TOS_SET] = inetdSetTos;
        t[INETD_CMD_DHCP_CLRTFTP_RET_CMD] = inetdClrTftpRetCmd;
        t[INETD_CMD_DNS_GETBYSRV] = intedDnsGetCmd;
        t[INETD_CMD_DNS_RETBYSRV] = inetdDnsForward;
        return t;
    }();
    // The code comes straight from the message, so both ends are checked before it becomes an
    // index; a negative one would turn into a huge size_t.
    if (code < 0 || code >= INETD_CMD_COUNT) return nullptr;
    return handlers[static_cast<size_t>(code)];
}

void inetdDispatchCmd(const ReceivedCmd &cmd) {
    const int32_t code = cmd.msg.code;
    syslog(LOG_INFO, "inetd cmd received - %d:%s \n", static_cast<int>(code), inetdCmdName(code));
    InetdHandler handler = inetdHandlerFor(code);
    if (!handler) {
        syslog(LOG_DEBUG, "Unknown cmd msg - %d \n", static_cast<int>(code));
        return;
    }
    // Handlers read their payload without checking the length, so this test has to come before the
    // call.
    if (cmd.length < minimumLength(code)) {
        syslog(LOG_ERR, "inetdDispatchCmd(): %s of %zu bytes is too short: ignored\n",
               inetdCmdName(code), cmd.length);
        return;
    }
    handler(cmd);
}

void *inetdCmdThread(void *) {
    // Static keeps the 8 KB buffer off the thread's stack, but it also means that only one thread
    // may run this function.
    static RawMessage raw;
    bool failing = false;
    for (;;) {
        syslog(LOG_INFO, "wait for cmd \n");
        // Clears what a longer earlier message left behind.
        memset(&raw, 0, sizeof raw);
        // The size counts the body without mtype, and type 0 takes the oldest message whatever its
        // mtype.
        ssize_t n = msgrcv(queueIds.inetd, &raw, sizeof raw.body, 0, MSG_NOERROR);
        // Tested before the result, so during shutdown a failed receive is not logged and a
        // command that still arrived is not run.
        if (exitRequested.load()) return nullptr;
        if (n < 0) {
            if (errno == EINTR) continue;
            // A queue that is gone fails every receive at once: say so once
            // and try again at a calm pace rather than spinning.
            if (!failing) syslog(LOG_WARNING, "inetdCmdThread(): msgrcv : %m \n");
            // Stays set until a receive succeeds, so a queue gone for ten seconds costs one
            // warning and about ten tries, and a later outage is logged again.
            failing = true;
            sleep(kRetryPauseSeconds);
            continue;
        }
        failing = false;
        size_t length = static_cast<size_t>(n);
        // Only logs; receivedCommand makes the cut. A body of 600 bytes, for example, reaches its
        // handler as 508.
        if (length > INETD_CMD_BODY_MAX)
            syslog(LOG_WARNING, "inetdCmdThread(): message of %zu bytes cut to %d\n", length,
                   INETD_CMD_BODY_MAX);
        inetdDispatchCmd(receivedCommand(raw.mtype, raw.body, length));
    }
}

}  // namespace linkd
