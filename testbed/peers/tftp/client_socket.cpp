#include "testbed/peers/tftp/client_socket.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tftppeer {

unsigned long client_socket(const sockaddr_in &client) {
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."; the
        // local address is the raw 32-bit word in hex, the port in host order.
        std::istringstream fields(line);
        std::string sl, local, rem, st, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> sl >> local >> rem >> st >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        unsigned address = 0, port = 0;
        if (sscanf(local.c_str(), "%8X:%4X", &address, &port) != 2) continue;
        if (port != ntohs(client.sin_port)) continue;
        if (address == client.sin_addr.s_addr || address == INADDR_ANY) return inode;
    }
    return 0;
}

}  // namespace tftppeer
