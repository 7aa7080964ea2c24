// The Java VM stand-in: what the handset's Java VM is to the library.
//
// At start it makes the objects the Java side makes (keys from ftok of
// "/var/log"): the MIDlet display ('M', 69344 bytes of shared memory, 0666)
// and its semaphore ('S', one semaphore, 0666, set to 1), and it attaches the
// MIDlet state table ('N', 692 bytes, 0666), creating it when no one has.
// Then it
//
//   - listens on TCP 127.0.0.1:13322 and journals the bytes of each
//     connection when the peer closes it;
//   - receives key datagrams on the Unix socket "/var/log/KEYBOARD" and
//     journals each;
//   - fills the display and changes table rows on command.
//
// Journal (TESTBED_JVM_JOURNAL, default /var/log/testbed/jvm), one line each:
//
//   listening
//   command conn=N t=SECONDS len=L bytes=HEX text=ESC...
//           t the monotonic time of the accept; bytes everything the
//           connection carried; text, to the end of the line, the bytes
//           before the first NUL, escaped
//   key len=L code=C type=T bytes=HEX     (code and type of 8-byte datagrams)
//   row index=I state=S id=ID name=ESC... a row as a command left it
//   display fill=B | pattern=SEED | hold | release
//
// Commands come on the stream socket "/var/tmp/jvm-standin.ctl", one line
// each, answered "ok ..." or "error ...":
//
//   open ID NAME...        a free row (state neither 2 nor 3) becomes MIDlet
//                          ID, open (2), no resources; "ok ROW"
//   pause ID | resume ID   the row of ID goes to state 3 | 2
//   close ID               the row of ID is emptied: state 0, no name, id -1
//   row I STATE ID R0 R1 R2 [NAME...]
//                          sets row I whole; Rn is the second word of
//                          resource pair n (-1 unused), its first word 0
//   poke OFFSET HEX        writes bytes into the table as they are
//   table                  "ok HEX": the whole table
//   clear                  zeroes the table
//   fill BYTE              every display byte BYTE
//   pattern SEED           display byte i = (31 * i + SEED) mod 256
//   hold | release         takes or gives back the display semaphore
//                          (SEM_UNDO); hold fails at once when it is taken
//   semval                 "ok V": the semaphore's value
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/common/journal_text.h"
#include "testbed/peers/jvm/layout.h"

namespace {

using namespace jvm;
using testbed::text::escape;
using testbed::text::hex;
using testbed::text::unhex;

// More than any command: what a connection sends beyond it is not kept.
constexpr size_t kMaxConnectionBytes = 65536;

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
    fprintf(stderr, "jvm-standin: %s: %s\n", what, strerror(errno));
    exit(1);
}

double monotonic_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int32_t le32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(uint8_t *p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

key_t key_for(int letter) {
    key_t key = ftok(kKeyDir, letter);
    if (key == -1) fail("ftok");
    return key;
}

uint8_t *attach(int letter, size_t size) {
    int id = shmget(key_for(letter), size, IPC_CREAT | 0666);
    if (id < 0) fail("shmget");
    void *at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) fail("shmat");
    return static_cast<uint8_t *>(at);
}

int listen_tcp() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kCommandPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 || listen(fd, 64) < 0)
        fail("127.0.0.1:13322");
    return fd;
}

int unix_socket(const char *path, int type) {
    unlink(path);
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
        chmod(path, 0666) < 0 || (type == SOCK_STREAM && listen(fd, 16) < 0))
        fail(path);
    return fd;
}

struct Connection {
    int serial = 0;
    double accepted = 0;
    std::string bytes;
};

struct Control {
    std::string in;
};

class Standin {
  public:
    void run();

  private:
    void accept_commands();
    void read_command(int fd);
    void read_keys();
    void accept_control();
    void read_control(int fd);
    std::string control(const std::string &line);
    std::string set_row(size_t row, int32_t state, int32_t id, const int32_t resources[kPairs],
                        const std::string &name);
    int row_of(int32_t id) const;
    void journal_row(size_t row);

