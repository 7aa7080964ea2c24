// The command queue: every code's handler, its reply or forward, and what a
// malformed or hostile command costs (nothing but a log line).
#include <arpa/inet.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "testbed/common/inetd_wire.h"
#include "testbed/common/journal_text.h"
#include "tests/linkd/linkd_world.h"

namespace inetd = testbed::inetd;
namespace rec = testbed::inetd::record;
using testbed::LinkdPeers;
using testbed::QueueDaemon;

namespace linkdtest {
namespace {

constexpr size_t kWholeBody = inetd::kMaxBody;

// A command whose every byte after the code is its offset's low byte, so a
// forward shows exactly which bytes it carried.
inetd::Message patterned(long mtype, int32_t code) {
    inetd::Message m = inetd::message(mtype, code);
    for (size_t i = inetd::kPayload; i < kWholeBody; ++i) m.body[i] = static_cast<unsigned char>(i);
    return m;
}

std::string bytes_of(const inetd::Message &m, size_t size) {
    return std::string(reinterpret_cast<const char *>(m.body), size);
}

inetd::Message with_value(long mtype, int32_t code, uint32_t value) {
    inetd::Message m = inetd::message(mtype, code);
    inetd::put32(m.body + inetd::kPayload, value);
    return m;
}

// A bound lease record as a DHCP client reports it.
inetd::Message dhcp_info(long mtype, uint32_t status, const char *address) {
    inetd::Message m = inetd::message(mtype, inetd::kDhcpInfo);
    unsigned char *r = m.body + inetd::kPayload;
    inetd::put32(r + rec::kState, rec::kBound);
    inetd::put32(r + rec::kStatus, status);
    uint32_t a = ip(address), mask = ip("255.255.255.0"), gw = ip("192.0.2.1");
    memcpy(r + rec::kAddress, &a, 4);
    memcpy(r + rec::kMask, &mask, 4);
    memcpy(r + rec::kRouter1, &gw, 4);
    return m;
}

void post(const inetd::Message &m, size_t size) {
    ASSERT_EQ(inetd::send(m, size), 0) << strerror(errno);
}

class Commands : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        cfg().set("status 44 i32 -1");  // no profile: no client unless a test starts one
        LinkdPeers::set_dhcpc_idle(true);
    }
    // Starts a wireless client through INETD_CMD_DHCP_SET, with profile 0.
    pid_t start_wireless_client() {
        cfg().set("status 44 i32 0");
        size_t before = LinkdPeers::dhcpc().size();
        post(inetd::message(1, 14), 4);
        EXPECT_TRUE(testbed::wait_until([&] { return LinkdPeers::dhcpc().size() > before; }));
        return LinkdPeers::latest_dhcpc();
    }
};

TEST_F(Commands, DhcpGetAnswersWithTheWirelessRecordOnItsTypeOfChoice) {
    start();
    int answers = table_queue('b');
    post(with_value(555, inetd::kDhcpGet, 9001), 8);
    auto answer = receive(answers, 9001);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->body.size(), rec::kSize);
    EXPECT_EQ(word_at(answer->body, rec::kState), 0xFFFFu) << "no client has reported yet";
    EXPECT_EQ(answer->body.substr(4), std::string(rec::kSize - 4, '\0'));
    for (const char *line : {"pCmd->type=9001", "pCmd->mtype = 555 \n", "dhcp status -- 0x0 \n",
                             "dhcp state  -- 0xffff \n", "IP ----------- 0.0.0.0 \n",
                             "Def Gwy ------ 0.0.0.0 \n", "Subnet Mask -- 0.0.0.0 \n"}) {
        auto got = logged(line);
        ASSERT_EQ(got.size(), 1u) << line;
        EXPECT_EQ(got[0].text, line);
        EXPECT_EQ(got[0].level(), LOG_INFO);
    }

    // Without the answer queue nothing is sent, and that is said.
    msgctl(answers, IPC_RMID, nullptr);
    post(with_value(555, inetd::kDhcpGet, 9002), 8);
    EXPECT_TRUE(wait_log("inetdDhcpGet():msgget(DHCP_GET_MESSAGE_QUE_key="));
}

