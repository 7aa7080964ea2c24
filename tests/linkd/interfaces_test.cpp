// Bringing the wireless interface up from a static profile through the
// client script, the DHCP client's argument vectors, and an interface that
// is not there.
#include "linkd/interfaces.h"

#include <arpa/inet.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

#include <cstring>
#include <filesystem>

#include "linkd/daemon_state.h"
#include "linkd/signals.h"
#include "testbed/common/inetd_wire.h"
#include "tests/linkd/linkd_world.h"

namespace inetd = testbed::inetd;
namespace rec = testbed::inetd::record;
using testbed::LinkdPeers;
using testbed::ScriptRun;

namespace linkdtest {
namespace {

class StaticWireless : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        cfg().set("status 44 i32 1");  // profile 1: static
    }
    // Waits for the end of the static set-up that start-up runs.
    void start_and_wait() {
        start();
        ASSERT_TRUE(wait_log("Network is up. informing init..."));
    }
};

TEST_F(StaticWireless, TheScriptRunsTwiceWithTheProfilesEnvironment) {
    struct Case {
        const char *name;
        std::vector<std::string> fixture;
        std::vector<std::string> env;  // of the second run
    } cases[] = {
        {"every gateway and DNS server",
         {"netprofile[1] 24 ip 192.0.2.2", "netprofile[1] 28 ip 192.0.2.3",
          "netprofile[1] 32 ip 192.0.2.4", "netprofile[1] 36 ip 192.0.2.5",
          "netprofile[1] 52 ip 192.0.2.54", "netprofile[1] 56 ip 192.0.2.55",
          "netprofile[1] 60 ip 192.0.2.56", "netprofile[1] 64 ip 192.0.2.57",
          "netprofile[1] 68 ip 192.0.2.58", "netprofile[1] 72 ip 192.0.2.59",
          "netprofile[1] 76 ip 192.0.2.60"},
         {"new_ip_address=192.0.2.20", "new_domain_name=lab.example.org",
          "new_subnet_mask=255.255.255.0",
          "new_routers=192.0.2.1 192.0.2.2 192.0.2.3 192.0.2.4 192.0.2.5",
          "new_domain_name_servers=192.0.2.53 192.0.2.54 192.0.2.55 192.0.2.56 192.0.2.57 "
          "192.0.2.58 192.0.2.59 192.0.2.60"}},
        {"DNS server 1 zero",
         {"netprofile[1] 48 ip 0.0.0.0", "netprofile[1] 52 ip 192.0.2.54"},
         {"new_ip_address=192.0.2.20", "new_domain_name=lab.example.org",
          "new_subnet_mask=255.255.255.0", "new_routers=192.0.2.1"}},
        {"a zero gateway in the middle",
         {"netprofile[1] 24 ip 192.0.2.2", "netprofile[1] 32 ip 192.0.2.4"},
         {"new_ip_address=192.0.2.20", "new_domain_name=lab.example.org",
          "new_subnet_mask=255.255.255.0", "new_routers=192.0.2.1 192.0.2.2",
          "new_domain_name_servers=192.0.2.53"}},
        {"an empty domain name",
         {"netprofile[1] 80 fill 0 64"},
         {"new_ip_address=192.0.2.20", "new_domain_name=", "new_subnet_mask=255.255.255.0",
          "new_routers=192.0.2.1", "new_domain_name_servers=192.0.2.53"}},
    };
    const std::vector<std::string> head = {"PATH=.:/usr/ucb:/usr/bin:/usr/sbin:/bin:/sbin",
                                           "interface=tiwlan0"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cfg().clear();
        cfg().load(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
        cfg().set("syslog 14 u16 7");
        cfg().set("status 44 i32 1");
        for (const auto &line : c.fixture) cfg().set(line);
        peers_.reset();
        peers_ = std::make_unique<LinkdPeers>();
        log_mark_ = testbed::Syslog::mark();
        start_and_wait();
        auto runs = LinkdPeers::script_runs();
        ASSERT_EQ(runs.size(), 2u);
        std::vector<std::string> init = head, record = head;
        init.push_back("reason=INIT");
        record.push_back("reason=DISABLED");
        record.insert(record.end(), c.env.begin(), c.env.end());
        EXPECT_EQ(runs[0].env, init);
        EXPECT_EQ(runs[1].env, record);
        for (const auto &r : runs) {
            EXPECT_EQ(r.parent, daemon().pid()) << "run without a shell";
            EXPECT_EQ(r.sigblk, "0000000000000000");
            EXPECT_EQ(r.fds, "-");
        }
        // The environment is logged entry by entry too.
        for (const auto &e : c.env) EXPECT_EQ(logged(e).size(), 1u) << e;
        stop_daemon();
    }
}

TEST_F(StaticWireless, TheRecordIsAnsweredStoredAndAnnouncedAndTheAddressApplied) {
    start_and_wait();
    std::string answer = dhcp_get();
    ASSERT_EQ(answer.size(), rec::kSize);
    EXPECT_EQ(word_at(answer, rec::kState), 0u) << "DISABLED";
    EXPECT_EQ(word_at(answer, rec::kStatus), 0x12310000u) << "programmed, fixed TFTP";
    EXPECT_EQ(word_at(answer, rec::kAddress), ip("192.0.2.20"));
    EXPECT_EQ(word_at(answer, rec::kMask), ip("255.255.255.0"));
    EXPECT_EQ(word_at(answer, rec::kRouter1), ip("192.0.2.1"));
    EXPECT_EQ(word_at(answer, rec::kDns), ip("192.0.2.53"));
    EXPECT_EQ(word_at(answer, rec::kTftpServer1), ip("192.0.2.5"));
    EXPECT_EQ(word_at(answer, rec::kTftpServer2), ip("192.0.2.6"));
    EXPECT_EQ(std::string(answer.data() + rec::kDomain), "lab.example.org");
    EXPECT_EQ(testbed::read_file("/etc/dhcpc/tiwlan0.cfg"), answer) << "the record file";
    EXPECT_EQ(addresses_of("tiwlan0"), std::vector<std::string>{"192.0.2.20/24"});

    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 2));
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "up"}))
        << "the script's success, then the daemon's own {2, 1}";
    EXPECT_EQ(network_events().at(0), "2,1,0");
    EXPECT_TRUE(logged("Alternate tftp servers not specified").empty());
    EXPECT_FALSE(logged("Sending network up event.").empty());
}

