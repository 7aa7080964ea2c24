// The daemon's reactions to configuration changes (class 64): the scripts
// it runs, the daemons it signals through their pid files, the Java VM's
// notice, the wireless client it stops and starts.
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>

#include "testbed/common/inetd_wire.h"
#include "testbed/lib/jvm_standin.h"
#include "tests/linkd/linkd_world.h"

using testbed::LinkdPeers;
using testbed::PidFileDaemon;

namespace linkdtest {
namespace {

constexpr int kSyslogLevels = 2;  // SyslogSettings: module n's level at 2 + 2n

std::string level_line(int module, int level) {
    return "syslog " + std::to_string(kSyslogLevels + 2 * module) + " u16 " + std::to_string(level);
}

class ConfigEvents : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        LinkdPeers::set_dhcpc_idle(true);
    }
    // Publishes a class-64 code and waits until the daemon logged done.
    void change(int code, const std::string &done, testbed::Duration timeout = 15000ms) {
        change_after("", code, done, timeout);
    }
    // The same, with a setting changed first. The line is counted before the
    // setting changes: the handling of an earlier code may still be reading
    // the store, and may see the new value and log done itself.
    void change_after(const std::string &setting, int code, const std::string &done,
                      testbed::Duration timeout = 15000ms) {
        size_t before = logged(done).size();
        if (!setting.empty()) cfg().set(setting);
        publish(64, {code});
        ASSERT_TRUE(testbed::wait_until([&] { return journaled(done).size() > before; }, timeout))
            << "no \"" << done << "\" after code " << code;
    }
    // Waits until a wireless client other than `not_this` runs.
    pid_t wait_client(pid_t not_this = 0) {
        pid_t pid = 0;
        testbed::wait_until([&] {
            pid = LinkdPeers::latest_dhcpc();
            return pid != 0 && pid != not_this;
        });
        return pid;
    }
};

TEST_F(ConfigEvents, TraceLevelsReachEachDaemonWhoseLevelChanged) {
    PidFileDaemon www("www", testbed::pid_file_of("www"));
    PidFileDaemon syslogd("syslogd", testbed::pid_file_of("syslogd"));
    PidFileDaemon fetchd("tftpd", testbed::pid_file_of("tftpd"));
    PidFileDaemon secd("security", "/var/tmp/sec/secd.pid");
    testbed::JvmStandin vm;
    cfg().set("status 44 i32 0");  // a wireless DHCP client runs
    start();
    pid_t client = wait_client();
    ASSERT_GT(client, 0);

    struct Case {
        int module;  // -1: none changes
        int www, fetchd, secd, dhcp, java;
    } cases[] = {
        {-1, 0, 0, 0, 0, 0}, {14, 1, 0, 0, 0, 0}, {18, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0},
        {1, 0, 1, 0, 0, 0},  {7, 0, 0, 1, 0, 0},  {3, 0, 0, 0, 0, 0},  // a module nobody follows
    };
    int level = 1, syslog_hups = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module);
        size_t www0 = www.signals().size(), fetchd0 = fetchd.signals().size();
        size_t secd0 = secd.signals().size(), dhcp0 = LinkdPeers::dhcpc_signals(client).size();
        size_t vm0 = testbed::JvmJournal::mark();
        if (c.module >= 0) cfg().set(level_line(c.module, ++level % 8));
        change(7, "Setting my trace level to 7\n");
        ++syslog_hups;
        EXPECT_TRUE(testbed::wait_until([&] {
            return syslogd.signals().size() == static_cast<size_t>(syslog_hups);
        })) << "the syslog daemon hears of every change";
        // Whatever should come has come before the counts are compared.
        testbed::wait_until([&] {
            return (!c.java || testbed::JvmJournal::since(vm0, "command").size() > 0) &&
                   www.signals().size() >= www0 + c.www &&
                   fetchd.signals().size() >= fetchd0 + c.fetchd &&
                   secd.signals().size() >= secd0 + c.secd &&
                   LinkdPeers::dhcpc_signals(client).size() >= dhcp0 + c.dhcp;
        });
        usleep(50 * 1000);
        EXPECT_EQ(www.signals().size(), www0 + c.www);
        EXPECT_EQ(fetchd.signals().size(), fetchd0 + c.fetchd);
        EXPECT_EQ(secd.signals().size(), secd0 + c.secd);
        EXPECT_EQ(LinkdPeers::dhcpc_signals(client).size(), dhcp0 + c.dhcp);
        auto commands = testbed::JvmJournal::commands(vm0);
        EXPECT_EQ(commands.size(), static_cast<size_t>(c.java));
        if (!commands.empty()) {
            EXPECT_EQ(commands[0].substr(0, 8), std::string("config|\0", 8));
        }
    }
    for (int s : www.signals()) EXPECT_EQ(s, SIGHUP);
    for (int s : syslogd.signals()) EXPECT_EQ(s, SIGHUP);
    for (int s : LinkdPeers::dhcpc_signals(client)) EXPECT_EQ(s, SIGHUP);
    EXPECT_EQ(logged("syslog level changed for security subsystem.. sending sighup to security "
                     "subsystem")
                  .size(),
              1u);

    // The daemon follows its own level too: at 3 its LOG_DEBUG lines stop.
    change_after(level_line(6, 3), 7, "Setting my trace level to 3\n");
    size_t before = logged("sending SIGHUP to pid=").size();
    publish(64, {7});
    EXPECT_TRUE(testbed::wait_until(
        [&] { return syslogd.signals().size() == static_cast<size_t>(syslog_hups + 2); }));
    EXPECT_EQ(logged("sending SIGHUP to pid=").size(), before) << "LOG_DEBUG is masked now";
}

