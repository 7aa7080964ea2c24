// The daemon as a process: what it runs and tells init as it comes up, how
// it starts its children, and its clean-up after SIGTERM.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <syslog.h>

#include <filesystem>
#include <sstream>

#include "tests/linkd/linkd_world.h"

using testbed::InitJournal;
using testbed::InitRecord;
using testbed::LinkdPeers;
using testbed::PeerRecord;

namespace linkdtest {
namespace {

bool queue_exists(char letter) {
    // With flags 0, msgget only looks the queue up and does not create it, so asking leaves
    // nothing behind.
    return msgget(ftok("/tmp", letter), 0) != -1;
}

std::vector<std::string> filter_story() {
    return LinkdPeers::filter_story();
}

// Children of the daemon start with nothing blocked or ignored and no
// descriptor beyond 0, 1 and 2.
void expect_clean_start(const std::string &sigblk, const std::string &sigign,
                        const std::string &fds) {
    EXPECT_EQ(sigblk, "0000000000000000");
    EXPECT_EQ(sigign, "0000000000000000");
    EXPECT_EQ(fds, "-");
}

class StartUp : public LinkdTest {};

// Init's SIGCONT is the fixed point here: the queues must exist before it, and the filter scripts
// must come after it. Of the three settings only 1 adds the BLOCK run at the end.
TEST_F(StartUp, ScriptsRunInOrderAfterInitWasToldOnceTheQueuesExist) {
    struct Case {
        int webAccess;
        std::vector<std::string> filters;
    } cases[] = {
        {0, {"/sbin/cfgwwwfilter CLEAR", "/sbin/cfgiptables 11", "/sbin/cfgwwwfilter INIT"}},
        {2, {"/sbin/cfgwwwfilter CLEAR", "/sbin/cfgiptables 11", "/sbin/cfgwwwfilter INIT"}},
        {1,
         {"/sbin/cfgwwwfilter CLEAR", "/sbin/cfgiptables 11", "/sbin/cfgwwwfilter INIT",
          "/sbin/cfgwwwfilter BLOCK"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.webAccess);
        // With fresh peers the filter story starts empty. Otherwise the three runs of the first
        // case would already satisfy the wait in the second.
        peers_.reset();
        peers_ = std::make_unique<LinkdPeers>();
        log_mark_ = testbed::Syslog::mark();
        init_mark_ = InitJournal::mark();
        cfg().set("zelp 1056 i32 " + std::to_string(c.webAccess));
        cfg().set("zelp 980 i32 46");  // DSCP for phone configuration: 46 >> 2 = 11
        start();
        if (c.webAccess == 1) {
            ASSERT_TRUE(wait_log("Web access is disabled ... at the bootup!!"));
        }
        // Waits with >= so that a surplus run ends the wait too and is then reported by the
        // comparison, not as a timeout.
        ASSERT_TRUE(testbed::wait_until([&] { return filter_story().size() >= c.filters.size(); }));
        EXPECT_EQ(filter_story(), c.filters);
        for (const auto &run : testbed::RecordingProgram::all_runs()) {
            SCOPED_TRACE(run.name);
            expect_clean_start(run.sigblk, run.sigign, run.fds);
        }

        auto conts = InitJournal::signals_since(init_mark_, SIGCONT, daemon().pid());
        ASSERT_EQ(conts.size(), 1u);
        // The letters are the queues that stood when the signal arrived, not the ones standing
        // now.
        EXPECT_EQ(conts[0].queues, "egjl") << "the four queues stand when init hears of linkd";
        EXPECT_GE(conts[0].threads, 4) << "main, signal worker, event and command threads";
        long told = log_index("successfully came up. Informing init to continue");
        long first_filter = log_index("configure_ip_filters():/sbin/cfgwwwfilter CLEAR");
        // log_index gives -1 for a missing line, which would pass the "less than" below, so the
        // line's presence has to be asserted first.
        ASSERT_GE(told, 0);
        EXPECT_LT(told, first_filter);
        EXPECT_EQ(logged("successfully came up")[0].level(), LOG_INFO);
        stop_daemon();
    }
}

// The IPC namespace's limit on queues, lowered for as long as it lives.
class QueueLimit {
  public:
    // The old limit is read in the initialiser, before the body overwrites it; the destructor
    // writes it back even when an ASSERT leaves the scope early.
    explicit QueueLimit(int limit) : saved_(testbed::read_file(kPath)) {
        set(std::to_string(limit));
    }
    ~QueueLimit() { set(saved_); }
    static int in_use() {
        std::istringstream lines(testbed::read_file("/proc/sysvipc/msg"));
        // Starting at -1 cancels out the heading: a heading and two queues are three lines and
        // give 2.
        int n = -1;  // the heading
        for (std::string line; std::getline(lines, line);) ++n;
        return n;
    }

  private:
    static constexpr const char *kPath = "/proc/sys/kernel/msgmni";
    static void set(const std::string &value) { testbed::write_file(kPath, value); }
    std::string saved_;
};

// The queues are made one after another, and the first failure ends that step but not the
// start-up. The daemon must still signal init and run its filters.
TEST_F(StartUp, AQueueThatCannotBeMadeLeavesTheLaterOnesOutYetInitHearsOfTheDaemon) {
    struct Case {
        // With only 'b' standing, in_use() is 1 and a room of 1 sets the limit to 2: 'e' is still
        // made, 'g' fails, and init finds "be".
        int room;  // queues the daemon may still make
        const char *failed;
        const char *standing;  // when init hears of the daemon
    } cases[] = {
        {0, "init(): INETD_MESSAGE_QUE failed", "b"},
        {1, "init(): TFTP_RSP_QUE creation failed", "be"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failed);
        log_mark_ = testbed::Syslog::mark();
        init_mark_ = InitJournal::mark();
        remove_table_queues();
        // Made before the limit is set, so that it is counted as in use and does not take up the
        // daemon's room.
        ASSERT_NE(table_queue('b'), -1);  // for the DHCP_GET answer
        {
            // The limit holds only while the daemon starts, and is lifted at the end of this
            // block.
            QueueLimit limit(QueueLimit::in_use() + c.room);
            start();
        }
        auto failed = logged(c.failed);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].level(), LOG_INFO);
        EXPECT_EQ(logged("creation failed").size() + logged("INETD_MESSAGE_QUE failed").size(), 1u)
            << "the first failure ends the queues' making";
        auto conts = InitJournal::signals_since(init_mark_, SIGCONT, daemon().pid());
        ASSERT_EQ(conts.size(), 1u);
        EXPECT_EQ(conts[0].queues, c.standing);
        EXPECT_EQ(filter_story().size(), 3u) << "the start-up goes on";
        // With no room even the command queue is missing, so there is nothing to send a DHCP_GET
        // to.
        if (c.room > 0) {
            EXPECT_EQ(dhcp_get().size(), 364u) << "the command queue is served";
        }
        EXPECT_EQ(daemon().stop(), 0);
        // Renewed at the end of the round, so the next case again counts just its own three filter
        // runs.
        peers_.reset();
        peers_ = std::make_unique<LinkdPeers>();
    }
}

TEST_F(StartUp, MakesTheInetdFolderAndAFirstTosFile) {
    start();
    struct stat st;
    ASSERT_EQ(stat("/etc/inetd", &st), 0);
    // The mask leaves the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 0\n");
    EXPECT_FALSE(logged("/etc/inetd/tos.conf does not exist \n").empty());
    EXPECT_FALSE(logged("init TOS \n").empty());
    stop_daemon();

    // A second start keeps what is there.
    testbed::write_file("/etc/inetd/tos.conf", "tos 184");
    // Without a new mark the first start's "does not exist" line would still be found.
    log_mark_ = testbed::Syslog::mark();
    start();
    // The text was written without a newline, so even a rewrite with the same number and a newline
    // would show.
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 184");
    EXPECT_TRUE(logged("/etc/inetd/tos.conf does not exist").empty());
}

TEST_F(StartUp, NoProfileAndNoCableStartNoClient) {
    cfg().set("status 44 i32 -1");
    start();
    EXPECT_TRUE(logged("wlan profile is already selected").empty());
    EXPECT_FALSE(logged("usb not plugged in.!").empty());
    EXPECT_TRUE(LinkdPeers::dhcpc().empty());
    EXPECT_TRUE(LinkdPeers::script_runs().empty());
    EXPECT_EQ(filter_story().size(), 3u) << "the filters are set up all the same";
}

TEST_F(StartUp, ASelectedDhcpProfileStartsTheWirelessClient) {
    cfg().set("status 44 i32 0");  // profile 0 uses DHCP
    start();
    // The client records itself some time after the daemon has started it, and the first record is
    // read by index below.
    ASSERT_TRUE(testbed::wait_until([] { return !LinkdPeers::dhcpc().empty(); }));
    auto first = LinkdPeers::dhcpc()[0];
    EXPECT_EQ(first.kind, "start");
    // The wireless client gets the interface name alone; the MAC and vendor arguments are for the
    // Ethernet one.
    EXPECT_EQ(first.args, std::vector<std::string>{"tiwlan0"});
    EXPECT_EQ(first.num("ppid"), daemon().pid());
    expect_clean_start(first.get("sigblk"), first.get("sigign"), first.get("fds"));
    EXPECT_FALSE(logged("tell wlan go active for dhcp operation").empty());
    ASSERT_TRUE(gui().wait_for(0, "XMLMSG"));
    auto prompts = gui().since(0, "XMLMSG");
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0].type(), 63);
    EXPECT_EQ(prompts[0].at("text"), "Configuring IP");
}

