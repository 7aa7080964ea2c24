// The recording program: stands in for any helper program the handset runs
// by path ("/sbin/arping", a filter script), when a test wants to see
// exactly how it was run rather than what it does. Put at the handset's path
// as a symbolic link, it is known by the name it was run under (the last
// part of its argv[0]). It journals every run, each argument exactly as
// received, to /var/log/testbed/recorder.journal, one line per run,
//
//   run name=NAME pid=PID ppid=PPID argc=N arg=HEX arg=HEX ...
//
// (the arguments after the program's name, in hex), and exits with the
// status that /var/log/testbed/recorder.status sets for its name ("arping 1"
// per line, the last line for a name wins), 0 when none is set.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/common/journal_text.h"

namespace {

constexpr const char kJournal[] = "/var/log/testbed/recorder.journal";
constexpr const char kStatus[] = "/var/log/testbed/recorder.status";

// One write, so runs of parallel programs never interleave.
void journal(const std::string &name, int argc, char **argv) {
    std::string line = "run name=" + name + " pid=" + std::to_string(getpid()) +
                       " ppid=" + std::to_string(getppid()) + " argc=" + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += " arg=" + testbed::text::hex(argv[i]);
    line += "\n";
    int fd = open(kJournal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line.data(), line.size());
    close(fd);
}

int status_for(const std::string &name) {
    FILE *f = fopen(kStatus, "re");
    if (!f) return 0;
    int status = 0;
    char line[256];
    while (fgets(line, sizeof line, f))
        if (strncmp(line, name.c_str(), name.size()) == 0 && line[name.size()] == ' ')
            status = atoi(line + name.size() + 1);
    fclose(f);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    std::string name = argc > 0 && argv[0] ? argv[0] : "";
    name = name.substr(name.rfind('/') + 1);
    journal(name, argc, argv);
    return status_for(name);
}