TEST_F(ConfigEvents, APidFileSignalsOnlyAnotherLiveProcess) {
    start();
    struct Case {
        const char *content;  // nullptr: no file
        bool signalled;
    } cases[] = {{nullptr, false}, {"0\n", false},    {"-5\n", false},         {"1\n", false},
                 {"self", false},  {"junk\n", false}, {"99999999999\n", false}};
    PidFileDaemon www("www", "/var/tmp/www-standin.pid");  // a process the file may name
    int password = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        std::string path = testbed::pid_file_of("www");
        unlink(path.c_str());
        if (c.content)
            testbed::write_file(path, std::string(c.content) == "self"
                                          ? std::to_string(daemon().pid()) + "\n"
                                          : c.content);
        size_t init0 = testbed::InitJournal::mark();
        change_after("misc 36 text \"secret" + std::to_string(++password) + "\"", 5,
                     "admin password changed. Sending sighup to www");
        EXPECT_TRUE(testbed::InitJournal::signals_since(init0, SIGHUP, daemon().pid()).empty());
        EXPECT_TRUE(logged("sending SIGHUP to pid=").empty());
        EXPECT_TRUE(logged("catchhup():SIGHUP received").empty()) << "never itself";
        EXPECT_TRUE(daemon().running());
    }
    auto missing = logged("pid file /var/run/www.pid doesn't exist\n");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].level(), LOG_WARNING);

    // A live process named by the file is signalled; an unchanged password
    // signals nobody.
    testbed::write_file(testbed::pid_file_of("www"), std::to_string(www.pid()) + "\n");
    change_after("misc 36 text \"secret-final\"", 5,
                 "sending SIGHUP to pid=" + std::to_string(www.pid()));
    ASSERT_TRUE(testbed::wait_until([&] { return www.signals().size() == 1; }));
    size_t changed = logged("admin password changed").size();
    publish(64, {5});
    publish(64, {13});
    ASSERT_TRUE(wait_log("User changed usb settings...however usb is not up "));
    EXPECT_EQ(logged("admin password changed").size(), changed);
    EXPECT_EQ(www.signals(), std::vector<int>{SIGHUP});
}

