#include "fetchd/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "fetchd/daemon_state.h"
#include "fetchd/replies.h"
#include "lib4619/config/trace_mask.h"

namespace fetchd {

namespace {

constexpr int kHandled[] = {SIGCHLD, SIGTERM, kSigIpcfg, SIGUSR2, SIGHUP};

volatile sig_atomic_t arrived[_NSIG] = {};
volatile sig_atomic_t any_arrived = 0;
// Set while the daemon waits inside a call that does not watch the pipe.
volatile sig_atomic_t in_outside_wait = 0;

// SIGTERM during such a wait (a security-daemon exchange may take 122 s):
// the exit cannot wait for it. Everything here is async-signal-safe; only
// the log line of the orderly exit is left out.
[[noreturn]] void exit_from_handler() {
    if (wantReply) notifyRequesterExit();
    if (transferPid != 0) kill(transferPid, SIGTERM);
    _exit(0);
}
int wake_pipe[2] = {-1, -1};

void note_signal(int sig) {
    if (sig == SIGTERM && in_outside_wait) exit_from_handler();
    int saved = errno;
    if (sig > 0 && sig < _NSIG) arrived[sig] = 1;
    any_arrived = 1;
    char byte = 0;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved;
}

bool take(int sig) {
    if (!arrived[sig]) return false;
    arrived[sig] = 0;
    return true;
}

void drain_pipe() {
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Collects the transfer child's result. Only the transfer child is reaped:
// the daemon starts no other.
void sigchldHandler() {
    syslog(LOG_DEBUG, "SIGCHILD received... \n");
    if (transferPid == 0) return;
    int status = 0;
    pid_t pid;
    do pid = waitpid(transferPid, &status, WNOHANG);
    while (pid < 0 && errno == EINTR);
    if (pid != transferPid) return;
    transferState = WIFEXITED(status) ? WEXITSTATUS(status) : FETCH_KILLED;
    transferPid = 0;
}

[[noreturn]] void sigtermHandler() {
    if (wantReply) notifyRequesterExit();
    if (transferPid != 0) kill(transferPid, SIGTERM);
    syslog(LOG_DEBUG, "SIGTERM received...fetchd is exiting %d \n", transferState);
    _exit(0);
}

void sigipcfgHandler() {
    syslog(LOG_DEBUG, "SIGIPCFG received... \n");
    for (int &mark : timeoutMark) mark = 0;
}

void handle_signals() {
    any_arrived = 0;
    drain_pipe();
    if (take(SIGCHLD)) sigchldHandler();
    if (take(SIGHUP)) setTraceLevel();
    if (take(kSigIpcfg)) sigipcfgHandler();
    take(SIGUSR2);  // caught so that it ends nothing; nothing else to do
    if (take(SIGTERM)) sigtermHandler();
}

bool install(int sig, int flags) {
    struct sigaction sa {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    return sigaction(sig, &sa, nullptr) == 0;
}

}  // namespace

void installSignalHandlers() {
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) _exit(12);
    if (!install(SIGCHLD, SA_RESTART)) _exit(12);
    for (int sig : {SIGTERM, kSigIpcfg, SIGUSR2, SIGHUP}) install(sig, SA_RESTART);
}

OutsideWait::OutsideWait() {
    in_outside_wait = 1;
    if (arrived[SIGTERM]) exit_from_handler();
}

OutsideWait::~OutsideWait() {
    in_outside_wait = 0;
}

void reset_signals_in_child() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kHandled) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

Wake wait_event(int fd, int timeout_ms) {
    pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    nfds_t count = fd >= 0 ? 2 : 1;
    int n = poll(fds, count, timeout_ms);
    if (n < 0) {
        // Interrupted by one of our signals: its byte is in the pipe.
        handle_signals();
        return Wake::signal;
    }
    // A signal that came while poll was returning is done first too: its
    // work (a new trace level, forgotten time-outs) applies to what follows.
    if (fds[0].revents != 0 || any_arrived) {
        handle_signals();
        return Wake::signal;
    }
    return n == 0 ? Wake::timeout : Wake::readable;
}

void pause_seconds(int seconds) {
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
        if (left.count() <= 0) return;
        wait_event(-1, static_cast<int>(left.count()) + 1);
    }
}

void setTraceLevel() {
    l4619::apply_trace_level(l4619::kSyslogModuleTftpd, l4619::TraceOrder::mask_then_log);
}

}  // namespace fetchd
