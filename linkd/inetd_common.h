// What the command handlers share: sending on a queue, the requester's
// number.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "linkd/inetd_server.h"

namespace linkd {

// Sends size bytes after mtype on queue id without waiting: a queue whose
// reader has stopped must not stall every later command. A failure is
// logged with the caller's name.
void sendOnQueue(int id, const void *message, size_t size, const char *caller);

// Opens a queue of a fixed IPC key: its id, or -1 with errno set.
int openFixedQueue(key_t key);

// The decimal text's value as atoi reads it.
int requesterNumber(const std::string &text);

}  // namespace linkd
