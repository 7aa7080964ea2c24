// Bringing the wireless interface up from a static profile through the
// client script, the DHCP client's argument vectors, and an interface that
// is not there.
#include "linkd/interfaces.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <syslog.h>

#include <cstring>
#include <filesystem>

#include "linkd/client_script.h"
#include "linkd/daemon_state.h"
#include "linkd/inetd_decode.h"
#include "linkd/inetd_handlers.h"
#include "linkd/signals.h"
#include "linkd/util/msg_queue.h"
#include "testbed/common/inetd_wire.h"
#include "tests/linkd/linkd_world.h"

namespace inetd = testbed::inetd;
namespace rec = testbed::inetd::record;
using testbed::LinkdPeers;
using testbed::ScriptRun;

namespace linkdtest {
namespace {

// Fixture for starts with the static profile selected. SetUp only stores the selection, and no
// daemon runs before start(), so a test can still change the profile's fields or the script's
// outcome first.
class StaticWireless : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        cfg().set("status 44 i32 1");  // profile 1: static
    }
    // Waits for the end of the static set-up that start-up runs.
    void start_and_wait() {
        start();
        // An ASSERT in a helper leaves only the helper: after a timeout the test is marked as
        // failed, but its own body goes on.
        ASSERT_TRUE(wait_log("Network is up. informing init..."));
    }
};

// Both environments are compared whole and in order. The first run, INIT, gets the common head
// alone; the second, DISABLED, adds the profile's values.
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
    // Shared by both runs. As the vectors are compared whole, a variable that leaked in from the
    // daemon's own environment would fail the test.
    const std::vector<std::string> head = {"PATH=.:/usr/ucb:/usr/bin:/usr/sbin:/bin:/sbin",
                                           "interface=tiwlan0"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the base fixture again; otherwise the extra gateways and servers
        // of the first case could show up in the lists of the later ones.
        cfg().clear();
        cfg().load(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
        cfg().set("syslog 14 u16 7");
        // The clear() above also dropped what SetUp stored, so the static profile has to be
        // selected again before the case's own lines go in.
        cfg().set("status 44 i32 1");
        for (const auto &line : c.fixture) cfg().set(line);
        // The old peers must be gone before the new ones are built. Assigning make_unique directly
        // would construct the second set while the first still lives. With fresh peers,
        // script_runs() holds the two runs of this start only.
        peers_.reset();
        peers_ = std::make_unique<LinkdPeers>();
        // Moves the log mark past the previous case. Its "Network is up" line would otherwise end
        // the wait at once, and the count of one per logged variable would not hold.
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
            // The signal mask and open descriptors pass through fork and exec. A signal left
            // blocked would make the mask non-zero, and a descriptor beyond 0, 1 and 2 would be
            // listed in place of the dash.
            EXPECT_EQ(r.sigblk, "0000000000000000");
            EXPECT_EQ(r.fds, "-");
        }
        // The environment is logged entry by entry too.
        for (const auto &e : c.env) EXPECT_EQ(logged(e).size(), 1u) << e;
        stop_daemon();
    }
}

