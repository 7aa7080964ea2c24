/*
 * Turns a network record's state number and status bits into log text, using a per-thread buffer
 * for the state and a table for the bits.
 */
#include "linkd/dhcp_status.h"

#include <syslog.h>

#include <cstdio>

#include "lib4619/config/netrecord.h"
#include "linkd/client_script.h"

namespace linkd {

// The next call on the same thread overwrites the text, so two results cannot be used in one log
// line. 0xffff gives "UNKNOWN(0xffff)".
const char *paddedStateName(uint32_t state) {
    static thread_local char text[32];
    if (const char *name = dhcpStateName(state))
        snprintf(text, sizeof text, "%-14s", name);
    else
        snprintf(text, sizeof text, "UNKNOWN(0x%x)", static_cast<unsigned>(state));
    return text;
}

void logDhcpStatusBits(unsigned status) {
    struct Group {
        unsigned bits;
        const char *name;
    };
    // Lines come out in table order. One common bit is enough for a group to be logged, and bits
    // outside the table are passed over.
    static const Group groups[] = {
        {static_cast<unsigned>(DHCP_PROGRAMMED), "DHCP_PROGRAMMED"},
        {static_cast<unsigned>(DHCP_PROGRAM_ERR), "DHCP_PROGRAM_ERR"},
        {DHCP_TIMEOUT_ERR, "DHCP_TIMEOUT_ERR"},
        {DHCP_BOOTING, "DHCP_BOOTING"},
        {DHCP_DFLT_GWY, "DHCP_DFLT_GWY"},
        {DHCP_DUP_IP, "DHCP_DUP_IP"},
        {DHCP_FIXED_TFTP, "DHCP_FIXED_TFTP"},
        {DHCP_FIXED_DNS, "DHCP_FIXED_DNS"},
        {DHCP_BOOTP, "DHCP_BOOTP"},
        {DHCP_CLEARINFO, "DHCP_CLEARINFO"},
        {DHCP_FIXED_SHELL, "DHCP_FIXED_SHELL"},
        {DHCP_STATIC_IP, "DHCP_STATIC_IP"},
    };
    syslog(LOG_DEBUG, "Status has the following bits set:");
    for (const Group &g : groups)
        if (status & g.bits) syslog(LOG_DEBUG, "%s", g.name);
}

}  // namespace linkd