TEST_F(StaticWireless, AScriptKilledBySignalFailsTheInterfaceYetTheRecordIsStored) {
    cfg().set("netprofile[1] 4 i32 0");  // no static TFTP servers
    LinkdPeers::set_script_outcome("DISABLED", "signal 9");
    start_and_wait();
    auto failed = logged("failed to configure tiwlan0 interface");
    ASSERT_EQ(failed.size(), 1u) << "the script's own status reached its runner";
    EXPECT_EQ(failed[0].level(), LOG_INFO);
    EXPECT_TRUE(logged("wait: ").empty());
    EXPECT_TRUE(logged("Sending network up event.").empty());
    auto warning = logged("Static network settings:  Alternate tftp servers not specified!!");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].level(), LOG_WARNING);
    EXPECT_EQ(word_at(testbed::read_file("/etc/dhcpc/tiwlan0.cfg"), rec::kStatus), 0x12300000u);
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 1));
    EXPECT_EQ(init_network_story(), std::vector<std::string>{"up"}) << "only through {2, 1}";

    // A script that ends with a failure status still counts as done.
    stop_daemon();
    LinkdPeers::set_script_outcome("DISABLED", "3");
    log_mark_ = testbed::Syslog::mark();
    start_and_wait();
    EXPECT_TRUE(logged("failed to configure").empty());
}

class DhcpClient : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        LinkdPeers::set_dhcpc_idle(true);
    }
};

TEST_F(DhcpClient, AMissingInterfaceGetsNoClient) {
    remove_interface("tiwlan0");
    cfg().set("status 44 i32 0");
    start();
    testbed::Syslog::sync();
    usleep(200 * 1000);
    EXPECT_TRUE(LinkdPeers::dhcpc().empty());
    EXPECT_TRUE(logged("tell wlan go active for dhcp operation").empty());
    EXPECT_TRUE(logged("dhcp fork failed").empty()) << "silently, as the client's child would";
}

TEST_F(DhcpClient, AClientThatCannotBeStartedIsLoggedAndNotRecorded) {
    cfg().set("status 44 i32 0");
    unlink(LinkdPeers::kDhcpc);
    start();
    auto failed =
        logged("dhcp fork failed while launching dhcp for wlan: No such file or directory \n");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level(), LOG_WARNING);
    // Nothing runs, so a release finds no client to signal.
    inetd::send(inetd::message(1, 11), 4);
    ASSERT_TRUE(wait_log("Release DHCP  \n"));
    testbed::Syslog::sync();
    EXPECT_TRUE(logged("sending SIGUSR2").empty());
}

// The Ethernet client is asked for by no path of the daemon: its argument
// vector is checked by calling the routine in a process of its own.
TEST_F(DhcpClient, TheEthernetClientGetsTheMacTheVendorAndNowaitWhenInetdConfSaysSo) {
    make_interface("eth0", "02:00:00:45:54:48");
    struct Case {
        const char *conf;
        std::vector<std::string> args;
    } cases[] = {
        {"dhcp nowait\n", {"020000455448", "4619", "eth0", "nowait"}},
        {"dhcp wait\n", {"020000455448", "4619", "eth0"}},
        {"", {"020000455448", "4619", "eth0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conf);
        std::filesystem::create_directories("/etc/inetd");
        testbed::write_file("/etc/inetd/inetd.conf", c.conf);
        pid_t before = LinkdPeers::latest_dhcpc();
        testbed::Child routine = testbed::Child::fork([] {
            linkd::readInetdConfLocked();
            linkd::startInterface(linkd::IFACE_ETH);
            return linkd::ethClientPid.load() > 0 ? 0 : 1;
        });
        ASSERT_EQ(routine.wait(), 0);
        ASSERT_TRUE(testbed::wait_until([&] { return LinkdPeers::latest_dhcpc() != before; }));
        pid_t client = LinkdPeers::latest_dhcpc();
        for (const auto &r : LinkdPeers::dhcpc()) {
            if (r.kind != "start" || r.num("pid") != client) continue;
            EXPECT_EQ(r.args, c.args);
        }
        kill(client, SIGTERM);
        EXPECT_TRUE(testbed::wait_until([&] { return LinkdPeers::dhcpc_exited(client); }));
    }
    remove_interface("eth0");
}

}  // namespace
}  // namespace linkdtest
