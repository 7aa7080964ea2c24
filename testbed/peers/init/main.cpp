// Process 1 of the sandbox. Starts the sandbox's command, reaps every orphan
// that the namespace hands to it, and ends with the command's exit status
// (which takes the rest of the namespace with it).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int exit_status(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return 1;
}

pid_t start(char **argv, const sigset_t &old_mask) {
    pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        execvp(argv[0], argv);
        fprintf(stderr, "init-standin: cannot run %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    if (first < argc && strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        fprintf(stderr, "usage: init-standin [--] CMD [ARG...]\n");
        return 2;
    }

    // Signals are taken synchronously, so the sender of each is known.
    sigset_t mask, old_mask;
    sigfillset(&mask);
    sigprocmask(SIG_BLOCK, &mask, &old_mask);

    pid_t command = start(argv + first, old_mask);
    if (command < 0) {
        perror("init-standin: fork");
        return 1;
    }

    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&mask, &info);
        if (sig < 0) continue;
        if (sig == SIGCHLD) {
            int wstatus;
            pid_t pid;
            while ((pid = waitpid(-1, &wstatus, WNOHANG)) > 0) {
                if (pid == command) return exit_status(wstatus);
            }
        } else if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT) {
            // Sent from outside the sandbox (ctest's time-out, a person's ^C):
            // pass it on to the command.
            if (info.si_pid == 0) kill(command, sig);
        }
    }
}
