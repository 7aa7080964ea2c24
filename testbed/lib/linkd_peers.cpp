#include "testbed/lib/linkd_peers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace testbed {

namespace {

constexpr const char kDaemonsJournal[] = "/var/log/testbed/pidfile-daemons";
constexpr const char kScriptJournal[] = "/var/log/testbed/dhcp-script";
constexpr const char kScriptResultsFile[] = "/var/log/testbed/dhcp-script.results";
constexpr const char kDhcpcJournal[] = "/var/log/testbed/dhcpc";
constexpr const char kDhcpcIdle[] = "/var/log/testbed/dhcpc.idle";
constexpr const char kDhcpcStubborn[] = "/var/log/testbed/dhcpc.stubborn";
constexpr const char kPingJournal[] = "/var/log/testbed/ping";
constexpr const char kQueuesJournal[] = "/var/log/testbed/ipc-queues";

// A missing file counts as empty, since clear() deletes the journals. A last line without its
// newline is left out until it is complete.
std::vector<std::string> complete_lines(const std::string &path) {
    std::vector<std::string> out;
    if (!file_exists(path)) return out;
    std::string content = read_file(path);
    size_t start = 0;
    for (;;) {
        size_t nl = content.find('\n', start);
        if (nl == std::string::npos) break;
        out.push_back(content.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

void append_setting(const std::string &path, const std::string &line) {
    std::string content = file_exists(path) ? read_file(path) : "";
    std::string tmp = path + ".new";
    write_file(tmp, content + line + "\n");
    // The rename swaps the file in one step, so a reader sees the old settings or the new ones,
    // never half a line.
    rename(tmp.c_str(), path.c_str());
}

}  // namespace

std::string PeerRecord::get(const std::string &key) const {
    auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
}

long long PeerRecord::num(const std::string &key) const {
    std::string v = get(key);
    // Base 0 takes the notation from the prefix: "0x1f" is 31, "010" is 8, "12" is 12.
    return v.empty() ? 0 : std::strtoll(v.c_str(), nullptr, 0);
}

std::vector<PeerRecord> read_peer_journal(const std::string &path) {
    std::vector<PeerRecord> out;
    for (const auto &line : complete_lines(path)) {
        PeerRecord r;
        r.line = line;
        std::istringstream words(line);
        words >> r.kind;
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            if (eq == std::string::npos) continue;
            std::string key = w.substr(0, eq), value = w.substr(eq + 1);
            // "arg" may repeat, so its values are kept in order. For other keys the last value on
            // the line wins.
            if (key == "arg")
                r.args.push_back(text::unhex(value));
            else
                r.fields[key] = value;
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::string ScriptRun::value(const std::string &name) const {
    // The '=' is part of the comparison, so asking for "IP" does not match "IPADDR=...". An unset
    // variable and an empty one both give ""; has() tells them apart.
    for (const auto &e : env)
        if (e.compare(0, name.size() + 1, name + "=") == 0) return e.substr(name.size() + 1);
    return "";
}

bool ScriptRun::has(const std::string &name) const {
    for (const auto &e : env)
        if (e.compare(0, name.size() + 1, name + "=") == 0) return true;
    return false;
}

LinkdPeers::LinkdPeers() {
    // Runs before the programs are put in place, so that nothing they write is lost and no setting
    // from an earlier test reaches them.
    clear();
    for (auto [path, standin] :
         {std::pair{kDhcpc, "dhcpc-standin"}, std::pair{kScript, "dhcp-script-standin"},
          std::pair{kPing, "ping-standin"}})
        placed_.push_back(std::make_unique<PlacedProgram>(path, program(standin)));
    www_filter_ = std::make_unique<RecordingProgram>(kWwwFilter);
    iptables_ = std::make_unique<RecordingProgram>(kIptables);
    mkdir("/etc/dhcpc", 0755);
}

LinkdPeers::~LinkdPeers() = default;

std::vector<std::string> LinkdPeers::filter_story() {
    std::vector<std::string> out;
    for (const auto &r : RecordingProgram::all_runs()) {
        if (r.name != "cfgwwwfilter" && r.name != "cfgiptables") continue;
        std::string line = "/sbin/" + r.name;
        // Arguments are joined by one space, so an argument that holds a space looks like two.
        for (const auto &a : r.args) line += " " + a;
        out.push_back(line);
    }
    return out;
}

std::vector<ScriptRun> LinkdPeers::script_runs() {
    std::vector<ScriptRun> out;
    ScriptRun *run = nullptr;
    // A "run" line opens a record and the lines after it belong to that run until the next "run"
    // line, so the result is right only when runs do not overlap in the journal.
    for (const auto &line : complete_lines(kScriptJournal)) {
        if (line.rfind("run ", 0) == 0) {
            out.emplace_back();
            // Set again after each emplace_back(), because growth of the vector moves its elements
            // and leaves older pointers dangling.
            run = &out.back();
            // Used only for its lookups, which give 0 or "" for a missing field.
            PeerRecord r;
            std::istringstream words(line);
            std::string w;
            while (words >> w) {
                size_t eq = w.find('=');
                if (eq != std::string::npos) r.fields[w.substr(0, eq)] = w.substr(eq + 1);
            }
            run->pid = static_cast<pid_t>(r.num("pid"));
            run->parent = static_cast<pid_t>(r.num("ppid"));
            run->sigblk = r.get("sigblk");
            run->sigign = r.get("sigign");
            run->fds = r.get("fds");
        } else if (!run) {
            continue;
        } else if (line.rfind("env ", 0) == 0) {
            run->env.push_back(text::unescape(line.substr(4)));
        } else if (line.rfind("ip ", 0) == 0) {
            run->ip.push_back(line.substr(3));
        } else if (line.rfind("end status=", 0) == 0) {
            // Skips the 11 characters of "end status=", so "end status=2" gives 2. A run without
            // this line keeps the status that ScriptRun starts with.
            run->status = std::atoi(line.c_str() + 11);
        }
    }
    return out;
}

void LinkdPeers::set_script_outcome(const std::string &reason, const std::string &outcome) {
    append_setting(kScriptResultsFile, reason + " " + outcome);
}

std::vector<PeerRecord> LinkdPeers::dhcpc() {
    return read_peer_journal(kDhcpcJournal);
}
void LinkdPeers::set_dhcpc_idle(bool idle) {
    // The file's existence is the setting; its content stays empty.
    if (idle)
        write_file(kDhcpcIdle, "");
    else
        unlink(kDhcpcIdle);
}

void LinkdPeers::set_dhcpc_stubborn(int count) {
    write_file(kDhcpcStubborn, std::to_string(count) + "\n");
}

bool LinkdPeers::dhcpc_exited(pid_t pid) {
    // Goes by an "exit" line in the journal, not by the process table: a process that ended
    // without one gives false.
    for (const auto &r : dhcpc())
        if (r.kind == "exit" && r.num("pid") == pid) return true;
    return false;
}

pid_t LinkdPeers::latest_dhcpc() {
    pid_t pid = 0;
    // No early return, so the last "start" line wins: after starts of 41 and 57 the result is 57.
    // With none it is 0.
    for (const auto &r : dhcpc())
        if (r.kind == "start") pid = static_cast<pid_t>(r.num("pid"));
    return pid;
}

std::vector<int> LinkdPeers::dhcpc_signals(pid_t pid) {
    std::vector<int> out;
    for (const auto &r : dhcpc())
        if (r.kind == "signal" && r.num("pid") == pid)
            out.push_back(static_cast<int>(r.num("signo")));
    return out;
}

std::vector<PeerRecord> LinkdPeers::ping() {
    return read_peer_journal(kPingJournal);
}
std::vector<PeerRecord> LinkdPeers::queues() {
    return read_peer_journal(kQueuesJournal);
}

// Removes settings as well as journals. For daemons already running, signals() and messages() lose
// what was journaled so far.
void LinkdPeers::clear() {
    for (const char *path : {kDaemonsJournal, kScriptJournal, kScriptResultsFile, kDhcpcJournal,
                             kDhcpcIdle, kDhcpcStubborn, kPingJournal, kQueuesJournal})
        unlink(path);
}

std::string pid_file_of(const std::string &name) {
    return "/var/run/" + name + ".pid";
}

PidFileDaemon::PidFileDaemon(const std::string &name, const std::string &pidfile)
    : name_(name), pidfile_(pidfile) {
    size_t slash = pidfile.rfind('/');
    // Makes only the last directory of the path; its parent must exist.
    if (slash != std::string::npos) mkdir(pidfile.substr(0, slash).c_str(), 0755);
    // A pid file left by an earlier daemon must not pass for this one's.
    unlink(pidfile.c_str());
    child_ = Child::spawn({program("pidfile-daemon"), name, pidfile});
    // Name and pid must both match, since the journal may still hold a line from an earlier daemon
    // of the same name.
    bool ready = wait_until([&] {
        for (const auto &r : read_peer_journal(kDaemonsJournal))
            if (r.kind == "daemon" && r.get("name") == name_ && r.num("pid") == child_.pid())
                return true;
        return false;
    });
    if (!ready) throw std::runtime_error("the pid-file daemon " + name + " did not start");
}

PidFileDaemon::~PidFileDaemon() {
    child_.kill();
    unlink(pidfile_.c_str());
}

std::vector<int> PidFileDaemon::signals() const {
    std::vector<int> out;
    // Matches by name alone, so it includes signals to earlier daemons of that name since the
    // journal was last cleared.
    for (const auto &r : read_peer_journal(kDaemonsJournal))
        if (r.kind == "signal" && r.get("name") == name_)
            out.push_back(static_cast<int>(r.num("signo")));
    return out;
}

QueueDaemon::QueueDaemon(const std::string &name, const std::vector<long> &keys) : name_(name) {
    std::vector<std::string> argv{program("ipc-queue-standin"), name};
    for (long k : keys) argv.push_back(std::to_string(k));
    child_ = Child::spawn(argv);
    bool ready = wait_until([&] {
        size_t n = 0;
        for (const auto &r : read_peer_journal(kQueuesJournal))
            if (r.kind == "ready" && r.get("name") == name_) ++n;
        // Expects one "ready" line per key: three keys need three lines, and an empty key list
        // passes at once.
        return n >= keys.size();
    });
    if (!ready) throw std::runtime_error("the queue daemon " + name + " did not start");
}

QueueDaemon::~QueueDaemon() {
    // SIGTERM, unlike SIGKILL, gives the daemon a chance to clean up. The wait is limited to two
    // seconds.
    child_.signal(SIGTERM);
    child_.wait(2000ms);
}

std::vector<PeerRecord> QueueDaemon::messages() const {
    std::vector<PeerRecord> out;
    for (auto &r : read_peer_journal(kQueuesJournal))
        if (r.kind == "message" && r.get("name") == name_) out.push_back(std::move(r));
    return out;
}

bool QueueDaemon::wait_for(size_t count, Duration timeout) const {
    // The count is a total, not taken from a mark: after two messages, waiting for one more needs
    // a count of 3.
    return wait_until([&] { return messages().size() >= count; }, timeout);
}

}  // namespace testbed
