/*
 * Turns slot numbers into System V message queues, and creates, opens or removes them. Creating
 * and opening both go through get_queue, which checks the slot, makes a key with ftok and asks
 * msgget for the id. Removal opens the queue first to learn its id. Processes that use the same
 * path and letter meet on the same queue without passing an id around.
 */
#include "linkd/util/msg_queue.h"

#include <errno.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

extern "C" {

// Indexed by MsgQueueSlot, so the rows must keep the order of the enum: slot 4 is the row with
// 'e'. A changed letter gives another key, and programs still using the old one no longer reach
// the queue.
const MsgQueueEntry msgQueueTable[MSG_QUEUE_COUNT] = {
    {"DHCP_PROC_MESSAGE_QUE", 'a'}, {"DHCP_GET_MESSAGE_QUE", 'b'},
    {"DHCP_RET_MESSAGE_QUE", 'c'},  {"CLRTFTP_RET_MESSAGE_QUE", 'd'},
    {"INETD_MESSAGE_QUE", 'e'},     {"TFTP_MESSAGE_QUE", 'f'},
    {"TFTP_RSP_QUE", 'g'},          {"VQN_RSP_QUE", 'h'},
    {"VQN_MESSAGE_QUE", 'i'},       {"DNS_PROC_MESSAGE_QUE", 'j'},
    {"DNS_QUERY_MESSAGE_QUE", 'k'}, {"PING_RSP_QUE", 'l'},
};

}  // extern "C"

namespace {

// The queues carry commands a root daemon acts on: nobody outside the owner
// and its group may write to them.
constexpr int kQueueMode = 0660;

bool valid_slot(const char *caller, int slot) {
    if (slot >= 0 && slot < MSG_QUEUE_COUNT) return true;
    syslog(LOG_ERR, "%s(): no message queue in slot %d\n", caller, slot);
    return false;
}

int get_queue(const char *caller, int slot, int *id, bool create) {
    if (!valid_slot(caller, slot)) return EINVAL;
    const MsgQueueEntry &q = msgQueueTable[slot];
    key_t key = ftok("/tmp", q.letter);
    if (key == -1) {
        // Kept before syslog runs, which may change errno.
        int err = errno;
        syslog(LOG_WARNING, "%s():ftok(%s) failed : %m \n", caller, q.name);
        return err;
    }
    *id = msgget(key, create ? IPC_CREAT | kQueueMode : 0);
    // With create, a queue that already exists is returned too and keeps the mode it had; without
    // it, a missing queue fails with ENOENT.
    if (*id != -1) return 0;
    int err = errno;
    if (create)
        syslog(LOG_WARNING,
               "%s():msgget(%s_key=%0x, IPC_CREAT):failed due to the following reason %m.", caller,
               q.name, static_cast<unsigned>(key));
    else
        syslog(LOG_WARNING, "%s():msgget(%s_key=%0x):failed due to the following reason %m.",
               caller, q.name, static_cast<unsigned>(key));
    return err;
}

}  // namespace

extern "C" {

int createMsgQueue(const char *caller, int slot, int *id) {
    return get_queue(caller, slot, id, true);
}

int openMsgQueue(const char *caller, int slot, int *id) {
    return get_queue(caller, slot, id, false);
}

int destroyIPCID(const char *caller, int slot) {
    int id = -1;
    int r = openMsgQueue(caller, slot, &id);
    if (r != 0) {
        // A slot outside the table has no name to print, and valid_slot has logged it already.
        if (slot >= 0 && slot < MSG_QUEUE_COUNT)
            syslog(LOG_INFO, "%s():destroyIPCID(%s): Couldn't retrieve the associated msgid",
                   caller, msgQueueTable[slot].name);
        return r;
    }
    // Removal is immediate: messages still queued are lost, and processes blocked on the queue
    // wake with EIDRM.
    r = msgctl(id, IPC_RMID, nullptr);
    if (r != 0) syslog(LOG_INFO, "%s():Removing msgid=%d failed\n", caller, id);
    return r;
}

}  // extern "C"
