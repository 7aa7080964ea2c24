// One link's namespaces and interfaces: the server's namespace with its
// bridge, the second host's namespace, and the veth pairs between them and
// the handset.
#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "testbed/lib/net_parts.h"
#include "testbed/lib/net_process.h"

namespace testbed::net {

namespace {

// One `ip` call per namespace and step: "ip -n NS -batch -" reads the lines.
void ip_batch(const std::string &netns, const std::string &lines) {
    std::vector<std::string> argv{"ip"};
    if (!netns.empty()) argv.insert(argv.end(), {"-n", netns});
    argv.insert(argv.end(), {"-batch", "-"});
    run_checked({argv, "", "", lines});
}

void sysctl(const std::string &netns, const std::vector<std::string> &settings) {
    // -e: a kernel without IPv6 has no such keys, and needs none of this.
    std::vector<std::string> argv{"sysctl", "-q", "-e", "-w"};
    argv.insert(argv.end(), settings.begin(), settings.end());
    run_checked({argv, netns});
}

// The handset is an IPv4 device: IPv6 on the links would only add traffic
// (router solicitations, duplicate-address probes) to every capture and log.
std::string no_ipv6(const std::string &interface) {
    return "net.ipv6.conf." + interface + ".disable_ipv6=1";
}

}  // namespace

void check_address(const std::string &address) {
    in_addr a;
    if (inet_pton(AF_INET, address.c_str(), &a) != 1)
        throw std::runtime_error("not an IPv4 address: \"" + address + "\"");
}

void check_name(const std::string &name) {
    // Labels of 1 to 63 letters, digits and inner hyphens, joined by dots.
    bool ok = !name.empty() && name.size() <= 253;
    size_t label = 0;
    for (size_t i = 0; ok && i <= name.size(); ++i) {
        char c = i < name.size() ? name[i] : '.';
        if (c == '.') {
            ok = label > 0 && label <= 63 && name[i - 1] != '-';
            label = 0;
            continue;
        }
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        ok = alnum || (c == '-' && label > 0);
        ++label;
    }
    if (!ok) throw std::runtime_error("not a host name: \"" + name + "\"");
}

bool in_subnet(const NetPlan &plan, const std::string &address) {
    in_addr a, net;
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
    inet_pton(AF_INET, plan.network, &net);
    uint32_t mask = plan.prefix == 0 ? 0 : ~0u << (32 - plan.prefix);
    return (ntohl(a.s_addr) & mask) == (ntohl(net.s_addr) & mask);
}

void build_link(const NetPlan &plan) {
    const std::string ns = plan.name, host = plan.host_ns, hs = plan.handset_if;
    const std::string cidr = "/" + std::to_string(plan.prefix);
    run_checked({{"ip", "netns", "add", ns}});
    run_checked({{"ip", "netns", "add", host}});

    ip_batch("", "link add " + hs + " address " + plan.handset_mac +
                     " type veth peer name handset netns " + ns + "\n");
    std::string server = "link add br0 address " + std::string(plan.server_mac) + " type bridge\n" +
                         "link add host type veth peer name eth0 netns " + host + "\n" +
                         "link set handset master br0\n" + "link set host master br0\n" +
                         "addr add " + plan.server + cidr + " broadcast " + plan.broadcast +
                         " dev br0\n";
    if (plan.silent_dns) server += "addr add " + std::string(plan.silent_dns) + cidr + " dev br0\n";
    ip_batch(ns, server);
    ip_batch(host, "link set eth0 address " + std::string(plan.host_mac) + "\n");

    sysctl(ns, {no_ipv6("br0"), no_ipv6("handset"), no_ipv6("host")});
    // The second host's addresses come and go in any order: without
    // promotion, releasing the first would take every later one with it.
    sysctl(host, {no_ipv6("eth0"), "net.ipv4.conf.eth0.promote_secondaries=1"});
    sysctl("", {no_ipv6(hs)});

    ip_batch(ns, "link set lo up\nlink set handset up\nlink set host up\nlink set br0 up\n");
    ip_batch(host, "link set lo up\nlink set eth0 up\n");
    ip_batch("", "link set " + hs + " up\n");
}

void remove_link(const NetPlan &plan) {
    // Whatever still runs in the link (servers, a test's commands, in.tftpd's
    // transfer children) goes first: a namespace outlives its deletion for
    // as long as a process is in it.
    for (const std::string ns : {plan.host_ns, plan.name}) {
        for (pid_t pid : pids_in_netns(ns)) kill(pid, SIGTERM);
        bool gone = wait_until([&] { return pids_in_netns(ns).empty(); }, 1000ms);
        if (!gone) {
            for (pid_t pid : pids_in_netns(ns)) kill(pid, SIGKILL);
            wait_until([&] { return pids_in_netns(ns).empty(); }, 2000ms);
        }
    }
    // Deleting the handset's end takes its peer, and with it the link, along.
    run({{"ip", "link", "del", plan.handset_if}});
    for (const std::string ns : {plan.host_ns, plan.name})
        if (file_exists("/run/netns/" + ns)) run_checked({{"ip", "netns", "del", ns}});
}

}  // namespace testbed::net
