// cfgmgr-ctl: steers the configuration manager stand-in from a shell, and
// tells in plain words what it has received.
//
//   cfgmgr-ctl COMMAND [ARG...]   one control command (see cfgmgr-standin)
//   cfgmgr-ctl journal [PATH]     the frames journaled so far, in plain words
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testbed/peers/cfgmgr/journal.h"

namespace {

// Prints a sentence per journal entry. Each branch checks the kind and the field count together,
// which keeps the indexes into f in range; an entry matching no branch prints nothing.
int show_journal(const std::string &path) {
    for (const auto &e : standin::read_journal(path)) {
        const auto &f = e.fields;
        // The fields are PID, TYPE, LEN and HEX-PAYLOAD. LEN is passed over because describe_frame
        // takes the length from the decoded payload.
        if (e.kind == "frame" && f.size() == 4)
            printf("from pid %s: %s\n", f[0].c_str(),
                   standin::describe_frame(std::stoi(f[1]), standin::unhex(f[3])).c_str());
        else if (e.kind == "reply" && f.size() == 3)
            printf("to pid %s: reply {7, 4, %s}\n", f[0].c_str(), f[2].c_str());
        else if (e.kind == "bad" && f.size() == 2)
            printf("from pid %s: unreadable frame (%s), connection dropped\n", f[0].c_str(), f[1].c_str());
        else if (e.kind == "connect" && f.size() == 1)
            printf("pid %s connected\n", f[0].c_str());
        else if (e.kind == "close" && f.size() == 1)
            printf("pid %s disconnected\n", f[0].c_str());
        else if ((e.kind == "hold" || e.kind == "release") && f.size() == 1)
            printf("%s section %s's semaphore on command\n", e.kind == "hold" ? "took" : "gave back",
                   f[0].c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: cfgmgr-ctl COMMAND [ARG...] | cfgmgr-ctl journal [PATH]\n");
        return 2;
    }
    if (strcmp(argv[1], "journal") == 0)
        return show_journal(argc > 2 ? argv[2] : "/var/log/testbed/cfgmgr.journal");

    std::string line;
    // Joins the arguments with single spaces, so hold 6 is sent as "hold 6" and a newline. The
    // shell strips plain quotes, so a text value for set needs its double quotes escaped.
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    line += "\n";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/run/cfgmgr-standin.ctl");
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror("cfgmgr-ctl: the stand-in's control socket");
        return 1;
    }
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    std::string answer;
    // Reads up to the newline; end of stream or an error also ends the loop and leaves what has
    // arrived so far.
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') answer += c;
    close(fd);
    printf("%s\n", answer.c_str());
    // An empty answer does not match "ok" either, so a connection closed without a reply exits
    // with 1.
    return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}
