// The simulated handset's network: real links, real servers, all inside the
// sandbox's own network namespaces, so nothing a test sends can leave the
// machine.
//
// Two links lead out of the handset's namespace (the sandbox's own). Each is a
// veth pair whose handset end carries the handset's interface name and whose
// other end is a port of a bridge in the server's namespace; a second host,
// a namespace of its own, hangs on the same bridge and answers ARP for the
// addresses a test makes it hold.
//
//   handset                 server namespace                second host
//   tiwlan0 ---- veth ---- "handset" [br0 in "lan"] "host" ---- eth0 in "lan-host"
//   usb0    ---- veth ---- "handset" [br0 in "pc"]  "host" ---- eth0 in "pc-host"
//
// The numbering, all from 192.0.2.0/24 (TEST-NET-1; loopback keeps 127/8):
//
//   LAN  192.0.2.0/25, domain "lan.test"
//     192.0.2.1        the LAN's server (br0 in "lan"): DHCP, DNS, TFTP
//     192.0.2.2        a DNS server that takes every query and never answers
//     192.0.2.10-99    the DHCP pool
//     192.0.2.100-126  free: static addresses and held addresses of tests
//     192.0.2.127      broadcast
//   PC   192.0.2.128/25, domain "pc.test"
//     192.0.2.129      the PC (br0 in "pc"): DHCP, DNS
//     192.0.2.140-199  the DHCP pool
//     192.0.2.200-254  free: static addresses and held addresses of tests
//     192.0.2.255      broadcast
//
//   MAC addresses: tiwlan0 02:00:00:46:19:01, usb0 02:00:00:46:19:02; the
//   LAN's br0 02:00:00:00:01:01 and its second host 02:00:00:00:01:02; the
//   PC's br0 02:00:00:00:02:01 and its second host 02:00:00:00:02:02.
//
// The handset's ends come up without an address: the handset's DHCP client
// or client script gives them one (a test may assign one itself). No route
// leads anywhere but these two links.
//
// Servers are Debian's own: dnsmasq (one instance for DHCP, one for DNS, so
// either can stop alone) and tftpd-hpa's in.tftpd (LAN only). Their logs are
// files under /var/log/testbed/ (kLogDir), cleared when a link comes up and
// kept when it goes down:
//   lan-dhcp.log  lan-dns.log     dnsmasq's own log lines
//   lan-tftpd.log                 in.tftpd's syslog, in the journal format of
//                                 the sandbox's syslog sink (read it with
//                                 read_journal)
//   lan-silent-dns.log            one line per query the silent server took
//   pc-dhcp.log   pc-dns.log
//
// Tests bring up what they need with Lan and Pc; the objects take it down
// again, so every test of a binary starts from a bare handset. People and
// testbed/boot.d sections use the netbed tool (testbed/tools/netbed), which
// calls the functions at the end of this header.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One link's fixed numbering and names.
struct NetPlan {
    const char *name;        // "lan": also the server's namespace and the log prefix
    const char *host_ns;     // the second host's namespace
    const char *handset_if;  // the handset's end
    const char *handset_mac;
    const char *server;  // the server's address, on br0
    const char *server_mac;
    const char *host_mac;  // the second host's eth0
    const char *network;   // "192.0.2.0"
    int prefix;            // 25
    const char *netmask;   // "255.255.255.128"
    const char *broadcast;
    const char *pool_first;  // the default DHCP pool
    const char *pool_last;
    const char *domain;      // the DNS server's domain and the default DHCP domain
    const char *silent_dns;  // the never-answering DNS server, or nullptr
    bool tftp;               // in.tftpd serves kTftpRoot at the server's address
};

