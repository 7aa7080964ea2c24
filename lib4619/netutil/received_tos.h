/* The IP type-of-service byte of the next datagram waiting on a socket. */
#ifndef LIB4619_NETUTIL_RECEIVED_TOS_H
#define LIB4619_NETUTIL_RECEIVED_TOS_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* The TOS byte (0 to 255) of the datagram at the head of sock's queue, which
 * stays queued; -1 when the socket cannot report it or the datagram carries
 * none; -2 when no datagram is waiting (after a few short tries). IP_RECVTOS
 * is on only for the call. */
L4619_API int getDSCPValue(int sock) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
