#include "linkd/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "linkd/daemon_state.h"
#include "linkd/util/inetd_conf.h"

namespace linkd {

namespace {

// What the handlers record: one flag per kind of work, and one byte down the
// pipe to wake the worker. A full pipe loses only the byte, never the flag.
enum Work { kTerm, kChild, kCont, kHup, kRecheck, kQuit, kWorkKinds };
std::atomic<int> pending[kWorkKinds];
int wake_pipe[2] = {-1, -1};
pthread_t worker;
bool worker_running = false;

void wake(Work w) {
    int saved = errno;
    pending[w].store(1);
    char byte = static_cast<char>(w);
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void onSigterm(int) {
    exitRequested.store(1);
    wake(kTerm);
}
void cathchild(int) {
    wake(kChild);
}
void onSigcont(int) {
    wake(kCont);
}
void catchhup(int) {
    wake(kHup);
}

std::mutex exit_mutex;
std::condition_variable exit_cond;

std::mutex reap_mutex;
std::condition_variable reap_cond;

struct Adopted {
    pid_t pid;
    std::function<void(int)> onEnd;
};
std::mutex adopted_mutex;
std::vector<Adopted> adopted;

std::mutex inetd_conf_mutex;

// The DHCP clients, each with the flag of a terminateProcess in progress.
struct KnownClient {
    std::atomic<pid_t> *pid;
    std::atomic<int> *busy;
};
const KnownClient known_clients[] = {
    {&wlanClientPid, &wlanKillBusy},
    {&usbClientPid, &usbKillBusy},
    {&ethClientPid, nullptr},
};

// True when pid has ended: reaped now (its wait status in *status), or
// already gone (*status -1).
bool ended(pid_t pid, pid_t *result, int *status) {
    pid_t r = waitpid(pid, status, WNOHANG);
    *result = r;
    if (r == pid) return true;
    *status = -1;
    return r < 0 && errno == ECHILD;
}

void reap_known_children() {
    bool any = false;
    for (const KnownClient &c : known_clients) {
        pid_t pid = c.pid->load();
        pid_t r;
        int status;
        if (pid <= 0 || !ended(pid, &r, &status)) continue;
        bool killing = c.busy && c.busy->load();
        // While terminateProcess waits for it, the client's end is its news.
        if (!killing) syslog(LOG_DEBUG, "..catchchild(%d)", static_cast<int>(r));
        c.pid->compare_exchange_strong(pid, 0);
        if (c.busy) c.busy->store(0);
        any = true;
    }
    // The callbacks run once the list is free again: they may start or
    // adopt children themselves.
    std::vector<std::pair<std::function<void(int)>, int>> ends;
    {
        std::lock_guard lock(adopted_mutex);
        auto gone = std::remove_if(adopted.begin(), adopted.end(), [&](Adopted &a) {
            pid_t r;
            int status;
            if (!ended(a.pid, &r, &status)) return false;
            syslog(LOG_DEBUG, "..catchchild(%d)", static_cast<int>(r));
            if (a.onEnd && status != -1) ends.emplace_back(std::move(a.onEnd), status);
            return true;
        });
        adopted.erase(gone, adopted.end());
    }
    for (auto &[onEnd, status] : ends) onEnd(status);
    if (any) {
        std::lock_guard lock(reap_mutex);
        reap_cond.notify_all();
    }
}

void do_work(Work w) {
    switch (w) {
        case kTerm: {
            std::lock_guard lock(exit_mutex);
            exit_cond.notify_all();
            break;
        }
        case kChild:
            syslog(LOG_DEBUG, "cathchild()");
            // The clean-up waits for its children itself.
            if (exitRequested.load()) break;
            reap_known_children();
            break;
        case kRecheck:
            if (!exitRequested.load()) reap_known_children();
            break;
        case kCont:
            syslog(LOG_DEBUG, "SIGCONT received \n");
            break;
        case kHup:
            syslog(LOG_DEBUG, "catchhup():SIGHUP received... \n");
            readInetdConfLocked();
            break;
        default:
            break;
    }
}

void *work_loop(void *) {
    for (;;) {
        pollfd p{wake_pipe[0], POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) continue;
        char drain[64];
        while (read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
        if (pending[kQuit].exchange(0)) return nullptr;
        // kQuit is the last kind and only ever read above: a request to end
        // that comes while the work runs is seen on the next wake-up.
        for (int w = 0; w < kQuit; ++w)
            if (pending[w].exchange(0)) do_work(static_cast<Work>(w));
    }
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void installSignalHandlers() {
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        syslog(LOG_WARNING, "installSignalHandlers(): pipe failed : %m \n");
    install(SIGTERM, onSigterm);
    install(SIGCHLD, cathchild);
    install(SIGCONT, onSigcont);
    install(SIGHUP, catchhup);

    // The worker takes no signal itself, so none interrupts its work.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    worker_running = pthread_create(&worker, nullptr, work_loop, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!worker_running) syslog(LOG_WARNING, "installSignalHandlers(): no signal worker\n");
}

void stopSignalWorker() {
    if (!worker_running) return;
    wake(kQuit);
    pthread_join(worker, nullptr);
    worker_running = false;
}

void adoptChild(pid_t pid, std::function<void(int status)> onEnd) {
    {
        std::lock_guard lock(adopted_mutex);
        adopted.push_back({pid, std::move(onEnd)});
    }
    wake(kRecheck);
}

void recheckChildren() {
    wake(kRecheck);
}

bool waitUntilReaped(const std::atomic<int> &busy, std::chrono::milliseconds timeout) {
    std::unique_lock lock(reap_mutex);
    return reap_cond.wait_for(lock, timeout, [&] { return busy.load() == 0; });
}

void waitForExitRequest() {
    std::unique_lock lock(exit_mutex);
    exit_cond.wait(lock, [] { return exitRequested.load() != 0; });
}

void readInetdConfLocked() {
    std::lock_guard lock(inetd_conf_mutex);
    readInetdConf();
}

InetdConfValues inetdConfCopy() {
    std::lock_guard lock(inetd_conf_mutex);
    return *inetdConfValues();
}

}  // namespace linkd
