#include "lib4619/config/cfgmgr_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int cfgmgr_sock = -1;
char cfgmgr_local_path[108];
pthread_mutex_t libcfg_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr const char kServerPath[] = "/var/cfgmgr.sd";
constexpr const char kClientPrefix[] = "/var/libcfg";

class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
    ~MutexGuard() { pthread_mutex_unlock(&m_); }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;

private:
    pthread_mutex_t &m_;
};

// Closes the connection and removes this process's socket path, so the next
// request connects (and binds) afresh.
void tear_down() {
    if (cfgmgr_sock >= 0) close(cfgmgr_sock);
    cfgmgr_sock = -1;
    if (cfgmgr_local_path[0]) unlink(cfgmgr_local_path);
}

// Unix socket address of path; its length counts the family and the path
// without its NUL.
socklen_t make_address(sockaddr_un &addr, const char *path) {
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    size_t n = strnlen(path, sizeof addr.sun_path - 1);
    memcpy(addr.sun_path, path, n);
    return static_cast<socklen_t>(n + sizeof addr.sun_family);
}

// One write of the whole buffer. MSG_NOSIGNAL: a configuration manager that
// went away must cost the caller a lost notice, not its life by SIGPIPE.
bool write_all_once(int fd, const void *buf, size_t n) {
    ssize_t w;
    do {
        w = send(fd, buf, n, MSG_NOSIGNAL);
    } while (w < 0 && errno == EINTR);
    if (w < 0) return false;
    if (static_cast<size_t>(w) != n) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

int connect_cfgmgr() noexcept {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        syslog(LOG_ERR, "Unable to create socket : %m");
        return 0;
    }
    snprintf(cfgmgr_local_path, sizeof cfgmgr_local_path, "%s.%d.sd", kClientPrefix,
             static_cast<int>(getpid()));
    sockaddr_un local;
    socklen_t local_len = make_address(local, cfgmgr_local_path);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), local_len) < 0) {
        syslog(LOG_ERR, "Error while binding %s the cfgmgr server socket: %m\n", cfgmgr_local_path);
        close(fd);
        // A file left by an earlier process of the same id goes, so the next
        // request binds.
        unlink(cfgmgr_local_path);
        return 0;
    }
    syslog(LOG_INFO, "libcfg successfully bound to %s\n", cfgmgr_local_path);
    sockaddr_un server;
    socklen_t server_len = make_address(server, kServerPath);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr *>(&server), server_len);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        syslog(LOG_ERR, "libcfg Unable to connect to cfgmgr: %m");
        close(fd);
        unlink(cfgmgr_local_path);
        return 0;
    }
    syslog(LOG_INFO, "libcfg Connected to cfgmgr socket");
    cfgmgr_sock = fd;
    return 1;
}

int send_message(CfgMgrMessage *msg, int wantReply) noexcept {
    if (!msg || msg->len < 0 || msg->len > CFGMGR_MAX_PAYLOAD) {
        // A frame the manager could not parse would desynchronise the stream.
        syslog(LOG_ERR, "libcfg refusing a message with payload length %d\n",
               msg ? static_cast<int>(msg->len) : -1);
        return -1;
    }
    MutexGuard guard(libcfg_mutex);
    if (cfgmgr_sock < 0 && !connect_cfgmgr()) return -1;

    if (!write_all_once(cfgmgr_sock, msg, 8 + static_cast<size_t>(msg->len))) {
        syslog(LOG_ERR, "libcfg unable to send the message: %m");
        tear_down();
        return -1;
    }
    if (!wantReply) return 0;

    CfgMgrReply reply{};
    ssize_t r;
    do {
        r = read(cfgmgr_sock, &reply, sizeof reply);
    } while (r < 0 && errno == EINTR);
    if (r != static_cast<ssize_t>(sizeof reply)) {
        if (r >= 0) errno = r == 0 ? ECONNRESET : EIO;
        syslog(LOG_ERR, "libcfg unable to read the message: %m");
        tear_down();
        return -1;
    }
    if (reply.type != CFGMGR_MSG_REPLY) return 0;
    if (reply.result == -1) tear_down();
    return reply.result;
}

namespace {

int send_notice(int type, int event, int has_arg, int arg) {
    syslog(LOG_DEBUG, "libcfg send message type: %d event: %d\n", type, event);
    CfgMgrMessage msg{};
    msg.type = type;
    msg.len = sizeof(CfgMgrNotice);
    msg.payload.notice.event = event;
    msg.payload.notice.hasArg = has_arg;
    msg.payload.notice.arg = arg;
    return send_message(&msg, 0);
}

}  // namespace

int send_event_cfgmgr(int type, int event) noexcept {
    return send_notice(type, event, 0, 0);
}

int send_event_cfgmgr2(int type, int event, int arg) noexcept {
    return send_notice(type, event, 1, arg);
}
