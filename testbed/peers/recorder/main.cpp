// The recording program: stands in for any helper program the handset runs
// by path ("/sbin/arping", a filter script), when a test wants to see
// exactly how it was run rather than what it does. Put at the handset's path
// as a symbolic link, it is known by the name it was run under (the last
// part of its argv[0]). It journals every run, each argument exactly as
// received, to /var/log/testbed/recorder.journal, one line per run,
//
//   run name=NAME pid=PID ppid=PPID sigblk=HEX sigign=HEX fds=LIST argc=N
//       arg=HEX arg=HEX ...
//
// (how its parent started it: the signals it came in with blocked and
// ignored, the descriptors it inherited beyond 0, 1 and 2, "-" for none;
// then the arguments after the program's name, in hex), and exits with the
// status that /var/log/testbed/recorder.status sets for its name ("arping 1"
// per line, the last line for a name wins), 0 when none is set. A line
// "NAME STATUS wait FILE" makes the run end only once FILE exists, so a test
// can hold the caller inside the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/common/journal_text.h"
#include "testbed/common/process_view.h"

namespace {

constexpr const char kJournal[] = "/var/log/testbed/recorder.journal";
constexpr const char kStatus[] = "/var/log/testbed/recorder.status";

// One write, so runs of parallel programs never interleave.
void journal(const std::string &name, const std::string &start, int argc, char **argv) {
    std::string line = "run name=" + name + " pid=" + std::to_string(getpid()) +
                       " ppid=" + std::to_string(getppid()) + " " + start +
                       " argc=" + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += " arg=" + testbed::text::hex(argv[i]);
    line += "\n";
    int fd = open(kJournal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line.data(), line.size());
    close(fd);
}

struct Outcome {
    int status = 0;
    std::string wait_for;  // a file that must exist before the run ends
};

Outcome outcome_for(const std::string &name) {
    Outcome out;
    FILE *f = fopen(kStatus, "re");
    if (!f) return out;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name.c_str(), name.size()) != 0 || line[name.size()] != ' ') continue;
        out = Outcome{};
        char file[400];
        if (sscanf(line + name.size() + 1, "%d wait %399s", &out.status, file) == 2)
            out.wait_for = file;
    }
    fclose(f);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    // Read before this program opens anything of its own.
    std::string start = testbed::process::start_state();
    std::string name = argc > 0 && argv[0] ? argv[0] : "";
    name = name.substr(name.rfind('/') + 1);
    journal(name, start, argc, argv);
    Outcome o = outcome_for(name);
    while (!o.wait_for.empty() && access(o.wait_for.c_str(), F_OK) != 0) usleep(10000);
    return o.status;
}
