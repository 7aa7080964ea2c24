// The links' DHCP servers, as the real busybox udhcpc sees them from the
// handset's interfaces.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/testbed/udhcpc_lease.h"

namespace {

using nettest::get_lease;
using nettest::Lease;
using testbed::DhcpOptions;
using testbed::NetPlan;

bool in_pool(const std::string &ip, int first, int last) {
    int last_octet = std::stoi(ip.substr(ip.rfind('.') + 1));
    return ip.rfind("192.0.2.", 0) == 0 && last_octet >= first && last_octet <= last;
}

// The parameter is a pointer to the shared plan, not a copy, so a test can tell the links apart by
// address.
class DhcpOnEachLink : public testing::TestWithParam<const NetPlan *> {};

INSTANTIATE_TEST_SUITE_P(Links, DhcpOnEachLink, testing::Values(&testbed::kLan, &testbed::kPc),
                         [](const auto &info) { return std::string(info.param->name); });

TEST_P(DhcpOnEachLink, LeaseCarriesTheLinksOptions) {
    const NetPlan &plan = *GetParam();
    auto link = testbed::bring_up(plan, testbed::dhcp_defaults(plan));
    Lease lease = get_lease(plan.handset_if);
    ASSERT_EQ(lease.status, 0) << lease.output;

    bool lan = &plan == &testbed::kLan;
    // The two pools do not overlap, so an address from the other link's server would fail here.
    EXPECT_TRUE(in_pool(lease.at("ip"), lan ? 10 : 140, lan ? 99 : 199)) << lease.at("ip");
    EXPECT_EQ(lease.at("subnet"), "255.255.255.128");
    EXPECT_EQ(lease.at("router"), plan.server);
    EXPECT_EQ(lease.at("dns"), plan.server);
    EXPECT_EQ(lease.at("serverid"), plan.server);
    EXPECT_EQ(lease.at("domain"), plan.domain);
    EXPECT_EQ(lease.at("lease"), "3600");
    // The TFTP server by name (66, udhcpc's "tftp") and by address (150),
    // sent although udhcpc did not ask for either.
    EXPECT_EQ(lease.at("tftp"), lan ? "192.0.2.1" : "(absent)");
    // Option 150 is compared as raw hex, four bytes an address: c0000201 is 192.0.2.1. The PC link
    // must send neither option.
    EXPECT_EQ(lease.at("opt150"), lan ? "c0000201" : "(absent)");

    // The server granted it to the handset's interface, by its MAC.
    EXPECT_NE(link->dhcp_leases().find(std::string(plan.handset_mac) + " " + lease.at("ip")),
              std::string::npos)
        << link->dhcp_leases();
    EXPECT_NE(link->dhcp_log().find("DHCPACK(br0) " + lease.at("ip")), std::string::npos);
}

// A test chooses what the LAN's server hands out.
struct OptionsCase {
    const char *name;
    // A plain function pointer is enough, as the lambdas below capture nothing. It changes the
    // defaults in place, so whatever a case leaves alone keeps its default.
    void (*change)(DhcpOptions &);
    std::map<std::string, std::string> expected;  // "(absent)": not in the lease
};

const OptionsCase kOptionsCases[] = {
    {"TwoTftpServersAndAName",
     [](DhcpOptions &o) {
         // The name goes out in option 66, while both addresses go into option 150 one after the
         // other: c0000201, then c0000203.
         o.tftp_servers = {"192.0.2.1", "192.0.2.3"};
         o.tftp_server_name = "tftp.lan.test";
     },
     {{"tftp", "tftp.lan.test"}, {"opt150", "c0000201c0000203"}}},
    {"NoTftpOptions",
     [](DhcpOptions &o) {
         o.tftp_servers.clear();
         o.tftp_server_name.clear();
     },
     {{"tftp", "(absent)"}, {"opt150", "(absent)"}}},
    {"SeveralRoutersAndDnsServers",
     [](DhcpOptions &o) {
         // The client gives a list as one string, parted by spaces, in the order set here.
         o.routers = {"192.0.2.1", "192.0.2.4"};
         o.dns_servers = {"192.0.2.1", "192.0.2.2", "192.0.2.5"};
     },
     {{"router", "192.0.2.1 192.0.2.4"}, {"dns", "192.0.2.1 192.0.2.2 192.0.2.5"}}},
    {"NoRouterNoDnsNoDomain",
     [](DhcpOptions &o) {
         // An emptied setting must leave its option out of the lease altogether, not send it
         // empty.
         o.routers.clear();
         o.dns_servers.clear();
         o.domain.clear();
     },
     {{"router", "(absent)"}, {"dns", "(absent)"}, {"domain", "(absent)"}}},
    {"OneAddressPoolAndShortLease",
     [](DhcpOptions &o) {
         // With first and last the same, the pool holds one address, so the lease's address is
         // known in advance.
         o.pool_first = o.pool_last = "192.0.2.50";
         o.lease_seconds = 600;
     },
     {{"ip", "192.0.2.50"}, {"lease", "600"}}},
    {"OtherDomain",
     [](DhcpOptions &o) { o.domain = "example.test"; },
     {{"domain", "example.test"}}},
};

class LanDhcpOptions : public testing::TestWithParam<OptionsCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, LanDhcpOptions, testing::ValuesIn(kOptionsCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(LanDhcpOptions, LeaseCarriesWhatTheTestChose) {
    DhcpOptions options = testbed::dhcp_defaults(testbed::kLan);
    // The change must come before Lan is built, since the options are handed over in its
    // constructor.
    GetParam().change(options);
    testbed::Lan lan(options);
    Lease lease = get_lease("tiwlan0");
    ASSERT_EQ(lease.status, 0) << lease.output;
    // Only the keys a case names are compared; the rest of the lease is not checked here.
    for (const auto &[key, value] : GetParam().expected) EXPECT_EQ(lease.at(key), value) << key;
}

}  // namespace
