/*
 * Brings a link up and down, changes its addresses while it runs and reports on it, with the
 * `NetLink`, `Lan`, `Pc` and `Resolver` objects as scoped wrappers around the `net` functions.
 * Building the link and running its servers is left to `build_link` and `start_servers`. What a
 * link is doing is not kept in memory: it is read back from the namespace's name under /run/netns,
 * the files in `state_dir` and the output of `ip`. `up` has to come first, since `hold` and
 * `release` throw on a link that is down.
 */
#include "testbed/lib/network.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "testbed/lib/net_parts.h"
#include "testbed/lib/net_process.h"

namespace testbed {

namespace {

// Makes each parent in turn, then the path itself: "/run/testbed/net/lan" gives /run,
// /run/testbed, /run/testbed/net and the whole. The search starts at 1 to skip the leading slash.
// mkdir's result is ignored because existing folders are the normal case.
void make_dirs(const std::string &path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos) break;
    }
}

// Handles a flat folder only: entries starting with a dot are skipped, and a subfolder would make
// the final rmdir fail silently. A folder that cannot be opened, such as one not there yet, is
// left alone.
void remove_dir(const std::string &path) {
    DIR *d = opendir(path.c_str());
    if (!d) return;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') unlink((path + "/" + e->d_name).c_str());
    closedir(d);
    rmdir(path.c_str());
}

}  // namespace

DhcpOptions dhcp_defaults(const NetPlan &plan) {
    DhcpOptions o;
    o.pool_first = plan.pool_first;
    o.pool_last = plan.pool_last;
    o.routers = {plan.server};
    o.dns_servers = {plan.server};
    o.domain = plan.domain;
    if (plan.tftp) {
        o.tftp_server_name = plan.server;
        o.tftp_servers = {plan.server};
    }
    return o;
}

CommandResult run_command(const std::vector<std::string> &argv, const std::string &netns,
                          Duration timeout, std::string_view input) {
    return net::run({argv, netns, "", std::string(input)}, timeout);
}

namespace net {

// Returns the address of the shared constant, not of a copy; `bring_up` depends on that, as it
// tells the links apart by address.
const NetPlan *plan_named(std::string_view name) {
    for (const NetPlan *p : {&kLan, &kPc})
        if (name == p->name) return p;
    return nullptr;
}

const NetPlan *plan_for_address(const std::string &address) {
    for (const NetPlan *p : {&kLan, &kPc})
        if (in_subnet(*p, address)) return p;
    return nullptr;
}

// Looks at the server's namespace only, so a link counts as up even when its DHCP service has been
// stopped.
bool is_up(const NetPlan &plan) {
    return file_exists(std::string("/run/netns/") + plan.name);
}

void up(const NetPlan &plan, const DhcpOptions &options) {
    // The servers bind the handset's real ports and the namespaces carry
    // the handset's names: only ever inside the sandbox.
    if (!in_sandbox()) throw std::runtime_error("the network exists only inside testbed/sandbox");
    // Must come before the state folder is emptied, or a second `up` would delete the pid files
    // and leases of a running link.
    if (is_up(plan)) throw std::runtime_error(std::string(plan.name) + " is up already");
    remove_dir(state_dir(plan));  // leases of an earlier run must not come back
    make_dirs(state_dir(plan));
    make_dirs(kLogDir);
    try {
        build_link(plan);
        start_servers(plan, options);
    } catch (...) {
        // A `NetLink` whose constructor throws never reaches its destructor, so a half-built link
        // has to be cleared here before the reason is passed on.
        down(plan);
        throw;
    }
}

// The order matters. Removing the link ends the servers in its namespaces; `stop_servers` then
// ends the TFTP syslog sink, which runs outside them and is found through its pid file, so the
// state folder goes last.
void down(const NetPlan &plan) {
    remove_link(plan);
    stop_servers(plan);
    remove_dir(state_dir(plan));
}

void hold(const NetPlan &plan, const std::string &address) {
    check_address(address);
    if (!is_up(plan)) throw std::runtime_error(std::string(plan.name) + " is down");
    for (const auto &a : held(plan))
        if (a == address) return;
    int prefix = in_subnet(plan, address) ? plan.prefix : 32;
    run_checked({{"ip", "addr", "add", address + "/" + std::to_string(prefix), "dev", "eth0"},
                 plan.host_ns});
}

void release(const NetPlan &plan, const std::string &address) {
    check_address(address);
    if (!is_up(plan)) throw std::runtime_error(std::string(plan.name) + " is down");
    for (const auto &a : held(plan)) {
        if (a != address) continue;
        // Has to follow the same rule as `hold`, because the address is deleted together with the
        // prefix it was added with.
        int prefix = in_subnet(plan, address) ? plan.prefix : 32;
        run_checked({{"ip", "addr", "del", address + "/" + std::to_string(prefix), "dev", "eth0"},
                     plan.host_ns});
    }
}

namespace {

// "2: eth0    inet 192.0.2.100/25 brd ..." lines of `ip -o -4 addr show`.
std::vector<std::string> addresses(const std::string &netns, const std::string &interface,
                                   bool with_prefix = false) {
    std::vector<std::string> out;
    // The exit status is not looked at: output without the word "inet" simply gives an empty list.
    auto r = run({{"ip", "-o", "-4", "addr", "show", "dev", interface}, netns});
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w != "inet" || !(words >> w)) continue;
            out.push_back(with_prefix ? w : w.substr(0, w.find('/')));
        }
    }
    return out;
}

