// The USB interface: the cable found at start-up or plugged later (class 8),
// a static configuration through the client script or a DHCP client, and
// taking it down again.
#include <signal.h>
#include <syslog.h>

#include "testbed/lib/devices.h"
#include "testbed/lib/network.h"
#include "testbed/lib/placed_program.h"
#include "tests/linkd/linkd_world.h"

using testbed::Devices;
using testbed::LinkdPeers;

namespace linkdtest {
namespace {

constexpr uint32_t kCablePlugged = 0x9;  // charger and USB bits of the TPS status

// usb0 leads to the PC, whose second host answers for what it holds.
class Usb : public LinkdTest {
  protected:
    // The tests below read addresses and flags of usb0 from the system, so this fixture turns off
    // the base's fake links.
    bool fake_links() const override { return false; }
    // Leaves the daemon unstarted. Each test first adds its own cable state, held address or
    // settings and then calls start(), so that start-up already finds them.
    void SetUp() override {
        LinkdTest::SetUp();
        pc_ = std::make_unique<testbed::Pc>();
        Devices::reset();
        cfg().set("status 44 i32 -1");  // the wireless interface stays out of the way
        cfg().set("usb 4 ip 192.0.2.200");
        cfg().set("usb 8 ip 255.255.255.128");
        LinkdPeers::set_dhcpc_idle(true);
        arping_ = std::make_unique<testbed::PlacedProgram>("/sbin/arping", testbed::kHostArping);
    }
    // The base tears down first, while the PC and the placed arping still exist; only then do
    // those two go, in the reverse of the order SetUp made them.
    void TearDown() override {
        LinkdTest::TearDown();
        arping_.reset();
        pc_.reset();
    }
    // The status prompts the GUI got since mark, by text.
    std::vector<std::string> prompts(size_t mark) {
        std::vector<std::string> out;
        // Prompts keep their order of arrival, and repeats are kept too, so comparing the whole
        // vector also catches a prompt too many.
        for (const auto &m : gui().since(mark, "XMLMSG"))
            if (m.type() == 63) out.push_back(m.at("text"));
        return out;
    }
    // Publishes a cable code and waits for a fresh log line containing done. The lines are counted
    // before publishing, so one left by an earlier plug cannot end the wait. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void cable(int code, const std::string &done) {
        size_t before = logged(done).size();
        publish(8, {code});
        ASSERT_TRUE(testbed::wait_until([&] { return journaled(done).size() > before; }, 20000ms))
            << done;
    }
    std::unique_ptr<testbed::Pc> pc_;
    std::unique_ptr<testbed::PlacedProgram> arping_;
};

TEST_F(Usb, ACableAtStartUpGetsTheStaticConfigurationAndShutdownTakesItDown) {
    Devices::set("TPS", "status", {kCablePlugged});
    start();
    ASSERT_TRUE(wait_log("Usb interface is configured"));
    // Run 0 is the INIT run; run 1 is the BOUND one. Its environment is compared whole and in
    // order, so an extra variable fails as well as a missing one.
    auto runs = LinkdPeers::script_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].env, (std::vector<std::string>{
                               "PATH=.:/usr/ucb:/usr/bin:/usr/sbin:/bin:/sbin", "interface=usb0",
                               "reason=BOUND", "new_ip_address=192.0.2.200",
                               "new_domain_name=", "new_subnet_mask=255.255.255.128"}));
    EXPECT_EQ(addresses_of("usb0"), std::vector<std::string>{"192.0.2.200/25"});
    std::string record = testbed::read_file("/etc/dhcpc/usb0.cfg");
    ASSERT_EQ(record.size(), 364u);
    // The record is binary: its first byte is the number 4, not the digit character.
    EXPECT_EQ(record[0], 4) << "BOUND";
    EXPECT_TRUE(testbed::wait_until([&] { return !prompts(0).empty(); }));
    EXPECT_EQ(prompts(0), std::vector<std::string>{"USB Interface Up"});
    // The wait uses the text shared by whatever answer follows it; the next check then demands the
    // answer "no".
    ASSERT_TRUE(wait_log("duplicate ip ? ")) << "the address is probed";
    EXPECT_FALSE(logged("duplicate ip ? no").empty()) << "nobody else holds it";
    EXPECT_TRUE(init_commands().empty()) << "init hears nothing of USB";

    EXPECT_EQ(daemon().stop(), 0);
    EXPECT_GE(log_index("brining down usb0"), 0);
    std::string flags = testbed::read_file("/sys/class/net/usb0/flags");
    // Bit 0 of the interface flags is IFF_UP: 0x1003 would mean up, 0x1002 down.
    EXPECT_EQ(std::stoul(flags, nullptr, 16) & 1, 0u) << "ifconfig usb0 down ran";
}

TEST_F(Usb, AStaticAddressAnotherHostHoldsIsFoundAndTakenAway) {
    // The PC must hold the address before the daemon starts, or the probe could go out with nobody
    // to answer it.
    pc_->hold("192.0.2.200");
    Devices::set("TPS", "status", {kCablePlugged});
    start();
    ASSERT_TRUE(wait_log("Duplicate IP detected on interface=usb0, ip=192.0.2.200", 10000ms));
    ASSERT_TRUE(wait_log("deconfigure(usb0)"));
    // The log line does not prove that the script has run, so wait for the third run, after INIT
    // and BOUND, before indexing it.
    ASSERT_TRUE(testbed::wait_until([] { return LinkdPeers::script_runs().size() == 3; }));
    EXPECT_EQ(LinkdPeers::script_runs()[2].value("reason"), "DECONFIGURE");
    EXPECT_TRUE(addresses_of("usb0").empty()) << "the address is given up";
    EXPECT_TRUE(testbed::wait_until([&] { return prompts(0).size() == 2; }));
    EXPECT_EQ(prompts(0), (std::vector<std::string>{"USB Interface Up", "Duplicate IP"}));
}

