/* Addresses and numbers as text. */
#ifndef LINKD_UTIL_TO_TEXT_H
#define LINKD_UTIL_TO_TEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The dotted text of an IPv4 address in network byte order, in a buffer of
 * the calling thread that its next call overwrites. */
const char *ipToText(uint32_t addr);

/* Writes value in radix (2 to 36; digits 0-9 then a-z, no leading zeros)
 * followed by a NUL, and returns the position of that NUL. buf must hold
 * the digits and the NUL: one byte per bit of unsigned long and one more
 * cover any value in any radix (33 bytes on the handset). A radix outside
 * 2 to 36 writes an empty text. */
char *ulongToText(unsigned long value, char *buf, unsigned radix);

#ifdef __cplusplus
}
#endif

#endif
