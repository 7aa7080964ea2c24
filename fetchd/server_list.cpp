/*
 * Chooses which TFTP servers the next request uses and puts their addresses in tftpList. The
 * sources are tried in a fixed order and the first one that is set ends the search, even if its
 * name then fails to resolve. Addresses stay in network byte order throughout, and 0 marks an
 * empty entry.
 */
#include "fetchd/server_list.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "fetchd/daemon_state.h"
#include "fetchd/signals.h"
#include "lib4619/config/netrecord.h"
#include "lib4619/config/store.h"
#include "linkd/util/to_text.h"

namespace fetchd {

namespace {

// The daemon cannot work without its network record: init starts it anew.
constexpr unsigned kNoRecordExitSeconds = 15;

bool usable(uint32_t addr) {
    return addr != 0 && addr != INADDR_NONE;
}

// A server name of the record: a dotted address as it stands, else a name
// for the resolver. The field need not hold its NUL.
int take_name(const char (&field)[64], int slot) {
    // One byte longer than the field, so a name filling all 64 characters still ends in NUL.
    char name[sizeof field + 1] = {};
    memcpy(name, field, strnlen(field, sizeof field));
    uint32_t addr = inet_addr(name);
    if (usable(addr)) {
        tftpList[slot] = addr;
        return 0;
    }
    return resolveServerName(name, slot);
}

}  // namespace

uint32_t getLoadServer() {
    if (!useLoadServer) return 0;
    StatusInfo status{};
    // Success is 1 here, whereas getNetworkSettings reports it as 0.
    if (getStatusInfo(&status) != 1) return 0;
    return status.loadServer;
}

int resolveServerName(const char *name, int slot) {
    hostent *host;
    {
        // gethostbyname may block without watching the signal pipe; while this object lives,
        // SIGTERM ends the process from the handler. The inner block ends that state as soon as
        // the call returns.
        OutsideWait wait;
        host = gethostbyname(name);
    }
    if (!host) {
        int err = h_errno;
        syslog(LOG_INFO, "resolve --- error, h_errno = %d \n", err);
        // NETDB_INTERNAL (-1) is a failure too, not a slot number.
        return err > 0 ? -err : -NO_RECOVERY;
    }
    if (host->h_addrtype == AF_INET && host->h_length == sizeof(uint32_t)) {
        for (char **entry = host->h_addr_list; *entry; ++entry) {
            uint32_t addr;
            memcpy(&addr, *entry, sizeof addr);
            if (usable(addr)) {
                tftpList[slot] = addr;
                break;
            }
        }
    }
    // A name that resolves without a usable IPv4 address also ends here, with the entry left
    // unchanged.
    return slot;
}

int selectTftpServers() {
    NetworkConfigRecord rec{};
    if (getNetworkSettings(&rec) != 0) {
        alarm(kNoRecordExitSeconds);
        return 0;
    }
    uint32_t loadServer = getLoadServer();
    // Cleared only after the record was read, so a failed read leaves the old list, and no old
    // second server survives beside a new first one.
    for (uint32_t &slot : tftpList) slot = 0;

    if (loadServer != 0) {
        syslog(LOG_NOTICE, "trying to use load server %s  for this request", ipToText(loadServer));
        tftpList[0] = loadServer;
        return 0;
    }
    if (rec.tftpServers[0] != 0) {
        tftpList[0] = rec.tftpServers[0];
        tftpList[1] = rec.tftpServers[1];
        return 0;
    }
    // With the fixed flag set and no first server the list stays empty, yet the result is 0.
    if (rec.statusBits & DHCP_FIXED_TFTP) return 0;
    if (rec.furtherTftpServers[0] != 0) {
        tftpList[0] = rec.furtherTftpServers[0];
        if (rec.furtherTftpServers[1] != 0) tftpList[1] = rec.furtherTftpServers[1];
        return 0;
    }
    if (rec.serverName1[0] != '\0') return take_name(rec.serverName1, 0);
    if (rec.otherServer != 0) {
        tftpList[0] = rec.otherServer;
        return 0;
    }
    if (rec.serverName2[0] != '\0') return take_name(rec.serverName2, 0);
    return 0;
}

}  // namespace fetchd