TEST_F(Usb, PluggingAndUnpluggingBringTheInterfaceUpAndDown) {
    start();
    EXPECT_FALSE(logged("usb not plugged in.!").empty());
    cfg().set("zelp 1056 i32 1");  // web access: taken over on a connection, no script runs
    size_t filters = LinkdPeers::filter_story().size();
    cable(2, "Usb interface is configured");
    EXPECT_EQ(addresses_of("usb0"), std::vector<std::string>{"192.0.2.200/25"});
    EXPECT_EQ(LinkdPeers::filter_story().size(), filters);

    // A second connection changes nothing; a disconnection deconfigures.
    publish(8, {2});
    // The mark leaves out the "USB Interface Up" prompt of the first plug. The second plug has no
    // log line to wait for; its lack of effect shows after the disconnection, in the run count and
    // the single connection line.
    size_t gui_mark = gui().mark();
    cable(3, "usb slave disconnect detected. Bringing down usb interface...");
    ASSERT_TRUE(testbed::wait_until([&] { return !prompts(gui_mark).empty(); }, 5000ms));
    EXPECT_EQ(prompts(gui_mark), std::vector<std::string>{"USB Interface Down"});
    auto runs = LinkdPeers::script_runs();
    ASSERT_EQ(runs.size(), 3u) << "INIT, BOUND, then DECONFIGURE; the second plug ran nothing";
    EXPECT_EQ(runs[2].env,
              (std::vector<std::string>{"PATH=.:/usr/ucb:/usr/bin:/usr/sbin:/bin:/sbin",
                                        "interface=usb0", "reason=DECONFIGURE"}));
    EXPECT_TRUE(addresses_of("usb0").empty());
    EXPECT_EQ(logged("usb slave connection detected. Configuring usb interface...").size(), 1u);
    // Web access was taken over on the connection: enabled to disabled is no
    // change now.
    publish(64, {4});
    publish(8, {3});  // not up any more: ignored
    // Serves as a fence: it is published last, so once its log line appears the two messages
    // before it should have been dealt with, and the checks for absent lines mean something.
    publish(64, {13});
    ASSERT_TRUE(wait_log("User changed usb settings...however usb is not up "));
    EXPECT_TRUE(logged("web access flag changed").empty());
    EXPECT_EQ(logged("usb slave disconnect detected").size(), 1u);
}

TEST_F(Usb, OverDhcpAClientRunsAndOnlyOne) {
    // Value 0 here selects the DHCP client; the last test switches back to the static
    // configuration with 1.
    cfg().set("usb 0 i32 0");
    start();
    cable(2, "usb slave connection detected. Configuring usb interface...");
    ASSERT_TRUE(testbed::wait_until([] { return LinkdPeers::latest_dhcpc() != 0; }, 10000ms));
    pid_t first = LinkdPeers::latest_dhcpc();
    EXPECT_EQ(LinkdPeers::dhcpc().front().args, std::vector<std::string>{"usb0"});

    // New settings while it runs: a new client, the old one stopped first.
    ASSERT_TRUE(wait_log("usb not plugged in.!"));
    // The condition never holds, so this is a plain pause of 1.5 seconds and its result is
    // ignored.
    testbed::wait_until([&] { return false; }, 1500ms);  // the connection's pause is over
    publish(64, {13});
    pid_t second = 0;
    ASSERT_TRUE(testbed::wait_until([&] {
        second = LinkdPeers::latest_dhcpc();
        return second != first;
    }));
    // Checked without waiting: when the new client shows up, the old one must already be gone.
    EXPECT_TRUE(LinkdPeers::dhcpc_exited(first));

    cable(3, "usb is disconnected. terminating dhcp client on usb...");
    // The pid in the text ties the termination to the second client, not to the first one stopped
    // earlier.
    ASSERT_TRUE(wait_log(" terminated process=" + std::to_string(second) + " successfully"));
    EXPECT_TRUE(LinkdPeers::dhcpc_exited(second));
}

TEST_F(Usb, AStaticConfigurationStopsAUsbClientWithoutWaiting) {
    cfg().set("usb 0 i32 0");
    LinkdPeers::set_dhcpc_stubborn(1);  // it outlives the one SIGTERM it gets
    start();
    cable(2, "usb slave connection detected. Configuring usb interface...");
    ASSERT_TRUE(testbed::wait_until([] { return LinkdPeers::latest_dhcpc() != 0; }, 10000ms));
    pid_t client = LinkdPeers::latest_dhcpc();
    testbed::wait_until([&] { return false; }, 1500ms);
    cfg().set("usb 0 i32 1");
    // The line is counted before the settings change, so that only a configuration made after it
    // ends the wait.
    size_t before = logged("Usb interface is configured").size();
    publish(64, {13});
    ASSERT_TRUE(testbed::wait_until(
        [&] { return journaled("Usb interface is configured").size() > before; }, 10000ms));
    EXPECT_EQ(LinkdPeers::dhcpc_signals(client), std::vector<int>{SIGTERM});
    // The reverse of the DHCP restart above, where the old client had to exit first: here the
    // static address is in place while the client still lives.
    EXPECT_FALSE(LinkdPeers::dhcpc_exited(client)) << "not waited for";
    EXPECT_FALSE(logged("User changed usb settings... ").empty());
    // The client survived its SIGTERM and would outlive the test; SIGKILL cannot be caught or
    // ignored.
    kill(client, SIGKILL);
}

}  // namespace
}  // namespace linkdtest
