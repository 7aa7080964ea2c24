// Commands passed on unread: to the requesters' result queues, the DHCP
// queues, and the DNS and neighbour-discovery daemons' queues of fixed keys.
#include <syslog.h>

#include <cerrno>

#include "linkd/daemon_state.h"
#include "linkd/inetd_common.h"
#include "linkd/inetd_handlers.h"
#include "linkd/util/msg_queue.h"

namespace linkd {

namespace {

constexpr key_t kDnsQueryKey = 8;     // dnsQueryMsgQue, the DNS daemon's
constexpr key_t kVqnResponseKey = 9;  // vqnRspQue
constexpr key_t kVqnCommandKey = 10;  // vqnMsgQue

// Looks the queue up anew for each command and drops the command if it cannot be opened. The mtype
// goes along unchanged, so the receiver still sees whom the command concerns. The size is fixed: a
// command that came in shorter is padded with the zeros ReceivedCmd holds after its length.
void forward_to_slot(const ReceivedCmd &cmd, int slot, const char *caller) {
    int id = -1;
    if (openMsgQueue(caller, slot, &id) != 0) return;
    sendOnQueue(id, &cmd.msg, INETD_CMD_FORWARD_SHORT, caller);
}

// The neighbour-discovery daemon's answer queue; false when it is missing.
bool send_to_vqn_responses(const void *msg, size_t size, const char *caller) {
    int id = openFixedQueue(kVqnResponseKey);
    if (id < 0) {
        // %m prints the current errno, so nothing that could change it may come between the failed
        // open and this line.
        syslog(LOG_WARNING, "vqnRspQue has not been created : %m \n");
        return false;
    }
    sendOnQueue(id, msg, size, caller);
    return true;
}

}  // namespace

void inetdTftpRspCmd(const ReceivedCmd &cmd) {
    syslog(LOG_INFO, "Sending response : %s in to pid=%ld", inetdCmdName(INETD_CMD_TFTPRSP),
           cmd.msg.mtype);
    // The message keeps the mtype it arrived with, which is how the waiting requester picks its
    // own reply out of the shared queue.
    sendOnQueue(queueIds.tftpRsp, &cmd.msg, INETD_CMD_REPLY_LEN, "inetdTftpRspCmd");
}

void inetdPingRspCmd(const ReceivedCmd &cmd) {
    sendOnQueue(queueIds.pingRsp, &cmd.msg, INETD_CMD_REPLY_LEN, "inetdPingRspCmd");
}

void intedDnsGetCmd(const ReceivedCmd &) {
    syslog(LOG_INFO, "INETD:intedDnsGetCmd(): NOT IMPLEMENTED");
}

void inetdDnsForward(const ReceivedCmd &cmd) {
    int id = openFixedQueue(kDnsQueryKey);
    if (id < 0) {
        // The answer is dropped after this warning; unlike inetdVqnCmd, nothing is sent to tell
        // anyone.
        syslog(LOG_WARNING, "dnsQueryMsgQue has not been created : %m \n");
        return;
    }
    sendOnQueue(id, &cmd.msg, INETD_CMD_FORWARD_DNS, "inetdDnsForward");
}

void inetdDhcpCmd(const ReceivedCmd &cmd) {
    // Six codes share this handler, among them restart, enable and disable. The code travels
    // inside the message, so the receiver can tell them apart.
    forward_to_slot(cmd, DHCP_PROC_MESSAGE_QUE, "inetdDhcpCmd");
}

void inetdDhcpRetCmd(const ReceivedCmd &cmd) {
    forward_to_slot(cmd, DHCP_RET_MESSAGE_QUE, "inetdDhcpRetCmd");
}

void inetdClrTftpRetCmd(const ReceivedCmd &cmd) {
    forward_to_slot(cmd, CLRTFTP_RET_MESSAGE_QUE, "inetdClrTftpRetCmd");
}

void inetdVqnRsp(const ReceivedCmd &cmd) {
    // The result can be ignored: a missing queue has already been logged, and there is nowhere
    // else to send a response.
    send_to_vqn_responses(&cmd.msg, INETD_CMD_FORWARD_SHORT, "inetdVqnRsp");
}

void inetdVqnNeighborRsp(const ReceivedCmd &cmd) {
    send_to_vqn_responses(&cmd.msg, INETD_CMD_FORWARD_NEIGHBOR, "inetdVqnNeighborRsp");
}

void inetdVqnCmd(const ReceivedCmd &cmd) {
    int id = openFixedQueue(kVqnCommandKey);
    if (id >= 0) {
        sendOnQueue(id, &cmd.msg, INETD_CMD_FORWARD_SHORT, "inetdVqnCmd");
        return;
    }
    // Saved before syslog, which may overwrite errno. With no such queue errno is ENOENT, 2 on
    // Linux, and the notice carries -2 in its second word.
    int err = errno;
    syslog(LOG_WARNING, "vqnMsgQue has not been created : %m \n");
    // The requester hears that its command went nowhere: {20, its word, -errno}.
    InetdCmdMsg notice{};
    notice.mtype = cmd.msg.mtype;
    notice.code = INETD_CMD_VQN_GETPORTCFG_RSP;
    notice.payload.words[0] = cmd.msg.payload.value;
    notice.payload.words[1] = -err;
    // The notice takes the path of a real response, so a requester waiting on the answer queue by
    // its mtype is woken. If that queue is missing too, only the log tells.
    send_to_vqn_responses(&notice, INETD_CMD_FORWARD_SHORT, "inetdVqnRsp");
}

void inetdVqnNeighbor(const ReceivedCmd &cmd) {
    int id = openFixedQueue(kVqnCommandKey);
    if (id >= 0) {
        sendOnQueue(id, &cmd.msg, INETD_CMD_FORWARD_NEIGHBOR, "inetdVqnNeighbor");
        return;
    }
    syslog(LOG_WARNING, "vqnMsgQue has not been created : %m \n");
    // This notice has the same code as the one in inetdVqnCmd, but its payload stays zero: neither
    // the command's word nor the error is passed on. It is sent at the neighbour size, the length
    // a real neighbour response has.
    InetdCmdMsg notice{};
    notice.mtype = cmd.msg.mtype;
    notice.code = INETD_CMD_VQN_GETPORTCFG_RSP;
    send_to_vqn_responses(&notice, INETD_CMD_FORWARD_NEIGHBOR, "inetdVqnNeighborRsp");
}

}  // namespace linkd