TEST_F(ConfigEvents, PreserveSyslogSaysWhichAndTellsTheSyslogDaemon) {
    PidFileDaemon syslogd("syslogd", testbed::pid_file_of("syslogd"));
    start();
    change_after("status 172 i32 1", 30, "Preserve syslog feature turned on");
    change_after("status 172 i32 0", 30, "Preserve syslog feature turned off");
    EXPECT_TRUE(testbed::wait_until([&] { return syslogd.signals().size() == 2; }));
    EXPECT_EQ(logged("Preserve syslog feature turned on")[0].level(), LOG_INFO);
}

TEST_F(ConfigEvents, WebAccessAndDscpRunTheirScriptsOnlyWhenTheyChange) {
    start();  // web access enabled (0), DSCP 46 >> 2 = 11
    size_t before = LinkdPeers::filter_story().size();
    change_after("zelp 1056 i32 1", 4, "web access flag changed from enabled to disabled ..");
    change_after("zelp 1056 i32 2", 4, "web access flag changed from disabled to enabled ..");
    change_after("zelp 980 i32 184", 4, "TOS changed.. configuring iptables");
    publish(64, {4});
    publish(64, {13});
    ASSERT_TRUE(wait_log("User changed usb settings...however usb is not up "));
    auto story = LinkdPeers::filter_story();
    std::vector<std::string> tail(story.begin() + static_cast<long>(before), story.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"/sbin/cfgwwwfilter BLOCK",
                                              "/sbin/cfgwwwfilter ALLOW", "/sbin/cfgiptables 46"}));
}

TEST_F(ConfigEvents, ANetworkResetStopsTheWirelessClientAndStartsAnother) {
    cfg().set("status 44 i32 0");
    start();
    pid_t first = wait_client();
    ASSERT_GT(first, 0);
    auto t0 = std::chrono::steady_clock::now();
    change(12, " terminated process=" + std::to_string(first) + " successfully");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1900))
        << "the stop ends when the client is reaped, not after the 2 s period";
    EXPECT_TRUE(LinkdPeers::dhcpc_exited(first));
    EXPECT_EQ(logged("kill(" + std::to_string(first) + ")").size(), 1u);
    pid_t second = wait_client(first);
    EXPECT_NE(second, first);
    EXPECT_EQ(logged("processing network reset.")[0].level(), LOG_CRIT);
    EXPECT_EQ(network_events().at(0), "1,1,0") << "network down goes out first";
}

// The command thread starts a client too (INETD_CMD_DHCP_SET and its kin):
// one that comes while a reset pauses between stopping the old client and
// starting the new waits for the reset and finds the new client running.
TEST_F(ConfigEvents, AnAcquireDuringAResetWaitsForTheResetsClient) {
    cfg().set("status 44 i32 0");
    start();
    pid_t first = wait_client();
    ASSERT_GT(first, 0);
    publish(64, {12});
    ASSERT_TRUE(wait_log(" terminated process=" + std::to_string(first) + " successfully"));
    namespace inetd = testbed::inetd;
    ASSERT_EQ(inetd::send(inetd::message(1, 14), 4), 0);
    ASSERT_TRUE(wait_log("sending SIGUSR1 to wlan_dhcp_client[", 10000ms))
        << "the command started a client of its own";
    dhcp_get();
    // The daemon's own lines count the clients it started: a client only just
    // started may not live to journal a SIGUSR1 that reaches it early.
    EXPECT_EQ(logged("tell wlan go active for dhcp operation").size(), 2u)
        << "the first client and the reset's, nothing beside them";
    auto told = logged("sending SIGUSR1 to wlan_dhcp_client[");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text.find("[" + std::to_string(first) + "]"), std::string::npos)
        << "the reset's client, not the one it stopped";
}

TEST_F(ConfigEvents, AClientThatShrugsOffSigtermGetsItAgainEveryTwoSeconds) {
    LinkdPeers::set_dhcpc_stubborn(1);
    cfg().set("status 44 i32 0");
    start();
    pid_t client = wait_client();
    ASSERT_GT(client, 0);
    change_after("status 44 i32 -1", 15,
                 " terminated process=" + std::to_string(client) + " successfully");
    EXPECT_EQ(logged("kill(" + std::to_string(client) + ")").size(), 2u);
    EXPECT_EQ(LinkdPeers::dhcpc_signals(client), (std::vector<int>{SIGTERM, SIGTERM}));
    EXPECT_FALSE(logged("wlan connectivity lost. no profile associated").empty());
    EXPECT_FALSE(logged("killing dhcpClient").empty());
}

