#pragma once

#include <cstdint>

namespace tftp {

// The server's IPv4 address in network byte order: a dotted address, else
// the first address of the host name; 0 when neither gives one.
uint32_t resolveTftpServer(const char *text);

}  // namespace tftp