inline constexpr NetPlan kLan{
    .name = "lan",
    .host_ns = "lan-host",
    .handset_if = "tiwlan0",
    .handset_mac = "02:00:00:46:19:01",
    .server = "192.0.2.1",
    .server_mac = "02:00:00:00:01:01",
    .host_mac = "02:00:00:00:01:02",
    .network = "192.0.2.0",
    .prefix = 25,
    .netmask = "255.255.255.128",
    .broadcast = "192.0.2.127",
    .pool_first = "192.0.2.10",
    .pool_last = "192.0.2.99",
    .domain = "lan.test",
    .silent_dns = "192.0.2.2",
    .tftp = true,
};

inline constexpr NetPlan kPc{
    .name = "pc",
    .host_ns = "pc-host",
    .handset_if = "usb0",
    .handset_mac = "02:00:00:46:19:02",
    .server = "192.0.2.129",
    .server_mac = "02:00:00:00:02:01",
    .host_mac = "02:00:00:00:02:02",
    .network = "192.0.2.128",
    .prefix = 25,
    .netmask = "255.255.255.128",
    .broadcast = "192.0.2.255",
    .pool_first = "192.0.2.140",
    .pool_last = "192.0.2.199",
    .domain = "pc.test",
    .silent_dns = nullptr,
    .tftp = false,
};

// The folder in.tftpd serves (a fresh tmpfs while the LAN is up), and the
// file in it that the server may not read: it answers a request for it with
// TFTP error 2 (access violation).
inline constexpr char kTftpRoot[] = "/srv/tftp";
inline constexpr char kTftpDeniedFile[] = "denied.txt";
inline constexpr char kLogDir[] = "/var/log/testbed";

// What the link's DHCP server hands out. Start from dhcp_defaults(plan) and
// change fields; an empty text or list leaves that option out of the offer.
struct DhcpOptions {
    bool start = true;  // run the DHCP service once the link is up
    std::string pool_first, pool_last;
    unsigned lease_seconds = 3600;          // dnsmasq never grants less than 120
    std::vector<std::string> routers;       // option 3
    std::vector<std::string> dns_servers;   // option 6
    std::string domain;                     // option 15
    std::string tftp_server_name;           // option 66, a text
    std::vector<std::string> tftp_servers;  // option 150, addresses
    bool ping_check = false;                // dnsmasq pings an address before offering it
};

// The plan's pool, routers and DNS server its own server, its domain, and
// on the LAN its server as TFTP server by name (66) and address (150).
DhcpOptions dhcp_defaults(const NetPlan &plan);

// A program's outcome: exit status (128 + signal when killed, 127 when it
// could not be started, -1 when it outlived its time) and everything it
// wrote on standard output and standard error, in order.
struct CommandResult {
    int status = -1;
    std::string output;
    bool ok() const { return status == 0; }
};

// Runs argv (argv[0] found on PATH or in /usr/sbin, /sbin) with its output
// captured, in the named network namespace ("" for the handset's own, or
// "lan", "lan-host", "pc", "pc-host"), as `ip netns exec` would. input, when
// given, is its standard input; otherwise it reads /dev/null.
CommandResult run_command(const std::vector<std::string> &argv, const std::string &netns = "",
                          Duration timeout = 30000ms, std::string_view input = {});

// One link, up while the object lives: namespaces, veth pair and bridge, the
// second host, and the servers. The constructor throws std::runtime_error
// with the reason when the link cannot come up; the destructor stops every
// process left in the link's namespaces and removes them and the handset's
// interface.
class NetLink {
  public:
    NetLink(const NetLink &) = delete;
    NetLink &operator=(const NetLink &) = delete;
    ~NetLink();

    const NetPlan &plan() const { return plan_; }

    // Gives the handset's end an address of the link's subnet ("192.0.2.100").
    void assign(const std::string &address) const;

    // Stops the DHCP service (a client then gets no answer) and starts it
    // again with the same options and leases.
    void dhcp_stop() const;
    void dhcp_start() const;
    bool dhcp_running() const;
    // The leases dnsmasq granted, as its lease file lists them.
    std::string dhcp_leases() const;

