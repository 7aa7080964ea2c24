// The network daemon when its DHCP client dies under it and when the file
// system under tos.conf is full: the wireless record the client reported is
// kept, tos.conf keeps its last whole value with no temporary file left, and
// the daemon answers the next commands (and starts a new client when asked).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "tests/faults/small_fs.h"
#include "tests/linkd/linkd_world.h"

namespace {

using namespace linkdtest;
using faults::SmallFs;
using testbed::LinkdPeers;
namespace inetd = testbed::inetd;
namespace rec = testbed::inetd::record;

constexpr int32_t kDhcpSet = 14;
constexpr uint32_t kSigIpCfg = 28;

void post(const inetd::Message &m, size_t size) {
    ASSERT_EQ(inetd::send(m, size), 0) << strerror(errno);
}

inetd::Message with_value(long mtype, int32_t code, uint32_t value) {
    inetd::Message m = inetd::message(mtype, code);
    inetd::put32(m.body + inetd::kPayload, value);
    return m;
}

class LinkdFaults : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        cfg().set("status 44 i32 0");  // profile 0, by DHCP
        LinkdPeers::set_dhcpc_idle(true);
    }
};

TEST_F(LinkdFaults, ADhcpClientKilledLeavesItsRecordAndANewOneCanStart) {
    start();
    ASSERT_TRUE(testbed::wait_until([] { return LinkdPeers::latest_dhcpc() != 0; }));
    const pid_t client = LinkdPeers::latest_dhcpc();

    // Its lease, reported as a client does: the record, then SIGIPCFG.
    inetd::Message info = inetd::message(client, inetd::kDhcpInfo);
    unsigned char *r = info.body + inetd::kPayload;
    inetd::put32(r + rec::kState, rec::kBound);
    uint32_t address = ip("192.0.2.40");
    memcpy(r + rec::kAddress, &address, 4);
    post(info, inetd::kPayload + rec::kSize);
    post(with_value(client, inetd::kSignal, kSigIpCfg), 8);
    const std::string reported = dhcp_get();
    ASSERT_EQ(word_at(reported, rec::kAddress), address);

    ASSERT_EQ(kill(client, SIGKILL), 0);
    ASSERT_TRUE(wait_log("..catchchild(" + std::to_string(client) + ")"));
    EXPECT_EQ(dhcp_get(), reported) << "the record outlives its client";

    post(inetd::message(1, kDhcpSet), 4);
    ASSERT_TRUE(testbed::wait_until(
        [&] { return LinkdPeers::latest_dhcpc() != client && LinkdPeers::latest_dhcpc() != 0; }));
    EXPECT_TRUE(daemon().running());
}

TEST_F(LinkdFaults, TosConfOnAFullFileSystemKeepsItsLastValue) {
    SmallFs inetdFolder("/etc/inetd", "64k");
    start();
    post(with_value(1, inetd::kTosSet, 184), 8);
    dhcp_get();
    ASSERT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 184");

    inetdFolder.fill();
    post(with_value(1, inetd::kTosSet, 46), 8);
    dhcp_get();
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 184");
    EXPECT_EQ(inetdFolder.listing(), "tos.conf\n") << "no temporary file is left";
    EXPECT_FALSE(logged("set tos write : No space left on device \n").empty());

    inetdFolder.free_up();
    post(with_value(1, inetd::kTosSet, 46), 8);
    dhcp_get();
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 46");
    EXPECT_TRUE(daemon().running());
}

}  // namespace