TEST_F(Commands, ClientReportsGoToTheRecordOfTheirSender) {
    start();
    // Anyone but the wireless (or Ethernet) client reports the USB record.
    post(dhcp_info(4321, 0x12300000, "192.0.2.77"), inetd::kPayload + rec::kSize);
    post(with_value(4321, inetd::kSignal, 28), 8);
    ASSERT_TRUE(wait_log("Usb device ip address=192.0.2.77, dhcp state=BOUND         "));
    EXPECT_FALSE(logged("Updating inted usb info").empty());
    EXPECT_FALSE(logged("Network update bulletin from dhcp-usb0. SIGIPCFG received").empty());
    ASSERT_TRUE(gui().wait_for(0, "XMLMSG"));
    EXPECT_EQ(gui().since(0, "XMLMSG").back().type(), 59);
    EXPECT_EQ(gui().since(0, "XMLMSG").back().at("text"), "Usb Network up");
    EXPECT_TRUE(testbed::wait_until([&] { return !network_events().empty(); }));
    EXPECT_EQ(network_events(), std::vector<std::string>{"2,2,0"});
    EXPECT_EQ(word_at(dhcp_get(), rec::kState), 0xFFFFu) << "the wireless record is untouched";
    EXPECT_TRUE(init_commands().empty()) << "init hears nothing of USB";

    // The wireless client's report replaces the wireless record.
    pid_t client = start_wireless_client();
    ASSERT_GT(client, 0);
    size_t gui_mark = gui().mark();
    post(dhcp_info(client, 0x12300000, "192.0.2.40"), inetd::kPayload + rec::kSize);
    std::string answer = dhcp_get();
    EXPECT_EQ(word_at(answer, rec::kState), rec::kBound);
    EXPECT_EQ(word_at(answer, rec::kAddress), ip("192.0.2.40"));
    EXPECT_FALSE(logged("Updating inted  wireless/ether info").empty());
    post(with_value(client, inetd::kSignal, 28), 8);
    ASSERT_TRUE(wait_log("Network is up. inform init"));
    ASSERT_TRUE(testbed::InitJournal::wait_for_commands(init_mark_, 1));
    EXPECT_EQ(init_network_story().front(), "up");
    ASSERT_TRUE(gui().wait_for(gui_mark, "XMLMSG"));
    auto texts = gui().since(gui_mark, "XMLMSG");
    bool network_up = false;
    for (const auto &t : texts) network_up |= t.type() == 59 && t.at("text") == "Network up";
    EXPECT_TRUE(network_up);
    EXPECT_TRUE(testbed::wait_until([&] { return network_events().size() >= 2; }));
    EXPECT_EQ(network_events().back(), "2,1,0");
}

TEST_F(Commands, AReportWithoutAnAddressOrWithTheTimeoutBitTellsNobody) {
    start();
    pid_t client = start_wireless_client();
    ASSERT_GT(client, 0);
    struct Case {
        uint32_t status;
        const char *address;
        int signal;
    } cases[] = {{0x12300000 | 0x2, "192.0.2.41", 28},
                 {0x12300000, "0.0.0.0", 28},
                 {0x12300000, "192.0.2.42", 27}};
    for (const auto &c : cases) {
        post(dhcp_info(client, c.status, c.address), inetd::kPayload + rec::kSize);
        post(with_value(client, inetd::kSignal, static_cast<uint32_t>(c.signal)), 8);
    }
    dhcp_get();
    EXPECT_EQ(logged("Network update bulletin").size(), 2u) << "signal 27 is not read";
    EXPECT_EQ(logged("DHCP_TIMEOUT_ERR").size(), 1u) << "the record's bits are logged";
    EXPECT_FALSE(logged("device ip address=192.0.2.41, dhcp state=BOUND         ").empty());
    EXPECT_TRUE(logged("Network is up. inform init").empty());
    EXPECT_TRUE(init_commands().empty());
    EXPECT_TRUE(network_events().empty());
}