std::string listed(const std::vector<std::string> &items, const char *none) {
    if (items.empty()) return none;
    std::string out;
    for (const auto &i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

std::string server_line(const char *what, const std::string &pid_file, const std::string &log) {
    pid_t pid = net::read_pid_file(pid_file);
    char line[256];
    // A pid file alone does not count as running; the process it names must be alive. The label is
    // padded to 11 characters, which fits the longest one, "silent DNS".
    if (net::alive(pid))
        snprintf(line, sizeof line, "    %-11s running (pid %d), log %s\n", what, pid, log.c_str());
    else
        snprintf(line, sizeof line, "    %-11s stopped, log %s\n", what, log.c_str());
    return line;
}

std::string link_status(const NetPlan &plan) {
    std::string s = std::string(plan.name) + ": ";
    // Stops here for a link that is down, as its interfaces and state files are gone.
    if (!is_up(plan)) return s + "down\n";
    std::string dir = state_dir(plan);
    s += "up\n";
    s += std::string("  handset   ") + plan.handset_if + " (" + plan.handset_mac +
         "): " + listed(addresses("", plan.handset_if, true), "no address") + "\n";
    s += std::string("  server    namespace \"") + plan.name + "\", br0 (" + plan.server_mac +
         "): " + listed(addresses(plan.name, "br0", true), "no address") + "\n";
    s += server_line("DHCP", dir + "/dhcp.pid", log_path(plan, "dhcp"));
    std::string leases = read_file(dir + "/dhcp.leases");
    std::istringstream lease_lines(leases);
    std::string lease;
    while (std::getline(lease_lines, lease)) s += "      lease " + lease + "\n";
    s += server_line("DNS", dir + "/dns.pid", log_path(plan, "dns"));
    std::istringstream names(read_file(dir + "/hosts"));
    std::string name;
    while (std::getline(names, name)) s += "      name  " + name + "\n";
    if (plan.tftp) {
        s += server_line("TFTP", dir + "/tftpd.pid", log_path(plan, "tftpd"));
        s += std::string("      folder ") + kTftpRoot + "\n";
    }
    // `silent_dns` is null on the PC, and appending a null pointer to a string is undefined, so
    // this test guards the text as well as the server line.
    if (plan.silent_dns)
        s += server_line("silent DNS", dir + "/silent-dns.pid", log_path(plan, "silent-dns")) +
             "      at " + plan.silent_dns + ": takes every query, never answers\n";
    s += std::string("  2nd host  namespace \"") + plan.host_ns + "\", eth0 (" + plan.host_mac +
         "): holds " + listed(held(plan), "nothing") + "\n";
    return s;
}

}  // namespace

std::vector<std::string> held(const NetPlan &plan) {
    // A link that is down holds nothing and is no error here, which is why `hold` and `release`
    // test `is_up` themselves.
    if (!is_up(plan)) return {};
    return addresses(plan.host_ns, "eth0");
}

std::string status() {
    std::string s = link_status(kLan) + link_status(kPc) + "resolver (/etc/resolv.conf):";
    std::istringstream lines(read_file("/etc/resolv.conf"));
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        // Leaves out comments, including the heading `set_resolver` writes, so a file with nothing
        // else in it is shown as "empty".
        if (line.empty() || line[0] == '#') continue;
        s += "\n  " + line;
        any = true;
    }
    return s + (any ? "\n" : " empty\n");
}

}  // namespace net

