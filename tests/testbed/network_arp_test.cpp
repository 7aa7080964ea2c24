// The second host on each link: iputils arping from the handset sees a real
// duplicate where it holds an address, and no answer anywhere else.
#include <gtest/gtest.h>

#include <string>

#include "testbed/lib/network.h"

namespace {

using testbed::NetPlan;

// Duplicate-address detection as a probing host does it: sender 0.0.0.0,
// exit status 1 when anyone answers.
testbed::CommandResult probe(const NetPlan &plan, const std::string &address) {
    return testbed::run_command(
        {"arping", "-D", "-c", "1", "-w", "1", "-I", plan.handset_if, address});
}

// A held address and a free one from each link's range for tests.
struct ArpCase {
    const NetPlan *plan;
    const char *held;
    const char *other;
};

class SecondHost : public testing::TestWithParam<ArpCase> {};

INSTANTIATE_TEST_SUITE_P(Links, SecondHost,
                         testing::Values(ArpCase{&testbed::kLan, "192.0.2.100", "192.0.2.101"},
                                         ArpCase{&testbed::kPc, "192.0.2.200", "192.0.2.201"}),
                         [](const auto &info) { return std::string(info.param.plan->name); });

TEST_P(SecondHost, HeldAddressIsADuplicateAndAFreeOneIsNot) {
    const auto &c = GetParam();
    auto link = testbed::bring_up(*c.plan);
    link->hold(c.held);

    auto dup = probe(*c.plan, c.held);
    EXPECT_EQ(dup.status, 1) << dup.output;
    // The answer is the second host's, from its own MAC.
    EXPECT_NE(dup.output.find(std::string("reply from ") + c.held + " [" + c.plan->host_mac + "]"),
              std::string::npos)
        << dup.output;

    auto free = probe(*c.plan, c.other);
    EXPECT_EQ(free.status, 0) << free.output;
    EXPECT_NE(free.output.find("Received 0 response(s)"), std::string::npos) << free.output;
}

TEST_P(SecondHost, ReleasedAddressIsFreeAgainAndOthersStayHeld) {
    const auto &c = GetParam();
    auto link = testbed::bring_up(*c.plan);
    link->hold(c.held);
    link->hold(c.other);
    link->hold(c.other);  // twice changes nothing
    EXPECT_EQ(link->held(), (std::vector<std::string>{c.held, c.other}));

    // Releasing the first-held keeps the later one (not a secondary that
    // goes with its primary).
    link->release(c.held);
    link->release(c.held);
    EXPECT_EQ(link->held(), std::vector<std::string>{c.other});
    EXPECT_EQ(probe(*c.plan, c.held).status, 0);
    EXPECT_EQ(probe(*c.plan, c.other).status, 1);
}

TEST_P(SecondHost, AnswersAHandsetWithAnAddressToo) {
    const auto &c = GetParam();
    auto link = testbed::bring_up(*c.plan);
    link->hold(c.held);
    std::string own = std::string(c.plan->pool_first);  // any address of the link
    link->assign(own);
    auto r =
        testbed::run_command({"arping", "-c", "1", "-w", "1", "-I", c.plan->handset_if, c.held});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("from ") + own), std::string::npos) << r.output;
    // And it is a host: it answers ping as well.
    auto ping = testbed::run_command({"ping", "-c", "1", "-W", "2", c.held});
    EXPECT_EQ(ping.status, 0) << ping.output;
}

}  // namespace
