#include "tftp/requester.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "linkd/util/msg_queue.h"

namespace tftp {

namespace {

constexpr int32_t kInetdCmdTftpRsp = 6;  // INETD_CMD_TFTPRSP
constexpr size_t kTextSize = 508;        // what linkd receives after mtype

// A System V message: mtype is a long, 8 bytes on the host and 4 on the
// handset, so the text's offset follows the type rather than a number.
struct TftpResponseMsg {
    long mtype;
    char text[kTextSize];  // int32 code, int32 status, zeros
};
static_assert(offsetof(TftpResponseMsg, text) == sizeof(long));
static_assert(sizeof(TftpResponseMsg::text) == 508);

// linkd drains its queue continuously; a full one is waited for a little,
// never for ever.
constexpr int kFullQueueTries = 40;
constexpr useconds_t kFullQueuePause = 50000;

}  // namespace

void send_status_response(long requester, int status) {
    if (requester == 0) return;
    if (requester < 0) {
        syslog(LOG_WARNING, "Requester id %ld is no message type: status %d not sent", requester,
               status);
        return;
    }
    int queue = -1;
    if (openMsgQueue("tftpSendRsp", INETD_MESSAGE_QUE, &queue) != 0) {
        syslog(LOG_WARNING, "No INETD_MESSAGE_QUE: status %d not sent to requester %ld", status,
               requester);
        return;
    }
    TftpResponseMsg msg{};
    msg.mtype = requester;
    int32_t words[2] = {kInetdCmdTftpRsp, status};
    memcpy(msg.text, words, sizeof words);
    for (int tries = 0;; ++tries) {
        if (msgsnd(queue, &msg, sizeof msg.text, IPC_NOWAIT) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || tries + 1 >= kFullQueueTries) {
            syslog(LOG_WARNING, "Sending status %d to requester %ld failed: %m", status, requester);
            return;
        }
        usleep(kFullQueuePause);
    }
    syslog(LOG_INFO, "Sent status %d to requester %ld", status, requester);
}

}  // namespace tftp
