/* The command message of linkd's queue INETD_MESSAGE_QUE: what other
 * processes send to ask for DHCP data, TFTP transfers and pings, and to reach
 * the DNS and neighbour-discovery daemons through linkd.
 *
 * A message is a System V message: a long mtype, the requester id (the type
 * of every reply and forward; the DHCP clients put their pid there), then at
 * most INETD_CMD_BODY_MAX bytes: the command code and its payload. Integers
 * are 32-bit little-endian. The mtype is 4 bytes on the handset and 8 on a
 * 64-bit host; everything after it is laid out the same on both, and the
 * offsets named below count from the start of the handset's message. */
#ifndef LINKD_INETD_CMD_H
#define LINKD_INETD_CMD_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/config/netrecord.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    INETD_CMD_BODY_MAX = 508,                       /* bytes after mtype */
    INETD_CMD_PAYLOAD_MAX = INETD_CMD_BODY_MAX - 4, /* after the code */
    INETD_CMD_REPLY_LEN = 8,                        /* {code, value} */
    INETD_CMD_FORWARD_SHORT = 12,                   /* DHCP and VQN commands */
    INETD_CMD_FORWARD_NEIGHBOR = 348,               /* VQN neighbour lists */
    INETD_CMD_FORWARD_DNS = 404                     /* DNS answers */
};

typedef enum InetdCmdCode {
    INETD_CMD_NONE = 0,
    INETD_CMD_EXIT = 1,
    INETD_CMD_SIGNAL = 2,
    INETD_CMD_TFTP = 3,
    INETD_CMD_DHCP_INFO = 4,
    INETD_CMD_DHCP_GET = 5,
    INETD_CMD_TFTPRSP = 6,
    INETD_CMD_DNS_GETBYNAME = 7,
    INETD_CMD_DNS_RETBYNAME = 8,
    INETD_CMD_DNS_GETBYADDR = 9,
    INETD_CMD_DNS_RETBYADDR = 10,
    INETD_CMD_DHCP_CLEAR = 11,
    INETD_CMD_DHCP_RELEASE = 12,
    INETD_CMD_DHCP_RESTART = 13,
    INETD_CMD_DHCP_SET = 14,
    INETD_CMD_DHCP_ENABLE = 15,
    INETD_CMD_DHCP_DISABLE = 16,
    INETD_CMD_DHCP_CLEARTFTP = 17,
    INETD_CMD_VQN_SETPORTCFG = 18,
    INETD_CMD_VQN_GETPORTCFG = 19,
    INETD_CMD_VQN_GETPORTCFG_RSP = 20,
    INETD_CMD_PING = 21,
    INETD_CMD_PING_RSP = 22,
    INETD_CMD_INETD_SET_TRC = 23,
    INETD_CMD_INETD_GET_TRC = 24,
    INETD_CMD_VQN_SET_TRC = 25,
    INETD_CMD_VQN_GET_TRC = 26,
    INETD_CMD_DHCP_SET_TRC = 27,
    INETD_CMD_DHCP_GET_TRC = 28,
    INETD_CMD_DNS_SET_TRC = 29,
    INETD_CMD_DNS_GET_TRC = 30,
    INETD_CMD_DHCP_CLEARDNS = 31,
    INETD_CMD_DHCP_SET_SHELL = 32,
    INETD_CMD_DHCP_CLR_SHELL = 33,
    INETD_CMD_DNS_GETNAME = 34,
    INETD_CMD_DHCP_SET_NAME = 35,
    INETD_CMD_SIGINFO = 36,
    /* 37 has no name */
    INETD_CMD_VQN_NEIGHBOR = 38,
    INETD_CMD_VQN_NEIGHBOR_RSP = 39,
    INETD_CMD_DHCP_RET_CMD = 40,
    INETD_CMD_TOS_SET = 41,
    INETD_CMD_DHCP_CLRTFTP_RET_CMD = 42,
    INETD_CMD_PAE_SETCFG = 43,
    INETD_CMD_PAE_GETCFG = 44,
    INETD_CMD_PAE_GETCFG_RSP = 45,
    INETD_CMD_PAE_SET_TRC = 46,
    INETD_CMD_PAE_GET_TRC = 47,
    INETD_CMD_SIGALARM = 48,
    INETD_CMD_SIGHUP = 49,
    INETD_CMD_VQN_TRIGTHRD = 50,
    INETD_CMD_VQN_WAITTHRD = 51,
    INETD_CMD_VQN_SENDTHRD = 52,
    INETD_CMD_VQN_FASTTHRD = 53,
    INETD_CMD_VQN_SLOWTHRD = 54,
    INETD_CMD_VQN_SYNCTHRD = 55,
    INETD_CMD_VQN_CLEANTHRD = 56,
    INETD_CMD_VQN_PWRTHRD = 57,
    INETD_CMD_VQN_RCV = 58,
    INETD_CMD_DHCP_RCV = 59,
    INETD_CMD_SIGIPCFG = 60,
    INETD_CMD_DNS_GETBYSRV = 61,
    INETD_CMD_DNS_RETBYSRV = 62,
    INETD_CMD_COUNT = 63
} InetdCmdCode;