// Follows one static record to each place it must reach: the DHCP_GET answer, the record file, the
// interface itself, init and the published event.
TEST_F(StaticWireless, TheRecordIsAnsweredStoredAndAnnouncedAndTheAddressApplied) {
    start_and_wait();
    std::string answer = dhcp_get();
    // Has to stop the test on a wrong size, because the reads below use fixed offsets into the
    // answer.
    ASSERT_EQ(answer.size(), rec::kSize);
    EXPECT_EQ(word_at(answer, rec::kState), 0u) << "DISABLED";
    EXPECT_EQ(word_at(answer, rec::kStatus), 0x12310000u) << "programmed, fixed TFTP";
    EXPECT_EQ(word_at(answer, rec::kAddress), ip("192.0.2.20"));
    EXPECT_EQ(word_at(answer, rec::kMask), ip("255.255.255.0"));
    EXPECT_EQ(word_at(answer, rec::kRouter1), ip("192.0.2.1"));
    EXPECT_EQ(word_at(answer, rec::kDns), ip("192.0.2.53"));
    EXPECT_EQ(word_at(answer, rec::kTftpServer1), ip("192.0.2.5"));
    EXPECT_EQ(word_at(answer, rec::kTftpServer2), ip("192.0.2.6"));
    // Built from a bare pointer, the string ends at the first NUL, so the padding of the field is
    // left out here.
    EXPECT_EQ(std::string(answer.data() + rec::kDomain), "lab.example.org");
    // Compared byte for byte, so the padding and the fields not looked at above have to agree too.
    EXPECT_EQ(testbed::read_file("/etc/dhcpc/tiwlan0.cfg"), answer) << "the record file";
    EXPECT_EQ(addresses_of("tiwlan0"), std::vector<std::string>{"192.0.2.20/24"});

    // Init is told asynchronously; without waiting for both commands the story could be read after
    // the first "up" only.
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 2));
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "up"}))
        << "the script's success, then the daemon's own {2, 1}";
    // at() throws when no event was published, which fails this test instead of reading past the
    // end of an empty list.
    EXPECT_EQ(network_events().at(0), "2,1,0");
    EXPECT_TRUE(logged("Alternate tftp servers not specified").empty());
    EXPECT_FALSE(logged("Sending network up event.").empty());
}

TEST_F(StaticWireless, AScriptKilledBySignalFailsTheInterfaceYetTheRecordIsStored) {
    cfg().set("netprofile[1] 4 i32 0");  // no static TFTP servers
    // The outcome belongs to the DISABLED run, the second one; the INIT run before it is left to
    // succeed.
    LinkdPeers::set_script_outcome("DISABLED", "signal 9");
    // The wait still ends, because the daemon logs that the network is up and informs init even
    // when the script failed.
    start_and_wait();
    auto failed = logged("failed to configure tiwlan0 interface");
    ASSERT_EQ(failed.size(), 1u) << "the script's own status reached its runner";
    EXPECT_EQ(failed[0].level(), LOG_INFO);
    EXPECT_TRUE(logged("wait: ").empty());
    EXPECT_TRUE(logged("Sending network up event.").empty());
    auto warning = logged("Static network settings:  Alternate tftp servers not specified!!");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].level(), LOG_WARNING);
    // The successful static start above expects 0x12310000. The difference, 0x00010000, is the
    // fixed-TFTP bit, which stays clear because this profile has its static TFTP servers switched
    // off.
    EXPECT_EQ(word_at(testbed::read_file("/etc/dhcpc/tiwlan0.cfg"), rec::kStatus), 0x12300000u);
    // One command here against two in the test above: the "up" that follows the script's success
    // is missing.
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 1));
    EXPECT_EQ(init_network_story(), std::vector<std::string>{"up"}) << "only through {2, 1}";

    // A script that ends with a failure status still counts as done.
    stop_daemon();
    // The script now ends by itself with status 3, where it was killed by signal 9 before. Only
    // death by a signal counts as failure.
    LinkdPeers::set_script_outcome("DISABLED", "3");
    // Without a new mark, the failure line of the first half would still be found below.
    log_mark_ = testbed::Syslog::mark();
    start_and_wait();
    EXPECT_TRUE(logged("failed to configure").empty());
}

// Fixture for the DHCP client's start. The peers' client is told to idle before a daemon or
// routine can start it.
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
    // There is no line to wait for when nothing should happen, so a fixed 200 ms gives a client
    // started by mistake the time to be recorded.
    usleep(200 * 1000);
    EXPECT_TRUE(LinkdPeers::dhcpc().empty());
    EXPECT_TRUE(logged("tell wlan go active for dhcp operation").empty());
    EXPECT_TRUE(logged("dhcp fork failed").empty()) << "silently, as the client's child would";
}

