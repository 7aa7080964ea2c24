// Steers the init stand-in (process 1 of the sandbox) from a script, as
// testbed::InitJournal does from a test:
//
//   init-ctl services-down        publish init's class-256 event {5, 1} now
//   init-ctl answer-down on|off   answer every "network down" command with
//                                 {5, 1}, as the handset's init does, or stop
//   init-ctl hold | release       stop or resume init's queue reader
//
// Exits 0 when the stand-in was signalled, 1 when it could not be, 2 on bad
// usage.
#include <signal.h>

#include <cstdio>
#include <cstring>

namespace {

int usage() {
    fprintf(stderr, "usage: init-ctl services-down | answer-down on|off | hold | release\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int value = 0;
    if (argc == 2 && strcmp(argv[1], "services-down") == 0)
        value = 3;
    else if (argc == 3 && strcmp(argv[1], "answer-down") == 0 && strcmp(argv[2], "on") == 0)
        value = 4;
    else if (argc == 3 && strcmp(argv[1], "answer-down") == 0 && strcmp(argv[2], "off") == 0)
        value = 5;
    else if (argc == 2 && strcmp(argv[1], "hold") == 0)
        value = 1;
    else if (argc == 2 && strcmp(argv[1], "release") == 0)
        value = 2;
    else
        return usage();
    sigval v{};
    v.sival_int = value;
    if (sigqueue(1, SIGRTMIN, v) != 0) {
        perror("init-ctl: sigqueue");
        return 1;
    }
    return 0;
}
