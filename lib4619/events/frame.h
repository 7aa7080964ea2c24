// Reading one event frame from the subscription socket.
#pragma once

#include <sys/types.h>

#include "lib4619/events/events.h"

namespace l4619::events {

struct Received {
    enum Status {
        kOk,
        kHeaderFailed,  // nothing allocated
        kBadCount,      // a negative count, or more than a FIFO can carry: nothing allocated
        kBodyFailed,    // the event lies partly read in *event
    } status = kOk;
    ssize_t result = 0;  // of the read that failed
    int error = 0;       // its errno (0 for the end of the stream)
    int count = 0;       // the header's count, for kBadCount
};

// Reads one frame from fd into a new zero-filled buffer of 4 * count + 9
// bytes stored in *event. The count is checked before anything is
// allocated; a read interrupted by a signal is read again.
Received receive_frame(int fd, EvMgrEvent **event) noexcept;

// Prints what went wrong on standard output, as the event client always has,
// and flushes it.
void report(const Received &r) noexcept;

}  // namespace l4619::events
