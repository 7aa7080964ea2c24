// Connecting to the event manager on a socket of the caller's own.
#pragma once

namespace l4619::events {

// A stream socket connected to the event manager (and registered, with_ack)
// in *fd: 0, the error number of a failed socket or connect, or -1 when the
// registration exchange failed. Touches no process-wide state, so the
// exchange, which may wait for minutes, needs no lock of the caller's.
int connect_manager(bool with_ack, int *fd) noexcept;

}  // namespace l4619::events
