// The DHCP service when it should not answer: stopped, never started, or
// (with dnsmasq's ping check) with nothing free to offer.
#include <gtest/gtest.h>

#include <string>

#include "tests/testbed/udhcpc_lease.h"

namespace {

using nettest::get_lease;
using nettest::Lease;
using testbed::DhcpOptions;
using testbed::NetPlan;

// Where no answer is the point: two discovers, then udhcpc gives up.
Lease no_lease(const std::string &interface) {
    return get_lease(interface, 2);
}

class NoDhcpAnswer : public testing::TestWithParam<const NetPlan *> {};

INSTANTIATE_TEST_SUITE_P(Links, NoDhcpAnswer, testing::Values(&testbed::kLan, &testbed::kPc),
                         [](const auto &info) { return std::string(info.param->name); });

TEST_P(NoDhcpAnswer, StoppedServiceGivesNoLeaseAndRestartedOneDoes) {
    const NetPlan &plan = *GetParam();
    auto link = testbed::bring_up(plan, testbed::dhcp_defaults(plan));
    Lease first = get_lease(plan.handset_if);
    ASSERT_EQ(first.status, 0) << first.output;

    link->dhcp_stop();
    EXPECT_FALSE(link->dhcp_running());
    Lease none = no_lease(plan.handset_if);
    EXPECT_NE(none.status, 0) << none.output;
    EXPECT_TRUE(none.env.empty());

    // The leases survive the stop: the client gets its address back.
    link->dhcp_start();
    EXPECT_TRUE(link->dhcp_running());
    Lease again = get_lease(plan.handset_if);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.at("ip"), first.at("ip"));
}

TEST_P(NoDhcpAnswer, LinkWithoutDhcpAnswersNoClient) {
    const NetPlan &plan = *GetParam();
    DhcpOptions options = testbed::dhcp_defaults(plan);
    options.start = false;
    auto link = testbed::bring_up(plan, options);
    EXPECT_FALSE(link->dhcp_running());
    Lease none = no_lease(plan.handset_if);
    EXPECT_NE(none.status, 0) << none.output;
    link->dhcp_start();
    EXPECT_EQ(get_lease(plan.handset_if).status, 0);
}

// An address the second host holds: handed out all the same (a duplicate
// lease, for duplicate-address checks), unless dnsmasq pings first.
TEST(LanDhcpHeldAddress, OfferedWithoutPingCheckAndSkippedWithIt) {
    for (bool ping_check : {false, true}) {
        DhcpOptions options = testbed::dhcp_defaults(testbed::kLan);
        options.pool_first = options.pool_last = "192.0.2.60";
        options.ping_check = ping_check;
        testbed::Lan lan(options);
        lan.hold("192.0.2.60");
        Lease lease = ping_check ? no_lease("tiwlan0") : get_lease("tiwlan0");
        if (ping_check) {
            EXPECT_NE(lease.status, 0) << lease.output;
            EXPECT_NE(lan.dhcp_log().find("no address available"), std::string::npos)
                << lan.dhcp_log();
        } else {
            EXPECT_EQ(lease.status, 0) << lease.output;
            EXPECT_EQ(lease.at("ip"), "192.0.2.60");
        }
    }
}

}  // namespace
