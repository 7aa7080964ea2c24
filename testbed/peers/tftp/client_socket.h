// Which socket of this network namespace a client's datagram came from, so
// that a request from an address and port seen before can be told from a
// new client that was given the same port.
#pragma once

#include <netinet/in.h>

namespace tftppeer {

// The inode of the UDP socket bound to the client's port (on its address or
// on any), from /proc/net/udp; 0 when there is none, as once it has closed.
unsigned long client_socket(const sockaddr_in &client);

}  // namespace tftppeer
