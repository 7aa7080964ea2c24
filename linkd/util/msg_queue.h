/* The table of the twelve named System V message queues that linkd serves and
 * the programs it starts answer on, and the functions that create, open and
 * remove them by slot. Queue n is keyed by ftok("/tmp", 'a' + n). */
#ifndef LINKD_UTIL_MSG_QUEUE_H
#define LINKD_UTIL_MSG_QUEUE_H

#ifdef __cplusplus
extern "C" {
#endif

enum MsgQueueSlot {
    DHCP_PROC_MESSAGE_QUE = 0,   /* DHCP commands forwarded by linkd */
    DHCP_GET_MESSAGE_QUE = 1,    /* answers to INETD_CMD_DHCP_GET */
    DHCP_RET_MESSAGE_QUE = 2,    /* forwarded INETD_CMD_DHCP_RET_CMD */
    CLRTFTP_RET_MESSAGE_QUE = 3, /* forwarded INETD_CMD_DHCP_CLRTFTP_RET_CMD */
    INETD_MESSAGE_QUE = 4,       /* linkd's command queue */
    TFTP_MESSAGE_QUE = 5,
    TFTP_RSP_QUE = 6,            /* TFTP results for requesters */
    VQN_RSP_QUE = 7,
    VQN_MESSAGE_QUE = 8,
    DNS_PROC_MESSAGE_QUE = 9,
    DNS_QUERY_MESSAGE_QUE = 10,
    PING_RSP_QUE = 11,           /* ping results for requesters */
    MSG_QUEUE_COUNT = 12
};

struct MsgQueueEntry {
    const char *name; /* "INETD_MESSAGE_QUE", for the log lines */
    char letter;      /* the ftok project letter */
};

/* Slot n's name and letter. */
extern const struct MsgQueueEntry msgQueueTable[MSG_QUEUE_COUNT];

/* Creates (or finds) the queue of slot and stores its id in *id, -1 when
 * msgget fails. Only the owner and group may use a queue it creates (0660):
 * every message on them is trusted by root daemons. Returns 0 or the errno
 * value of the failing step (EINVAL for a slot outside the table); caller
 * names the calling function in the log lines. */
int createMsgQueue(const char *caller, int slot, int *id);

/* As createMsgQueue, for an existing queue only. */
int openMsgQueue(const char *caller, int slot, int *id);

/* Removes the queue of slot. Returns openMsgQueue's result when there is no
 * such queue, else msgctl's (0, or -1 when the removal failed). */
int destroyIPCID(const char *caller, int slot);

#ifdef __cplusplus
}
#endif

#endif