// Holds the start-up inside its first filter script, sends SIGTERM there, and lets go. The signal
// must be kept until the start-up has run to its end, and then lead to a clean exit.
TEST_F(StartUp, SigtermDuringStartUpGoesStraightToTheCleanUp) {
    const std::string release = "/tmp/linkd-test-release";
    peers_->www_filter().hold_until(release);
    // The start-up cannot end while the script is held, so the test launches the daemon and waits
    // for the script's first run instead.
    launch();
    ASSERT_TRUE(testbed::wait_until([&] { return !peers_->www_filter().runs().empty(); }, 10000ms));
    daemon().signal(SIGTERM);
    // Written only after the signal was sent, so SIGTERM is sure to arrive in the middle of the
    // start-up.
    testbed::write_file(release, "");
    int status = daemon().wait(20000ms);
    EXPECT_EQ(status, 0);
    auto lines = log_texts();
    long last_start_up = log_index("usb not plugged in.!");
    long clean_up = log_index("SIGTERM received. cleaning up...");
    ASSERT_GE(last_start_up, 0) << "the start-up still runs to its end";
    EXPECT_GT(clean_up, last_start_up);
    EXPECT_GE(log_index("finished cleanup before exiting"), clean_up);
    // A file left behind would release the script at once the next time this test runs.
    unlink(release.c_str());
}