TEST_F(Commands, ForwardsCarryExactlyTheirBytesWithTheRequesterAsType) {
    QueueDaemon dns("dns", {8});
    QueueDaemon vqn("vqn", {9, 10});
    start();
    struct Case {
        int32_t code;
        char slot;  // a letter of the table, or 0 for a fixed key
        long key;
        size_t size;
    } cases[] = {
        {13, 'a', 0, 12}, {15, 'a', 0, 12}, {16, 'a', 0, 12}, {17, 'a', 0, 12}, {31, 'a', 0, 12},
        {33, 'a', 0, 12}, {40, 'c', 0, 12}, {42, 'd', 0, 12}, {6, 'g', 0, 8},   {22, 'l', 0, 8},
        {8, 0, 8, 404},   {10, 0, 8, 404},  {62, 0, 8, 404},  {18, 0, 10, 12},  {19, 0, 10, 12},
        {20, 0, 9, 12},   {38, 0, 10, 348}, {39, 0, 9, 348},
    };
    for (char slot : {'a', 'c', 'd'}) ASSERT_NE(table_queue(slot), -1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        long requester = 7000 + c.code;
        inetd::Message m = patterned(requester, c.code);
        post(m, kWholeBody);
        if (c.slot) {
            auto got = receive(table_queue(c.slot), requester);
            ASSERT_TRUE(got);
            EXPECT_EQ(got->body, bytes_of(m, c.size));
            continue;
        }
        const QueueDaemon &d = c.key == 8 ? dns : vqn;
        ASSERT_TRUE(testbed::wait_until([&] {
            for (const auto &r : d.messages())
                if (r.num("mtype") == requester) return true;
            return false;
        }));
        for (const auto &r : d.messages()) {
            if (r.num("mtype") != requester) continue;
            EXPECT_EQ(r.num("key"), c.key);
            EXPECT_EQ(static_cast<size_t>(r.num("size")), c.size);
            EXPECT_EQ(testbed::text::unhex(r.get("body")), bytes_of(m, c.size));
        }
    }
    EXPECT_FALSE(logged("Sending response : INETD_CMD_TFTPRSP in to pid=7006").empty());
}

TEST_F(Commands, ANeighbourDiscoveryCommandThatCannotBeDeliveredIsAnsweredThroughKey9) {
    QueueDaemon answers("vqn-answers", {9});
    start();
    inetd::Message port = patterned(8101, 18);
    inetd::put32(port.body + inetd::kPayload, 77);
    post(port, 12);
    inetd::Message neighbor = patterned(8102, 38);
    post(neighbor, 348);
    ASSERT_TRUE(answers.wait_for(2));
    auto got = answers.messages();
    std::string notice = testbed::text::unhex(got[0].get("body"));
    EXPECT_EQ(got[0].num("mtype"), 8101);
    ASSERT_EQ(notice.size(), 12u);
    EXPECT_EQ(word_at(notice, 0), 20u);
    EXPECT_EQ(word_at(notice, 4), 77u);
    EXPECT_EQ(static_cast<int32_t>(word_at(notice, 8)), -ENOENT);
    std::string empty = testbed::text::unhex(got[1].get("body"));
    EXPECT_EQ(got[1].num("mtype"), 8102);
    ASSERT_EQ(empty.size(), 348u);
    EXPECT_EQ(word_at(empty, 0), 20u);
    EXPECT_EQ(empty.substr(4), std::string(344, '\0'));
    EXPECT_EQ(logged("vqnMsgQue has not been created : No such file or directory \n").size(), 2u);
}

TEST_F(Commands, MissingDestinationsAreLoggedAndNothingIsSent) {
    start();
    post(patterned(1, 8), kWholeBody);
    post(patterned(1, 18), 12);
    post(patterned(1, 13), 12);
    dhcp_get();
    EXPECT_EQ(logged("dnsQueryMsgQue has not been created : No such file or directory \n").size(),
              1u);
    EXPECT_EQ(logged("vqnMsgQue has not been created : ").size(), 1u);
    EXPECT_EQ(logged("vqnRspQue has not been created : ").size(), 1u);
    EXPECT_EQ(logged("inetdDhcpCmd():msgget(DHCP_PROC_MESSAGE_QUE_key=").size(), 1u);
}

