/*
 * Controls a child process over a local socket and follows what it does through the records it
 * journals. The usual pattern is to take a mark, cause something to happen and wait for a matching
 * record after the mark; the constructor does this itself to learn that the child is listening.
 * Commands get a one-line reply and throw unless it starts with ok. An echo connection is
 * different: it stays open and is handed to the caller.
 */
#include "testbed/lib/evmgr_peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace testbed {

namespace {

constexpr const char kControlPath[] = "/var/tmp/evmgr-standin.ctl";

std::string journal_path() {
    const char *path = getenv("TESTBED_EVMGR_JOURNAL");
    return path ? path : "/var/log/testbed/evmgr";
}

EvmgrRecord parse(const std::string &line) {
    EvmgrRecord r;
    r.line = line;
    auto parsed = text::parse_fields(line);
    r.kind = std::move(parsed.kind);
    r.fields = std::move(parsed.fields);
    return r;
}

// The caller owns the returned descriptor. When the connection fails, it is closed here before the
// throw.
int connect_control() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short, so the path keeps its terminating
    // zero.
    strncpy(addr.sun_path, kControlPath, sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("cannot reach the event manager stand-in");
    }
    return fd;
}

std::string exchange(int fd, const std::string &line) {
    std::string out = line + "\n";
    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
        throw std::runtime_error("event manager stand-in: command not sent");
    // Read one byte at a time so that nothing after the newline is consumed; on an echo connection
    // those bytes belong to the caller. End of file or an error also ends the reply, which may
    // then be empty or cut short.
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
}

// The class comes first, then the words: class 7 with 1 and -2 gives "7 1 -2".
std::string words_text(int32_t cls, const std::vector<int32_t> &words) {
    std::string out = std::to_string(cls);
    for (int32_t w : words) out += " " + std::to_string(w);
    return out;
}

}  // namespace

// An absent field and an empty one look the same, and num turns both into 0.
std::string EvmgrRecord::get(const std::string &key) const {
    auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
}

long long EvmgrRecord::num(const std::string &key) const {
    return atoll(get(key).c_str());
}

std::vector<EvmgrRecord> EvmgrJournal::all() {
    std::vector<EvmgrRecord> out;
    std::istringstream in(read_file(journal_path()));
    // A last line without its newline sets eof and is left out, so a record still being written is
    // not parsed.
    std::string line;
    while (std::getline(in, line) && !in.eof()) out.push_back(parse(line));
    return out;
}

// The mark counts records of every kind; the kind filter is applied only to those after it.
std::vector<EvmgrRecord> EvmgrJournal::since(size_t mark, const std::string &kind) {
    auto records = all();
    std::vector<EvmgrRecord> out;
    for (size_t i = mark; i < records.size(); ++i)
        if (kind.empty() || records[i].kind == kind) out.push_back(std::move(records[i]));
    return out;
}

std::optional<EvmgrRecord> EvmgrJournal::wait_for(size_t mark, const std::string &kind,
                                                  const std::map<std::string, std::string> &want,
                                                  Duration timeout) {
    std::optional<EvmgrRecord> found;
    // Each try reads the journal again and takes the oldest match. The result of the wait is not
    // needed, since found stays empty on a timeout.
    wait_until(
        [&] {
            for (auto &r : since(mark, kind)) {
                bool all = true;
                // Each wanted pair must match as text. An empty map accepts the first record of
                // the kind, and a wanted empty value also matches a record without that field.
                for (const auto &[k, v] : want) all = all && r.get(k) == v;
                if (all) {
                    found = std::move(r);
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

Evmgr::Evmgr() {
    // Taken before the spawn, because the journal may still hold a listening record from an
    // earlier run.
    size_t m = EvmgrJournal::mark();
    child_ = Child::spawn({program("evmgr-standin")});
    if (!EvmgrJournal::wait_for(m, "listening"))
        throw std::runtime_error("the event manager stand-in did not start");
}

std::string Evmgr::command(const std::string &line) {
    std::string reply;
    if (!control_line(kControlPath, line, reply))
        throw std::runtime_error("cannot reach the event manager stand-in");
    if (reply.rfind("ok", 0) != 0) throw std::runtime_error("event manager stand-in: " + reply);
    // Skips "ok" and the space after it: "ok 4 7" returns "4 7", and a bare "ok" returns an empty
    // string.
    return reply.size() > 3 ? reply.substr(3) : "";
}

void Evmgr::inject(const std::string &to, int32_t cls, const std::vector<int32_t> &words) {
    command("inject " + to + " " + words_text(cls, words));
}

// Sent as hex so that bytes such as a newline stay inside the one command line.
void Evmgr::raw(const std::string &to, const std::string &bytes) {
    command("raw " + to + " " + text::hex(bytes));
}

void Evmgr::reg_raw(const std::string &bytes) {
    command("reg-raw " + text::hex(bytes));
}

void Evmgr::drop(const std::string &to) {
    command("drop " + to);
}

void Evmgr::reg_event(int32_t cls, const std::vector<int32_t> &words) {
    command("reg-event " + words_text(cls, words));
}

void Evmgr::reg_mode(const std::string &mode) {
    command("reg-mode " + mode);
}

std::vector<int> Evmgr::clients() {
    std::vector<int> out;
    std::istringstream in(command("clients"));
    int id;
    while (in >> id) out.push_back(id);
    return out;
}

// The mark must be taken before the process can connect, or its record may lie in front of the
// mark and the wait runs out.
int Evmgr::wait_connect(size_t mark, pid_t pid, Duration timeout) {
    auto r = EvmgrJournal::wait_for(mark, "connect", {{"pid", std::to_string(pid)}}, timeout);
    if (!r) throw std::runtime_error("no subscriber connected from pid " + std::to_string(pid));
    return static_cast<int>(r->num("client"));
}

// On success the caller must close the descriptor. The reply has to be exactly ok here, while
// command accepts text after it.
int Evmgr::open_echo() {
    int fd = connect_control();
    if (exchange(fd, "echo") != "ok") {
        close(fd);
        throw std::runtime_error("event manager stand-in: no echo");
    }
    return fd;
}

}  // namespace testbed
