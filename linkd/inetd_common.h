// What the command handlers share: reading a text field of a command and
// sending on a queue.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "linkd/inetd_server.h"

namespace linkd {

// The text of a field of cmd's payload: it ends at its NUL, at the end of
// its field or at the end of the message, whichever comes first.
std::string textField(const ReceivedCmd &cmd, const char *field, size_t size);

// Sends size bytes after mtype on queue id without waiting: a queue whose
// reader has stopped must not stall every later command. A failure is
// logged with the caller's name.
void sendOnQueue(int id, const void *message, size_t size, const char *caller);

// Opens a queue of a fixed IPC key: its id, or -1 with errno set.
int openFixedQueue(key_t key);

// The decimal text's value as atoi reads it.
int requesterNumber(const std::string &text);

}  // namespace linkd
