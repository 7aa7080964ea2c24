// The security-daemon stand-in: what the handset's security daemon is to
// its clients. It serves the datagram socket "/tmp/secSrvrSock", journals
// every request datagram with the path of the socket that sent it, and
// answers by a table that a test or a person sets (answers.h). It keeps no
// trust list and verifies nothing: each answer is what the table says.
//
// Journal (TESTBED_SECD_JOURNAL, default /var/log/testbed/secd), one line
// each:
//
//   listening
//   request n=N t=SECONDS from=HEX len=L type=T reqId=R pid=P maxSec=M
//           mode=OCTAL|none bytes=HEX
//       from the sender's socket path (hex of its bytes, empty when the
//       sender has none); mode that of the file a VERIFY_FILE or
//       MIDLET_VERIFY request names, as it stood when the request came
//   reply n=N t=SECONDS kind=right|wrong-id|wrong-type len=L bytes=HEX
//   send-failed n=N errno=E
//   vanished | returned          the server socket was removed | is back
//
// Control commands come on the stream socket "/var/tmp/secd-standin.ctl",
// one line each, answered "ok" or "error ...":
//
//   server NAME RESULT     LOOKUP_SRVR of NAME answers RESULT (9 secure,
//                          10 non-secure, 11 not found, or any other);
//                          "server * RESULT" for every other name (11)
//   file NAME RESULT       VERIFY_FILE whose path or expected name is NAME,
//                          or MIDLET_VERIFY of path NAME, answers RESULT;
//                          else 12 (14 when decryption was asked)
//   item INDEX TYPE IP DNS HASCERT   CTL_ITEM INDEX ("-" an empty text)
//   type T status S        the reply status of type T (0)
//   type T result R        the type's result word, whatever the tables say
//   type T error CODE SUB [DESC...]   errCode, subErrCode and errDesc
//   type T delay MS        the replies go out MS ms after the request
//   type T silent | answer no reply at all | replies again
//   type T wrong-id N      N replies with another reqId first
//   type T wrong-type N    N replies with another type byte first
//   type T size N          the reply cut or zero-filled to N bytes
//   type T tag N           N's bits above the low byte ORed into the type
//   type T clear           type T answered as at start
//   reset                  every rule as at start
//   vanish | return        remove the server socket (a daemon that exited)
//                          | serve it again
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testbed/common/journal_text.h"
#include "testbed/peers/secd/answers.h"
#include "testbed/peers/secd/layout.h"

namespace {

using namespace secd;
using testbed::text::hex;

FILE *journal_file = nullptr;

__attribute__((format(printf, 1, 2))) void journal(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(journal_file, format, ap);
    va_end(ap);
    fputc('\n', journal_file);
    fflush(journal_file);
}

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "secd-standin: %s: %s\n", what, strerror(errno));
    exit(1);
}

double monotonic_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int unix_socket(const char *path, int type) {
    unlink(path);
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
        (type == SOCK_STREAM && listen(fd, 16) < 0))
        fail(path);
    return fd;
}

