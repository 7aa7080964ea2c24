/*
 * Runs programs to completion or as detached daemons, optionally in a named network namespace and
 * with a private /dev/log, and later finds and stops them by pid. A Spawn becomes a Prepared in
 * the parent; the forked child then sets up signals, mounts and descriptors and execs. What fails
 * before the fork is thrown, while a failure in the child is a line on descriptor 2 and status
 * 127. Stopping relies on /proc instead of waitpid, since daemons are not children of the caller.
 */
#include "testbed/lib/net_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testbed::net {

namespace {

// A descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string find_program(const std::string &name) {
    if (name.find('/') != std::string::npos) return name;
    std::string dirs = getenv("PATH") ? getenv("PATH") : "";
    // Debian keeps dnsmasq, in.tftpd and ip in sbin, which a plain user's
    // PATH lacks.
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry, as left by an unset PATH, is skipped and does not mean the current
        // directory.
        if (!dir.empty()) {
            std::string path = dir + "/" + name;
            if (access(path.c_str(), X_OK) == 0) return path;
        }
        start = end + 1;
    }
    return name;  // execv fails, and the caller sees status 127
}

// For messages only: arguments are joined without quoting, so {"a b"} and {"a", "b"} read the
// same.
std::string command_line(const std::vector<std::string> &argv) {
    std::string out;
    for (const auto &a : argv) out += (out.empty() ? "" : " ") + a;
    return out;
}

// Everything the child needs, made before the fork: the child only makes
// system calls.
struct Prepared {
    std::string path;
    std::vector<std::string> args;
    // Points into args, so args must not change once this is filled; a copied Prepared would still
    // point into the original's strings.
    std::vector<char *> argv;
    int netns_fd = -1;
    std::string dev_log;

    explicit Prepared(const Spawn &spawn)
        : path(find_program(spawn.argv.at(0))), args(spawn.argv), dev_log(spawn.dev_log) {
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!spawn.netns.empty()) {
            std::string ns = "/run/netns/" + spawn.netns;
            // Close-on-exec matters for exec_in, which execs without closing descriptors itself.
            netns_fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
            if (netns_fd < 0)
                throw std::runtime_error("no network namespace \"" + spawn.netns + "\"");
        }
    }
    ~Prepared() {
        if (netns_fd >= 0) close(netns_fd);
    }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;
};

[[noreturn]] void say_and_exit(const char *what) {
    // Only async-signal-safe calls here: we are between fork and exec.
    ssize_t ignored = write(2, what, strlen(what));
    (void)ignored;
    _exit(127);
}

// In the child, before exec: a clean signal state, the namespace, the log
// socket.
void enter(const Prepared &p) {
    // Blocked and ignored signals survive exec, so a daemon started from a test that blocks
    // SIGTERM would otherwise not react to stop_process. sigaction fails for SIGKILL and SIGSTOP,
    // which changes nothing.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);

    if (p.netns_fd >= 0 || !p.dev_log.empty()) {
        // The mounts below must stay private to this program. A new mount namespace alone may
        // still share mount events with the old one; as a slave it receives them but sends none
        // back.
        if (unshare(CLONE_NEWNS) != 0) say_and_exit("netbed: unshare of the mounts failed\n");
        mount("", "/", nullptr, MS_SLAVE | MS_REC, nullptr);
    }
    if (p.netns_fd >= 0) {
        // Must come before the sysfs mount, which shows the network namespace of the process that
        // mounts it.
        if (setns(p.netns_fd, CLONE_NEWNET) != 0) say_and_exit("netbed: setns failed\n");
        // As `ip netns exec` does: /sys shows the namespace's own interfaces.
        if (umount2("/sys", MNT_DETACH) == 0) mount("sysfs", "/sys", "sysfs", 0, nullptr);
    }
    if (!p.dev_log.empty() && mount(p.dev_log.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) != 0)
        say_and_exit("netbed: cannot bind the log socket over /dev/log\n");
}

// Until the dup2 calls, descriptor 2 is still the caller's, so messages from enter go there; a
// failed exec is reported in the captured output.
[[noreturn]] void become(const Prepared &p, int in, int out) {
    enter(p);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) say_and_exit("netbed: dup2\n");
    // Also drops descriptors the test opened without close-on-exec, which a daemon would otherwise
    // hold for its whole life.
    close_range(3, ~0U, 0);
    execv(p.path.c_str(), p.argv.data());
    say_and_exit("netbed: exec failed\n");
}