// Keeps a reference, so the plan must outlive the object; `kLan` and `kPc` last as long as the
// program.
NetLink::NetLink(const NetPlan &plan, const DhcpOptions &options) : plan_(plan) {
    net::up(plan, options);
}

// An exception leaving a destructor would end the program, so a failed teardown is only reported
// on standard error.
NetLink::~NetLink() {
    try {
        net::down(plan_);
    } catch (const std::exception &e) {
        fprintf(stderr, "testbed: taking %s down: %s\n", plan_.name, e.what());
    }
}

// Runs in the handset's own namespace and uses the plan's prefix whatever the address. The
// broadcast address is named because `ip addr add` sets none by itself.
void NetLink::assign(const std::string &address) const {
    net::check_address(address);
    net::run_checked({{"ip", "addr", "add", address + "/" + std::to_string(plan_.prefix),
                       "broadcast", plan_.broadcast, "dev", plan_.handset_if}});
}

// The `net::` is needed here and in the wrappers below: the bare name would find the member
// function itself.
void NetLink::dhcp_stop() const {
    net::dhcp_stop(plan_);
}
void NetLink::dhcp_start() const {
    net::dhcp_start(plan_);
}
bool NetLink::dhcp_running() const {
    return net::dhcp_running(plan_);
}
// The file outlasts `dhcp_stop` and `dhcp_start`; only `up` and `down` clear the state folder.
std::string NetLink::dhcp_leases() const {
    return read_file(net::state_dir(plan_) + "/dhcp.leases");
}

void NetLink::dns_add(const std::string &name, const std::string &address) const {
    net::dns_add(plan_, name, address);
}
// Drops every entry with this name, so a name added twice with different addresses is gone after
// one call.
void NetLink::dns_remove(const std::string &name) const {
    net::dns_remove(plan_, name);
}

void NetLink::hold(const std::string &address) const {
    net::hold(plan_, address);
}
void NetLink::release(const std::string &address) const {
    net::release(plan_, address);
}
std::vector<std::string> NetLink::held() const {
    return net::held(plan_);
}

// A command that fails does not throw; the caller has to look at the result's status.
CommandResult NetLink::run(const std::vector<std::string> &argv) const {
    return run_command(argv, plan_.name);
}
CommandResult NetLink::run_on_host(const std::vector<std::string> &argv) const {
    return run_command(argv, plan_.host_ns);
}

std::string NetLink::dhcp_log() const {
    return read_file(net::log_path(plan_, "dhcp"));
}
std::string NetLink::dns_log() const {
    return read_file(net::log_path(plan_, "dns"));
}

std::string Lan::tftp_put(const std::string &name, std::string_view content, Access access) const {
    return net::tftp_put(name, content, access == Access::denied);
}

std::vector<LogEntry> Lan::tftpd_log() const {
    return read_journal(net::log_path(plan(), "tftpd"));
}

std::string Lan::silent_dns_log() const {
    return read_file(net::log_path(plan(), "silent-dns"));
}

std::unique_ptr<NetLink> bring_up(const NetPlan &plan) {
    return bring_up(plan, dhcp_defaults(plan));
}

std::unique_ptr<NetLink> bring_up(const NetPlan &plan, const DhcpOptions &options) {
    // Compares addresses, not contents: a copy of `kLan` with equal fields is refused as "no such
    // link".
    if (&plan == &kLan) return std::make_unique<Lan>(options);
    if (&plan == &kPc) return std::make_unique<Pc>(options);
    throw std::runtime_error("no such link");
}

Resolver::Resolver(const std::vector<std::string> &servers, const std::string &search,
                   int timeout_seconds, int attempts) {
    net::set_resolver(servers, search, timeout_seconds, attempts);
}

// Only the first `set_resolver` saves the earlier file, so with two objects alive the first one
// destroyed would already bring it back.
Resolver::~Resolver() {
    try {
        net::restore_resolver();
    } catch (const std::exception &e) {
        fprintf(stderr, "testbed: restoring /etc/resolv.conf: %s\n", e.what());
    }
}

}  // namespace testbed