TEST_F(DhcpClient, AClientThatCannotBeStartedIsLoggedAndNotRecorded) {
    cfg().set("status 44 i32 0");
    // Removed after SetUp and before the start, so the interface is there and only the program is
    // missing. Its error text, "No such file or directory", must reach the log line below.
    unlink(LinkdPeers::kDhcpc);
    start();
    auto failed =
        logged("dhcp fork failed while launching dhcp for wlan: No such file or directory \n");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level(), LOG_WARNING);
    // Nothing runs, so a release finds no client to signal.
    inetd::send(inetd::message(1, 11), 4);
    // The command is taken asynchronously. That no SIGUSR2 was sent means something only once the
    // release has been handled.
    ASSERT_TRUE(wait_log("Release DHCP  \n"));
    EXPECT_TRUE(logged("sending SIGUSR2").empty());
}

// The Ethernet client is asked for by no path of the daemon: its argument
// vector is checked by calling the routine in a process of its own.
TEST_F(DhcpClient, TheEthernetClientGetsTheMacTheVendorAndNowaitWhenInetdConfSaysSo) {
    // The client gets this address without its colons: 02:00:00:45:54:48 becomes 020000455448.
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
        // Clients of earlier rounds stay in the records, so the pid seen so far is kept to tell
        // when a new one has appeared.
        pid_t before = LinkdPeers::latest_dhcpc();
        // The configuration read and the client's pid are globals of the daemon's code. Changed in
        // a forked child, they vanish with it, and the next round starts from untouched values.
        testbed::Child routine = testbed::Child::fork([] {
            linkd::readInetdConfLocked();
            linkd::startInterface(linkd::IFACE_ETH);
            return linkd::ethClientPid.load() > 0 ? 0 : 1;
        });
        ASSERT_EQ(routine.wait(), 0);
        // The routine's exit shows that a client was started, not that it has recorded itself yet.
        ASSERT_TRUE(testbed::wait_until([&] { return LinkdPeers::latest_dhcpc() != before; }));
        pid_t client = LinkdPeers::latest_dhcpc();
        for (const auto &r : LinkdPeers::dhcpc()) {
            // The list holds records of several kinds and from earlier rounds; just this client's
            // start record carries the arguments to compare.
            if (r.kind != "start" || r.num("pid") != client) continue;
            EXPECT_EQ(r.args, c.args);
        }
        // The client's parent has already exited, so this process cannot wait for it as a child
        // and goes by its exit record instead.
        kill(client, SIGTERM);
        EXPECT_TRUE(testbed::wait_until([&] { return LinkdPeers::dhcpc_exited(client); }));
    }
    remove_interface("eth0");
}

