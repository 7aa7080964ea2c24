// Fuzz target: a message off linkd's command queue, any type and any bytes,
// taken and dispatched as the command thread does, to the handlers that
// neither end the daemon nor start or signal a program (those run in the
// daemon's integration tests; their reading is the linkd_command target's).
// The world holds every queue a handler answers or passes a command on, and
// tos.conf.
//
// Whatever the bytes: a command of an unknown code, or one too short for
// what its handler reads, changes nothing and sends nothing; a record
// reported by a client is the wireless or USB record afterwards, byte for
// byte; an answer to INETD_CMD_DHCP_GET is the wireless record; a command
// passed on arrives as the bytes that came, as many as its queue takes;
// tos.conf always reads "tos " and the last value set, never anything cut.
#include <sys/msg.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/store.h"
#include "fuzz/support/world.h"
#include "linkd/daemon_state.h"
#include "linkd/inetd_decode.h"
#include "linkd/inetd_handlers.h"
#include "linkd/util/msg_queue.h"

namespace {

using linkd::ReceivedCmd;

// A wireless client's pid that no process can have: a release or acquire
// signal to it reaches nobody.
constexpr pid_t kWlanClient = 0x7ffffff0;
constexpr char kTosConf[] = "/etc/inetd/tos.conf";

struct Queue {
    int id;
    size_t forwarded;  // bytes after mtype a command passed on here has
};
int dhcpProc, dhcpGet, dhcpRet, clrTftpRet, dnsQuery, vqnRsp, vqnMsg;

int slot_queue(int slot) {
    int id = -1;
    return createMsgQueue("fuzz", slot, &id) == 0 ? id : -1;
}

struct Message {
    long mtype;
    std::string body;
};

std::vector<Message> drain(int id) {
    std::vector<Message> out;
    struct {
        long mtype;
        char body[8192];
    } m;
    for (ssize_t n; (n = msgrcv(id, &m, sizeof m.body, 0, IPC_NOWAIT | MSG_NOERROR)) >= 0;)
        out.push_back({m.mtype, std::string(m.body, static_cast<size_t>(n))});
    return out;
}

bool starts_or_signals(int32_t code) {
    switch (code) {
        case INETD_CMD_EXIT:
        case INETD_CMD_TFTP:
        case INETD_CMD_PING:
        case INETD_CMD_DHCP_SET:
        case INETD_CMD_DHCP_SET_SHELL:
        case INETD_CMD_DHCP_SET_NAME:
        case INETD_CMD_SIGINFO:
            return true;
        default:
            return false;
    }
}

// The queue a code's command is passed on to, with the bytes it passes.
Queue forward_of(int32_t code) {
    switch (code) {
        case INETD_CMD_TFTPRSP:
            return {linkd::queueIds.tftpRsp, INETD_CMD_REPLY_LEN};
        case INETD_CMD_PING_RSP:
            return {linkd::queueIds.pingRsp, INETD_CMD_REPLY_LEN};
        case INETD_CMD_DNS_RETBYNAME:
        case INETD_CMD_DNS_RETBYADDR:
        case INETD_CMD_DNS_RETBYSRV:
            return {dnsQuery, INETD_CMD_FORWARD_DNS};
        case INETD_CMD_DHCP_RESTART:
        case INETD_CMD_DHCP_ENABLE:
        case INETD_CMD_DHCP_DISABLE:
        case INETD_CMD_DHCP_CLEARTFTP:
        case INETD_CMD_DHCP_CLEARDNS:
        case INETD_CMD_DHCP_CLR_SHELL:
            return {dhcpProc, INETD_CMD_FORWARD_SHORT};
        case INETD_CMD_DHCP_RET_CMD:
            return {dhcpRet, INETD_CMD_FORWARD_SHORT};
        case INETD_CMD_DHCP_CLRTFTP_RET_CMD:
            return {clrTftpRet, INETD_CMD_FORWARD_SHORT};
        case INETD_CMD_VQN_SETPORTCFG:
        case INETD_CMD_VQN_GETPORTCFG:
            return {vqnMsg, INETD_CMD_FORWARD_SHORT};
        case INETD_CMD_VQN_NEIGHBOR:
            return {vqnMsg, INETD_CMD_FORWARD_NEIGHBOR};
        case INETD_CMD_VQN_GETPORTCFG_RSP:
            return {vqnRsp, INETD_CMD_FORWARD_SHORT};
        case INETD_CMD_VQN_NEIGHBOR_RSP:
            return {vqnRsp, INETD_CMD_FORWARD_NEIGHBOR};
        default:
            return {-1, 0};
    }
}

bool same(const NetworkConfigRecord &a, const NetworkConfigRecord &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc", "/tmp", "/var"});
    if (!fuzz::make_config_store()) return 1;
    fuzz::make_folders("/etc/inetd");
    fuzz::make_folders("/var/tmp");
    fuzz::put_file(kTosConf, "tos 0", 5, 0664);
    dhcpProc = slot_queue(DHCP_PROC_MESSAGE_QUE);
    dhcpGet = slot_queue(DHCP_GET_MESSAGE_QUE);
    dhcpRet = slot_queue(DHCP_RET_MESSAGE_QUE);
    clrTftpRet = slot_queue(CLRTFTP_RET_MESSAGE_QUE);
    linkd::queueIds.tftpRsp = msgget(IPC_PRIVATE, 0600);
    linkd::queueIds.pingRsp = msgget(IPC_PRIVATE, 0600);
    dnsQuery = msgget(8, IPC_CREAT | 0600);
    vqnRsp = msgget(9, IPC_CREAT | 0600);
    vqnMsg = msgget(10, IPC_CREAT | 0600);
    linkd::wlanClientPid.store(kWlanClient);
    for (int id : {dhcpProc, dhcpGet, dhcpRet, clrTftpRet, linkd::queueIds.tftpRsp,
                   linkd::queueIds.pingRsp, dnsQuery, vqnRsp, vqnMsg})
        if (id < 0) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The message type (a queue never delivers one below 1), then the body.
    if (size < 4) return 0;
    uint32_t type;
    memcpy(&type, data, 4);
    const long mtype = (type & 1) ? kWlanClient : static_cast<long>(type >> 1 | 1);
    const ReceivedCmd cmd = linkd::receivedCommand(mtype, data + 4, size - 4);
    const int32_t code = cmd.msg.code;
    if (starts_or_signals(code)) return 0;

    const NetworkConfigRecord wlanBefore = linkd::wlan_record();
    const NetworkConfigRecord usbBefore = linkd::usb_record();
    const std::string tosBefore = fuzz::read_file(kTosConf);
    linkd::inetdDispatchCmd(cmd);

    const bool taken =
        linkd::inetdHandlerFor(code) != nullptr && cmd.length >= linkd::minimumLength(code);
    const std::string tos = fuzz::read_file(kTosConf);
    if (taken && code == INETD_CMD_TOS_SET)
        FUZZ_PROMISE(tos == "tos " + std::to_string(static_cast<uint32_t>(cmd.msg.payload.value)));
    else
        FUZZ_PROMISE(tos == tosBefore);

    const bool info = taken && code == INETD_CMD_DHCP_INFO;
    const bool wireless = mtype == kWlanClient;
    FUZZ_PROMISE(
        same(linkd::wlan_record(), info && wireless ? cmd.msg.payload.record : wlanBefore));
    FUZZ_PROMISE(same(linkd::usb_record(), info && !wireless ? cmd.msg.payload.record : usbBefore));

    std::vector<Message> answers = drain(dhcpGet);
    if (taken && code == INETD_CMD_DHCP_GET && cmd.msg.payload.value > 0) {
        FUZZ_PROMISE(answers.size() == 1);
        FUZZ_PROMISE(answers[0].mtype == cmd.msg.payload.value);
        FUZZ_PROMISE(answers[0].body.size() == sizeof(NetworkConfigRecord));
        FUZZ_PROMISE(memcmp(answers[0].body.data(), &wlanBefore, sizeof wlanBefore) == 0);
    } else {
        FUZZ_PROMISE(answers.empty());
    }

    const Queue forward = taken ? forward_of(code) : Queue{-1, 0};
    const auto *body = reinterpret_cast<const char *>(&cmd.msg.code);
    for (int id : {dhcpProc, dhcpRet, clrTftpRet, linkd::queueIds.tftpRsp, linkd::queueIds.pingRsp,
                   dnsQuery, vqnRsp, vqnMsg}) {
        std::vector<Message> got = drain(id);
        if (id != forward.id) {
            FUZZ_PROMISE(got.empty());
            continue;
        }
        FUZZ_PROMISE(got.size() == 1);
        FUZZ_PROMISE(got[0].mtype == mtype);
        FUZZ_PROMISE(got[0].body == std::string(body, forward.forwarded));
    }
    return 0;
}
