// The event manager stand-in. Reads events from the FIFO "/var/tmp/evmgrque",
// accepts subscribers on the stream socket "/var/tmp/evmgrsoc" and sends each
// event to every connected subscriber (the publisher too, when it is one),
// in the same framing: 32-bit class, 32-bit word count, the words. A
// subscriber that sends "EVMGR_REG" is answered with the acknowledgement, a
// class-64 event of four words beginning "EVMGR_REG_ACK". At start it
// creates the device-state block the event manager owns (20 bytes of shared
// memory and one semaphore, keyed on "/var/tmp" with 'H' and 'E').
//
// What it sees and does goes to the journal (TESTBED_EVMGR_JOURNAL, default
// /var/log/testbed/evmgr), one line each, "KIND key=value ...":
//
//   listening                              ready for publishers and subscribers
//   event class=C count=N words=W,W,.. bytes=HEX   a frame read from the FIFO
//   bad-frame class=C count=N              a FIFO header it cannot carry
//   connect client=ID pid=P                a subscriber connected
//   disconnect client=ID                   it went away (or was dropped)
//   deliver client=ID class=C              an event sent to it
//   register client=ID t=SECONDS           "EVMGR_REG" arrived (monotonic time)
//   ack client=ID                          the acknowledgement went out
//   data client=ID bytes=HEX               anything else a subscriber sent
//
// Commands come on the stream socket "/var/tmp/evmgr-standin.ctl", one line
// each, answered "ok ..." or "error ...":
//
//   inject ID|all CLASS [WORD...]    send an event straight to subscribers
//   raw ID|all HEX                   send any bytes (a broken frame)
//   drop ID|all                      close subscriber connections
//   reg-event CLASS [WORD...]        answer the next "EVMGR_REG" with this
//                                    event instead of the acknowledgement
//                                    (queued: one per registration message)
//   reg-raw HEX                      the same with any bytes
//   reg-mode ack|drop|silent         answer registrations, close the client,
//                                    or say nothing
//   clients                          "ok ID ID ..." of connected subscribers
//   quiet on|off                     stop (or resume) journaling events and
//                                    deliveries, for timing runs
//   echo                             this connection echoes what it gets
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/common/journal_text.h"

namespace {

using testbed::text::hex;
using testbed::text::unhex;

constexpr const char kFifoPath[] = "/var/tmp/evmgrque";
constexpr const char kSocketPath[] = "/var/tmp/evmgrsoc";
constexpr const char kControlPath[] = "/var/tmp/evmgr-standin.ctl";
constexpr const char kRegister[] = "EVMGR_REG";  // 9 bytes, no NUL on the wire
constexpr size_t kRegisterLen = sizeof kRegister - 1;
// Frame header: class at 0, count at 4, words from 8.
constexpr size_t kHeader = 8;
// The largest frame a FIFO holds at its largest (1 MiB).
constexpr int32_t kMaxWords = (1024 * 1024 - kHeader) / 4;

FILE *journal_file = nullptr;

__attribute__((format(printf, 1, 2))) void journal(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(journal_file, format, ap);
    va_end(ap);
    fputc('\n', journal_file);
    fflush(journal_file);
}

int32_t le32(const char *p) {
    auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<int32_t>(static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
                                static_cast<uint32_t>(u[2]) << 16 |
                                static_cast<uint32_t>(u[3]) << 24);
}

void put_le32(std::string &out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out += static_cast<char>(u >> (8 * i));
}

std::string frame(int32_t cls, const std::vector<int32_t> &words) {
    std::string out;
    put_le32(out, cls);
    put_le32(out, static_cast<int32_t>(words.size()));
    for (int32_t w : words) put_le32(out, w);
    return out;
}

std::string ack_frame() {
    std::string payload = "EVMGR_REG_ACK";
    payload.resize(16, '\0');
    std::string out;
    put_le32(out, 64);
    put_le32(out, 4);
    return out + payload;
}

double monotonic_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int listen_on(const char *path) {
    unlink(path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
        chmod(path, 0777) < 0 || listen(fd, 64) < 0) {
        fprintf(stderr, "evmgr-standin: %s: %s\n", path, strerror(errno));
        exit(1);
    }
    return fd;
}

// The device-state block, made as the event manager makes it at its start.
void create_device_block() {
    key_t shm_key = ftok("/var/tmp", 'H');
    key_t sem_key = ftok("/var/tmp", 'E');
    int shm = shmget(shm_key, 20, IPC_CREAT | IPC_EXCL | 0666);
    if (shm < 0) return journal("device-block exists");
    int sem = semget(sem_key, 1, IPC_CREAT | 0666);
    if (sem >= 0) semctl(sem, 0, SETVAL, 1);
    journal("device-block created");
}

struct Client {
    int id = 0;
    int fd = -1;
    bool echo = false;  // control connections only
    std::string in, out;
};

class Standin {
  public:
    void run();

