// jvm-ctl: steers the Java VM stand-in from a shell, and tells in plain
// words what it has received.
//
//   jvm-ctl COMMAND [ARG...]   one control command (see jvm-standin)
//   jvm-ctl journal            what the VM received so far, in plain words
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "testbed/common/journal_text.h"
#include "testbed/peers/jvm/layout.h"

namespace {

// Looks for the name with a space before and "=" after, so "id" cannot match the tail of a longer
// name. The first match wins, so a look-alike inside trailing text does not hide an earlier field.
// A missing field gives "", the same as an empty one.
std::string field(const std::string &line, const std::string &name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    // These two values may contain spaces, so they run to the end of the line and have to come
    // last on it.
    if (name == "text" || name == "name") return testbed::text::unescape(line.substr(at));
    // With no further space, find gives npos and the huge count takes the rest of the line.
    return line.substr(at, line.find(' ', at) - at);
}

int show_journal() {
    const char *path = getenv("TESTBED_JVM_JOURNAL");
    // A variable that is set but empty counts as unset.
    std::ifstream in(path && *path ? path : jvm::kJournal);
    for (std::string line; std::getline(in, line);) {
        std::string kind = line.substr(0, line.find(' '));
        if (kind == "command")
            printf("command of %s bytes: \"%s\"\n", field(line, "len").c_str(),
                   field(line, "text").c_str());
        else if (kind == "key" && !field(line, "code").empty())
            printf("key %s, event type %s\n", field(line, "code").c_str(),
                   field(line, "type").c_str());
        else if (kind == "key")
            printf("a key datagram of %s bytes (not 8)\n", field(line, "len").c_str());
        else if (kind == "row")
            printf("MIDlet table row %s: state %s, suite %s, \"%s\"\n",
                   field(line, "index").c_str(), field(line, "state").c_str(),
                   field(line, "id").c_str(), field(line, "name").c_str());
        else if (kind == "display")
            printf("display: %s\n", line.substr(8).c_str());
    }
    // Lines of other kinds print nothing, and a journal that cannot be opened reads as an empty
    // one; both still end in 0.
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: jvm-ctl COMMAND [ARG...] | jvm-ctl journal\n");
        return 2;
    }
    if (strcmp(argv[1], "journal") == 0) return show_journal();

    std::string line;
    // Arguments are joined by single spaces, so the shell's quoting is lost: "a b" and a b send
    // the same line.
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    line += "\n";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, jvm::kControlPath, sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror("jvm-ctl: the stand-in's control socket");
        return 1;
    }
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
    close(fd);
    puts(reply.c_str());
    // Only the prefix counts: "ok 3" exits 0, while an empty reply, as when the peer closes
    // without answering, exits 1.
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}
