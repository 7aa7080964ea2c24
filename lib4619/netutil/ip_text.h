/* IPv4 addresses (with an optional port) to and from dotted text, and a
 * decimal integer to text. Address bytes are most significant first; with a
 * port, the two port bytes follow, high byte first. */
#ifndef LIB4619_NETUTIL_IP_TEXT_H
#define LIB4619_NETUTIL_IP_TEXT_H

#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* value in decimal ("-" first when negative) for radix 10, "" for any other
 * radix; str holds 12 bytes. Returns str. */
L4619_API char *itoa(int value, char *str, int radix) L4619_NOEXCEPT;

/* n components joined by "."; each is a byte in decimal, except that with
 * n = 5 the fifth is the port from bytes 4 and 5. n is 1 to 5 (any other n
 * writes ""); str holds 22 bytes. Returns the text's length. */
L4619_API int IpAddrToString_(const uint8_t *bytes, char *str, int n) L4619_NOEXCEPT;
/* The four components, or "" when all four bytes are 0. */
L4619_API int IpAddrToString(const uint8_t *bytes, char *str) L4619_NOEXCEPT;
/* An address in host byte order, most significant byte first; "0.0.0.0" for 0. */
L4619_API int HostIpAddrToString(uint32_t address, char *str) L4619_NOEXCEPT;

/* Parses a dotted address (n = 4) or address and port (n = 5) into out
 * (4 or 6 bytes): 1 parsed, 0 not. The text "0" alone zeroes out. A
 * component ends at "." or at any other non-digit, which is passed over; an
 * empty component, or one of more than 3 digits (5 for the port), refuses
 * the text. An address component keeps the low 8 bits of its value. Text
 * after the last component is ignored. */
L4619_API int StringToIpAddr_(uint8_t *out, const char *text, int n) L4619_NOEXCEPT;
L4619_API int StringToIpAddr(uint8_t *out, const char *text) L4619_NOEXCEPT;
/* 1 when text is a dotted address (names are not looked up), else 0. */
L4619_API int URL2Ip(const char *text, uint8_t *out) L4619_NOEXCEPT;
/* Splits the 6-byte address-and-port form. */
L4619_API void getIpAndPort(const uint8_t *bytes6, uint8_t *addr4, uint8_t *port2) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
