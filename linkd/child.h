// Starting the programs the daemon runs: fork and exec of a fixed argument
// vector, never a shell unless the program is the shell with a fixed text.
//
// The child starts clean: every signal at its default disposition and none
// blocked (the daemon's threads block SIGCHLD), and no descriptor but 0, 1
// and 2. Between fork and exec it makes only async-signal-safe calls. The
// parent learns through a close-on-exec pipe whether the exec succeeded, so
// a failed exec is logged by the parent and its child reaped at once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace linkd {

// A System V message the child sends, before it ends, when its exec fails:
// built by the parent, so that the child only calls msgsnd.
struct ExecFailureMessage {
    int queueId = -1;
    const void *message = nullptr;  // mtype first
    size_t size = 0;                // the bytes after mtype
};

struct ChildProgram {
    const char *path = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;  // nullptr: the daemon's own environment
    int execFailureStatus = 127;  // the child's exit status when exec fails
    const ExecFailureMessage *onExecFailure = nullptr;
};

struct ChildStart {
    pid_t pid = -1;     // the running child; -1 when none runs
    int forkError = 0;  // errno of a failed fork (nothing was started)
    int execError = 0;  // errno of a failed exec (the child has been reaped)
};

// Starts the child. When record is given the child's pid is stored in it
// right after the fork, as the daemon records a DHCP client, and taken out
// again when the exec fails.
ChildStart startChild(const ChildProgram &program, std::atomic<pid_t> *record = nullptr);

// Waits for one child the caller started, resuming after signals: the pid,
// or -1 with errno set.
pid_t waitChild(pid_t pid, int *status);

// Runs a fixed command text with "/bin/sh -c" and waits for it: the wait
// status as system() gives it, or -1 when the shell could not be started.
int runCommandText(const char *text);

}  // namespace linkd
