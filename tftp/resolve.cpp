/*
 * Turns the server text into an address, trying the numeric form first so that a dotted address
 * needs no name lookup.
 */
#include "tftp/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace tftp {

uint32_t resolveTftpServer(const char *text) {
    in_addr addr{};
    if (inet_aton(text, &addr) != 0) return addr.s_addr;
    const hostent *host = gethostbyname(text);
    // The length must match because the memcpy fills the whole of addr.
    if (!host || host->h_addrtype != AF_INET || host->h_length != sizeof addr ||
        !host->h_addr_list[0])
        return 0;
    memcpy(&addr, host->h_addr_list[0], sizeof addr);
    return addr.s_addr;
}

}  // namespace tftp
