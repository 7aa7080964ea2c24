/* Network services any handset process may ask for: the probe for a
 * duplicate IPv4 address, the two events that steer the network daemon, and
 * the wireless radio's hardware address and active time. */
#ifndef LIB4619_SYSTEM_NETWORK_SERVICES_H
#define LIB4619_SYSTEM_NETWORK_SERVICES_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Asks with "/sbin/arping" (duplicate address detection, 4 probes, at most 2
 * seconds, the caller blocked meanwhile) whether another host on interface
 * ifname answers for dottedAddr. 1 when one does; 0 when none does, for a
 * NULL address or "0.0.0.0" (nothing is run), when the program cannot be
 * run, and for an interface name or address that is missing or begins with
 * "-" (refused and logged: the probe would read it as an option). */
L4619_API int isThisAddressDuplicate(const char *ifname, const char *dottedAddr) L4619_NOEXCEPT;

/* Publishes the network status check, class 256 {4, 1}: the network daemon
 * answers it by probing the wireless address for a duplicate. The result of
 * sendEventToEvMgr. */
L4619_API int checkNetworkStatus(void) L4619_NOEXCEPT;

/* Publishes the network reset request, class 64 {12}: the network daemon
 * publishes network down and restarts the wireless interface. The result of
 * sendEventToEvMgr. */
L4619_API int sendResetNetwork(void) L4619_NOEXCEPT;

/* Asks the wireless library to keep the radio active ms milliseconds from
 * now (on the real-time clock). 1 when it agreed; 0 when it refused, when no
 * WLAN profile is selected or the status record cannot be read, or when the
 * clock cannot be read. */
L4619_API int incrWlanActiveTimeStatus(int ms) L4619_NOEXCEPT;

/* Writes the wireless MAC address into out (13 bytes) as 12 upper-case hex
 * digits when the wireless library gives one; else out is untouched.
 * Always 0. */
L4619_API int getWLANMacAddress(char *out) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
