// The wireless radio as other processes ask about it: keeping it active for
// a while, and its hardware address.
#include <time.h>

#include <cstdio>

#include "lib4619/config/settings.h"
#include "lib4619/config/store.h"
#include "lib4619/system/active_time.h"
#include "lib4619/system/network_services.h"
#include "platform/wlan/wlan.h"

int incrWlanActiveTimeStatus(int ms) noexcept {
    // Without the status record there is no telling whether a profile is
    // selected: the radio is left alone.
    StatusInfo status{};
    if (!getStatusInfo(&status) || status.selectedProfile == -1) return 0;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    timespec until = l4619::system::active_until(now, ms);
    return wlanAPI_make_wlan_active_nsec(&until) == 0 ? 1 : 0;
}

int getWLANMacAddress(char *out) noexcept {
    unsigned char mac[6];
    if (!out || wlanAPI_get_macAddr(mac) != 0) return 0;
    snprintf(out, 13, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return 0;
}
