// What integration tests use to stand in the simulated handset: the syslog
// journal, child processes, the peers' programs and a few file helpers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testbed {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// True inside testbed/sandbox. Integration tests refuse to run anywhere else:
// they use the handset's real IPC keys and paths.
bool in_sandbox();

// Path of a test bed program ("cfgmgr-standin") in the build tree.
std::string program(std::string_view name);

// Polls pred every few milliseconds until it holds or the time is up.
bool wait_until(const std::function<bool()> &pred, Duration timeout = 5000ms);

// One message as the sandbox's syslog sink received it.
struct LogEntry {
    int priority = -1;  // facility | level, as sent
    pid_t pid = 0;      // the sender, from the socket's credentials
    std::string tag;    // ident (and "[pid]" with LOG_PID)
    std::string text;   // the message exactly as sent, trailing newline included
    int level() const { return priority & 7; }
};

// The lines of a journal in the syslog sink's format: the sandbox's own,
// or one a server's private sink writes.
std::vector<LogEntry> read_journal(const std::string &path);

// The sandbox's syslog journal.
class Syslog {
public:
    // Every entry received so far.
    static std::vector<LogEntry> all();
    // A position in the journal, to look only at what comes after it.
    static size_t mark();
    static std::vector<LogEntry> since(size_t mark);
    // Sends a marker through syslog and waits until the sink has journaled
    // it: every message any process sent before is then in the journal too.
    static void sync();
    // Entries since mark whose text contains needle.
    static std::vector<LogEntry> matching(size_t mark, std::string_view needle);
    // Waits (up to timeout) for an entry since mark whose text contains needle.
    static bool wait_for(size_t mark, std::string_view needle, Duration timeout = 5000ms);
};

// A child process, killed (SIGKILL) and reaped when the object goes.
class Child {
public:
    Child() = default;
    // Runs argv[0] (a path) with argv; the environment is inherited.
    static Child spawn(const std::vector<std::string> &argv);
    // Runs fn in a forked copy of this process; its result is the exit status.
    static Child fork(const std::function<int()> &fn);
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) noexcept;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Waits for the exit; returns the exit status, 128 + signal when killed,
    // or -1 when it did not end within timeout.
    int wait(Duration timeout = 10000ms);
    void kill();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// One line to a stand-in's control socket (a Unix stream socket at path)
// and its one-line answer, without the newline. false when the socket
// cannot be reached or the line not sent.
bool control_line(const std::string &path, const std::string &line, std::string &answer);

// Undoes the escapes the test bed's journals write (\\, \t, \n, \xHH).
std::string journal_unescape(std::string_view text);

std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
void write_file(const std::string &path, std::string_view content, unsigned mode = 0644);

}  // namespace testbed
