// The MIDlet installer stand-in: what the handset's "/sbin/automidletinstall.sh"
// is to the library, a program run with an option and its operands,
//
//   automidletinstall.sh -i URL INDEX    install the suite at URL for entry INDEX
//   automidletinstall.sh -u ID           uninstall suite ID
//
// whose exit status is the result. It installs nothing: it journals every
// run, each argument exactly as received, to
// /var/log/testbed/midlet-installer.journal, one line per run,
//
//   run pid=PID ppid=PPID argc=N arg=HEX arg=HEX ...
//
// (the arguments after the program's name, in hex, so quotes, blanks and
// semicolons show as they came), tells what it would do on standard output,
// and exits with the status that /var/log/testbed/midlet-installer.results
// sets for the option ("-u 3" per line, the last line for an option wins),
// 0 when none is set; a malformed command line exits with 64.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/common/journal_text.h"

namespace {

constexpr const char kJournal[] = "/var/log/testbed/midlet-installer.journal";
constexpr const char kResults[] = "/var/log/testbed/midlet-installer.results";

// One write, so runs of parallel installers never interleave.
void journal(int argc, char **argv) {
    std::string line = "run pid=" + std::to_string(getpid()) + " ppid=" + std::to_string(getppid()) +
                       " argc=" + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += " arg=" + testbed::text::hex(argv[i]);
    line += "\n";
    int fd = open(kJournal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t rc = write(fd, line.data(), line.size());
    (void)rc;
    close(fd);
}

int status_for(const char *option) {
    FILE *f = fopen(kResults, "re");
    if (!f) return 0;
    int status = 0;
    char line[128];
    size_t n = strlen(option);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, option, n) == 0 && line[n] == ' ') status = atoi(line + n + 1);
    fclose(f);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    journal(argc, argv);
    const char *option = argc > 1 ? argv[1] : "";
    if (strcmp(option, "-i") == 0 && argc == 4)
        printf("automidletinstall: installing the suite at %s for services entry %s\n", argv[2], argv[3]);
    else if (strcmp(option, "-u") == 0 && argc == 3)
        printf("automidletinstall: uninstalling suite %s\n", argv[2]);
    else {
        // A caller that gets the command line wrong must see it fail.
        fprintf(stderr, "automidletinstall: usage: -i URL INDEX | -u ID\n");
        return 64;
    }
    return status_for(option);
}
