// The received TOS byte: IP_RECVTOS on for one peek, off again on every way
// out, so the caller's socket is left as it was.
#include "lib4619/netutil/received_tos.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kPeekAttempts = 6;
constexpr useconds_t kRetryPauseUs = 20;

bool set_recvtos(int sock, int on) {
    return setsockopt(sock, IPPROTO_IP, IP_RECVTOS, &on, sizeof on) == 0;
}

// Turns IP_RECVTOS off when the scope ends.
class RecvTosOn {
  public:
    explicit RecvTosOn(int sock) : sock_(sock) {}
    RecvTosOn(const RecvTosOn &) = delete;
    RecvTosOn &operator=(const RecvTosOn &) = delete;
    ~RecvTosOn() {
        if (!set_recvtos(sock_, 0))
            syslog(LOG_DEBUG, "getDSCPValue : setting IP_RECVTOS failed err=%m\n");
    }

  private:
    int sock_;
};

// The first IP_TOS control message's byte, or -1.
int tos_of(msghdr &msg) {
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_TOS) continue;
        if (c->cmsg_len < CMSG_LEN(1)) return -1;
        return *CMSG_DATA(c);
    }
    return -1;
}

}  // namespace

extern "C" int getDSCPValue(int sock) noexcept {
    if (!set_recvtos(sock, 1)) {
        printf("getDSCPValue : setting IP_RECVTOS failed err=%m\n");
        return -1;
    }
    RecvTosOn on(sock);

    unsigned char data[8];
    alignas(cmsghdr) unsigned char control[1024];
    iovec iov{data, sizeof data};
    msghdr msg{};
    ssize_t n = -1;
    for (int attempt = 1; attempt <= kPeekAttempts; ++attempt) {
        msg = msghdr{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        n = recvmsg(sock, &msg, MSG_PEEK | MSG_DONTWAIT);
        if (n >= 0 || errno != EAGAIN) break;
        if (attempt < kPeekAttempts) usleep(kRetryPauseUs);
    }
    if (n < 0) {
        syslog(LOG_ERR, "getDSCPValue : recvmsg failed err=%m(%d)\n", errno);
        return -2;
    }
    return tos_of(msg);
}