  private:
    void accept_subscribers();
    void accept_control();
    void read_fifo();
    void read_subscriber(Client &c);
    void read_control(Client &c);
    std::string control(const std::string &line, Client &c);
    void registration(Client &c);
    void send(Client &c, const std::string &bytes);
    void flush(Client &c);
    void close_client(Client &c);
    std::vector<Client *> targets(const std::string &which);

    int fifo_ = -1, listen_ = -1, control_listen_ = -1;
    std::string fifo_in_;
    std::map<int, Client> subscribers_;  // by id
    std::map<int, Client> controls_;     // by a serial of their own
    int next_control_ = 1;
    int next_id_ = 1;
    std::deque<std::string> reg_events_;
    std::string reg_mode_ = "ack";
    bool quiet_ = false;
};

void Standin::send(Client &c, const std::string &bytes) {
    c.out += bytes;
    flush(c);
}

void Standin::flush(Client &c) {
    while (!c.out.empty() && c.fd >= 0) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the rest when the socket takes it
        if (n < 0) return close_client(c);
        c.out.erase(0, static_cast<size_t>(n));
    }
}

void Standin::close_client(Client &c) {
    if (c.fd < 0) return;
    close(c.fd);
    c.fd = -1;
    if (c.id) journal("disconnect client=%d", c.id);
}

void Standin::accept_subscribers() {
    for (;;) {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        Client c;
        c.id = next_id_++;
        c.fd = fd;
        journal("connect client=%d pid=%d", c.id, static_cast<int>(cred.pid));
        subscribers_[c.id] = std::move(c);
    }
}