// The whole input is stored before the program starts, so nobody has to feed a pipe while waiting.
// The rewind is needed because the child shares the file offset.
int input_fd(const std::string &input) {
    if (input.empty()) return open("/dev/null", O_RDONLY | O_CLOEXEC);
    int fd = memfd_create("netbed-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Follows the shell's convention: exit 3 gives 3, death by SIGKILL (9) gives 137.
int exit_status(int ws) {
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

}  // namespace

CommandResult run(const Spawn &spawn, Duration timeout) {
    Prepared p(spawn);
    // Output goes to a memory file, not a pipe: a daemon that keeps the
    // descriptor open must not make us wait for its end.
    Fd out(memfd_create("netbed-output", MFD_CLOEXEC));
    Fd in(input_fd(spawn.input));
    if (out.get() < 0 || in.get() < 0) throw std::runtime_error("netbed: no descriptors");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) become(p, in.get(), out.get());

    CommandResult result;
    int ws = 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t r = waitpid(pid, &ws, WNOHANG);
        if (r == pid) {
            result.status = exit_status(ws);
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Only the program itself is killed, not its children; the blocking waitpid then reaps
            // it. Status -1 marks the timeout.
            kill(pid, SIGKILL);
            waitpid(pid, &ws, 0);
            result.status = -1;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    char buf[4096];
    ssize_t n;
    // The child's writes moved the shared offset to the end of the output.
    lseek(out.get(), 0, SEEK_SET);
    while ((n = read(out.get(), buf, sizeof buf)) > 0) result.output.append(buf, n);
    return result;
}

void run_checked(const Spawn &spawn) {
    CommandResult r = run(spawn);
    if (r.ok()) return;
    std::string where = spawn.netns.empty() ? "" : " (in " + spawn.netns + ")";
    throw std::runtime_error(command_line(spawn.argv) + where + ": status " +
                             std::to_string(r.status) + ": " + r.output);
}

// The pid comes back through a pipe, because only the middle process learns it from its fork. A
// returned pid proves that fork worked, not exec: a program that cannot be run still yields one,
// with the reason in output_path.
pid_t start_daemon(const Spawn &spawn, const std::string &output_path) {
    Prepared p(spawn);
    Fd out(open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    Fd in(input_fd(spawn.input));
    int link[2];
    if (out.get() < 0 || in.get() < 0 || pipe2(link, O_CLOEXEC) != 0)
        throw std::runtime_error("netbed: cannot start " + spawn.argv.at(0) + ": no descriptors");
    Fd reader(link[0]);
    pid_t middle = fork();
    if (middle < 0) {
        close(link[1]);
        throw std::runtime_error(std::string("fork: ") + strerror(errno));
    }
    if (middle == 0) {
        // A session of its own, and a parent that is gone at once, so the
        // daemon belongs to the sandbox's init and not to a test.
        setsid();
        pid_t daemon = fork();
        if (daemon == 0) become(p, in.get(), out.get());
        // A failed inner fork sends -1, which the parent turns into an exception.
        ssize_t ignored = write(link[1], &daemon, sizeof daemon);
        (void)ignored;
        _exit(daemon > 0 ? 0 : 1);
    }
    // With its own write end open, the parent's read would block forever if the middle process
    // died before writing.
    close(link[1]);
    pid_t daemon = -1;
    if (read(reader.get(), &daemon, sizeof daemon) != sizeof daemon) daemon = -1;
    int ws;
    waitpid(middle, &ws, 0);
    if (daemon <= 0) throw std::runtime_error("netbed: cannot start " + spawn.argv.at(0));
    return daemon;
}

// There is no fork, so enter changes the calling process for good, even when exec then fails and
// this throws. A failure inside enter exits with 127 instead.
void exec_in(const Spawn &spawn) {
    Prepared p(spawn);
    enter(p);
    execv(p.path.c_str(), p.argv.data());
    throw std::runtime_error("cannot run " + spawn.argv.at(0) + ": " + strerror(errno));
}

bool alive(pid_t pid) {
    if (pid <= 0) return false;
    // A zombie still answers kill(0); its state in /proc tells.
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or ')', so the last ')'
    // counts: in "12 (a) b) S 1" the state is the S two characters after it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// Can take about three seconds, and returns without a report if the process outlasts even SIGKILL.
void stop_process(pid_t pid) {
    if (!alive(pid)) return;
    kill(pid, SIGTERM);
    if (wait_until([&] { return !alive(pid); }, 1000ms)) return;
    kill(pid, SIGKILL);
    wait_until([&] { return !alive(pid); }, 2000ms);
}

pid_t read_pid_file(const std::string &path) {
    std::string text = read_file(path);
    char *end = nullptr;
    long pid = strtol(text.c_str(), &end, 10);
    // Text without a number, and values out of range, become 0. Zero and negative pids must not
    // get through, as kill would take them for groups of processes.
    if (end == text.c_str() || pid <= 0 || pid > 4194304) return 0;
    return static_cast<pid_t>(pid);
}

void stop_pid_file(const std::string &path) {
    // An unusable pid file gives 0, which alive rejects, so just the file is removed.
    stop_process(read_pid_file(path));
    unlink(path.c_str());
}

// A namespace is identified by device and inode, compared between its /run/netns file and each
// process's ns/net. The result is a snapshot: callers that wait for an empty namespace have to ask
// again.
std::vector<pid_t> pids_in_netns(const std::string &netns) {
    std::vector<pid_t> out;
    struct stat ns;
    if (stat(("/run/netns/" + netns).c_str(), &ns) != 0) return out;
    DIR *proc = opendir("/proc");
    if (!proc) return out;
    while (dirent *e = readdir(proc)) {
        char *end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        // Skips entries such as "self", where strtol stops at the first letter.
        if (*end != '\0' || pid <= 0) continue;
        struct stat st;
        std::string path = std::string("/proc/") + e->d_name + "/ns/net";
        // stat fails for a process that ended since readdir, which leaves it out.
        if (stat(path.c_str(), &st) == 0 && st.st_dev == ns.st_dev && st.st_ino == ns.st_ino)
            out.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return out;
}

// Readers see the old file or the complete new one. The temporary name is fixed, so two writers of
// one path must not overlap.
void replace_file(const std::string &path, std::string_view content, unsigned mode) {
    std::string tmp = path + ".new";
    write_file(tmp, content, mode);
    if (rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
}

}  // namespace testbed::net
