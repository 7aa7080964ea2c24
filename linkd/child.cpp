/*
 * Forks and execs a program, then tells the caller whether the exec worked before returning.
 * startChild blocks signals, forks, and reads a status pipe that the child either closes by a
 * successful exec or fills with its errno. A failed child is reaped here; a running one is left to
 * the caller, who passes its pid to waitChild. runCommandText joins both steps for a shell
 * command.
 */
#include "linkd/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/msg.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace linkd {

namespace {

// Closes every descriptor from 3 up except keep. close_range where the
// kernel has it, else one close per possible descriptor (max found by the
// parent: sysconf is not async-signal-safe).
void close_from_3(int keep, long max_fd) {
#ifdef SYS_close_range
    bool done = true;
    // Closes 3 to keep - 1, and the call below closes keep + 1 upwards. With keep 7 that is 3 to
    // 6, then 8 and up; if either call fails, the loop does the work.
    if (keep > 3 && syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) != 0)
        done = false;
    if (done && syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) == 0) return;
#endif
    for (long fd = 3; fd < max_fd; ++fd)
        if (fd != keep) close(static_cast<int>(fd));
}

[[noreturn]] void exec_child(const ChildProgram &program, int status_fd, long max_fd) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Ignored signals would stay ignored across exec, so each one is reset. This comes before the
    // mask is cleared, or a pending signal could run a daemon handler in the child.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    close_from_3(status_fd, max_fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    execve(program.path, program.argv, program.envp ? program.envp : environ);

    int err = errno;
    // errno is saved first, as msgsnd may change it. IPC_NOWAIT keeps a full queue from blocking
    // the child while the parent waits on the pipe.
    if (const ExecFailureMessage *m = program.onExecFailure; m && m->queueId >= 0)
        msgsnd(m->queueId, m->message, m->size, IPC_NOWAIT);
    ssize_t ignored = write(status_fd, &err, sizeof err);
    (void)ignored;
    // Unlike exit, this runs no atexit handlers and flushes no stdio buffers copied from the
    // parent.
    _exit(program.execFailureStatus);
}

}  // namespace

ChildStart startChild(const ChildProgram &program, std::atomic<pid_t> *record) {
    ChildStart result;
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) {
        result.forkError = errno;
        return result;
    }
    long max_fd = sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > 65536) max_fd = 65536;

    // No handler of the daemon may run in the child before it has put every
    // disposition back: signals stay blocked across the fork.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid = fork();
    if (pid == 0) exec_child(program, status_pipe[1], max_fd);
    int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The parent's own write end must go, or the read below would never see end of file after a
    // successful exec.
    close(status_pipe[1]);

    if (pid < 0) {
        close(status_pipe[0]);
        result.forkError = fork_errno;
        return result;
    }
    if (record) record->store(pid);

    int exec_errno = 0;
    ssize_t n;
    do {
        n = read(status_pipe[0], &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    close(status_pipe[0]);
    if (n != static_cast<ssize_t>(sizeof exec_errno)) {
        result.pid = pid;
        return result;
    }
    // Taken out before the reaping, while the pid cannot yet be reused, and only if the record
    // still holds this pid.
    if (record) {
        pid_t expected = pid;
        record->compare_exchange_strong(expected, 0);
    }
    int status;
    waitChild(pid, &status);
    result.execError = exec_errno ? exec_errno : ENOEXEC;
    return result;
}

pid_t waitChild(pid_t pid, int *status) {
    pid_t r;
    do {
        r = waitpid(pid, status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

int runCommandText(const char *text) {
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(text),
                    nullptr};
    ChildProgram program;
    program.path = "/bin/sh";
    program.argv = argv;
    ChildStart c = startChild(program);
    if (c.pid < 0) return -1;
    int status = 0;
    if (waitChild(c.pid, &status) != c.pid) return -1;
    return status;
}

}  // namespace linkd