TEST_F(Commands, ReleaseAndAcquireSignalTheWirelessClient) {
    start();
    post(inetd::message(1, 11), 4);
    dhcp_get();
    EXPECT_EQ(logged("Release DHCP  \n").size(), 1u);
    EXPECT_TRUE(logged("sending SIGUSR2").empty()) << "no client, no signal";

    pid_t client = start_wireless_client();  // DHCP_SET without a client starts one
    ASSERT_GT(client, 0);
    // One at a time: signals of one kind that are pending together merge.
    struct Case {
        int32_t code;
        int signal;
    } cases[] = {{11, SIGUSR2}, {14, SIGUSR1}, {32, SIGUSR1}, {35, SIGUSR1}};
    size_t count = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        post(inetd::message(1, c.code), 4);
        ++count;
        ASSERT_TRUE(
            testbed::wait_until([&] { return LinkdPeers::dhcpc_signals(client).size() >= count; }));
        EXPECT_EQ(LinkdPeers::dhcpc_signals(client).back(), c.signal);
    }
    std::string pid = std::to_string(client);
    EXPECT_EQ(logged("sending SIGUSR2 to wlan_dhcp_client[" + pid + "] to release ip").size(), 1u);
    EXPECT_EQ(logged("sending SIGUSR1 to wlan_dhcp_client[" + pid + "] to acquire ip").size(), 3u);
    for (const auto &r : LinkdPeers::dhcpc()) {
        if (r.kind != "signal") continue;
        EXPECT_EQ(r.num("sender"), daemon().pid());
    }
}

TEST_F(Commands, TosSetRewritesTheWholeFile) {
    start();
    ASSERT_EQ(chmod("/etc/inetd/tos.conf", 0640), 0);
    post(with_value(1, inetd::kTosSet, 184), 8);
    post(with_value(1, inetd::kTosSet, 46), 8);
    dhcp_get();
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 46");
    struct stat st;
    ASSERT_EQ(stat("/etc/inetd/tos.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its mode";
    EXPECT_EQ(logged("set TOS - 46 \n").size(), 1u);

    post(with_value(1, inetd::kTosSet, 0xFFFFFFFF), 8);
    dhcp_get();
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 4294967295")
        << "the value is taken unsigned";

    unlink("/etc/inetd/tos.conf");
    post(with_value(1, inetd::kTosSet, 46), 8);
    dhcp_get();
    EXPECT_FALSE(testbed::file_exists("/etc/inetd/tos.conf")) << "a missing file is not made";
    EXPECT_EQ(logged("set tos - /etc/inetd/tos.conf does not exist \n").size(), 1u);
}

TEST_F(Commands, ExitEndsTheDaemonAtOnceAndLeavesItsQueues) {
    start();
    inetd::Message m = inetd::message(1, inetd::kExit);
    inetd::put32(m.body + 8, 3);  // the status sits at 12 on the handset
    post(m, 12);
    EXPECT_EQ(daemon().wait(), 3);
    for (char letter : {'e', 'g', 'j', 'l'}) EXPECT_NE(msgget(ftok("/tmp", letter), 0), -1);
    EXPECT_TRUE(logged("SIGTERM received").empty()) << "no clean-up";
}

TEST_F(Commands, CodesWithoutAHandlerAreLoggedAsUnknown) {
    start();
    for (int32_t code : {0, 12, 23, 30, 37, 43, 60, 63, 1000, -5}) post(inetd::message(1, code), 4);
    dhcp_get();
    for (int32_t code : {0, 12, 23, 30, 37, 43, 60, 63, 1000, -5}) {
        auto got = logged("Unknown cmd msg - " + std::to_string(code) + " \n");
        ASSERT_EQ(got.size(), 1u) << code;
        EXPECT_EQ(got[0].level(), LOG_DEBUG);
    }
    EXPECT_EQ(logged("inetd cmd received - 37:INETD_CMD_UNKNOWN \n").size(), 1u);
    EXPECT_EQ(logged("inetd cmd received - 12:INETD_CMD_DHCP_RELEASE \n").size(), 1u);
}

TEST_F(Commands, StubsOnlyLog) {
    start();
    for (int32_t code : {7, 9, 34, 61, 36}) post(inetd::message(1, code), 4);
    dhcp_get();
    EXPECT_TRUE(wait_log("siginfoThrd(): FIX CODE"));
    EXPECT_EQ(logged("INETD:intedDnsGetCmd(): NOT IMPLEMENTED").size(), 4u);
}

TEST_F(Commands, PingRunsThePingProgramWhoseReportReachesTheRequester) {
    start();
    inetd::Message m = inetd::message(1, inetd::kPing);
    memcpy(m.body + inetd::kPayload, "42", 3);
    memcpy(m.body + inetd::kPayload + 4, "127.0.0.1", 10);
    post(m, inetd::kPayload + 4 + 10);
    auto got = receive(table_queue('l'), 42);
    ASSERT_TRUE(got);
    EXPECT_EQ(word_at(got->body, 0), 22u);
    EXPECT_EQ(word_at(got->body, 4), 0u) << "loopback answers";
    auto runs = LinkdPeers::ping();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"127.0.0.1", "-b", "42"}));
    EXPECT_EQ(runs[0].num("ppid"), daemon().pid());
    EXPECT_EQ(runs[0].get("sigblk"), "0000000000000000");
    EXPECT_EQ(runs[0].get("fds"), "-");
}

