/*
 * Gives tests their footing: polling with a deadline, reading the syslog journal, owning child
 * processes and handling small files. Most waits go through wait_until, which tries a condition
 * again and again, whether that is a journal entry appearing or a child having ended. Journal
 * queries parse the whole file each time, and marks are indexes into the parsed entries.
 * Syslog::sync makes such a mark meaningful by pushing a marker of its own through the log first.
 * A Child owns its process id until it is reaped, killed or moved from.
 */
#include "testbed/lib/testbed.h"

#include "testbed/common/journal_text.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testbed {

bool in_sandbox() {
    const char *flag = getenv("TESTBED_SANDBOX");
    // Process 1 is refused even with the flag set.
    return flag && strcmp(flag, "1") == 0 && getpid() != 1;
}

std::string program(std::string_view name) {
    const char *dir = getenv("TESTBED_BIN");
    if (!dir) throw std::runtime_error("TESTBED_BIN is not set: run inside testbed/sandbox");
    return std::string(dir) + "/" + std::string(name);
}

bool wait_until(const std::function<bool()> &pred, Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tried before the clock, so it runs at least once even with a timeout of
        // 0, and once more after the last sleep. A slow condition can overrun the deadline, since
        // it is not interrupted.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
}

namespace {

std::string journal_path() {
    const char *path = getenv("TESTBED_SYSLOG");
    return path ? path : "/var/log/testbed/syslog";
}

// Cuts at no more than fields - 1 tabs, so the last piece keeps further tabs: "a", tab, "b", tab,
// "c" with 2 fields gives "a" and "b", tab, "c". The views point into line's text, which must
// outlive them.
std::vector<std::string_view> split_tabs(std::string_view line, size_t fields) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < fields) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        out.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    out.push_back(line);
    return out;
}

}  // namespace

std::string journal_unescape(std::string_view text) { return text::unescape(text); }

bool control_line(const std::string &path, const std::string &line, std::string &answer) {
    answer.clear();
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string out = line + "\n";
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
              write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    char c;
    while (ok && read(fd, &c, 1) == 1 && c != '\n') answer += c;
    close(fd);
    // True means the line was sent; the answer may still be empty if the other side closed without
    // one.
    return ok;
}

std::vector<LogEntry> Syslog::all() { return read_journal(journal_path()); }

std::vector<LogEntry> read_journal(const std::string &path) {
    std::vector<LogEntry> entries;
    std::string content = read_file(path);
    std::string_view rest(content);
    for (;;) {
        size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) break;  // a line still being written
        auto f = split_tabs(rest.substr(0, nl), 4);
        rest.remove_prefix(nl + 1);
        // A line with fewer than four fields is skipped and does not count towards a mark.
        if (f.size() != 4) continue;
        LogEntry e;
        e.priority = atoi(std::string(f[0]).c_str());
        e.pid = atoi(std::string(f[1]).c_str());
        e.tag = text::unescape(f[2]);
        e.text = text::unescape(f[3]);
        entries.push_back(std::move(e));
    }
    return entries;
}

size_t Syslog::mark() {
    // Without this, a message sent before the mark could be journaled after it and be taken for a
    // new one. The marker itself is counted in the mark.
    sync();
    return all().size();
}

std::vector<LogEntry> Syslog::since(size_t mark) {
    auto entries = all();
    // A mark at or past the end gives an empty list, and the iterator below stays in range.
    if (mark >= entries.size()) return {};
    return {entries.begin() + static_cast<long>(mark), entries.end()};
}

void Syslog::sync() {
    // The serial tells calls within one process apart, and the pid tells a forked child from its
    // parent, whose counter it copied.
    static std::atomic<unsigned> serial{0};
    std::string marker = "testbed-sync " + std::to_string(getpid()) + "." +
                         std::to_string(serial.fetch_add(1));
    syslog(LOG_DEBUG, "%s", marker.c_str());
    bool seen = wait_until([&] {
        for (const auto &e : all())
            if (e.text == marker) return true;
        return false;
    });
    if (!seen) throw std::runtime_error("the syslog sink did not journal the sync marker");
}

std::vector<LogEntry> Syslog::matching(size_t mark, std::string_view needle) {
    std::vector<LogEntry> out;
    for (auto &e : since(mark))
        if (e.text.find(needle) != std::string::npos) out.push_back(std::move(e));
    return out;
}

bool Syslog::wait_for(size_t mark, std::string_view needle, Duration timeout) {
    return wait_until([&] { return !matching(mark, needle).empty(); }, timeout);
}

Child Child::spawn(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    // The pointers refer to argv's own strings, and the array is built before the fork so that the
    // child has only to call execv.
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    Child c;
    c.pid_ = ::fork();
    if (c.pid_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (c.pid_ == 0) {
        execv(args[0], args.data());
        // Reached only when execv failed; 127 is the status shells use for a command not found.
        // _exit skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    return c;
}

Child Child::fork(const std::function<int()> &fn) {
    Child c;
    c.pid_ = ::fork();
    if (c.pid_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (c.pid_ == 0) {
        // An exception leaves this at 1. It must not escape, or the child would go on running the
        // caller's code as a second copy of the test.
        int rc = 1;
        try {
            rc = fn();
        } catch (...) {
        }
        _exit(rc);
    }
    return c;
}

// The source is left with -1, so its destructor does not kill the process that has moved here.
Child::Child(Child &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

Child &Child::operator=(Child &&other) noexcept {
    if (this != &other) {
        // The process held so far is killed and reaped before its id is overwritten.
        kill();
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
    }
    return *this;
}

Child::~Child() { kill(); }

// Also reaps: once the child has ended its status is stored and pid_ becomes -1, because the
// system may give the number to another process. A child ended by signal 15 is stored as 128 + 15
// = 143.
bool Child::running() {
    if (pid_ < 0) return false;
    int ws;
    pid_t r = waitpid(pid_, &ws, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    pid_ = -1;
    return false;
}

void Child::signal(int sig) {
    // With -1 the system call would signal every process it may reach.
    if (pid_ > 0) ::kill(pid_, sig);
}

int Child::wait(Duration timeout) {
    // On a timeout the child keeps running and can be waited for again. For one already reaped the
    // stored status comes back at once.
    if (!wait_until([&] { return !running(); }, timeout)) return -1;
    return status_;
}

void Child::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int ws;
    // SIGKILL cannot be caught, so this blocking wait needs no timeout.
    if (waitpid(pid_, &ws, 0) == pid_) status_ = 128 + SIGKILL;
    pid_ = -1;
}

std::string read_file(const std::string &path) {
    // A file that cannot be opened reads as empty, so a journal not yet created simply has no
    // entries.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool file_exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling one exists too.
    return lstat(path.c_str(), &st) == 0;
}

void write_file(const std::string &path, std::string_view content, unsigned mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Set explicitly, so the umask does not narrow the mode of a new file.
    chmod(path.c_str(), mode);
}

}  // namespace testbed