// From here on this process cannot make another: every way of forking
// fails with EAGAIN, as when the handset runs out of processes.
bool deny_fork() {
    // The filter first loads the system call's number, which each comparison added below tests in
    // turn.
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (long nr : {
             long{SYS_clone},
#ifdef SYS_clone3
             long{SYS_clone3},
#endif
#ifdef SYS_fork
             long{SYS_fork},
#endif
#ifdef SYS_vfork
             long{SYS_vfork},
#endif
         }) {
        // On a match the jump offset is 0 and the next instruction refuses the call; otherwise it
        // is 1, which steps over that instruction to the next pair. A call that matches no number
        // therefore falls through to the final allow.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
        // The low 16 bits of the return value carry the errno that the caller sees.
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // The order matters: without no_new_privs the kernel refuses a filter from a process lacking
    // CAP_SYS_ADMIN. The filter is copied in during the call, so the local vector may go
    // afterwards.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// INETD_CMD_PING from requester id to target.
inetd::Message ping_command(const char *id, const char *target) {
    inetd::Message m = inetd::message(1, inetd::kPing);
    // The id has four bytes before the target. It is copied first, so the NUL of a four-character
    // id lands on the target's first byte and is overwritten there; a longer id would lose its
    // tail.
    memcpy(m.body + inetd::kPayload, id, strlen(id) + 1);
    memcpy(m.body + inetd::kPayload + 4, target, strlen(target) + 1);
    return m;
}

class ForkFailure : public LinkdTest {};

// Each routine that starts a program, run where no process can be made.
TEST_F(ForkFailure, EachStarterFailsAsItsCallersExpect) {
    cfg().set("status 44 i32 0");  // a DHCP profile: the wireless client would start
    // The queues are made before the fork. System V queues outlive the process that wrote to them,
    // so the answers can be read after the child has ended.
    int tftp_results = table_queue('g');
    int ping_results = table_queue('l');
    // The fork ban cannot be lifted again, so it is confined to a child. The child's exit status
    // reports which starters misbehaved.
    testbed::Child routines = testbed::Child::fork([&] {
        openlog("linkd", LOG_NDELAY, 0);
        // The daemon's own start-up does not run in this child, so the queue ids that the handlers
        // answer on are filled in by hand.
        linkd::queueIds.tftpRsp = tftp_results;
        linkd::queueIds.pingRsp = ping_results;
        // 100 lies outside the sums of the bits 1, 2 and 4 below, so a filter that could not be
        // installed is told apart from a failing starter.
        if (!deny_fork()) return 100;
        // One bit for each starter: an exit status of 5, for example, means that run_script and
        // startInterface both failed the check.
        int failed = 0;
        if (linkd::run_script(nullptr, "tiwlan0") != 0) failed |= 1;
        if (linkd::deconfigure("tiwlan0") != 0) failed |= 2;
        // The stored pid has to stay 0 as well. If fork's -1 were kept there, a later kill() with
        // it would address every process it may signal.
        if (linkd::startInterface(linkd::IFACE_WLAN) != 0 || linkd::wlanClientPid.load() != 0)
            failed |= 4;
        // These two starters report through their result queues, so their outcome is checked in
        // the parent.
        for (const inetd::Message &m :
             {tftp_command("55").message, ping_command("55", "127.0.0.1")})
            linkd::inetdDispatchCmd(linkd::receivedCommand(m.mtype, m.body, inetd::kMaxBody));
        return failed;
    });
    ASSERT_EQ(routines.wait(), 0);

    // The requester id "55", sent as text, comes back as the message type 55 of the answer.
    auto tftp = receive(tftp_results, 55);
    ASSERT_TRUE(tftp);
    // Word 0 is the answer's command code, 6 being INETD_CMD_TFTPRSP, and word 1 is the outcome.
    EXPECT_EQ(word_at(tftp->body, 0), 6u);
    EXPECT_EQ(word_at(tftp->body, 4), 13u) << "13: the transfer could not be forked";
    auto ping = receive(ping_results, 55);
    ASSERT_TRUE(ping);
    EXPECT_EQ(word_at(ping->body, 0), 22u);
    EXPECT_EQ(word_at(ping->body, 4), 1u);

    auto done = logged("run_script() done pid=");
    ASSERT_EQ(done.size(), 1u) << "run_script says so; deconfigure does not";
    // The -1 is fork's own return value.
    EXPECT_EQ(done[0].text, "run_script() done pid=-1");
    EXPECT_EQ(done[0].level(), LOG_INFO);
    EXPECT_TRUE(logged("child:launching the script").empty()) << "there is no child";
    EXPECT_TRUE(logged("parent:waiting for script to finish").empty());
    EXPECT_FALSE(logged("deconfigure(tiwlan0)").empty());
    EXPECT_TRUE(logged("dhcp fork failed").empty()) << "a fork that fails is not logged";
    EXPECT_TRUE(LinkdPeers::dhcpc().empty());
}

}  // namespace
}  // namespace linkdtest