TEST_F(StartUp, SighupReadsInetdConfAgainAndSigcontIsLogged) {
    std::filesystem::create_directories("/etc/inetd");
    testbed::write_file("/etc/inetd/inetd.conf", "phone-mac 0002FD112233\n");
    start();
    EXPECT_EQ(logged("Phone Macaddress=0002FD112233\n").size(), 1u) << "read at start-up";
    testbed::write_file(
        "/etc/inetd/inetd.conf",
        "phone-mac 0002FD445566\ntelnet stream tcp nowait root /usr/sbin/telnetd\n");
    // Two rounds show that the handling survives its first use. Each is waited for before the
    // next, because pending signals of the same number merge into one. The counts add up over the
    // rounds, hence the comparison with round.
    for (int round = 1; round <= 2; ++round) {
        daemon().signal(SIGHUP);
        ASSERT_TRUE(testbed::wait_until(
            [&] { return journaled("catchhup():SIGHUP received... \n").size() == size_t(round); }));
        ASSERT_TRUE(testbed::wait_until(
            [&] { return journaled("Phone Macaddress=0002FD445566\n").size() == size_t(round); }));
    }
    // Two, not three: the file read at start-up had no telnet line.
    EXPECT_EQ(logged("telnet service found \n").size(), 2u);
    daemon().signal(SIGCONT);
    EXPECT_TRUE(wait_log("SIGCONT received \n"));
    EXPECT_TRUE(daemon().running());
}