// A transfer whose program never reports is answered by the daemon, once,
// for a requester that gave its id.
TEST_F(Commands, ATransferThatCannotReportIsAnsweredOnce) {
    const std::string killed = "/tmp/linkd-test-tftp-killed";
    testbed::write_file(killed, "#!/bin/sh\nkill -KILL $$\n");
    ASSERT_EQ(chmod(killed.c_str(), 0755), 0);
    struct Case {
        const char *program;  // at /sbin/tftp; nullptr: none
        const char *id;
        uint32_t status;
        const char *why;
    } cases[] = {
        {nullptr, "77", 8, "8: tftp could not be started"},
        {killed.c_str(), "91", 12, "12: a signal ended the transfer"},
    };
    unlink("/sbin/tftp");
    start();
    int results = table_queue('g');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::optional<testbed::PlacedProgram> tftp;
        if (c.program) tftp.emplace("/sbin/tftp", c.program);
        for (const char *id : {c.id, "0"}) {
            TftpCommand command = tftp_command(id);
            post(command.message, command.size);
        }
        auto got = receive(results, atol(c.id));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->body.size(), 8u);
        EXPECT_EQ(word_at(got->body, 0), 6u);
        EXPECT_EQ(word_at(got->body, 4), c.status);
        dhcp_get();
        usleep(200 * 1000);
        EXPECT_FALSE(receive(results, 0, 0ms)) << "one answer, and none for requester 0";
        EXPECT_EQ(logged(std::string("execl( /sbin/tftp, /sbin/tftp, -s 192.0.2.1 SEP0001.cnf "
                                     "/tmp/SEP0001.cnf pid=") +
                         c.id + ")")
                      .size(),
                  1u);
    }
    ASSERT_TRUE(testbed::wait_until([&] { return journaled("ended by signal 9").size() == 2; }));
    EXPECT_EQ(logged("ended by signal 9")[0].level(), LOG_WARNING);
    unlink(killed.c_str());
}

TEST_F(Commands, ATftpCommandRunsTheTransferProgramWithItsTextsInTheirPlaces) {
    testbed::RecordingProgram tftp("/sbin/tftp");
    start();
    TftpCommand c = tftp_command("77", "SEP0001.cnf", "/tmp/SEP0001.cnf", "text16", "text24");
    post(c.message, c.size);
    ASSERT_TRUE(testbed::wait_until([&] { return !tftp.runs().empty(); }));
    auto run = tftp.runs()[0];
    EXPECT_EQ(run.args, (std::vector<std::string>{"-s", "192.0.2.1", "SEP0001.cnf",
                                                  "/tmp/SEP0001.cnf", "77", "text16", "text24"}));
    EXPECT_EQ(run.parent, daemon().pid());
    EXPECT_EQ(run.sigblk, "0000000000000000");
    EXPECT_EQ(run.sigign, "0000000000000000");
    EXPECT_EQ(run.fds, "-");
}

class BadCommands : public Commands {};

TEST_F(BadCommands, AnOversizedMessageIsCutAndTheQueueGoesOn) {
    start();
    inetd::Message tos = with_value(1, inetd::kTosSet, 99);
    struct {
        long mtype;
        unsigned char body[2000];
    } big{};
    big.mtype = 1;
    memcpy(big.body, tos.body, 8);
    ASSERT_EQ(msgsnd(inetd::queue(), &big, sizeof big.body, 0), 0);
    EXPECT_EQ(word_at(dhcp_get(), rec::kState), 0xFFFFu) << "the next command is served";
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 99");
    auto cut = logged("inetdCmdThread(): message of 2000 bytes cut to 508\n");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].level(), LOG_WARNING);
}

