/* The network record of each interface and the syslog flash file: settings
 * that live in flash files rather than in the configuration store.
 *
 * A record file "/etc/dhcpc/IFNAME.cfg" holds exactly the 364 bytes of one
 * NetworkConfigRecord; "/etc/syslogflash.cfg" exactly the 216 bytes of one
 * SyslogSettings. Results: 0 or -1, except setNetworkSettings (always 1). */
#ifndef LIB4619_CONFIG_NETRECORD_H
#define LIB4619_CONFIG_NETRECORD_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"
#include "lib4619/config/settings.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DhcpState {
    DISABLED = 0,
    INIT = 1,
    INIT_REBOOT = 2,
    REQUESTING = 3,
    BOUND = 4,
    RENEWING = 5,
    REBINDING = 6,
    RESYNCH = 7
} DhcpState;

typedef enum DhcpStatusBits {
    DHCP_BOOTING = 0x1,
    DHCP_TIMEOUT_ERR = 0x2,
    DHCP_FIXED_SHELL = 0x10,
    DHCP_STATIC_IP = 0x800,
    DHCP_DFLT_GWY = 0x1000,
    DHCP_DUP_IP = 0x2000,
    DHCP_FIXED_TFTP = 0x10000, /* TFTP servers fixed by the selected network profile */
    DHCP_FIXED_DNS = 0x20000,
    DHCP_BOOTP = 0x40000,
    DHCP_CLEARINFO = 0x80000,
    DHCP_PROGRAMMED = 0x12300000, /* any of them; a static record carries all */
    DHCP_PROGRAM_ERR = (int)0xEDC00000 /* any of them */
} DhcpStatusBits;

/* One interface's network record. Addresses in network byte order, state
 * and status words in the handset's byte order. */
typedef struct NetworkConfigRecord {
    uint32_t dhcpState;  /* DhcpState */
    uint32_t statusBits; /* DhcpStatusBits */
    uint32_t ipAddress;
    uint32_t subnetMask;
    uint32_t router;
    uint32_t dnsServers[8];
    uint32_t furtherTftpServers[2];
    uint32_t otherServer;
    uint32_t tftpServers[2];
    uint8_t reserved72[8];
    uint32_t moreRouters[4]; /* routers 2 to 5 */
    uint8_t reserved96[12];
    char domainName[64];
    uint8_t reserved172[64];
    char serverName1[64];
    char serverName2[64];
} NetworkConfigRecord;

L4619_API int readNetworkConfig(NetworkConfigRecord *out, const char *ifname) L4619_NOEXCEPT;
L4619_API int writeNetworkConfig(const NetworkConfigRecord *rec, const char *ifname) L4619_NOEXCEPT;
/* The wireless interface's ("tiwlan0") record. */
L4619_API int getNetworkSettings(NetworkConfigRecord *out) L4619_NOEXCEPT;
/* Stores the wireless record; a selected profile with static TFTP servers
 * puts them into rec (changed in place) first. Announced when it changed. */
L4619_API int setNetworkSettings(NetworkConfigRecord *rec) L4619_NOEXCEPT;
/* 0 only for a whole record that validates; an invalid file is removed. */
L4619_API int readSyslogConfig(SyslogSettings *out) L4619_NOEXCEPT;
L4619_API int writeSyslogConfigToFlash(const SyslogSettings *s) L4619_NOEXCEPT;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(NetworkConfigRecord) == 364, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, statusBits) == 4, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, ipAddress) == 8, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, subnetMask) == 12, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, router) == 16, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, dnsServers) == 20, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, furtherTftpServers) == 52, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, otherServer) == 60, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, tftpServers) == 64, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, moreRouters) == 80, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, domainName) == 108, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, serverName1) == 236, "NetworkConfigRecord layout");
static_assert(offsetof(NetworkConfigRecord, serverName2) == 300, "NetworkConfigRecord layout");

#endif
