/* The NU_ socket interface of the small real-time kernel's network stack, on
 * the system's sockets. Its widths are the old stack's: descriptors and flags
 * are cut to 16 bits (sign-extended) and lengths to 16 bits (unsigned) before
 * the system call, so a length of 65536 + n sends n bytes. */
#ifndef LIB4619_NETUTIL_NU_SOCKET_H
#define LIB4619_NETUTIL_NU_SOCKET_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

/* The socket types of NU_Socket; any other value goes to socket() as it is. */
enum {
    NU_TYPE_STREAM = 0,
    NU_TYPE_DGRAM = 1,
    NU_TYPE_RAW = 2,
    NU_TYPE_SEQPACKET = 3,
    NU_TYPE_RDM = 4
};

/* NU_Select's result when the time ran out or a signal cut the wait short. */
#define NU_NO_DATA (-47)
/* NU_Fcntl's command 1: set the status flags (F_SETFL). */
#define NU_SETFLAG 1
/* Descriptors an NU descriptor set can hold. */
#define NU_FD_SETSIZE 1024

/* A peer address for NU_Connect, both numbers in host byte order. */
typedef struct NuAddress {
    int16_t family; /* 2: IPv4 */
    uint16_t port;
    uint32_t address;
} NuAddress;

/* Bit (fd mod 32) of word (fd / 32) stands for descriptor fd. */
typedef struct NuFdSet {
    uint32_t words[NU_FD_SETSIZE / 32];
} NuFdSet;

L4619_BEGIN_DECLS

L4619_API int NU_Socket(int family, int type, int protocol) L4619_NOEXCEPT;
/* connect() to the IPv4 address and port of address; connect()'s result. */
L4619_API int NU_Connect(int sock, const NuAddress *address) L4619_NOEXCEPT;
/* 1 for a value of 0 or more (a descriptor, a count), else 0. */
L4619_API int NU_Is_Connected(int value) L4619_NOEXCEPT;
L4619_API int NU_Send(int sock, const char *buffer, unsigned length, int flags) L4619_NOEXCEPT;
L4619_API int NU_Recv(int sock, char *buffer, unsigned size, int flags) L4619_NOEXCEPT;
/* Waits up to timeout hundredths of a second for the descriptors below n in
 * the sets (any may be NULL), which then hold the ready ones: 0 when one is
 * ready, NU_NO_DATA when none became ready or a signal came, -1 for any
 * other failure. n is at most NU_FD_SETSIZE; a larger n counts as that. */
L4619_API int NU_Select(int n, NuFdSet *readSet, NuFdSet *writeSet, NuFdSet *errorSet,
                        int timeout) L4619_NOEXCEPT;
L4619_API void NU_FD_Init(NuFdSet *set) L4619_NOEXCEPT;
/* A descriptor outside 0..NU_FD_SETSIZE - 1 has no bit: NU_FD_Set leaves the
 * set as it is and NU_FD_Check gives 0 for it. */
L4619_API void NU_FD_Set(int fd, NuFdSet *set) L4619_NOEXCEPT;
L4619_API int NU_FD_Check(int fd, const NuFdSet *set) L4619_NOEXCEPT;
L4619_API int NU_Close_Socket(int sock) L4619_NOEXCEPT;
/* fcntl(fd, command, 0), command NU_SETFLAG meaning F_SETFL. */
L4619_API int NU_Fcntl(int fd, int command) L4619_NOEXCEPT;
/* 1 when O_NONBLOCK is now set (cleared), also when it was already; 0 for a
 * negative descriptor or a failed fcntl. */
L4619_API int NU_SetFlag_Nonblocking(int fd) L4619_NOEXCEPT;
L4619_API int NU_SetFlag_Blocking(int fd) L4619_NOEXCEPT;
/* Nothing to push on these sockets; 0. */
L4619_API int NU_Push(void) L4619_NOEXCEPT;

/* Entry points of the old stack's TFTP and DHCP clients, kept for callers
 * that still name them; they do nothing. */
L4619_API int tftpGet(void) L4619_NOEXCEPT;
L4619_API int tftpSetSource(void) L4619_NOEXCEPT;
L4619_API void tftpCloseSource(void) L4619_NOEXCEPT;
L4619_API void NU_Dhcp_Release(void) L4619_NOEXCEPT;
L4619_API int ipcheck(void) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(NuAddress) == 8);
static_assert(offsetof(NuAddress, family) == 0);
static_assert(offsetof(NuAddress, port) == 2);
static_assert(offsetof(NuAddress, address) == 4);
static_assert(sizeof(NuFdSet) == 128);
#endif

#endif