TEST_F(BadCommands, AShortRecordReplacesNothing) {
    start();
    post(dhcp_info(4321, 0x12300000, "192.0.2.77"), inetd::kPayload + rec::kSize);
    post(dhcp_info(4321, 0x12300000, "192.0.2.78"), 100);
    post(with_value(4321, inetd::kSignal, 28), 8);
    ASSERT_TRUE(wait_log("Usb device ip address="));
    EXPECT_FALSE(logged("Usb device ip address=192.0.2.77,").empty());
    EXPECT_EQ(logged("inetdDispatchCmd(): INETD_CMD_DHCP_INFO of 100 bytes is too short: ignored\n")
                  .size(),
              1u);
    post(inetd::message(1, inetd::kTosSet), 4);
    dhcp_get();
    EXPECT_EQ(testbed::read_file("/etc/inetd/tos.conf"), "tos 0\n") << "a TOS_SET without value";
}

TEST_F(BadCommands, TextsThatWouldBeOptionsAreRefused) {
    start();
    struct Case {
        size_t offset;
        const char *text;
        const char *what;
    } cases[] = {{24, "-x", "server"}, {88, "-c", "remote file"}, {343, "-o", "local path"}};
    for (const auto &c : cases) {
        inetd::Message m = inetd::message(1, inetd::kTftp);
        unsigned char *p = m.body + inetd::kPayload;
        memcpy(p, "77", 3);
        memcpy(p + 24, "192.0.2.1", 10);
        memcpy(p + 88, "file", 5);
        memcpy(p + 343, "/tmp/file", 10);
        memcpy(p + c.offset, c.text, strlen(c.text) + 1);
        post(m, kWholeBody);
    }
    inetd::Message ping = inetd::message(1, inetd::kPing);
    memcpy(ping.body + inetd::kPayload, "42", 3);
    memcpy(ping.body + inetd::kPayload + 4, "-f", 3);
    post(ping, kWholeBody);
    dhcp_get();
    for (const auto &c : cases)
        EXPECT_EQ(logged(std::string("inetdTftpCmd(): ") + c.what + " \"" + c.text +
                         "\" begins with '-': refused\n")
                      .size(),
                  1u)
            << c.what;
    EXPECT_EQ(logged("inetdPingCmd(): target \"-f\" begins with '-': refused\n").size(), 1u);
    EXPECT_TRUE(logged("execl(").empty());
    EXPECT_TRUE(LinkdPeers::ping().empty());
    // Each requester hears of it, as of a program that could not be started.
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto answer = receive(table_queue('g'), 77, 0ms);
        ASSERT_TRUE(answer) << "refused transfer " << i << " is answered";
        EXPECT_EQ(answer->body.size(), 8u);
        EXPECT_EQ(word_at(answer->body, 0), 6u);
        EXPECT_EQ(word_at(answer->body, 4), 8u);
    }
    EXPECT_FALSE(receive(table_queue('g'), 0, 0ms)) << "once each";
    auto ping_answer = receive(table_queue('l'), 42, 0ms);
    ASSERT_TRUE(ping_answer) << "the refused ping is answered";
    EXPECT_EQ(word_at(ping_answer->body, 0), 22u);
    EXPECT_EQ(word_at(ping_answer->body, 4), 1u);
}

TEST_F(BadCommands, TextFieldsEndAtTheirFieldsEnd) {
    unlink("/sbin/tftp");
    start();
    inetd::Message m = inetd::message(1, inetd::kTftp);
    memset(m.body + inetd::kPayload, 'A', kWholeBody - inetd::kPayload);  // no NUL anywhere
    post(m, kWholeBody);
    ASSERT_TRUE(wait_log("execl("));
    std::string line = logged("execl(")[0].text;
    std::string server(64, 'A'), remote(255, 'A'), local(508 - 347, 'A'), id(8, 'A');
    EXPECT_EQ(line, "execl( /sbin/tftp, /sbin/tftp, -s " + server + " " + remote + " " + local +
                        " pid=" + id + ")");
}

}  // namespace
}  // namespace linkdtest
