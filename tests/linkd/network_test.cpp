// The daemon on the simulated handset's real network: a lease from the
// LAN's DHCP server through the client stand-in around udhcpc, no server at
// all, a duplicate address held by the LAN's second host, and a TFTP
// transfer from the LAN's server on a requester's command.
#include "testbed/lib/network.h"

#include <arpa/inet.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "testbed/common/inetd_wire.h"
#include "testbed/lib/placed_program.h"
#include "tests/linkd/linkd_world.h"

namespace inetd = testbed::inetd;
namespace rec = testbed::inetd::record;
using testbed::LinkdPeers;

namespace linkdtest {
namespace {

// Tests here call bring_up_lan before start: SetUp has removed tiwlan0, and the LAN brings the
// real one.
class OnTheLan : public LinkdTest {
  protected:
    bool fake_links() const override { return false; }
    void SetUp() override {
        LinkdTest::SetUp();
        arping_ = std::make_unique<testbed::PlacedProgram>("/sbin/arping", testbed::kHostArping);
    }
    void TearDown() override {
        // The base class goes first, so the daemon is stopped while the LAN and arping are still
        // there.
        LinkdTest::TearDown();
        lan_.reset();
        arping_.reset();
    }
    void bring_up_lan(const testbed::DhcpOptions &options = testbed::dhcp_defaults(testbed::kLan)) {
        lan_ = std::make_unique<testbed::Lan>(options);
    }
    // A static profile on the LAN: 192.0.2.110/25, the LAN's server as
    // gateway, DNS and TFTP server.
    void static_lan_profile() {
        // Selects netprofile[1], which the next lines fill; the DHCP tests write 0 here.
        cfg().set("status 44 i32 1");
        cfg().set("netprofile[1] 12 ip 192.0.2.110");
        cfg().set("netprofile[1] 16 ip 255.255.255.128");
        cfg().set("netprofile[1] 40 ip 192.0.2.1");
        cfg().set("netprofile[1] 48 ip 192.0.2.1");
    }
    std::vector<std::string> prompts() {
        std::vector<std::string> out;
        for (const auto &m : gui().since(0, "XMLMSG"))
            if (m.type() == 63) out.push_back(m.at("text"));
        return out;
    }
    std::unique_ptr<testbed::Lan> lan_;
    std::unique_ptr<testbed::PlacedProgram> arping_;
};

TEST_F(OnTheLan, ALeaseFromTheServerBringsTheNetworkUp) {
    bring_up_lan();
    cfg().set("status 44 i32 0");  // profile 0: DHCP
    start();
    // The leased path logs "inform init" and the static path "informing init...". Neither text
    // contains the other, so each wait matches its own path.
    ASSERT_TRUE(wait_log("Network is up. inform init", 20000ms));

    std::string record = dhcp_get();
    // Must be fatal: word_at gives 0 for a short record, and the checks below that expect 0 would
    // then pass on no answer at all.
    ASSERT_EQ(record.size(), rec::kSize);
    std::string address = dotted(word_at(record, rec::kAddress));
    EXPECT_EQ(word_at(record, rec::kState), rec::kBound);
    EXPECT_EQ(word_at(record, rec::kStatus) & rec::kTimeoutErr, 0u);
    EXPECT_EQ(address.rfind("192.0.2.", 0), 0u) << address;
    EXPECT_EQ(dotted(word_at(record, rec::kMask)), "255.255.255.128");
    EXPECT_EQ(dotted(word_at(record, rec::kRouter1)), "192.0.2.1");
    EXPECT_EQ(dotted(word_at(record, rec::kDns)), "192.0.2.1");
    // The server offers one DNS address, so the word after it stays 0.
    EXPECT_EQ(word_at(record, rec::kDns + 4), 0u);
    EXPECT_EQ(dotted(word_at(record, rec::kTftpServer1)), "192.0.2.1") << "option 150";
    // Built from a char pointer, the string ends at the first NUL, so the bytes after the name are
    // not compared.
    EXPECT_EQ(std::string(record.data() + rec::kDomain), "lan.test");
    EXPECT_EQ(testbed::read_file("/etc/dhcpc/tiwlan0.cfg"), record);
    EXPECT_NE(lan_->dhcp_leases().find(std::string(testbed::kLan.handset_mac) + " " + address),
              std::string::npos);
    EXPECT_EQ(addresses_of("tiwlan0"), std::vector<std::string>{address + "/25"})
        << "the client script applied the lease";
    // The trailing spaces belong to the needle: the state is logged padded.
    EXPECT_FALSE(logged("device ip address=" + address + ", dhcp state=BOUND         ").empty());

    // Told everyone: the GUI, init directly and again through {2, 1}, and
    // the radio the lease's address.
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 2));
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "up"}));
    bool gui_told = false;
    for (const auto &m : gui().since(0, "XMLMSG")) gui_told |= m.at("text") == "Network up";
    EXPECT_TRUE(gui_told);
    // Polled, because the radio may be told after init and the GUI.
    EXPECT_TRUE(testbed::wait_until([&] {
        for (const auto &c : wlan_calls())
            if (c.find("wlanAPI_set_ipv4address") == 0 && c.find(address) != std::string::npos)
                return true;
        return false;
    }));
}

