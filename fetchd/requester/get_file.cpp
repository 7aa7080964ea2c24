// The requester routine: one datagram to the fetch daemon and, when the
// caller waits, the one reply that comes back on the requester's own socket.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "fetchd/requester/fetch_request.h"
#include "lib4619/common/text.h"
#include "lib4619/common/unique_fd.h"

namespace {

// Every call of the process binds the same path (its pid): calls from
// several threads take turns rather than steal each other's socket.
std::mutex requester_mutex;

// The bound socket and its path, both gone when the call ends.
class RequestSocket {
  public:
    RequestSocket() {
        snprintf(path_, sizeof path_, "%s/%d", FETCHD_REQUESTER_DIR, static_cast<int>(getpid()));
    }
    ~RequestSocket() {
        fd_.reset();
        unlink(path_);
    }
    RequestSocket(const RequestSocket &) = delete;
    RequestSocket &operator=(const RequestSocket &) = delete;

    // Makes the socket, binds the own path and connects to the daemon.
    bool open() {
        fd_.reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!fd_) return false;
        return bind_own_path() && connect_daemon();
    }
    int fd() const { return fd_.get(); }

  private:
    static socklen_t fill(sockaddr_un &addr, const char *path) {
        addr = {};
        addr.sun_family = AF_UNIX;
        size_t n = strnlen(path, sizeof addr.sun_path - 1);
        memcpy(addr.sun_path, path, n);
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
    }
    bool bind_own_path() {
        sockaddr_un addr;
        socklen_t len = fill(addr, path_);
        unlink(path_);
        return bind(fd_.get(), reinterpret_cast<sockaddr *>(&addr), len) == 0;
    }
    bool connect_daemon() {
        sockaddr_un addr;
        socklen_t len = fill(addr, FETCHD_SOCK_PATH);
        return connect(fd_.get(), reinterpret_cast<sockaddr *>(&addr), len) == 0;
    }

    char path_[sizeof(sockaddr_un::sun_path)] = {};
    l4619::UniqueFd fd_;
};

FetchRequest make_request(const char *srcFile, const char *dstFile, int wait, int secure,
                          int useLoadServer, int priority) {
    FetchRequest req{};
    req.type = TC_REQUEST;
    req.wantReply = wait != 0 ? 1 : 0;
    req.useLoadServer = useLoadServer;
    req.secure = secure;
    req.priority = priority;
    l4619::copy_field(req.srcFile, sizeof req.srcFile, srcFile ? srcFile : "", FETCH_SRC_FILE_LEN);
    l4619::copy_field(req.dstFile, sizeof req.dstFile, dstFile ? dstFile : "", FETCH_DST_FILE_LEN);
    return req;
}

ssize_t receive_reply(int fd, FetchRequest &reply) {
    for (;;) {
        ssize_t n = recv(fd, &reply, sizeof reply, 0);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

extern "C" int GetFileUsingTFTPWithPriority(const char *srcFile, const char *dstFile, int wait,
                                            int secure, int useLoadServer, int priority,
                                            int *status) noexcept {
    std::lock_guard<std::mutex> turn(requester_mutex);
    syslog(LOG_DEBUG, "GetFileUsingTFTPWithPriority(file=%s)", srcFile ? srcFile : "(null)");
    if (status) *status = -1;

    // A name cut to its field would fetch another file, or write another path.
    if (!srcFile || !dstFile || strlen(srcFile) >= FETCH_SRC_FILE_LEN ||
        strlen(dstFile) >= FETCH_DST_FILE_LEN) {
        syslog(LOG_ERR, "GetFileUsingTFTPWithPriority(): file name does not fit the request");
        return -1;
    }

    RequestSocket sock;
    if (!sock.open()) return -1;

    FetchRequest req = make_request(srcFile, dstFile, wait, secure, useLoadServer, priority);
    if (send(sock.fd(), &req, sizeof req, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof req)) {
        syslog(LOG_ERR, "GetFileUsingTFTPWithPriority():send():failed:%m");
        return -1;
    }
    if (wait == 0) return 0;

    FetchRequest reply{};
    if (receive_reply(sock.fd(), reply) < 0) {
        syslog(LOG_ERR, "GetFileUsingTFTPWithPriority():recv():failed:%m");
        return -1;
    }
    if (reply.status == FETCH_EXITING) {
        syslog(LOG_CRIT, "GetFileUsingTFTPWithPriority(): tftpd exited, closing the channel");
        return -1;
    }
    if (status) *status = reply.status;
    if (reply.status >= 1 && reply.status < FETCH_STATUS_TEXTS)
        syslog(LOG_ERR, "downloading %s failed: %s[%d]", req.srcFile, fetchStatusText[reply.status],
               reply.status);
    return 0;
}

extern "C" int GetFileUsingTFTP(const char *srcFile, const char *dstFile, int wait, int secure,
                                int useLoadServer, int *status) noexcept {
    errno = 0;
    int own = getpriority(PRIO_PROCESS, 0);
    return GetFileUsingTFTPWithPriority(srcFile, dstFile, wait, secure, useLoadServer, own, status);
}
