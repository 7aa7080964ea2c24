// The daemon's request loop: one datagram on "/var/tmp/fetchdSock" per
// pass, served to its end before the next is read.
#pragma once

namespace fetchd {

// Serves TC_REQUEST and TC_SERVER datagrams for ever; other types are
// ignored.
[[noreturn]] void requestLoop();

// Waits for the next datagram and takes it into the request buffer (bytes
// it did not send are zeros) and lastSender; false when none came (a
// signal's work was done instead, or the receive failed).
bool receive_datagram();

// Serves the datagram in the request buffer (lastSender says who sent it
// and how many bytes came).
void serve_datagram();

}  // namespace fetchd
