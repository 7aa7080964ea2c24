// The links themselves: what is there while a Lan or Pc lives, that nothing
// is left when it goes, what it refuses, and the netbed tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "testbed/lib/network.h"

namespace {

using testbed::run_command;

// Joins the link line and the IPv4 address line, each printed on one line because of -o. An
// interface without an IPv4 address adds nothing in the second half, so a missing " inet " means a
// bare interface. An empty netns looks at the handset's own side.
std::string ip_of(const std::string &interface, const std::string &netns = "") {
    return run_command({"ip", "-o", "link", "show", "dev", interface}, netns).output +
           run_command({"ip", "-o", "-4", "addr", "show", "dev", interface}, netns).output;
}

// The mount point is the second field of each line, with a blank on both sides. Searching with
// both blanks keeps "/a" from matching a mount on "/a/b".
bool mounted(const char *path) {
    return testbed::read_file("/proc/self/mounts").find(std::string(" ") + path + " ") !=
           std::string::npos;
}

TEST(NetworkLink, HandsetEndsComeUpBareAndEverythingGoesWithTheObjects) {
    {
        testbed::Lan lan;
        testbed::Pc pc;
        for (const auto *plan : {&testbed::kLan, &testbed::kPc}) {
            std::string link = ip_of(plan->handset_if);
            EXPECT_NE(link.find("state UP"), std::string::npos) << link;
            EXPECT_NE(link.find(std::string("link/ether ") + plan->handset_mac), std::string::npos);
            // The blanks around the word keep an "inet6" entry from counting as an IPv4 address.
            EXPECT_EQ(link.find(" inet "), std::string::npos) << "no address of its own: " << link;
            EXPECT_TRUE(testbed::net::is_up(*plan));
            // The server's address sits on br0 inside the namespace named after the plan, so this
            // look needs the second argument.
            EXPECT_NE(ip_of("br0", plan->name).find(std::string("inet ") + plan->server + "/25"),
                      std::string::npos);
        }
        // Nothing routes anywhere but the two links.
        std::string routes = run_command({"ip", "-4", "route", "show"}).output;
        // The kernel adds a route for a network when an interface gets an address in it. Both
        // handset ends are still bare, so the table must be completely empty.
        EXPECT_EQ(routes, "") << routes;
        EXPECT_TRUE(mounted(testbed::kTftpRoot));
        // Shows that processes do run in the namespace while the link is up, so that finding none
        // afterwards means they were stopped.
        EXPECT_NE(run_command({"ip", "netns", "pids", "lan"}).output, "");
    }
    for (const char *name : {"tiwlan0", "usb0"})
        EXPECT_NE(run_command({"ip", "link", "show", "dev", name}).status, 0) << name;
    // ip keeps one file in this folder for each named namespace, so a missing file means a missing
    // name.
    for (const char *ns : {"lan", "lan-host", "pc", "pc-host"})
        EXPECT_FALSE(testbed::file_exists(std::string("/run/netns/") + ns)) << ns;
    EXPECT_FALSE(mounted(testbed::kTftpRoot));
    EXPECT_FALSE(testbed::file_exists("/run/testbed/net/lan"));
    // No server outlives its link: in.tftpd's sink ran in the handset's
    // namespace, everything else in the link's.
    EXPECT_EQ(run_command({"pgrep", "-x", "dnsmasq"}).output, "");
    EXPECT_EQ(run_command({"pgrep", "-x", "in.tftpd"}).output, "");
    // With -x pgrep compares the process name, with -f the whole command line. The sink is found
    // by the log file it is given, and pgrep never reports itself.
    EXPECT_EQ(run_command({"pgrep", "-f", "lan-tftpd.log"}).output, "");
}

TEST(NetworkLink, NextLinkStartsFresh) {
    {
        testbed::Lan lan;
        // This and the calls after it leave one trace each: a file, a held address, a DNS name
        // and, through udhcpc, a lease. The second Lan is then checked for them.
        lan.tftp_put("left.txt", "left over");
        lan.hold("192.0.2.100");
        lan.dns_add("old", "192.0.2.9");
        lan.assign("192.0.2.101");
        // -q ends udhcpc once it has a lease and -n makes it fail if it gets none. With /bin/true
        // as its script the lease is taken but never applied to tiwlan0.
        ASSERT_EQ(run_command({"busybox", "udhcpc", "-i", "tiwlan0", "-q", "-n", "-s", "/bin/true"})
                      .status,
                  0);
        // Without a lease here, the empty list checked on the second Lan would prove nothing.
        EXPECT_NE(lan.dhcp_leases(), "");
    }
    testbed::Lan lan;
    EXPECT_FALSE(testbed::file_exists("/srv/tftp/left.txt"));
    // The denied file belongs to every fresh start, so an empty folder would be as wrong as one
    // with left.txt in it.
    EXPECT_TRUE(testbed::file_exists(std::string("/srv/tftp/") + testbed::kTftpDeniedFile));
    EXPECT_TRUE(lan.held().empty());
    EXPECT_EQ(lan.dhcp_leases(), "");
    EXPECT_EQ(lan.dns_log().find("old"), std::string::npos);
    EXPECT_EQ(ip_of("tiwlan0").find(" inet "), std::string::npos);
}

TEST(NetworkLink, RefusesWhatWouldReachACommandOrAConfiguration) {
    testbed::Lan lan;
    const std::pair<const char *, std::function<void()>> refused[] = {
        {"hold, not an address", [&] { lan.hold("192.0.2.100/0"); }},
        {"hold, an option", [&] { lan.hold("-h"); }},
        {"assign, extra words", [&] { lan.assign("192.0.2.100 dev lo"); }},
        {"dns name with a newline", [&] { lan.dns_add("a\n192.0.2.1 b", "192.0.2.1"); }},
        {"dns name with a blank", [&] { lan.dns_add("a b", "192.0.2.1"); }},
        {"dns address", [&] { lan.dns_add("a", "192.0.2.300"); }},
        {"tftp file outside the folder", [&] { lan.tftp_put("../etc/passwd", "x"); }},
        {"tftp file by absolute path", [&] { lan.tftp_put("/etc/passwd", "x"); }},
        {"second LAN", [] { testbed::Lan again; }},
    };
    for (const auto &[what, call] : refused) EXPECT_THROW(call(), std::runtime_error) << what;
    // The refused second LAN took nothing of the first down.
    EXPECT_TRUE(lan.dhcp_running());
    // The second Lan has to notice the first before it changes or cleans up anything, since both
    // use the same names for interfaces and namespaces.
    EXPECT_TRUE(testbed::net::is_up(testbed::kLan));
}

TEST(NetworkLink, FailedBringUpLeavesNothingBehind) {
    const std::pair<const char *, void (*)(testbed::DhcpOptions &)> bad[] = {
        {"pool outside the link", [](testbed::DhcpOptions &o) { o.pool_first = "192.0.2.130"; }},
        {"router not an address", [](testbed::DhcpOptions &o) { o.routers = {"gateway"}; }},
        {"option 66 with a quote", [](testbed::DhcpOptions &o) { o.tftp_server_name = "a\"b"; }},
        {"lease below dnsmasq's floor", [](testbed::DhcpOptions &o) { o.lease_seconds = 60; }},
        {"domain with an empty label", [](testbed::DhcpOptions &o) { o.domain = "lan..test"; }},
    };
    for (const auto &[what, change] : bad) {
        // Starts from the defaults in every round, so that exactly one setting is bad and a throw
        // can be put down to it.
        testbed::DhcpOptions options = testbed::dhcp_defaults(testbed::kLan);
        change(options);
        // When the constructor throws, ~Lan does not run. Whatever was already set up has to be
        // undone before the exception leaves, and the checks below also confirm that the next
        // round starts with the link down.
        EXPECT_THROW(testbed::Lan lan(options), std::runtime_error) << what;
        EXPECT_FALSE(testbed::net::is_up(testbed::kLan)) << what;
        EXPECT_NE(run_command({"ip", "link", "show", "dev", "tiwlan0"}).status, 0) << what;
        EXPECT_FALSE(mounted(testbed::kTftpRoot)) << what;
    }
}

// The tool people and boot sections use: the same network, by command.
TEST(NetbedTool, DrivesTheNetworkFromTheCommandLine) {
    std::string netbed = testbed::program("netbed");
    // Each call is a process of its own, so anything one command leaves for the next must live in
    // the system or in files, not in memory. args is a copy, which makes the insertion harmless to
    // the caller.
    auto nb = [&](std::vector<std::string> args) {
        args.insert(args.begin(), netbed);
        return run_command(args);
    };
    // An ASSERT, because nothing further down makes sense without the link. The later checks are
    // EXPECTs, so the test still reaches "down" when one of them fails.
    ASSERT_EQ(nb({"up", "lan", "--lease", "900", "--tftp-servers", "192.0.2.1,192.0.2.3"}).status,
              0);
    EXPECT_TRUE(testbed::net::is_up(testbed::kLan));
    EXPECT_FALSE(testbed::net::is_up(testbed::kPc));
    EXPECT_NE(nb({"up", "lan"}).status, 0) << "already up";

    EXPECT_EQ(nb({"hold", "192.0.2.100"}).status, 0);
    EXPECT_EQ(nb({"dns", "add", "tftp1", "192.0.2.77"}).status, 0);
    EXPECT_EQ(nb({"dhcp", "stop"}).status, 0);
    // Taken while DHCP is stopped and before it is started again, so one output shows the held
    // address, the DNS name, the stopped server and the link that is down.
    std::string status = nb({"status"}).output;
    EXPECT_NE(status.find("holds 192.0.2.100"), std::string::npos) << status;
    EXPECT_NE(status.find("192.0.2.77 tftp1"), std::string::npos) << status;
    EXPECT_NE(status.find("DHCP        stopped"), std::string::npos) << status;
    EXPECT_NE(status.find("pc: down"), std::string::npos) << status;
    EXPECT_EQ(nb({"dhcp", "start"}).status, 0);
    EXPECT_TRUE(testbed::net::dhcp_running(testbed::kLan));
    // Read after the stop and start, so this also shows that the servers given to "up" still hold
    // then, both in one option and in the order given.
    EXPECT_NE(testbed::read_file("/run/testbed/net/lan/dhcp.conf")
                  .find("dhcp-option-force=150,192.0.2.1,192.0.2.3"),
              std::string::npos);

    auto in_lan = nb({"exec", "lan", "ip", "-o", "-4", "addr", "show", "dev", "br0"});
    EXPECT_NE(in_lan.output.find("192.0.2.1/25"), std::string::npos) << in_lan.output;
    // The address taken by "hold" lives in lan-host, a namespace apart from the one with the
    // server's br0, so it acts as another machine on the link.
    auto on_host = nb({"exec", "lan-host", "ip", "-o", "-4", "addr"});
    EXPECT_NE(on_host.output.find("192.0.2.100/25"), std::string::npos) << on_host.output;

    // "-" takes the content from standard input, which is the last argument of run_command. The
    // tool prints the path it wrote.
    auto put = run_command({netbed, "tftp", "put", "x.txt", "-"}, "", testbed::Duration(5000),
                           "by the tool\n");
    EXPECT_EQ(put.output, "/srv/tftp/x.txt\n");
    EXPECT_EQ(testbed::read_file("/srv/tftp/x.txt"), "by the tool\n");

    EXPECT_EQ(nb({"resolv", "lan"}).status, 0);
    EXPECT_NE(testbed::read_file("/etc/resolv.conf").find("nameserver 192.0.2.1\nsearch lan.test"),
              std::string::npos);
    // The tool's change to /etc/resolv.conf outlasts the command, so it has to be taken back
    // before another test looks names up.
    EXPECT_EQ(nb({"resolv", "restore"}).status, 0);

    EXPECT_EQ(nb({"hold", "10.0.0.1"}).status, 1) << "on neither link";
    // Status 2 is for a command the tool does not know, 1 for a known one that fails, like the
    // hold above.
    EXPECT_EQ(nb({"frobnicate"}).status, 2);
    EXPECT_EQ(nb({"down"}).status, 0);
    EXPECT_FALSE(testbed::net::is_up(testbed::kLan));
    EXPECT_EQ(nb({"down"}).status, 0) << "down twice is fine";
}

TEST(NetbedTool, RefusesToRunOutsideTheSandbox) {
    // env -u takes the variable away from this one child only; the test's own environment keeps
    // it.
    auto r =
        run_command({"/usr/bin/env", "-u", "TESTBED_SANDBOX", testbed::program("netbed"), "up"});
    EXPECT_EQ(r.status, 2);
    // An unknown command also ends with 2, so the text is needed to tell that this was the sandbox
    // check.
    EXPECT_NE(r.output.find("inside testbed/sandbox"), std::string::npos) << r.output;
    EXPECT_FALSE(testbed::net::is_up(testbed::kLan));
}

}  // namespace
