// Stand-in for the daemons the network daemon signals through their pid
// files (the web server, the syslog daemon, fetchd, the security daemon):
//
//   pidfile-daemon NAME PIDFILE
//
// writes its pid into PIDFILE and journals every signal it gets, with its
// sender, until SIGTERM or SIGINT.
//
// Journal /var/log/testbed/pidfile-daemons, one line each:
//   daemon name=NAME pid=P pidfile=PATH
//   signal name=NAME signo=N sender=P
//   exit name=NAME
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testbed/common/process_view.h"

namespace {

constexpr const char kJournal[] = "/var/log/testbed/pidfile-daemons";

void journal(const std::string &line) {
    testbed::process::append_line(kJournal, line);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: pidfile-daemon NAME PIDFILE\n");
        return 2;
    }
    const std::string name = argv[1];
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    FILE *f = fopen(argv[2], "we");
    if (!f) {
        perror(argv[2]);
        return 1;
    }
    fprintf(f, "%d\n", static_cast<int>(getpid()));
    fclose(f);
    journal("daemon name=" + name + " pid=" + std::to_string(getpid()) + " pidfile=" + argv[2]);
    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&all, &info);
        if (sig < 0) continue;
        journal("signal name=" + name + " signo=" + std::to_string(sig) +
                " sender=" + std::to_string(info.si_pid));
        if (sig == SIGTERM || sig == SIGINT) break;
    }
    journal("exit name=" + name);
    return 0;
}
