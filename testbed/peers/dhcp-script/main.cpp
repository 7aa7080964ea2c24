// Stand-in for the handset's client script "/sbin/dhcpClient-script": run
// without arguments, it takes what to do from its environment and applies
// it to the interface with iproute2, so the address really appears there:
//
//   reason=INIT         the interface is brought up
//   reason=DECONFIGURE  its addresses are flushed
//   any other reason    new_ip_address/new_subnet_mask replace its
//                       addresses, the first of new_routers becomes the
//                       default route, new_domain_name and
//                       new_domain_name_servers go to /etc/resolv.conf
//
// Journal /var/log/testbed/dhcp-script, one line each, one run after the
// other (a run journals in one write):
//   run pid=P ppid=P sigblk=HEX sigign=HEX fds=LIST argc=N
//   env TEXT                   every environment entry, in order, escaped
//   ip ARGS... status=S        every iproute2 command and its exit status
//   end status=S
// Results /var/log/testbed/dhcp-script.results: "REASON STATUS" or
// "REASON signal N" lines, the last for a reason wins; a signal ends the
// script by that signal after it has done its work.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/common/journal_text.h"
#include "testbed/common/process_view.h"

extern char **environ;

namespace {

constexpr const char kJournal[] = "/var/log/testbed/dhcp-script";
constexpr const char kResults[] = "/var/log/testbed/dhcp-script.results";

std::string lines;  // the journal of this run, written at the end in one go

std::string env(const char *name) {
    const char *v = getenv(name);
    return v ? v : "";
}

int ip(const std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>("ip")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int status = -1;
    pid_t pid = fork();
    if (pid == 0) {
        execv("/usr/sbin/ip", argv.data());
        execv("/sbin/ip", argv.data());
        _exit(127);
    }
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::string line = "ip";
    for (const auto &a : args) line += " " + a;
    lines += line + " status=" + std::to_string(status) + "\n";
    return status;
}

int prefix_of(const std::string &mask) {
    in_addr a{};
    if (inet_pton(AF_INET, mask.c_str(), &a) != 1) return 32;
    return __builtin_popcount(ntohl(a.s_addr));
}

void write_resolv_conf() {
    std::string text;
    if (!env("new_domain_name").empty()) text += "search " + env("new_domain_name") + "\n";
    std::istringstream servers(env("new_domain_name_servers"));
    std::string s;
    while (servers >> s) text += "nameserver " + s + "\n";
    if (text.empty()) return;
    FILE *f = fopen("/etc/resolv.conf", "we");
    if (!f) return;
    fputs(text.c_str(), f);
    fclose(f);
}

void apply_configuration(const std::string &reason, const std::string &ifname) {
    if (ifname.empty()) return;
    if (reason == "INIT") {
        ip({"link", "set", ifname, "up"});
        return;
    }
    if (reason == "DECONFIGURE") {
        ip({"addr", "flush", "dev", ifname});
        return;
    }
    std::string address = env("new_ip_address");
    if (address.empty()) return;
    ip({"addr", "flush", "dev", ifname});
    ip({"addr", "add", address + "/" + std::to_string(prefix_of(env("new_subnet_mask"))), "dev",
        ifname});
    ip({"link", "set", ifname, "up"});
    std::istringstream routers(env("new_routers"));
    std::string first;
    if (routers >> first) ip({"route", "replace", "default", "via", first, "dev", ifname});
    write_resolv_conf();
}

// The outcome the results file asks for: {status, signal}.
std::pair<int, int> outcome_for(const std::string &reason) {
    std::pair<int, int> out{0, 0};
    FILE *f = fopen(kResults, "re");
    if (!f) return out;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        std::istringstream words(line);
        std::string r, what;
        if (!(words >> r >> what) || r != reason) continue;
        if (what == "signal") {
            int sig = 0;
            words >> sig;
            out = {0, sig};
        } else {
            out = {atoi(what.c_str()), 0};
        }
    }
    fclose(f);
    return out;
}

}  // namespace

int main(int argc, char **) {
    lines = "run pid=" + std::to_string(getpid()) + " ppid=" + std::to_string(getppid()) + " " +
            testbed::process::start_state() + " argc=" + std::to_string(argc - 1) + "\n";
    for (char **e = environ; *e; ++e) lines += "env " + testbed::text::escape(*e) + "\n";
    std::string reason = env("reason");
    apply_configuration(reason, env("interface"));
    auto [status, sig] = outcome_for(reason);
    lines += "end status=" + std::to_string(status) + (sig ? " signal=" + std::to_string(sig) : "");
    testbed::process::append_line(kJournal, lines);
    if (sig) {
        signal(sig, SIG_DFL);
        raise(sig);
    }
    return status;
}
