// Connecting to the event manager, with or without the registration
// exchange.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "lib4619/device/porting.h"
#include "lib4619/events/connect.h"
#include "lib4619/events/events.h"
#include "lib4619/events/frame.h"

namespace {

constexpr const char kSocketPath[] = "/var/tmp/evmgrsoc";
constexpr const char kRegister[] = "EVMGR_REG";  // sent without its NUL
constexpr const char kAck[] = "EVMGR_REG_ACK";   // compared without its NUL
constexpr int kAckClass = 64;
constexpr int kAckCount = 4;
constexpr int kAttempts = 11;
constexpr int kMaxPause = 100;  // seconds; a longer pause starts again at 1

// A stream socket, connected: 0, or the error number (with the socket closed
// again after a failed connect).
int open_and_connect(bool with_ack, int *out) {
    // Not handed to the programs a daemon starts: a child holding the
    // connection would keep the subscription alive, unread, after this
    // process let it go.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, kSocketPath, sizeof kSocketPath);
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + strlen(kSocketPath));
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0) {
        *out = fd;
        return 0;
    }
    int err = errno;
    if (with_ack)
        syslog(LOG_ERR, "can't connect to with Ack%s\n", kSocketPath);
    else
        syslog(LOG_ERR, "can't connect to %s\n", kSocketPath);
    close(fd);
    return err;
}

bool is_ack(const EvMgrEvent *ev) {
    return ev->type == kAckClass && ev->count == kAckCount &&
           memcmp(ev->words, kAck, sizeof kAck - 1) == 0;
}

// Sends the registration and waits for its acknowledgement: true when it
// came.
bool register_with(int fd) {
    int pause = 1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        ssize_t sent = send(fd, kRegister, sizeof kRegister - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(sizeof kRegister - 1)) {
            syslog(LOG_ERR, "Evmgr_Reg_Msg Send err: %s\n", strerror(errno));
            continue;
        }
        EvMgrEvent *ev = nullptr;
        auto got = l4619::events::receive_frame(fd, &ev);
        l4619::events::report(got);
        if (got.status == l4619::events::Received::kOk) {
            if (is_ack(ev)) {
                free(ev);
                syslog(LOG_INFO, "recv_reg_ack\n");
                return true;
            }
            // Events that come before the acknowledgement are nobody's.
            syslog(LOG_INFO, "recv event[%d:%d]\n", ev->type, ev->count);
            free(ev);
        } else if (got.status != l4619::events::Received::kHeaderFailed) {
            // A frame that began but cannot be read whole (or not at all):
            // the stream is lost.
            free(ev);
            return false;
        }
        NU_Sleep(100 * pause);  // ticks of 10 ms
        pause *= 2;
        if (pause > kMaxPause) pause = 1;
    }
    return false;
}

// gEvmSocket_fd holds the connected socket, or -1.
int connect_global(bool with_ack) {
    int fd = -1;
    int rc = l4619::events::connect_manager(with_ack, &fd);
    std::atomic_ref<int>(gEvmSocket_fd).store(rc == 0 ? fd : -1);
    return rc;
}

}  // namespace

namespace l4619::events {

int connect_manager(bool with_ack, int *fd) noexcept {
    *fd = -1;
    int socket = -1;
    int rc = open_and_connect(with_ack, &socket);
    if (rc != 0) return rc;
    if (with_ack && !register_with(socket)) {
        close(socket);
        return -1;
    }
    *fd = socket;
    return 0;
}

}  // namespace l4619::events

extern "C" {

L4619_API int connectsock(void) noexcept {
    return connect_global(false);
}

L4619_API int connectsockwack(void) noexcept {
    return connect_global(true);
}

}  // extern "C"