TEST_F(ConfigEvents, ConnectivityEstablishedReplacesTheRunningClient) {
    cfg().set("status 44 i32 0");
    start();
    pid_t first = wait_client();
    ASSERT_GT(first, 0);
    testbed::write_file("/dev/console", "");
    change(15, "tell wlan go active for dhcp operation");
    pid_t second = wait_client(first);
    EXPECT_TRUE(LinkdPeers::dhcpc_exited(first)) << "no second client beside the first";
    EXPECT_NE(second, first);
    EXPECT_EQ(testbed::read_file("/dev/console"), "Status   .........Wireless interface is up\n");
    EXPECT_FALSE(logged("wlan connectivity established. selected profile index=0").empty());
}

TEST_F(ConfigEvents, AProfileChangeFollowsTheWayTheNewProfileGetsItsAddress) {
    cfg().set("status 44 i32 0");
    cfg().set("netprofile[0] 4 i32 1");  // DHCP with static TFTP servers
    start();
    pid_t first = wait_client();
    ASSERT_GT(first, 0);

    // Still DHCP, static TFTP unchanged: the record is stored again and the
    // network announced up after the pause.
    change(3, "network is up. informing init...");
    EXPECT_FALSE(logged("alternate tftp might have been changed").empty());
    EXPECT_FALSE(LinkdPeers::dhcpc_exited(first));

    // Static TFTP switched off: the client is restarted.
    change_after("netprofile[0] 4 i32 0", 3, "tell wlan go active for dhcp operation");
    EXPECT_FALSE(logged("no alternate tftp on this profile.").empty());
    EXPECT_FALSE(logged("changed from alternate tftp yes to no. Need to restart dhcp").empty());
    EXPECT_TRUE(LinkdPeers::dhcpc_exited(first));
    pid_t second = wait_client(first);

    // To a static profile: the client goes before the script runs.
    size_t scripts = LinkdPeers::script_runs().size();
    change_after("status 44 i32 1", 3, "Network is up. informing init...");
    EXPECT_TRUE(LinkdPeers::dhcpc_exited(second));
    EXPECT_LT(log_index("changed from dhcp ip configuration to static ip configuration"),
              log_index("configuring wlan interface static information"));
    EXPECT_LT(log_index(" terminated process=" + std::to_string(second)),
              log_index("run_script(INIT)"));
    EXPECT_EQ(LinkdPeers::script_runs().size(), scripts + 2);

    // And back to DHCP: a client starts.
    change_after("status 44 i32 0", 3,
                 "changed from static ip configuration to dhcp ip configuration");
    EXPECT_NE(wait_client(second), second);
    size_t downs = 0;
    for (const auto &e : network_events()) downs += e == "1,1,0";
    EXPECT_EQ(downs, 4u) << "each change first posts network down";
}

TEST_F(ConfigEvents, TurningTheAlternateManagementServerOffResetsTheNetwork) {
    cfg().set("wavelink 0 i32 1");
    cfg().set("wavelink 68 i32 1");
    cfg().set("status 44 i32 -1");
    start();
    change_after("wavelink 68 i32 0", 37,
                 "processing network reset.");  // the reset comes back as code 12
    EXPECT_FALSE(logged("Alternate Avalanche Server is turned off. Request DHCP ").empty());
    EXPECT_FALSE(logged("Wavelink settings changed.. resetting network").empty());

    // On again, or off again while the copy has it off: nothing.
    cfg().set("wavelink 68 i32 1");
    publish(64, {37});
    cfg().set("wavelink 68 i32 0");
    publish(64, {37});
    publish(64, {13});
    ASSERT_TRUE(wait_log("User changed usb settings...however usb is not up "));
    EXPECT_EQ(logged("Wavelink settings changed").size(), 1u);
}

}  // namespace
}  // namespace linkdtest