class Shutdown : public LinkdTest {};

TEST_F(Shutdown, StopsTheClientsAndRemovesTheQueues) {
    cfg().set("status 44 i32 0");  // a wireless DHCP client runs
    start();
    ASSERT_TRUE(testbed::wait_until([] { return !LinkdPeers::dhcpc().empty(); }));
    pid_t client = static_cast<pid_t>(LinkdPeers::dhcpc()[0].num("pid"));
    ASSERT_TRUE(queue_exists('e'));
    // Remembers how long the log was, so that only lines of the clean-up are compared.
    size_t mark = log_texts().size();

    EXPECT_EQ(daemon().stop(), 0);
    auto lines = log_texts();
    std::vector<std::string> tail(lines.begin() + static_cast<long>(mark), lines.end());
    std::vector<std::string> want = {
        "SIGTERM received. cleaning up...",
        "sending SIGTERM to wlan_dhcp " + std::to_string(client) + " \n",
        "pid=" + std::to_string(client) + ", wlan dhcp pid=" + std::to_string(client) + " status=0",
        "finished cleanup before exiting",
    };
    // Picks the wanted lines out of the tail in the order they were logged. Other lines may come
    // between them, but a missing, repeated or misplaced one makes the lists differ.
    std::vector<std::string> seen;
    for (const auto &l : tail)
        for (const auto &w : want)
            if (l == w) seen.push_back(l);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(log_index("brining down usb0"), -1) << "no USB, no usb0 down";
    for (char letter : {'e', 'g', 'j', 'l'}) EXPECT_FALSE(queue_exists(letter)) << letter;
    // Signal 0 only asks whether the process exists. A dead client not yet waited for would still
    // answer, so -1 also means that the daemon has reaped it.
    EXPECT_EQ(kill(client, 0), -1) << "the client is gone";
    auto crit = logged("SIGTERM received. cleaning up...");
    ASSERT_EQ(crit.size(), 1u);
    EXPECT_EQ(crit[0].level(), LOG_CRIT);
}

TEST_F(Shutdown, AClientDeafToSigtermIsKilledBeforeItIsWaitedFor) {
    LinkdPeers::set_dhcpc_stubborn(1000);
    cfg().set("status 44 i32 0");
    start();
    ASSERT_TRUE(testbed::wait_until([] { return LinkdPeers::latest_dhcpc() != 0; }));
    pid_t client = LinkdPeers::latest_dhcpc();
    // The limit of ten seconds is part of the check: a clean-up that waited for the client without
    // killing it would run past it.
    EXPECT_EQ(daemon().stop(10000ms), 0) << "the clean-up waits for a client that never ends";
    EXPECT_EQ(kill(client, 0), -1);
    // SIGKILL leaves a process no chance to write its exit record, so a missing record tells a
    // kill from an ending of its own.
    EXPECT_FALSE(LinkdPeers::dhcpc_exited(client)) << "killed by the clean-up's killall -9 dhcpc";
}

TEST_F(Shutdown, BringsTheWirelessInterfaceDown) {
    start();
    daemon().stop();
    std::string flags = testbed::read_file("/sys/class/net/tiwlan0/flags");
    // The file holds a hexadecimal text, and bit 0 is IFF_UP: 0x1003 would mean up, 0x1002 down.
    EXPECT_EQ(std::stoul(flags, nullptr, 16) & 1, 0u) << "IFF_UP is cleared by ifconfig";
}

}  // namespace
}  // namespace linkdtest