    uint8_t *display_ = nullptr;
    uint8_t *table_ = nullptr;
    int semaphore_ = -1;
    bool holding_ = false;
    int commands_ = -1, keys_ = -1, control_ = -1;
    int next_serial_ = 1;
    std::map<int, Connection> connections_;
    std::map<int, Control> controls_;
};

void Standin::accept_commands() {
    for (;;) {
        int fd = accept4(commands_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        connections_[fd] = Connection{next_serial_++, monotonic_seconds(), {}};
    }
}

void Standin::read_command(int fd) {
    Connection &c = connections_[fd];
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) {
        size_t keep = std::min(static_cast<size_t>(n), kMaxConnectionBytes - c.bytes.size());
        c.bytes.append(buf, keep);
        return;
    }
    std::string text = c.bytes.substr(0, c.bytes.find('\0'));
    journal("command conn=%d t=%.6f len=%zu bytes=%s text=%s", c.serial, c.accepted, c.bytes.size(),
            hex(c.bytes).c_str(), escape(text).c_str());
    close(fd);
    connections_.erase(fd);
}

void Standin::read_keys() {
    for (;;) {
        uint8_t buf[512];
        ssize_t n = recv(keys_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) return;
        std::string bytes(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
        if (n == 8)
            journal("key len=8 code=%d type=%d bytes=%s", le32(buf), le32(buf + 4),
                    hex(bytes).c_str());
        else
            journal("key len=%zd bytes=%s", n, hex(bytes).c_str());
    }
}

void Standin::accept_control() {
    int fd = accept4(control_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) controls_[fd] = Control{};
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
    Control &c = controls_[fd];
    c.in.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = c.in.find('\n')) != std::string::npos) {
        std::string reply = control(c.in.substr(0, nl)) + "\n";
        c.in.erase(0, nl + 1);
        // Replies are short and the other side waits for each.
        (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

int Standin::row_of(int32_t id) const {
    for (size_t r = 0; r < kRows; ++r) {
        const uint8_t *row = table_ + r * kRowSize;
        int32_t state = le32(row + kStateAt);
        if (le32(row + kIdAt) == id && (state == 2 || state == 3)) return static_cast<int>(r);
    }
    return -1;
}

void Standin::journal_row(size_t row) {
    const uint8_t *p = table_ + row * kRowSize;
    const char *name = reinterpret_cast<const char *>(p + kNameAt);
    journal("row index=%zu state=%d id=%d name=%s", row, le32(p + kStateAt), le32(p + kIdAt),
            escape(std::string(name, strnlen(name, kNameSize))).c_str());
}

std::string Standin::set_row(size_t row, int32_t state, int32_t id, const int32_t resources[kPairs],
                             const std::string &name) {
    if (row >= kRows) return "error no row " + std::to_string(row);
    if (name.size() >= kNameSize) return "error name longer than 139 bytes";
    uint8_t *p = table_ + row * kRowSize;
    memset(p, 0, kRowSize);
    put_le32(p + kStateAt, state);
    memcpy(p + kNameAt, name.data(), name.size());
    put_le32(p + kIdAt, id);
    for (size_t i = 0; i < kPairs; ++i) put_le32(p + kPairsAt + 8 * i + 4, resources[i]);
    journal_row(row);
    return "ok " + std::to_string(row);
}

// The rest of a command line after its words, without the blank before it.
std::string rest_of(std::istringstream &in) {
    std::string rest;
    std::getline(in, rest);
    size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? "" : rest.substr(start);
}

std::string Standin::control(const std::string &line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    constexpr int32_t kUnused[kPairs] = {-1, -1, -1};
    if (verb == "open") {
        int32_t id;
        if (!(in >> id)) return "error usage: open ID NAME...";
        std::string name = rest_of(in);
        for (size_t r = 0; r < kRows; ++r) {
            int32_t state = le32(table_ + r * kRowSize + kStateAt);
            if (state != 2 && state != 3) return set_row(r, 2, id, kUnused, name);
        }
        return "error every row holds a MIDlet";
    }
    if (verb == "pause" || verb == "resume" || verb == "close") {
        int32_t id;
        if (!(in >> id)) return "error usage: " + verb + " ID";
        int r = row_of(id);
        if (r < 0) return "error no open MIDlet " + std::to_string(id);
        if (verb == "close") return set_row(static_cast<size_t>(r), 0, -1, kUnused, "");
        put_le32(table_ + static_cast<size_t>(r) * kRowSize + kStateAt, verb == "pause" ? 3 : 2);
        journal_row(static_cast<size_t>(r));
        return "ok " + std::to_string(r);
    }
    if (verb == "row") {
        size_t row;
        int32_t state, id, res[kPairs];
        if (!(in >> row >> state >> id >> res[0] >> res[1] >> res[2]))
            return "error usage: row I STATE ID R0 R1 R2 [NAME...]";
        return set_row(row, state, id, res, rest_of(in));
    }
    if (verb == "poke") {
        size_t offset;
        std::string text, bytes;
        if (!(in >> offset >> text) || !unhex(text, bytes)) return "error usage: poke OFFSET HEX";
        if (offset > kTableSize || bytes.size() > kTableSize - offset)
            return "error beyond the table";
        memcpy(table_ + offset, bytes.data(), bytes.size());
        return "ok";
    }
    if (verb == "table")
        return "ok " + hex(std::string(reinterpret_cast<char *>(table_), kTableSize));
    if (verb == "clear") {
        memset(table_, 0, kTableSize);
        return "ok";
    }
    if (verb == "fill" || verb == "pattern") {
        unsigned value;
        if (!(in >> value) || value > 255) return "error usage: " + verb + " 0..255";
        for (size_t i = 0; i < kDisplaySize; ++i)
            display_[i] = static_cast<uint8_t>(verb == "fill" ? value : 31 * i + value);
        journal("display %s=%u", verb.c_str(), value);
        return "ok";
    }
    if (verb == "hold" || verb == "release") {
        bool hold = verb == "hold";
        if (hold == holding_) return hold ? "error already held" : "error not held";
        sembuf op{0, static_cast<short>(hold ? -1 : 1),
                  static_cast<short>(SEM_UNDO | (hold ? IPC_NOWAIT : 0))};
        if (semop(semaphore_, &op, 1) < 0) return "error " + std::string(strerror(errno));
        holding_ = hold;
        journal("display %s", verb.c_str());
        return "ok";
    }
    if (verb == "semval") return "ok " + std::to_string(semctl(semaphore_, 0, GETVAL));
    return "error unknown command " + verb;
}

void Standin::run() {
    const char *path = getenv("TESTBED_JVM_JOURNAL");
    journal_file = fopen(path && *path ? path : kJournal, "ae");
    if (!journal_file) fail("journal");
    umask(0);

    display_ = attach(kDisplayLetter, kDisplaySize);
    semaphore_ = semget(key_for(kSemaphoreLetter), 1, IPC_CREAT | 0666);
    if (semaphore_ < 0 || semctl(semaphore_, 0, SETVAL, 1) < 0) fail("display semaphore");
    table_ = attach(kTableLetter, kTableSize);

    commands_ = listen_tcp();
    keys_ = unix_socket(kKeyboardPath, SOCK_DGRAM);
    control_ = unix_socket(kControlPath, SOCK_STREAM);
    journal("listening");

    for (;;) {
        std::vector<pollfd> fds{{commands_, POLLIN, 0}, {keys_, POLLIN, 0}, {control_, POLLIN, 0}};
        for (const auto &[fd, c] : connections_) fds.push_back({fd, POLLIN, 0});
        size_t first_control = fds.size();
        for (const auto &[fd, c] : controls_) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        for (size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            if (i < first_control)
                read_command(fds[i].fd);
            else
                read_control(fds[i].fd);
        }
        if (fds[0].revents) accept_commands();
        if (fds[1].revents) read_keys();
        if (fds[2].revents) accept_control();
    }
}

}  // namespace

int main() {
    Standin().run();
    return 0;
}