/* INETD_CMD_TFTP: texts at 8, 16, 24, 32, 96 and 351; the local path runs
 * to the end of the message. */
typedef struct InetdTftpPayload {
    char requesterId[8]; /* decimal */
    char text16[8];
    char text24[8];
    char server[64];
    char remoteFile[255];
    char localPath[INETD_CMD_PAYLOAD_MAX - 343];
} InetdTftpPayload;

/* INETD_CMD_PING: the requester id at 8, the target from 12 to the end. */
typedef struct InetdPingPayload {
    char requesterId[4]; /* decimal */
    char target[INETD_CMD_PAYLOAD_MAX - 4];
} InetdPingPayload;

/* INETD_CMD_EXIT: the exit status at 12. */
typedef struct InetdExitPayload {
    int32_t unused8;
    int32_t status;
} InetdExitPayload;

typedef union InetdCmdPayload {
    unsigned char bytes[INETD_CMD_PAYLOAD_MAX];
    /* SIGNAL: signal number; DHCP_GET: message type of the answer; TFTPRSP:
     * status; PING_RSP: value; TOS_SET: TOS value; VQN commands: the word a
     * failure notice hands back. */
    int32_t value;
    int32_t words[INETD_CMD_PAYLOAD_MAX / 4]; /* words[0] at 8, words[1] at 12, ... */
    NetworkConfigRecord record;               /* DHCP_INFO */
    InetdTftpPayload tftp;
    InetdPingPayload ping;
    InetdExitPayload exit;
} InetdCmdPayload;

typedef struct InetdCmdMsg {
    long mtype;
    int32_t code; /* InetdCmdCode */
    InetdCmdPayload payload;
} InetdCmdMsg;

/* A reply linkd makes itself: 8 bytes after mtype. */
typedef struct InetdCmdReply {
    long mtype;
    int32_t code;
    int32_t value;
} InetdCmdReply;

/* The answer to INETD_CMD_DHCP_GET: the wireless record, 364 bytes. */
typedef struct InetdDhcpAnswer {
    long mtype;
    NetworkConfigRecord record;
} InetdDhcpAnswer;

/* The names of the codes, for the log lines; NULL for a code without one. */
extern const char *const inetdCmdNames[INETD_CMD_COUNT];

/* The name logged for any code: its table name, or "INETD_CMD_UNKNOWN". */
const char *inetdCmdName(int32_t code);

#ifdef __cplusplus
}
#endif

/* Offsets after mtype, the same for both ABIs; mtype itself is a long. A
 * handset offset is these plus 4. */
#define INETD_AFTER_MTYPE(type, field) (offsetof(type, field) - offsetof(type, code))
static_assert(offsetof(InetdCmdMsg, code) == sizeof(long), "nothing between mtype and code");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload) == 4, "payload at handset offset 8");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload) + sizeof(InetdCmdPayload) ==
                  INETD_CMD_BODY_MAX,
              "508 bytes after mtype");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.exit.status) == 8, "exit status at 12");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.tftp.requesterId) == 4, "tftp id at 8");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.tftp.text16) == 12, "tftp text at 16");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.tftp.text24) == 20, "tftp text at 24");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.tftp.server) == 28, "tftp server at 32");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.tftp.remoteFile) == 92, "remote file at 96");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.tftp.localPath) == 347, "local path at 351");
static_assert(sizeof(InetdTftpPayload) == INETD_CMD_PAYLOAD_MAX, "local path to the end");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.ping.target) == 8, "ping target at 12");
static_assert(sizeof(InetdPingPayload) == INETD_CMD_PAYLOAD_MAX, "ping target to the end");
static_assert(INETD_AFTER_MTYPE(InetdCmdMsg, payload.record) == 4, "record at 8");

static_assert(offsetof(InetdCmdReply, code) == sizeof(long), "nothing between mtype and code");
static_assert(offsetof(InetdCmdReply, value) + sizeof(int32_t) - sizeof(long) ==
                  INETD_CMD_REPLY_LEN,
              "replies are 8 bytes after mtype");
static_assert(offsetof(InetdDhcpAnswer, record) == sizeof(long), "record right after mtype");
static_assert(sizeof(NetworkConfigRecord) == 364, "the answer is the 364-byte record");

#endif
