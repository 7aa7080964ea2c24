// One link's servers: dnsmasq for DHCP and, separately, for DNS; on the LAN
// in.tftpd and the silent DNS server.
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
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

std::string in_state(const NetPlan &plan, const char *file) {
    return state_dir(plan) + "/" + file;
}

std::string joined(const std::vector<std::string> &items) {
    std::string out;
    for (const auto &i : items) out += "," + i;
    return out;
}

// The DHCP instance: no DNS (port 0), the link's bridge only. Options are
// forced into every answer, whether or not the client asked for them: a
// client that does not list 66 would otherwise find the TFTP server name in
// the header's sname field instead.
std::string dhcp_config(const NetPlan &plan, const DhcpOptions &o) {
    for (const auto &list : {o.routers, o.dns_servers, o.tftp_servers})
        for (const auto &a : list) check_address(a);
    if (o.lease_seconds < 120)
        throw std::runtime_error("dnsmasq grants no lease shorter than 120 s");
    check_address(o.pool_first);
    check_address(o.pool_last);
    if (!o.domain.empty()) check_name(o.domain);
    if (!o.tftp_server_name.empty()) check_name(o.tftp_server_name);
    if (!in_subnet(plan, o.pool_first) || !in_subnet(plan, o.pool_last))
        throw std::runtime_error("the DHCP pool must lie in " + std::string(plan.network) + "/" +
                                 std::to_string(plan.prefix));

    std::ostringstream c;
    c << "# " << plan.name << ": DHCP service, written by the test bed\n"
      << "port=0\ninterface=br0\nbind-interfaces\nuser=root\n"
      << "dhcp-authoritative\nlog-dhcp\n"
      << "dhcp-range=" << o.pool_first << "," << o.pool_last << "," << plan.netmask << ","
      << o.lease_seconds << "\n";
    // dnsmasq sends its own address as router and DNS server unless told
    // otherwise; an option without a value sends nothing.
    c << "dhcp-option=option:router" << joined(o.routers) << "\n"
      << "dhcp-option=option:dns-server" << joined(o.dns_servers) << "\n";
    if (!o.domain.empty()) c << "dhcp-option=option:domain-name," << o.domain << "\n";
    if (!o.tftp_server_name.empty()) c << "dhcp-option-force=66,\"" << o.tftp_server_name << "\"\n";
    if (!o.tftp_servers.empty()) c << "dhcp-option-force=150" << joined(o.tftp_servers) << "\n";
    if (!o.ping_check) c << "no-ping\n";
    c << "dhcp-leasefile=" << in_state(plan, "dhcp.leases") << "\n"
      << "pid-file=" << in_state(plan, "dhcp.pid") << "\n"
      << "log-facility=" << log_path(plan, "dhcp") << "\n";
    return c.str();
}

// The DNS instance: answers from its hosts file alone, forwards nothing, and
// calls every other name unknown (NXDOMAIN), whatever its domain.
std::string dns_config(const NetPlan &plan) {
    std::ostringstream c;
    c << "# " << plan.name << ": DNS service, written by the test bed\n"
      << "listen-address=" << plan.server << "\nbind-interfaces\nuser=root\n"
      << "no-resolv\nno-hosts\nlocal=/#/\nexpand-hosts\ndomain=" << plan.domain << "\n"
      << "addn-hosts=" << in_state(plan, "hosts") << "\n"
      << "log-queries\n"
      << "pid-file=" << in_state(plan, "dns.pid") << "\n"
      << "log-facility=" << log_path(plan, "dns") << "\n";
    return c.str();
}

// dnsmasq's first process returns once the daemon is ready (or failed, with
// the reason); the daemon writes its pid file.
void start_dnsmasq(const NetPlan &plan, const char *conf, const char *pid_file) {
    run_checked({{"dnsmasq", "--conf-file=" + in_state(plan, conf)}, plan.name});
    std::string pid = in_state(plan, pid_file);
    if (!wait_until([&] { return read_pid_file(pid) > 0; }))
        throw std::runtime_error(std::string("dnsmasq did not write ") + pid);
}