TEST_F(OnTheLan, WithoutAServerTheTimeoutBitIsSetAndNobodyIsToldUp) {
    testbed::DhcpOptions options = testbed::dhcp_defaults(testbed::kLan);
    // The LAN and its link exist but its DHCP server is not running, so the same LAN can start it
    // later in the test.
    options.start = false;
    bring_up_lan(options);
    cfg().set("status 44 i32 0");
    start();
    ASSERT_TRUE(wait_log("DHCP_TIMEOUT_ERR", 20000ms));
    EXPECT_FALSE(logged("device ip address=0.0.0.0, dhcp state=INIT          ").empty());
    std::string record = dhcp_get();
    // Masked, because other status bits may be set beside the timeout.
    EXPECT_EQ(word_at(record, rec::kStatus) & rec::kTimeoutErr, rec::kTimeoutErr);
    EXPECT_EQ(word_at(record, rec::kAddress), 0u);
    // Absence proves something only after the journal has caught up, so this uses logged, which
    // syncs first, and follows dhcp_get, which waits for the command thread.
    EXPECT_TRUE(logged("Network is up. inform init").empty());
    EXPECT_TRUE(init_commands().empty());

    // The client keeps asking; once the server answers, the network is up.
    lan_->dhcp_start();
    ASSERT_TRUE(wait_log("Network is up. inform init", 30000ms));
}

TEST_F(OnTheLan, ADuplicateOfAStaticAddressPromptsAndTakesTheNetworkDown) {
    bring_up_lan();
    static_lan_profile();
    // The second host has the address before the daemon starts. The network still comes up, and
    // the duplicate is reported after the event below.
    lan_->hold("192.0.2.110");
    start();
    ASSERT_TRUE(wait_log("Network is up. informing init..."));
    // Both "up" commands must be in before the event, so that the "down" it causes is the third.
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 2));
    // Asks for the network status check that is looked for in the log below; the check finds the
    // duplicate.
    publish(256, {4, 1});
    ASSERT_TRUE(
        wait_log("Duplicate IP detected. Static IP configured on this phone is in use. "
                 "User needs to change the settings"));
    auto found = logged("Duplicate IP detected on interface=tiwlan0, ip=192.0.2.110");
    // Fatal, because found[0] is read next. It also shows that the duplicate was reported once.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].level(), LOG_ERR);
    EXPECT_FALSE(logged("ZELP Requested a network status check").empty());
    EXPECT_TRUE(testbed::wait_until([&] { return !prompts().empty(); }));
    EXPECT_EQ(prompts(), std::vector<std::string>{"Duplicate IP"});
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 3));
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "up", "down"}))
        << "{1, 1} tells init the network is down";
    EXPECT_NE(testbed::read_file("/var/tmp/StatusMsg").find("Duplicate IP"), std::string::npos);
}

