// The list of at most two TFTP servers a request is fetched from, rebuilt
// from the wireless interface's network record for every request.
#pragma once

#include <cstdint>

namespace fetchd {

// Rebuilds tftpList: the load server when the last TC_REQUEST asked for it
// and one is set; else the record's TFTP servers 1 and 2; else, unless the
// record marks them as fixed, its two further servers; else the first
// server name; else the one more server address; else the second server
// name. 0, or minus the resolver's h_errno when the name taken cannot be
// resolved. When the record cannot be read the list stays as it was and
// the daemon ends 15 seconds later.
int selectTftpServers();

// The status record's load server when the last TC_REQUEST asked for it,
// else 0.
uint32_t getLoadServer();

// Stores the first usable address of name in slot; slot, or minus h_errno.
int resolveServerName(const char *name, int slot);

}  // namespace fetchd