size_t count_of(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Rewrites the hosts file and has the DNS server read it again. It logs
// each reading, so the next look-up is sure to see the change.
void reload_hosts(const NetPlan &plan, const std::string &content) {
    pid_t pid = read_pid_file(in_state(plan, "dns.pid"));
    if (!alive(pid)) throw std::runtime_error(std::string(plan.name) + ": no DNS server runs");
    std::string reading = "read " + in_state(plan, "hosts");
    size_t before = count_of(read_file(log_path(plan, "dns")), reading);
    replace_file(in_state(plan, "hosts"), content);
    kill(pid, SIGHUP);
    if (!wait_until([&] { return count_of(read_file(log_path(plan, "dns")), reading) > before; }))
        throw std::runtime_error(std::string(plan.name) + ": the DNS server did not reload");
}

void start_tftpd(const NetPlan &plan) {
    mkdir(kTftpRoot, 0755);
    if (mount("tftp", kTftpRoot, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        throw std::runtime_error(std::string("cannot mount a fresh ") + kTftpRoot + ": " +
                                 strerror(errno));
    tftp_put(kTftpDeniedFile, "the server may not read this\n", true);

    // in.tftpd logs only to syslog: a sink of its own keeps its lines out of
    // the handset's journal.
    std::string sock = in_state(plan, "tftpd-log.sock");
    pid_t sink =
        start_daemon({{program("syslog-sink"), sock, log_path(plan, "tftpd")}}, "/dev/null");
    write_file(in_state(plan, "tftpd-sink.pid"), std::to_string(sink) + "\n");
    if (!wait_until([&] { return file_exists(sock); }))
        throw std::runtime_error("in.tftpd's syslog sink did not start");

    std::string pid = in_state(plan, "tftpd.pid");
    run_checked({{"in.tftpd", "--listen", "--address", std::string(plan.server) + ":69", "--secure",
                  "--user", "nobody", "--pidfile", pid, "-v", "-v", "-v", kTftpRoot},
                 plan.name,
                 sock});
    if (!wait_until([&] { return read_pid_file(pid) > 0; }))
        throw std::runtime_error("in.tftpd did not write " + pid);
}

void start_silent_dns(const NetPlan &plan) {
    std::string log = log_path(plan, "silent-dns");
    pid_t pid = start_daemon({{program("dns-silent"), plan.silent_dns, log}, plan.name}, log);
    write_file(in_state(plan, "silent-dns.pid"), std::to_string(pid) + "\n");
    if (!wait_until([&] { return read_file(log).find("listening ") != std::string::npos; }))
        throw std::runtime_error("the silent DNS server did not start: " + read_file(log));
}

}  // namespace

std::string state_dir(const NetPlan &plan) {
    return std::string("/run/testbed/net/") + plan.name;
}

std::string log_path(const NetPlan &plan, std::string_view server) {
    return std::string(kLogDir) + "/" + plan.name + "-" + std::string(server) + ".log";
}

void start_servers(const NetPlan &plan, const DhcpOptions &options) {
    write_file(in_state(plan, "dhcp.conf"), dhcp_config(plan, options));
    write_file(in_state(plan, "dns.conf"), dns_config(plan));
    write_file(in_state(plan, "hosts"), "");
    write_file(log_path(plan, "dhcp"), "");
    write_file(log_path(plan, "dns"), "");
    if (plan.silent_dns) write_file(log_path(plan, "silent-dns"), "");
    if (plan.tftp) write_file(log_path(plan, "tftpd"), "");

    start_dnsmasq(plan, "dns.conf", "dns.pid");
    if (options.start) start_dnsmasq(plan, "dhcp.conf", "dhcp.pid");
    if (plan.silent_dns) start_silent_dns(plan);
    if (plan.tftp) start_tftpd(plan);
}

void stop_servers(const NetPlan &plan) {
    // The rest of the servers run in the link's namespaces and go with them.
    stop_pid_file(in_state(plan, "tftpd-sink.pid"));
    if (plan.tftp) umount2(kTftpRoot, MNT_DETACH);
}

void dhcp_stop(const NetPlan &plan) {
    if (!is_up(plan)) throw std::runtime_error(std::string(plan.name) + " is down");
    stop_pid_file(in_state(plan, "dhcp.pid"));
}

void dhcp_start(const NetPlan &plan) {
    if (!is_up(plan)) throw std::runtime_error(std::string(plan.name) + " is down");
    if (dhcp_running(plan)) return;
    start_dnsmasq(plan, "dhcp.conf", "dhcp.pid");
}

bool dhcp_running(const NetPlan &plan) {
    return alive(read_pid_file(in_state(plan, "dhcp.pid")));
}

void dns_add(const NetPlan &plan, const std::string &name, const std::string &address) {
    check_name(name);
    check_address(address);
    reload_hosts(plan, read_file(in_state(plan, "hosts")) + address + " " + name + "\n");
}

void dns_remove(const NetPlan &plan, const std::string &name) {
    check_name(name);
    std::istringstream in(read_file(in_state(plan, "hosts")));
    std::string line, kept;
    while (std::getline(in, line))
        if (line.substr(line.find(' ') + 1) != name) kept += line + "\n";
    reload_hosts(plan, kept);
}

std::string tftp_put(const std::string &name, std::string_view content, bool denied) {
    bool ok = !name.empty() && name.front() != '/' && name.find("..") == std::string::npos;
    if (!ok) throw std::runtime_error("not a file name inside the TFTP folder: \"" + name + "\"");
    std::string path = std::string(kTftpRoot) + "/" + name;
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
        mkdir((std::string(kTftpRoot) + "/" + name.substr(0, slash)).c_str(), 0755);
    write_file(path, content, denied ? 0600 : 0644);
    if (!file_exists(path)) throw std::runtime_error("cannot write " + path);
    if (denied) {
        // The server (as "nobody") can open it, but tftpd-hpa serves only
        // what everyone may read: error 2, access violation. A file it
        // cannot open at all gets error 0 with the system's text instead.
        const passwd *nobody = getpwnam("nobody");
        if (!nobody || chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot give " + path + " to nobody");
    }
    return path;
}

}  // namespace testbed::net
