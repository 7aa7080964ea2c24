/* Socket and address helpers of the security-daemon client. Failures of the
 * socket helpers are EROR lines (sec_trace.h) under the helper's name. */
#ifndef FETCHD_SECD_COMMON_SEC_NET_UTIL_H
#define FETCHD_SECD_COMMON_SEC_NET_UTIL_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* 1 when the descriptor is blocking; 0 when it is not, is negative, or its
 * flags cannot be read. */
int isBlocking(int fd) L4619_NOEXCEPT;
/* Clear or set O_NONBLOCK: 0, or 1 when the descriptor is negative or its
 * flags cannot be read or changed. */
int setBlocking(int fd) L4619_NOEXCEPT;
int setNonBlocking(int fd) L4619_NOEXCEPT;

/* 1 when the text contains a "/", else 0 (also for no text). */
int containsSlash(const char *text) L4619_NOEXCEPT;

/* 1 when the text is four decimal numbers of at least one digit and at most
 * 255, joined by three dots, with nothing but digits and dots. Only the
 * first 16 characters are examined. */
int isDottedQuad(const char *text) L4619_NOEXCEPT;

/* The dotted form of the name's first IPv4 address, or "" when the name is
 * missing or unknown. A static 32-byte text, overwritten by the next call. */
const char *hostToAddrText(const char *name) L4619_NOEXCEPT;

/* The host name of a dotted address from its first letter on (at most 63
 * characters), or "" when the text is missing, is no address, has no name,
 * or the name holds no letter at all. A static 64-byte text, overwritten by
 * the next call. */
const char *addrToHostName(const char *dotted) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