void Standin::accept_control() {
    int fd = accept4(control_listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    Client c;
    c.fd = fd;
    controls_[next_control_++] = std::move(c);
}

void Standin::read_fifo() {
    char buf[65536];
    ssize_t n = read(fifo_, buf, sizeof buf);
    if (n <= 0) return;
    fifo_in_.append(buf, static_cast<size_t>(n));
    while (fifo_in_.size() >= kHeader) {
        int32_t cls = le32(fifo_in_.data());
        int32_t count = le32(fifo_in_.data() + 4);
        if (count < 0 || count > kMaxWords) {
            // The stream cannot be followed past a header like this.
            journal("bad-frame class=%d count=%d", cls, count);
            fifo_in_.clear();
            return;
        }
        size_t size = kHeader + 4 * static_cast<size_t>(count);
        if (fifo_in_.size() < size) return;
        std::string bytes = fifo_in_.substr(0, size);
        fifo_in_.erase(0, size);
        if (!quiet_) {
            std::string words;
            for (int32_t i = 0; i < count; ++i)
                words += (i ? "," : "") + std::to_string(le32(bytes.data() + kHeader + 4 * i));
            journal("event class=%d count=%d words=%s bytes=%s", cls, count, words.c_str(),
                    hex(bytes).c_str());
        }
        for (auto &[id, c] : subscribers_) {
            if (c.fd < 0) continue;
            if (!quiet_) journal("deliver client=%d class=%d", id, cls);
            send(c, bytes);
        }
    }
}

void Standin::registration(Client &c) {
    journal("register client=%d t=%.6f", c.id, monotonic_seconds());
    if (reg_mode_ == "drop") return close_client(c);
    if (reg_mode_ == "silent") return;
    if (!reg_events_.empty()) {
        std::string event = reg_events_.front();
        reg_events_.pop_front();
        journal("deliver client=%d class=%d", c.id, event.size() >= 4 ? le32(event.data()) : 0);
        return send(c, event);
    }
    journal("ack client=%d", c.id);
    send(c, ack_frame());
}

void Standin::read_subscriber(Client &c) {
    char buf[4096];
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return close_client(c);
    c.in.append(buf, static_cast<size_t>(n));
    while (c.fd >= 0 && !c.in.empty()) {
        if (c.in.size() < kRegisterLen && std::string(kRegister).rfind(c.in, 0) == 0)
            return;  // perhaps the start of a registration
        if (c.in.compare(0, kRegisterLen, kRegister) == 0) {
            c.in.erase(0, kRegisterLen);
            registration(c);
            continue;
        }
        journal("data client=%d bytes=%s", c.id, hex(c.in).c_str());
        c.in.clear();
    }
}

std::vector<Client *> Standin::targets(const std::string &which) {
    std::vector<Client *> out;
    for (auto &[id, c] : subscribers_)
        if (c.fd >= 0 && (which == "all" || which == std::to_string(id))) out.push_back(&c);
    return out;
}

std::string Standin::control(const std::string &line, Client &self) {
    std::istringstream in(line);
    std::string verb, which;
    in >> verb;
    if (verb == "clients") {
        std::string out = "ok";
        for (Client *c : targets("all")) out += " " + std::to_string(c->id);
        return out;
    }
    if (verb == "echo") {
        self.echo = true;
        return "ok";
    }
    if (verb == "quiet") {
        std::string on;
        in >> on;
        quiet_ = on == "on";
        return "ok";
    }
    if (verb == "reg-mode") {
        std::string mode;
        in >> mode;
        if (mode != "ack" && mode != "drop" && mode != "silent") return "error mode " + mode;
        reg_mode_ = mode;
        return "ok";
    }
    std::vector<int32_t> words;
    auto read_event = [&](int32_t &cls) {
        long long v;
        if (!(in >> v)) return false;
        cls = static_cast<int32_t>(v);
        while (in >> v) words.push_back(static_cast<int32_t>(v));
        return in.eof();
    };
    int32_t cls = 0;
    if (verb == "reg-event") {
        if (!read_event(cls)) return "error usage: reg-event CLASS [WORD...]";
        reg_events_.push_back(frame(cls, words));
        return "ok";
    }
    if (verb == "reg-raw") {
        std::string text, bytes;
        if (!(in >> text) || !unhex(text, bytes)) return "error usage: reg-raw HEX";
        reg_events_.push_back(bytes);
        return "ok";
    }
    if (verb != "drop" && verb != "inject" && verb != "raw") return "error unknown command " + verb;
    if (!(in >> which)) return "error no subscriber named";
    auto clients = targets(which);
    if (verb == "drop") {
        for (Client *c : clients) {
            journal("drop client=%d", c->id);
            close_client(*c);
        }
        return "ok " + std::to_string(clients.size());
    }
    std::string bytes;
    if (verb == "inject") {
        if (!read_event(cls)) return "error usage: inject ID|all CLASS [WORD...]";
        bytes = frame(cls, words);
    } else {
        std::string text;
        if (!(in >> text) || !unhex(text, bytes)) return "error usage: raw ID|all HEX";
    }
    for (Client *c : clients) {
        journal("deliver client=%d class=%d", c->id, bytes.size() >= 4 ? le32(bytes.data()) : 0);
        send(*c, bytes);
    }
    return "ok " + std::to_string(clients.size());
}

void Standin::read_control(Client &c) {
    char buf[4096];
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return close_client(c);
    if (c.echo) return send(c, std::string(buf, static_cast<size_t>(n)));
    c.in.append(buf, static_cast<size_t>(n));
    size_t nl;
    while (!c.echo && (nl = c.in.find('\n')) != std::string::npos) {
        std::string line = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        send(c, control(line, c) + "\n");
    }
}

void Standin::run() {
    umask(0);
    unlink(kFifoPath);
    if (mkfifo(kFifoPath, 0666) < 0) {
        fprintf(stderr, "evmgr-standin: mkfifo %s: %s\n", kFifoPath, strerror(errno));
        exit(1);
    }
    // Open for writing too, so the FIFO never reports end-of-file.
    fifo_ = open(kFifoPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    listen_ = listen_on(kSocketPath);
    control_listen_ = listen_on(kControlPath);
    create_device_block();
    journal("listening");

    for (;;) {
        std::vector<pollfd> fds{
            {fifo_, POLLIN, 0}, {listen_, POLLIN, 0}, {control_listen_, POLLIN, 0}};
        std::vector<Client *> owners{nullptr, nullptr, nullptr};
        std::vector<bool> is_control{false, false, false};
        auto watch = [&](Client &c, bool control) {
            if (c.fd < 0) return;
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
            owners.push_back(&c);
            is_control.push_back(control);
        };
        for (auto &[id, c] : subscribers_) watch(c, false);
        for (auto &[serial, c] : controls_) watch(c, true);
        if (poll(fds.data(), fds.size(), -1) < 0) continue;

        // Subscribers first: one whose connect returned before an event was
        // published gets that event.
        if (fds[1].revents & POLLIN) accept_subscribers();
        if (fds[0].revents & POLLIN) read_fifo();
        if (fds[2].revents & POLLIN) accept_control();
        for (size_t i = 3; i < fds.size(); ++i) {
            Client &c = *owners[i];
            if (fds[i].revents & POLLOUT) flush(c);
            if (c.fd >= 0 && fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (is_control[i])
                    read_control(c);
                else
                    read_subscriber(c);
            }
        }
        std::erase_if(subscribers_, [](const auto &entry) { return entry.second.fd < 0; });
        std::erase_if(controls_, [](const auto &entry) { return entry.second.fd < 0; });
    }
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    const char *path = getenv("TESTBED_EVMGR_JOURNAL");
    journal_file = fopen(path ? path : "/var/log/testbed/evmgr", "a");
    if (!journal_file) {
        perror("evmgr-standin: journal");
        return 1;
    }
    Standin standin;
    standin.run();
}
