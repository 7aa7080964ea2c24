/*
 * Wraps the System V queue calls and number parsing that command handlers share.
 */
#include "linkd/inetd_common.h"

#include <sys/msg.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace linkd {

void sendOnQueue(int id, const void *message, size_t size, const char *caller) {
    if (msgsnd(id, message, size, IPC_NOWAIT) == 0) return;
    syslog(LOG_WARNING, "%s(): msgsnd of %zu bytes to queue %d failed : %m \n", caller, size, id);
}

int openFixedQueue(key_t key) {
    // Without IPC_CREAT this finds only an existing queue and never makes one.
    return msgget(key, 0);
}

int requesterNumber(const std::string &text) {
    return atoi(text.c_str());
}

}  // namespace linkd