// The mode of the file a verify request names, as octal text.
std::string file_mode(const std::string &req) {
    int t = le32(req, kReqType) & 0xff;
    size_t at = t == type::kVerify ? kVerifyReqPath : t == type::kMidletVerify ? kMidletReqPath : 0;
    struct stat st;
    if (at == 0 || stat(text_at(req, at, kPathLen).c_str(), &st) != 0) return "none";
    char text[16];
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

struct Pending {
    double due;
    int serial;
    sockaddr_un to;
    socklen_t toLen;
    Reply reply;
};

class Standin {
  public:
    void run();

  private:
    void read_requests();
    void send_due();
    void accept_control();
    void read_control(int fd);
    std::string control(const std::string &line);

    Answers answers_;
    int server_ = -1, control_ = -1;
    int next_serial_ = 1;
    std::vector<Pending> pending_;
    std::map<int, std::string> controls_;
};

void Standin::read_requests() {
    for (;;) {
        char buf[4096];
        sockaddr_un from{};
        socklen_t fromLen = sizeof from;
        ssize_t n =
            recvfrom(server_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) return;
        double now = monotonic_seconds();
        std::string req(buf, static_cast<size_t>(n));
        size_t pathLen = fromLen > offsetof(sockaddr_un, sun_path)
                             ? strnlen(from.sun_path, fromLen - offsetof(sockaddr_un, sun_path))
                             : 0;
        int serial = next_serial_++;
        journal(
            "request n=%d t=%.6f from=%s len=%zd type=%d reqId=%d pid=%d maxSec=%d mode=%s "
            "bytes=%s",
            serial, now, hex(std::string(from.sun_path, pathLen)).c_str(), n, le32(req, kReqType),
            le32(req, kReqId), le32(req, kReqPid), le32(req, kReqMaxSec), file_mode(req).c_str(),
            hex(req).c_str());
        // A request too short to name itself gets no answer.
        if (req.size() < kReqHeader) continue;
        double due = now + answers_.delay_ms(le32(req, kReqType)) / 1000.0;
        for (auto &reply : answers_.replies(req))
            pending_.push_back({due, serial, from, fromLen, std::move(reply)});
    }
}

void Standin::send_due() {
    double now = monotonic_seconds();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        const std::string &b = it->reply.bytes;
        if (sendto(server_, b.data(), b.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr *>(&it->to), it->toLen) < 0)
            journal("send-failed n=%d errno=%d", it->serial, errno);
        else
            journal("reply n=%d t=%.6f kind=%s len=%zu bytes=%s", it->serial, now,
                    it->reply.kind.c_str(), b.size(), hex(b).c_str());
        it = pending_.erase(it);
    }
}

void Standin::accept_control() {
    int fd = accept4(control_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) controls_[fd] = "";
}

void Standin::read_control(int fd) {
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        close(fd);
        controls_.erase(fd);
        return;
    }
    std::string &in = controls_[fd];
    in.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = in.find('\n')) != std::string::npos) {
        std::string reply = control(in.substr(0, nl)) + "\n";
        in.erase(0, nl + 1);
        // Replies are short and the other side waits for each.
        (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

std::string Standin::control(const std::string &line) {
    if (line == "vanish") {
        if (server_ < 0) return "error already gone";
        close(server_);
        server_ = -1;
        unlink(kServerPath);
        pending_.clear();
        journal("vanished");
        return "ok";
    }
    if (line == "return") {
        if (server_ >= 0) return "error still serving";
        server_ = unix_socket(kServerPath, SOCK_DGRAM);
        journal("returned");
        return "ok";
    }
    return answers_.command(line);
}

void Standin::run() {
    const char *path = getenv("TESTBED_SECD_JOURNAL");
    journal_file = fopen(path && *path ? path : kJournal, "ae");
    if (!journal_file) fail("journal");
    server_ = unix_socket(kServerPath, SOCK_DGRAM);
    control_ = unix_socket(kControlPath, SOCK_STREAM);
    journal("listening");

    for (;;) {
        std::vector<pollfd> fds{{control_, POLLIN, 0}, {server_, POLLIN, 0}};
        for (const auto &[fd, in] : controls_) fds.push_back({fd, POLLIN, 0});
        int wait = -1;
        double now = monotonic_seconds();
        for (const auto &p : pending_) {
            int ms = p.due <= now ? 0 : static_cast<int>((p.due - now) * 1000) + 1;
            if (wait < 0 || ms < wait) wait = ms;
        }
        // A vanished server socket is -1, which poll skips.
        if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) fail("poll");
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents) read_control(fds[i].fd);
        if (fds[0].revents) accept_control();
        if (server_ >= 0 && fds[1].revents) read_requests();
        if (server_ >= 0) send_due();
    }
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    Standin().run();
    return 0;
}
