// The NU_ socket shim: each call cuts its arguments to the old stack's widths
// and makes one system call.
#include "lib4619/netutil/nu_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The old stack's descriptor and flag width.
int narrow(int value) {
    return static_cast<int16_t>(value);
}
// Its length width.
size_t narrow_length(unsigned length) {
    return static_cast<uint16_t>(length);
}

int socket_type(int type) {
    switch (type) {
        case NU_TYPE_STREAM:
            return SOCK_STREAM;
        case NU_TYPE_DGRAM:
            return SOCK_DGRAM;
        case NU_TYPE_RAW:
            return SOCK_RAW;
        case NU_TYPE_SEQPACKET:
            return SOCK_SEQPACKET;
        case NU_TYPE_RDM:
            return SOCK_RDM;
        default:
            return type;
    }
}

bool in_set_range(int fd) {
    return fd >= 0 && fd < NU_FD_SETSIZE;
}

// The NU set's bits below n into a system set, and back. Copying bit by bit
// keeps the NU layout independent of how the C library packs fd_set.
void to_system(const NuFdSet *set, int n, fd_set &out) {
    FD_ZERO(&out);
    if (!set) return;
    for (int fd = 0; fd < n; ++fd)
        if (NU_FD_Check(fd, set)) FD_SET(fd, &out);
}

void from_system(const fd_set &in, int n, NuFdSet *set) {
    if (!set) return;
    NU_FD_Init(set);
    for (int fd = 0; fd < n; ++fd)
        if (FD_ISSET(fd, &in)) NU_FD_Set(fd, set);
}

// Sets or clears O_NONBLOCK: 1 when it ends up as asked, 0 on failure.
int set_nonblocking(int fd, bool on) {
    if (fd < 0) return 0;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return 0;
    if (((flags & O_NONBLOCK) != 0) == on) return 1;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) < 0 ? 0 : 1;
}

}  // namespace

extern "C" {

int NU_Socket(int family, int type, int protocol) noexcept {
    return socket(family, socket_type(type), protocol);
}

int NU_Connect(int sock, const NuAddress *address) noexcept {
    if (!address) {
        errno = EFAULT;
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = static_cast<sa_family_t>(address->family);
    peer.sin_port = htons(address->port);
    peer.sin_addr.s_addr = htonl(address->address);
    return connect(narrow(sock), reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
}

int NU_Is_Connected(int value) noexcept {
    return value >= 0 ? 1 : 0;
}

int NU_Send(int sock, const char *buffer, unsigned length, int flags) noexcept {
    return static_cast<int>(send(narrow(sock), buffer, narrow_length(length), narrow(flags)));
}

int NU_Recv(int sock, char *buffer, unsigned size, int flags) noexcept {
    return static_cast<int>(recv(narrow(sock), buffer, narrow_length(size), narrow(flags)));
}

int NU_Select(int n, NuFdSet *readSet, NuFdSet *writeSet, NuFdSet *errorSet, int timeout) noexcept {
    // The sets hold NU_FD_SETSIZE descriptors: the kernel must not be told
    // to look further than that.
    if (n > NU_FD_SETSIZE) n = NU_FD_SETSIZE;
    if (n < 0) n = 0;
    fd_set r, w, e;
    to_system(readSet, n, r);
    to_system(writeSet, n, w);
    to_system(errorSet, n, e);
    timeval limit{};
    limit.tv_sec = timeout / 100;
    limit.tv_usec = (timeout % 100) * 10000;
    int rc =
        select(n, readSet ? &r : nullptr, writeSet ? &w : nullptr, errorSet ? &e : nullptr, &limit);
    if (rc < 0) return errno == EINTR ? NU_NO_DATA : -1;
    // As select() leaves them: the ready descriptors, none after a time-out.
    from_system(r, n, readSet);
    from_system(w, n, writeSet);
    from_system(e, n, errorSet);
    return rc > 0 ? 0 : NU_NO_DATA;
}

void NU_FD_Init(NuFdSet *set) noexcept {
    if (set) memset(set, 0, sizeof *set);
}

void NU_FD_Set(int fd, NuFdSet *set) noexcept {
    if (!set || !in_set_range(fd)) return;
    set->words[fd / 32] |= 1u << (fd % 32);
}

int NU_FD_Check(int fd, const NuFdSet *set) noexcept {
    if (!set || !in_set_range(fd)) return 0;
    return (set->words[fd / 32] >> (fd % 32)) & 1u;
}

int NU_Close_Socket(int sock) noexcept {
    return close(narrow(sock));
}

int NU_Fcntl(int fd, int command) noexcept {
    return fcntl(narrow(fd), command == NU_SETFLAG ? F_SETFL : command, 0);
}

int NU_SetFlag_Nonblocking(int fd) noexcept {
    return set_nonblocking(fd, true);
}
int NU_SetFlag_Blocking(int fd) noexcept {
    return set_nonblocking(fd, false);
}

int NU_Push(void) noexcept {
    return 0;
}

}  // extern "C"
