// Stand-in for the small programs and daemons the network daemon reaches
// without a protocol of their own:
//
//  - the scripts it runs ("/sbin/cfgwwwfilter MODE", "/sbin/cfgiptables N"),
//    installed under their names as links to this program: each run is
//    journaled with how it was started and exits with the status the
//    results file sets for it (0 when none);
//  - the daemons it signals through their pid files (the web server, the
//    syslog daemon, fetchd, the security daemon):
//
//      program-standin --daemon NAME PIDFILE
//
//    writes its pid into PIDFILE and journals every signal it gets, with
//    its sender, until SIGTERM or SIGINT.
//
// Journal /var/log/testbed/programs, one line each:
//   run program=PATH pid=P ppid=P sigblk=HEX sigign=HEX fds=LIST arg=HEX ...
//   daemon name=NAME pid=P pidfile=PATH
//   signal name=NAME signo=N sender=P
//   exit name=NAME
// Results /var/log/testbed/programs.results: "PATH STATUS [wait FILE]"
// lines, the last for a path wins; with "wait FILE" the run ends only once
// FILE exists, so a test can hold its caller inside the run.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/common/journal_text.h"
#include "testbed/common/process_view.h"

namespace {

constexpr const char kJournal[] = "/var/log/testbed/programs";
constexpr const char kResults[] = "/var/log/testbed/programs.results";

struct Outcome {
    int status = 0;
    std::string wait_for;
};

Outcome outcome_for(const char *program) {
    Outcome out;
    FILE *f = fopen(kResults, "re");
    if (!f) return out;
    char line[512];
    size_t n = strlen(program);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, program, n) != 0 || line[n] != ' ') continue;
        out = Outcome{};
        char file[400];
        if (sscanf(line + n + 1, "%d wait %399s", &out.status, file) == 2) out.wait_for = file;
    }
    fclose(f);
    return out;
}

int run(int argc, char **argv, const std::string &start) {
    std::string line = "run program=" + testbed::text::escape(argv[0]) +
                       " pid=" + std::to_string(getpid()) + " ppid=" + std::to_string(getppid()) +
                       " " + start;
    for (int i = 1; i < argc; ++i) line += " arg=" + testbed::text::hex(argv[i]);
    testbed::process::append_line(kJournal, line);
    Outcome o = outcome_for(argv[0]);
    while (!o.wait_for.empty() && access(o.wait_for.c_str(), F_OK) != 0) usleep(10000);
    return o.status;
}

int daemon(const char *name, const char *pidfile) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    FILE *f = fopen(pidfile, "we");
    if (!f) {
        perror(pidfile);
        return 1;
    }
    fprintf(f, "%d\n", static_cast<int>(getpid()));
    fclose(f);
    testbed::process::append_line(kJournal, std::string("daemon name=") + name + " pid=" +
                                                std::to_string(getpid()) + " pidfile=" + pidfile);
    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&all, &info);
        if (sig < 0) continue;
        testbed::process::append_line(kJournal, std::string("signal name=") + name +
                                                    " signo=" + std::to_string(sig) +
                                                    " sender=" + std::to_string(info.si_pid));
        if (sig == SIGTERM || sig == SIGINT) break;
    }
    testbed::process::append_line(kJournal, std::string("exit name=") + name);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string start = testbed::process::start_state();
    if (argc == 4 && strcmp(argv[1], "--daemon") == 0) return daemon(argv[2], argv[3]);
    return run(argc, argv, start);
}