TEST_F(OnTheLan, ADuplicateOfALeasedAddressResetsTheNetwork) {
    bring_up_lan();
    cfg().set("status 44 i32 0");
    start();
    ASSERT_TRUE(wait_log("Network is up. inform init", 20000ms));
    // Taken before the reset, so that the client's end and its replacement can be told by pid.
    pid_t first = LinkdPeers::latest_dhcpc();
    std::string address = dotted(word_at(dhcp_get(), rec::kAddress));
    // The address is known only once leased, so the second host takes it here and not before start
    // as in the static case.
    lan_->hold(address);
    publish(256, {4, 1});
    ASSERT_TRUE(wait_log("Duplicate IP detected. Resetting the network"));
    ASSERT_TRUE(wait_log("processing network reset.", 10000ms))
        << "the reset comes back as code 12";
    ASSERT_TRUE(wait_log(" terminated process=" + std::to_string(first) + " successfully"));
    // The old client's end is logged before a new one need exist, so the new pid is polled for.
    EXPECT_TRUE(testbed::wait_until([&] { return LinkdPeers::latest_dhcpc() != first; }, 15000ms));
}

TEST_F(OnTheLan, ATransferOnARequestersCommandReportsItsOutcomeOnce) {
    bring_up_lan();
    static_lan_profile();
    testbed::PlacedProgram tftp("/sbin/tftp", TFTP_PROGRAM);
    lan_->tftp_put("SEP0001.cnf", "<config/>\n");
    lan_->tftp_put("secret.cnf", "no", testbed::Lan::Access::denied);
    start();
    ASSERT_TRUE(wait_log("Network is up. informing init..."));
    // Looked up without IPC_CREAT, so the test fails if the daemon has not made it; table_queue
    // would create it and hide that.
    int results = msgget(ftok("/tmp", 'g'), 0);  // made by the daemon
    ASSERT_NE(results, -1);
    struct Case {
        const char *id, *remote, *local;
        int status;  // tftp's exit status, as the requester hears it
    } cases[] = {
        {"77", "SEP0001.cnf", "/tmp/SEP0001.cnf", 0},
        {"78", "missing.cnf", "/tmp/missing.cnf", 2},  // TFTP error 1 + 1
        {"79", "secret.cnf", "/tmp/secret.cnf", 3},    // error 2 + 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remote);
        TftpCommand command = tftp_command(c.id, c.remote, c.local);
        ASSERT_EQ(inetd::send(command.message, command.size), 0);
        // The answer's message type is the requester's id as a number, so "77" is awaited as type
        // 77 and answers to other requesters stay queued.
        auto got = receive(results, atol(c.id), 30000ms);
        ASSERT_TRUE(got);
        // Two 32-bit words are expected; the second carries tftp's exit status.
        ASSERT_EQ(got->body.size(), 8u);
        EXPECT_EQ(word_at(got->body, 0), 6u);
        EXPECT_EQ(word_at(got->body, 4), static_cast<uint32_t>(c.status));
        // Gives a second answer time to arrive before the queue is looked at again.
        usleep(200 * 1000);
        EXPECT_FALSE(receive(results, atol(c.id), 0ms)) << "exactly one answer";
    }
    EXPECT_EQ(testbed::read_file("/tmp/SEP0001.cnf"), "<config/>\n");
    // Counts the log line for requester 77 as well, so a repeated report would show here even if
    // no second message was read.
    EXPECT_EQ(logged("Sending response : INETD_CMD_TFTPRSP in to pid=77").size(), 1u);
}

}  // namespace
}  // namespace linkdtest
