/*
 * Both replies leave through one non-blocking sendto on requestSock, addressed to whatever
 * lastSender holds, so a datagram must have been received first. send_reply echoes the shared
 * request buffer, while notifyRequesterExit builds its own record and leaves that buffer alone.
 */
#include "fetchd/replies.h"

#include <sys/socket.h>
#include <syslog.h>

#include "fetchd/daemon_state.h"

namespace fetchd {

namespace {

constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;

ssize_t send_to_last_sender(const void *bytes, size_t length) {
    return sendto(requestSock, bytes, length, kSendFlags,
                  reinterpret_cast<const sockaddr *>(&lastSender.addr), lastSender.len);
}

}  // namespace

bool send_reply(Reply kind) {
    // A failed receive leaves received negative; the clamp keeps it from turning into a huge
    // size_t.
    size_t length = lastSender.received > 0 ? static_cast<size_t>(lastSender.received) : 0;
    if (send_to_last_sender(request, length) >= 0) return true;
    switch (kind) {
        case Reply::request:
            syslog(LOG_WARNING, "TC_REQUEST - sendto() failed : %m \n");
            break;
        case Reply::server:
            syslog(LOG_WARNING, "TC_SERVER - sendto() failed : %m \n");
            break;
        case Reply::disk_full:
            syslog(LOG_WARNING, "DISFULL - sendto() failed : %m \n");
            break;
    }
    return false;
}

void notifyRequesterExit() {
    FetchRequest notice{};
    notice.status = FETCH_EXITING;
    send_to_last_sender(&notice, sizeof notice);
}

}  // namespace fetchd
