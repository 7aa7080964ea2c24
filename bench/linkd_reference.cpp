// The reference for linkd's start-up and memory: a program linked as the
// daemon is (lib4619 and the wireless library) that tells init it is up at
// once and then waits for SIGTERM.
#include <signal.h>
#include <unistd.h>

int main() {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    kill(1, SIGCONT);
    int sig;
    sigwait(&term, &sig);
    return 0;
}