    // A name the DNS server answers with an A record (also as
    // NAME.domain); removing it makes the name unknown again.
    void dns_add(const std::string &name, const std::string &address) const;
    void dns_remove(const std::string &name) const;

    // The second host takes the address and answers ARP for it (and ping),
    // or gives it up again. Holding twice, or releasing what is not held,
    // changes nothing.
    void hold(const std::string &address) const;
    void release(const std::string &address) const;
    std::vector<std::string> held() const;

    // A command in the server's namespace, or in the second host's.
    CommandResult run(const std::vector<std::string> &argv) const;
    CommandResult run_on_host(const std::vector<std::string> &argv) const;

    // The log files of the link's servers (see the top of this header).
    std::string dhcp_log() const;
    std::string dns_log() const;

  protected:
    NetLink(const NetPlan &plan, const DhcpOptions &options);

  private:
    const NetPlan &plan_;
};

// The LAN behind tiwlan0, with its TFTP server and the silent DNS server.
class Lan : public NetLink {
  public:
    Lan() : Lan(dhcp_defaults(kLan)) {}
    explicit Lan(const DhcpOptions &options) : NetLink(kLan, options) {}

    enum class Access { readable, denied };
    // Puts a file into the TFTP folder; a denied one is refused by the
    // server with error 2. Returns its path.
    std::string tftp_put(const std::string &name, std::string_view content,
                         Access access = Access::readable) const;
    // in.tftpd's syslog lines, and the queries the silent DNS server took.
    std::vector<LogEntry> tftpd_log() const;
    std::string silent_dns_log() const;
};

// The PC behind usb0.
class Pc : public NetLink {
  public:
    Pc() : Pc(dhcp_defaults(kPc)) {}
    explicit Pc(const DhcpOptions &options) : NetLink(kPc, options) {}
};

// Lan or Pc, for tests that run the same case on either link.
std::unique_ptr<NetLink> bring_up(const NetPlan &plan);
std::unique_ptr<NetLink> bring_up(const NetPlan &plan, const DhcpOptions &options);

// Points the handset's resolver (/etc/resolv.conf, the sandbox's
// copy-on-write one) at the given DNS servers while the object lives, with
// a short time-out so a silent server fails a look-up quickly; the file
// before it comes back afterwards. One at a time.
class Resolver {
  public:
    explicit Resolver(const std::vector<std::string> &servers, const std::string &search = "",
                      int timeout_seconds = 1, int attempts = 1);
    ~Resolver();
    Resolver(const Resolver &) = delete;
    Resolver &operator=(const Resolver &) = delete;
};

// What the classes above and the netbed tool are made of. Each throws
// std::runtime_error with the reason on failure.
namespace net {

std::string log_path(const NetPlan &plan, std::string_view server);  // "dhcp", "dns", ...
const NetPlan *plan_named(std::string_view name);                    // "lan", "pc" or nullptr
const NetPlan *plan_for_address(const std::string &address);         // by subnet, or nullptr

void up(const NetPlan &plan, const DhcpOptions &options);
void down(const NetPlan &plan);  // whatever of it exists; fine when already down
bool is_up(const NetPlan &plan);

void dhcp_stop(const NetPlan &plan);
void dhcp_start(const NetPlan &plan);
bool dhcp_running(const NetPlan &plan);
void dns_add(const NetPlan &plan, const std::string &name, const std::string &address);
void dns_remove(const NetPlan &plan, const std::string &name);
void hold(const NetPlan &plan, const std::string &address);
void release(const NetPlan &plan, const std::string &address);
std::vector<std::string> held(const NetPlan &plan);
std::string tftp_put(const std::string &name, std::string_view content, bool denied);

void set_resolver(const std::vector<std::string> &servers, const std::string &search,
                  int timeout_seconds, int attempts);
void restore_resolver();  // the file as it was before the first set_resolver

// A person's view of both links: what is up, the addresses, the servers.
std::string status();

}  // namespace net

}  // namespace testbed
