// secd-ctl: steers the security-daemon stand-in from a shell, and tells in
// plain words what it has received and answered.
//
//   secd-ctl COMMAND [ARG...]   one control command (see secd-standin)
//   secd-ctl journal            the requests and replies so far
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "testbed/common/journal_text.h"
#include "testbed/peers/secd/layout.h"

namespace {

using namespace secd;

// Returns the text between " name=" and the next blank, or "" when the name is absent. The leading
// blank in the search keeps "n" from matching inside "len=".
std::string field(const std::string &line, const std::string &name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    // Steps over the blank, the name and the "=", so 3 characters for "n".
    at += name.size() + 2;
    // For the last field on a line find gives npos, and the length left after subtracting is still
    // large enough for substr to run to the end.
    return line.substr(at, line.find(' ', at) - at);
}

const char *type_name(int type) {
    static const std::map<int, const char *> names = {
        {2, "CTL_UPDATE"}, {3, "CTL_DELETE"}, {4, "LOOKUP_SRVR"}, {5, "VERIFY_FILE"},
        {6, "CTL_INFO"},   {7, "CERT_INFO"},  {10, "CTL_ITEM"},   {21, "MIDLET_VERIFY"}};
    // Only the low byte selects the name, so 0x104 is looked up as 4, LOOKUP_SRVR.
    auto it = names.find(type & 0xff);
    return it == names.end() ? "another type" : it->second;
}

// What the request asks, in a few words.
std::string asks(const std::string &req) {
    // A request under four bytes reads as type 0, which matches no branch below and adds no text.
    int t = le32(req, kReqType) & 0xff;
    if (t == type::kLookup)
        return " for \"" + text_at(req, kLookupReqName, kNameLen) + "\" (server type " +
               std::to_string(le32(req, kLookupReqType)) + ")";
    if (t == type::kVerify)
        return " of \"" + text_at(req, kVerifyReqPath, kPathLen) + "\" as \"" +
               text_at(req, kVerifyReqExpected, kPathLen) + "\"" +
               (le32(req, kVerifyReqEncr) == 1 ? ", encrypted" : "");
    if (t == type::kCtlItem) return " of entry " + std::to_string(le32(req, kItemReqIndex));
    return "";
}

int show_journal() {
    const char *path = getenv("TESTBED_SECD_JOURNAL");
    std::ifstream in(path && *path ? path : kJournal);
    for (std::string line; std::getline(in, line);) {
        // A line without a blank, such as "vanished", is its own kind, since substr then takes all
        // of it.
        std::string kind = line.substr(0, line.find(' '));
        if (kind == "request") {
            std::string req = testbed::text::unhex(field(line, "bytes"));
            printf("request %s: %s%s, %s bytes from %s, maxSec %s, file mode %s\n",
                   field(line, "n").c_str(), type_name(le32(req, kReqType)), asks(req).c_str(),
                   field(line, "len").c_str(), testbed::text::unhex(field(line, "from")).c_str(),
                   field(line, "maxSec").c_str(), field(line, "mode").c_str());
        } else if (kind == "reply") {
            // Words past the end of a shortened reply print as 0: with 10 bytes, the status at
            // offset 8 is incomplete.
            std::string rep = testbed::text::unhex(field(line, "bytes"));
            printf("  reply (%s) of %s bytes: status %d, error %d/%d\n",
                   field(line, "kind").c_str(), field(line, "len").c_str(), le32(rep, kRepStatus),
                   le32(rep, kRepErrCode), le32(rep, kRepSubErr));
        } else if (kind != "listening") {
            printf("%s\n", line.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: secd-ctl COMMAND [ARG...] | secd-ctl journal\n");
        return 2;
    }
    if (strcmp(argv[1], "journal") == 0) return show_journal();

    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    line += "\n";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, kControlPath, sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror("secd-ctl: the stand-in's control socket");
        return 1;
    }
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
    close(fd);
    puts(reply.c_str());
    // Searching backwards from position 0 tests just the prefix; an "error ..." or empty reply
    // makes the exit status 1.
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}
