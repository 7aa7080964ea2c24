// netbed: the simulated handset's network, for people and for
// testbed/boot.d sections, inside testbed/sandbox. The same functions the
// tests' Lan and Pc objects use (testbed/lib/network.h, where the numbering
// is), without the objects: what `up` starts stays up until `down`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testbed/lib/net_process.h"
#include "testbed/lib/network.h"

namespace {

using testbed::NetPlan;
using Args = std::vector<std::string>;

// Each run carries out one command: main picks it by its first word and hands the remaining words
// to a function, which calls testbed::net to do the work. Most of these functions first pull the
// options out of their own copy of the words, so that what is left can be counted and read by
// position. Failure has two routes: a malformed command line ends the process in usage() with
// status 2, while a bad name or value is thrown as an exception, which main prints before
// returning 1.
constexpr char kUsage[] =
    "usage: netbed COMMAND ...   (inside testbed/sandbox)\n"
    "  up [LINK...] [OPTION...]     bring links up (lan, pc; default both)\n"
    "      --no-dhcp  --lease SECONDS  --pool FIRST,LAST  --routers A,B  --dns A,B\n"
    "      --domain NAME  --tftp-name NAME  --tftp-servers A,B  --ping-check\n"
    "      (an empty value leaves that DHCP option out)\n"
    "  down [LINK...]               take links down (default both)\n"
    "  status                       what is up, the addresses, the servers\n"
    "  hold ADDRESS... [--on LINK]  the link's second host answers ARP for them\n"
    "  release ADDRESS... [--on LINK]\n"
    "  dhcp stop|start [LINK]       stop or restart a link's DHCP service (default lan)\n"
    "  dns add NAME ADDRESS [--on LINK] | dns remove NAME [--on LINK]\n"
    "  tftp put NAME FILE [--denied]   copy FILE (- for standard input) into the TFTP folder\n"
    "  resolv lan|pc|silent|ADDRESS... [--search DOMAINS] [--timeout S] [--attempts N]\n"
    "  resolv restore               the handset's /etc/resolv.conf as it was\n"
    "  exec NAMESPACE COMMAND...    run in lan, lan-host, pc, pc-host or handset\n";

// Since this never returns, callers need no return after it, and functions that return a reference
// or a value can end a branch here. It leaves through exit(), so main's catch block has no part in
// it.
[[noreturn]] void usage() {
    fputs(kUsage, stderr);
    exit(2);
}

// Turns a failed lookup into an exception, so callers can use the plan without a null check.
const NetPlan &link_named(const std::string &name) {
    const NetPlan *p = testbed::net::plan_named(name);
    if (!p) throw std::runtime_error("no link \"" + name + "\" (lan or pc)");
    return *p;
}

// Drops empty pieces: "a,,b," gives {a, b}, and "" gives an empty list. That is how an empty value
// for --routers, --dns or --tftp-servers clears the default list.
std::vector<std::string> split_list(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

unsigned number(const std::string &text, const char *what, unsigned low, unsigned high) {
    char *end = nullptr;
    unsigned long n = strtoul(text.c_str(), &end, 10);
    // The empty test is needed because strtoul stops at once on "", where *end is already '\0'.
    // Trailing text such as "5s" fails on *end. "-1" wraps round to a huge value, and so fails the
    // upper bound.
    if (text.empty() || *end != '\0' || n < low || n > high)
        throw std::runtime_error(std::string(what) + " takes a number from " + std::to_string(low) +
                                 " to " + std::to_string(high) + ", not \"" + text + "\"");
    return static_cast<unsigned>(n);
}

// Takes "--name VALUE" out of args; returns whether it was there.
bool take_option(Args &args, const std::string &name, std::string &value) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        // An option in last place has no value to take.
        if (i + 1 >= args.size()) usage();
        value = args[i + 1];
        // Removes the name and its value together. Only the first occurrence goes; a repeated
        // option stays in args for the caller to meet as an ordinary word.
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return false;
}

bool take_flag(Args &args, const std::string &name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        args.erase(args.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

std::vector<const NetPlan *> links_or_both(const Args &args) {
    std::vector<const NetPlan *> out;
    for (const auto &a : args) {
        // Known options were taken out earlier, so a leading "--" here means an unknown or
        // repeated one. It gets the usage text rather than a complaint about a link of that name.
        if (a.rfind("--", 0) == 0) usage();
        out.push_back(&link_named(a));
    }
    if (out.empty()) out = {&testbed::kLan, &testbed::kPc};
    return out;
}

// The link an address belongs to, unless --on names one.
const NetPlan &link_of(Args &args, const std::string &address) {
    // Taking --on also removes it from the args passed in, so a second call with the same args
    // would no longer see it.
    std::string on;
    if (take_option(args, "--on", on)) return link_named(on);
    const NetPlan *p = testbed::net::plan_for_address(address);
    if (!p) throw std::runtime_error(address + " is on neither link: say --on lan or --on pc");
    return *p;
}

// The DHCP options `up` was given, laid over each link's defaults.
struct DhcpChanges {
    bool no_dhcp = false, ping_check = false;
    // An unset optional keeps the link's default, whereas one set to an empty string replaces it.
    std::optional<std::string> lease, pool, routers, dns, domain, tftp_name, tftp_servers;

    // Strips its options from the caller's args, leaving only link names behind.
    explicit DhcpChanges(Args &args) {
        no_dhcp = take_flag(args, "--no-dhcp");
        ping_check = take_flag(args, "--ping-check");
        const std::pair<const char *, std::optional<std::string> *> named[] = {
            {"--lease", &lease},
            {"--pool", &pool},
            {"--routers", &routers},
            {"--dns", &dns},
            {"--domain", &domain},
            {"--tftp-name", &tftp_name},
            {"--tftp-servers", &tftp_servers}};
        for (auto [name, field] : named) {
            std::string v;
            if (take_option(args, name, v)) *field = v;
        }
    }

    // Values are checked here and not in the constructor. It runs before the link is brought up,
    // so a bad --lease or --pool throws with no link touched.
    testbed::DhcpOptions for_link(const NetPlan &plan) const {
        testbed::DhcpOptions o = testbed::dhcp_defaults(plan);
        o.start = !no_dhcp;
        o.ping_check = ping_check;
        if (lease) o.lease_seconds = number(*lease, "--lease", 120, 31536000);
        if (pool) {
            auto ends = split_list(*pool);
            // Exactly two ends must remain after empty pieces are dropped, so "A," is refused.
            if (ends.size() != 2) throw std::runtime_error("--pool FIRST,LAST");
            o.pool_first = ends[0];
            o.pool_last = ends[1];
        }
        if (routers) o.routers = split_list(*routers);
        if (dns) o.dns_servers = split_list(*dns);
        if (domain) o.domain = *domain;
        if (tftp_name) o.tftp_server_name = *tftp_name;
        if (tftp_servers) o.tftp_servers = split_list(*tftp_servers);
        return o;
    }
};

void up(Args args) {
    // Must come before links_or_both, which would reject the DHCP options if they were still in
    // args.
    DhcpChanges changes(args);
    for (const NetPlan *plan : links_or_both(args)) {
        testbed::net::up(*plan, changes.for_link(*plan));
        printf("%s is up\n", plan->name);
    }
}

void hold_or_release(Args args, bool hold) {
    std::string on;
    bool has_on = take_option(args, "--on", on);
    if (args.empty()) usage();
    for (const auto &address : args) {
        // link_of consumes the --on pair, so each address gets a fresh copy. Without --on the list
        // is empty and the address itself decides the link. Addresses are handled in turn: if one
        // matches no link, those before it have already been done.
        Args where = has_on ? Args{"--on", on} : Args{};
        const NetPlan &plan = link_of(where, address);
        if (hold)
            testbed::net::hold(plan, address);
        else
            testbed::net::release(plan, address);
    }
}

void dhcp(const Args &args) {
    if (args.empty() || args.size() > 2) usage();
    const NetPlan &plan = args.size() == 2 ? link_named(args[1]) : testbed::kLan;
    if (args[0] == "stop")
        testbed::net::dhcp_stop(plan);
    else if (args[0] == "start")
        testbed::net::dhcp_start(plan);
    else
        usage();
}

void dns(Args args) {
    std::string on = "lan";
    // Leaves "lan" in place when --on is absent. The link is not worked out from the address, as
    // "remove" is given none.
    take_option(args, "--on", on);
    const NetPlan &plan = link_named(on);
    if (args.size() == 3 && args[0] == "add")
        testbed::net::dns_add(plan, args[1], args[2]);
    else if (args.size() == 2 && args[0] == "remove")
        testbed::net::dns_remove(plan, args[1]);
    else
        usage();
}

void tftp(Args args) {
    // Taken out first so that the count below is the same with or without --denied.
    bool denied = take_flag(args, "--denied");
    if (args.size() != 3 || args[0] != "put") usage();
    std::string content;
    if (args[2] == "-") {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) content.append(buf, n);
    } else {
        if (!testbed::file_exists(args[2])) throw std::runtime_error("no file " + args[2]);
        content = testbed::read_file(args[2]);
    }
    printf("%s\n", testbed::net::tftp_put(args[1], content, denied).c_str());
}

void resolv(Args args) {
    std::string search, timeout = "1", attempts = "1";
    take_option(args, "--search", search);
    take_option(args, "--timeout", timeout);
    take_option(args, "--attempts", attempts);
    if (args.empty()) usage();
    if (args.size() == 1 && args[0] == "restore") return testbed::net::restore_resolver();
    std::vector<std::string> servers;
    for (const auto &a : args) {
        if (a == "lan" || a == "pc") {
            servers.push_back(link_named(a).server);
            // The first link named supplies the search domain unless --search gave one: "resolv pc
            // lan" searches pc's domain but lists both servers, in that order.
            if (search.empty()) search = link_named(a).domain;
        } else if (a == "silent") {
            servers.push_back(testbed::kLan.silent_dns);
        } else {
            // Any other word is passed on as typed, with no check here that it is an address.
            servers.push_back(a);
        }
    }
    // Both numbers are checked while the arguments are evaluated, so one out of range throws
    // before the resolver is changed.
    testbed::net::set_resolver(servers, search, number(timeout, "--timeout", 1, 30),
                               number(attempts, "--attempts", 1, 5));
}

[[noreturn]] void exec_in(const Args &args) {
    if (args.size() < 2) usage();
    // The handset is represented by an empty namespace name. Words after the first are not
    // searched for options, so a "--on" among them reaches the command itself.
    std::string ns = args[0] == "handset" ? "" : args[0];
    if (!ns.empty() && ns != "lan" && ns != "lan-host" && ns != "pc" && ns != "pc-host") usage();
    testbed::net::exec_in({Args(args.begin() + 1, args.end()), ns});
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) usage();
    std::string command = argv[1];
    Args args(argv + 2, argv + argc);
    // Answered before the sandbox check, so help can be read anywhere.
    if (command == "help" || command == "--help" || command == "-h") {
        fputs(kUsage, stdout);
        return 0;
    }
    // The network's names and ports are the handset's: never on the machine
    // outside the sandbox.
    if (!testbed::in_sandbox()) {
        fprintf(stderr, "netbed: run me inside testbed/sandbox\n");
        return 2;
    }
    try {
        if (command == "up") {
            up(args);
        } else if (command == "down") {
            for (const NetPlan *plan : links_or_both(args)) testbed::net::down(*plan);
        } else if (command == "status") {
            if (!args.empty()) usage();
            fputs(testbed::net::status().c_str(), stdout);
        } else if (command == "hold" || command == "release") {
            hold_or_release(args, command == "hold");
        } else if (command == "dhcp") {
            dhcp(args);
        } else if (command == "dns") {
            dns(args);
        } else if (command == "tftp") {
            tftp(args);
        } else if (command == "resolv") {
            resolv(args);
        } else if (command == "exec") {
            exec_in(args);
        } else {
            usage();
        }
    } catch (const std::exception &e) {
        fprintf(stderr, "netbed: %s\n", e.what());
        return 1;
    }
    return 0;
}
