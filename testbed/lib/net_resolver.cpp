// The handset's resolver: /etc/resolv.conf in the sandbox's copy-on-write
// root. The file (or link) found there is moved aside once and put back on
// restore, so whatever the host's image had comes back unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "testbed/lib/net_parts.h"
#include "testbed/lib/net_process.h"

namespace testbed::net {

namespace {

constexpr char kResolvConf[] = "/etc/resolv.conf";
// Next to it, so the move is a rename within one file system.
constexpr char kSaved[] = "/etc/resolv.conf.testbed-saved";
constexpr char kNoneBefore[] = "/etc/resolv.conf.testbed-none";

}  // namespace

void set_resolver(const std::vector<std::string> &servers, const std::string &search,
                  int timeout_seconds, int attempts) {
    if (!in_sandbox()) throw std::runtime_error("the resolver is the sandbox's alone");
    if (servers.empty()) throw std::runtime_error("a resolver needs a DNS server");
    std::ostringstream c;
    c << "# the handset's resolver, set by the test bed\n";
    for (const auto &s : servers) {
        check_address(s);
        c << "nameserver " << s << "\n";
    }
    if (!search.empty()) {
        std::istringstream words(search);
        std::string w;
        c << "search";
        while (words >> w) {
            check_name(w);
            c << " " << w;
        }
        c << "\n";
    }
    if (timeout_seconds < 1 || timeout_seconds > 30 || attempts < 1 || attempts > 5)
        throw std::runtime_error("resolver time-out 1..30 s and attempts 1..5");
    c << "options timeout:" << timeout_seconds << " attempts:" << attempts << "\n";

    struct stat st;
    if (!file_exists(kSaved) && !file_exists(kNoneBefore)) {
        if (lstat(kResolvConf, &st) != 0)
            write_file(kNoneBefore, "");
        else if (rename(kResolvConf, kSaved) != 0)
            throw std::runtime_error(std::string("cannot move ") + kResolvConf +
                                     " aside: " + strerror(errno));
    }
    replace_file(kResolvConf, c.str());
}

void restore_resolver() {
    if (file_exists(kSaved)) {
        if (rename(kSaved, kResolvConf) != 0)
            throw std::runtime_error(std::string("cannot put ") + kResolvConf +
                                     " back: " + strerror(errno));
    } else if (file_exists(kNoneBefore)) {
        unlink(kResolvConf);
        unlink(kNoneBefore);
    }
}

}  // namespace testbed::net
