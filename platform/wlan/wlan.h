/* The wireless driver library's interface, as the handset's code calls it.
 *
 * On the handset the driver vendor's libwlan provides these; on a development
 * machine the stand-in built from this folder does. lib4619 calls them without
 * linking the library: every program that loads lib4619 links libwlan.
 *
 * Addresses are IPv4 addresses as 32-bit words in network byte order unless a
 * comment says otherwise. */
#ifndef PLATFORM_WLAN_WLAN_H
#define PLATFORM_WLAN_WLAN_H

#include <time.h>

#define WLAN_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define WLAN_NOEXCEPT noexcept
extern "C" {
#else
#define WLAN_NOEXCEPT
#endif

/* Registers the calling daemon by its process name ("linkd"). */
WLAN_API int wlanAPI_init(const char *processName) WLAN_NOEXCEPT;
/* Releases the registration. */
WLAN_API int wlanAPI_deinit(void) WLAN_NOEXCEPT;
/* Tells the driver the handset's address on the wireless interface. */
WLAN_API int wlanAPI_set_ipv4address(unsigned int address) WLAN_NOEXCEPT;
/* 0: the wireless interface's 6-byte hardware address was written to mac;
 * non-zero: nothing was written. */
WLAN_API int wlanAPI_get_macAddr(unsigned char *mac) WLAN_NOEXCEPT;
/* Keeps the radio active until the CLOCK_REALTIME instant *until; 0 on success. */
WLAN_API int wlanAPI_make_wlan_active_nsec(const struct timespec *until) WLAN_NOEXCEPT;
/* Hands the driver the WLAN profile record just stored (1184 bytes). */
WLAN_API int wlanAPI_update_profile(const void *profile) WLAN_NOEXCEPT;
WLAN_API int wlanAPI_update_call_status_callActive(int callActive) WLAN_NOEXCEPT;
WLAN_API int wlanAPI_update_call_status_vad(int voiceActive) WLAN_NOEXCEPT;
WLAN_API int wlanAPI_set_user_interface(int userInterfaceActive) WLAN_NOEXCEPT;
/* Packet classifiers for a call-control connection. localPort is in host byte
 * order, as is remotePort; protocol is 6 for TCP. */
WLAN_API int wlanAPI_add_rx_classifier(unsigned int localAddress, unsigned int remoteAddress,
                                       unsigned short localPort, unsigned short remotePort,
                                       int protocol, int kind, int classifierId) WLAN_NOEXCEPT;
WLAN_API int wlanAPI_add_tx_classifier(unsigned int remoteAddress, unsigned short remotePort,
                                       int kind, int classifierId) WLAN_NOEXCEPT;
WLAN_API int wlanAPI_remove_rx_classifier(int classifierId) WLAN_NOEXCEPT;
WLAN_API int wlanAPI_remove_tx_classifier(int classifierId) WLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
