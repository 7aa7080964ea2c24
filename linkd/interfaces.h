// Bringing the interfaces up: a static configuration applied through the
// client script, or a DHCP client "/sbin/dhcpc" started as a child.
#pragma once

#include "lib4619/config/netrecord.h"
#include "lib4619/config/settings.h"

namespace linkd {

enum Interface { IFACE_WLAN = 1, IFACE_USB = 2, IFACE_ETH = 3 };

inline constexpr const char *kDhcpClient = "/sbin/dhcpc";

// Starts interface 1 (tiwlan0), 2 (usb0) or 3 (eth0); returns 0.
int startInterface(int iface);

// The interface's hardware address as 12 upper-case hex digits and a NUL in
// out (13 bytes): 0, or -1 when it cannot be read.
int getInterfaceMac(const char *ifname, char *out);

// The records of a static set-up, zero-filled first.
NetworkConfigRecord staticWlanRecord(const NetworkProfile &profile);
NetworkConfigRecord staticUsbRecord(const UsbSettings &usb);

void configureWlanStatic(const NetworkProfile &profile);
void configureUsbStatic(const UsbSettings &usb);

// Runs the script with INIT, then with rec, and reports the interface when
// the second run succeeded. Returns 1.
int configureInterface(const NetworkConfigRecord &rec, const char *ifname);

}  // namespace linkd
