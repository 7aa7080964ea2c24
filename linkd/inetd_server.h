// The command queue INETD_MESSAGE_QUE and its thread: one command at a time,
// in the order they arrive.
#pragma once

#include <cstddef>

#include "linkd/inetd_cmd.h"

namespace linkd {

// One command as received: the message, zero after its length, and how many
// bytes followed mtype (at most INETD_CMD_BODY_MAX).
struct ReceivedCmd {
    InetdCmdMsg msg{};
    size_t length = 0;
};

// The command thread's body.
void *inetdCmdThread(void *);

// Logs the command and runs its handler.
void inetdDispatchCmd(const ReceivedCmd &cmd);

}  // namespace linkd
