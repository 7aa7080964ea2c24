// One exchange with the security daemon, through sendSecReq and recvSecRep
// against the stand-in: the request header and its id, the client socket,
// every receive rule (matching, wrong and short replies, EINTR, time-outs,
// a daemon that is missing or goes away) and every local failure.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "tests/fetchd/secd_reqApi/secd_test.h"

// recvfrom as the client calls it (the test links with --wrap=recvfrom):
// the next eintr_left calls fail with EINTR.
static int eintr_left = 0;
extern "C" ssize_t __real_recvfrom(int, void *, size_t, int, sockaddr *, socklen_t *);
extern "C" ssize_t __wrap_recvfrom(int fd, void *buf, size_t len, int flags, sockaddr *from,
                                   socklen_t *fromLen) {
    if (eintr_left > 0) {
        --eintr_left;
        errno = EINTR;
        return -1;
    }
    return __real_recvfrom(fd, buf, len, flags, from, fromLen);
}

namespace {

using namespace secd_test;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class ExchangeTest : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        slot = allocSecReq();
        ASSERT_NE(slot, nullptr);
        slot->reqLen = SEC_REQ_HEADER_SIZE;
    }
    void TearDown() override {
        freeSecReq(slot);
        eintr_left = 0;
        ClientTest::TearDown();
    }
    // A CTL_DELETE exchange (a header both ways), its stdout in out.
    int exchange(int maxSec = 120) {
        testing::internal::CaptureStdout();
        int st = sendSecReq(slot, SEC_REQ_CTL_DELETE, maxSec);
        if (st == 0) st = recvSecRep(slot);
        out = testing::internal::GetCapturedStdout();
        return st;
    }
    SecReqSlot *slot = nullptr;
    std::string out;
};

TEST_F(ExchangeTest, RequestHeaderAndSender) {
    SecIndexReq r{};
    r.index = 77;
    memcpy(slot->req, &r, sizeof r);
    slot->reqLen = sizeof r;
    ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_ITEM, 30), 0);
    ASSERT_EQ(recvSecRep(slot), 0);
    auto req = only_request();
    std::string b = req.bytes();
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(word(b, 0), SEC_REQ_CTL_ITEM);
    EXPECT_EQ(word(b, 4), slot->reqId);
    EXPECT_EQ(word(b, 4) >> 14, getpid() & 0xffff);
    EXPECT_EQ(word(b, 8), getpid());
    EXPECT_EQ(word(b, 12), 30);
    EXPECT_EQ(word(b, 16), 77);
    EXPECT_EQ(req.from(), "/tmp/secClnt_tftpcl");
    // The client's socket takes datagrams from its owner (and group) only.
    struct stat st;
    ASSERT_EQ(stat("/tmp/secClnt_tftpcl", &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0007, 0u);

    // maxSec below 0 is sent as 0; above 120 it is sent with a warning.
    for (auto [asked, sent, warned] :
         {std::tuple{-5, 0, false}, {0, 0, false}, {120, 120, false}, {121, 121, true}}) {
        size_t m = testbed::SecdJournal::mark();
        std::string printed = stdout_of([&] {
            ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_ITEM, asked), 0);
            ASSERT_EQ(recvSecRep(slot), 0);
        });
        auto sentReq = testbed::SecdJournal::since(m, "request");
        ASSERT_EQ(sentReq.size(), 1u);
        EXPECT_EQ(sentReq[0].word(12), sent) << asked;
        EXPECT_EQ(
            printed.find("tftpcl:WARN:sendSecReq: requested timeout 121 (> normal max 120)\n") !=
                std::string::npos,
            warned)
            << printed;
    }
}

TEST_F(ExchangeTest, RequestIdOfPid812AndSequence1) {
    // A fresh process whose pid is 812 (the sandbox has a PID namespace of
    // its own) sends its first request.
    std::ofstream("/proc/sys/kernel/ns_last_pid") << 811;
    testbed::Child child = testbed::Child::spawn({SECD_ONE_REQUEST, "pid812"});
    ASSERT_EQ(child.pid(), 812);
    ASSERT_EQ(child.wait(), 0);
    auto req = only_request();
    EXPECT_EQ(req.word(4), 13303809);
    EXPECT_EQ(req.word(8), 812);
    EXPECT_EQ(req.from(), "/tmp/secClnt_pid812");
}

TEST_F(ExchangeTest, SequenceRunsFrom1To9999AndWraps) {
    // The test is the daemon here: 10000 requests are read as they come.
    standin.reset();
    unlink(SEC_SRVR_SOCK_PATH);
    int srv = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, SEC_SRVR_SOCK_PATH);
    ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    int first = -1, previous = -1;
    for (int i = 0; i < 10001; ++i) {
        ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 120), 0);
        SecReqHeader h{};
        ASSERT_EQ(recv(srv, &h, sizeof h, 0), static_cast<ssize_t>(sizeof h));
        int seq = h.reqId & 0x3fff;
        if (i == 0) first = seq;
        if (i > 0) {
            EXPECT_EQ(seq, previous == 9999 ? 1 : previous + 1) << "after " << previous;
        }
        ASSERT_GE(seq, 1);
        ASSERT_LE(seq, 9999);
        previous = seq;
    }
    EXPECT_GE(first, 1);
    close(srv);
    unlink(SEC_SRVR_SOCK_PATH);
}

struct ReceiveCase {
    std::string name;
    std::vector<std::string> rules;  // for type 3
    int returned;
    Outcome header;      // the reply header afterwards
    int repLen;          // its length
    std::string warned;  // a line printed, "" for none
};

TEST_F(ExchangeTest, ReceiveRules) {
    const std::string desc64(64, 'd');
    const std::vector<ReceiveCase> cases = {
        {"matching", {}, 0, {0, 0, 0, ""}, 84, ""},
        {"status 1",
         {"type 3 status 1", "type 3 error 8 15 signature failed"},
         1,
         {1, 8, 15, "signature failed"},
         84,
         ""},
        {"status's low byte", {"type 3 status 256"}, 0, {0, 0, 0, ""}, 84, ""},
        {"type's low byte", {"type 3 tag 0x300"}, 0, {0, 0, 0, ""}, 84, ""},
        {"status 2 with payload",
         {"type 3 status 2", "type 3 size 100"},
         2,
         {2, 0, 0, ""},
         100,
         ""},
        {"wrong reqId, then right",
         {"type 3 wrong-id 1"},
         0,
         {0, 0, 0, ""},
         84,
         "tftpcl:WARN:recvSecRep: wrong reply, ignoring and trying again...\n"},
        {"three wrong types, then right",
         {"type 3 wrong-type 3"},
         0,
         {0, 0, 0, ""},
         84,
         "tftpcl:WARN:recvSecRep: wrong reply, ignoring and trying again...\n"},
        {"four wrong types",
         {"type 3 wrong-type 4"},
         1,
         {1, 1, 6, "wrong reply"},
         84,
         "tftpcl:EROR:recvSecRep: rcvd 3 wrong replies\n"},
        {"two wrong ids and two wrong types",
         {"type 3 wrong-id 2", "type 3 wrong-type 2"},
         1,
         {1, 1, 6, "wrong reply"},
         84,
         ""},
        {"60 bytes",
         {"type 3 size 60"},
         1,
         {1, 1, 5, "bad reply size"},
         84,
         "tftpcl:EROR:recvSecRep: rcvd bad sized reply\n"},
        {"83 bytes", {"type 3 size 83"}, 1, {1, 1, 5, "bad reply size"}, 84, ""},
        {"longer than the buffer", {"type 3 size 2000"}, 0, {0, 0, 0, ""}, 1024, ""},
        {"description filling its field",
         {"type 3 status 1", "type 3 error 1 4 " + desc64},
         1,
         {1, 1, 4, desc64},
         84,
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh socket: replies left over from the case before are gone.
        closeSecClient();
        ASSERT_EQ(secReq_initClient(), 0);
        standin->command("reset");
        for (const auto &r : c.rules) standin->command(r);
        EXPECT_EQ(exchange(), c.returned);
        EXPECT_EQ(reply_header(slot), c.header);
        EXPECT_EQ(slot->repLen, c.repLen);
        // The last error is the outcome, its description cut to 63.
        Outcome e = c.header;
        e.desc = e.desc.substr(0, 63);
        EXPECT_EQ(last_error(c.header.status), e);
        if (!c.warned.empty()) {
            EXPECT_NE(out.find(c.warned), std::string::npos) << out;
        }
    }
}

TEST_F(ExchangeTest, WrongReplyIsNamedWithWhatWasNeeded) {
    standin->command("type 3 wrong-type 1");
    ASSERT_EQ(exchange(), 0);
    std::string want = "tftpcl:WARN:recvSecRep: rcvd req_id " + std::to_string(slot->reqId) +
                       " (need " + std::to_string(slot->reqId) + ") req_type 4 (need 3)\n";
    EXPECT_NE(out.find(want), std::string::npos) << out;
    // The stand-in journals a reply after sending it.
    EXPECT_TRUE(testbed::SecdJournal::wait_for(mark, "reply", 2));
    EXPECT_EQ(testbed::SecdJournal::since(mark, "reply").size(), 2u);
}

TEST_F(ExchangeTest, EintrIsRetriedTenTimesInARow) {
    eintr_left = 10;
    EXPECT_EQ(exchange(), 0);
    size_t warnings = 0;
    for (size_t at = 0; (at = out.find("WARN:recvSecRep: recvfrom() got EINTR, will retry\n",
                                       at)) != std::string::npos;
         ++at)
        ++warnings;
    EXPECT_EQ(warnings, 10u);

    eintr_left = 11;
    EXPECT_EQ(exchange(), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, SEC_ERR_SYS, EINTR, "recvfrom secd failed"}));
    EXPECT_NE(out.find("tftpcl:EROR:recvSecRep: failed to recvfrom() secd, errno 4\n"),
              std::string::npos);
}

TEST_F(ExchangeTest, TimeOutIsMaxSecPlusTwo) {
    standin->command("type 3 delay 4000");
    auto start = Clock::now();
    EXPECT_EQ(exchange(1), 1);
    double took = seconds_since(start);
    EXPECT_EQ(reply_header(slot), (Outcome{1, 1, 7, "req to secd timeout"}));
    EXPECT_GE(took, 3.0);
    EXPECT_LT(took, 3.9);

    // maxSec 0 waits as long as it takes; the late reply of the timed-out
    // request, waiting in the socket, is a wrong one.
    start = Clock::now();
    EXPECT_EQ(exchange(0), 0);
    EXPECT_GE(seconds_since(start), 3.9);
    EXPECT_NE(out.find("wrong reply, ignoring"), std::string::npos);
}

TEST_F(ExchangeTest, DaemonMissingBeforeTheSend) {
    standin->command("vanish");
    auto start = Clock::now();
    EXPECT_EQ(exchange(), 1);
    double took = seconds_since(start);
    EXPECT_GE(took, 1.55);
    EXPECT_LT(took, 2.2);
    EXPECT_EQ(reply_header(slot), (Outcome{1, 1, 13, "secd not running"}));
    EXPECT_EQ(slot->repLen, 84);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 13, "secd not running"}));
    EXPECT_EQ(out,
              "tftpcl:EROR:sendSecReq: ** secd not running ?! no srvr sock </tmp/secSrvrSock>\n");
    EXPECT_TRUE(requests().empty());

    // A daemon that comes up within the wait is reached.
    testbed::Child late = testbed::Child::fork([] {
        usleep(500 * 1000);
        std::string answer;
        return testbed::SecdStandin::send_command("return", answer) ? 0 : 1;
    });
    EXPECT_EQ(exchange(), 0);
    EXPECT_EQ(late.wait(), 0);
}

TEST_F(ExchangeTest, DaemonGoneWithItsPathLeft) {
    // A killed daemon leaves its path with nobody bound to it.
    standin->stop();
    EXPECT_EQ(exchange(), 1);
    EXPECT_EQ(reply_header(slot),
              (Outcome{1, SEC_ERR_SYS, ECONNREFUSED, "connect to secd failed"}));
    EXPECT_NE(out.find("tftpcl:EROR:sendSecReq: ** failed to connect() to secd, errno 111\n"),
              std::string::npos);
}

TEST_F(ExchangeTest, DaemonVanishingAroundTheWait) {
    // Gone between the send and the receive.
    standin->command("type 3 silent");
    ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 120), 0);
    standin->command("vanish");
    out = stdout_of([&] { EXPECT_EQ(recvSecRep(slot), 1); });
    EXPECT_EQ(reply_header(slot), (Outcome{1, 1, 13, "secd exited?!"}));
    EXPECT_EQ(out,
              "tftpcl:EROR:recvSecRep: ** secd not running ?! no srvr sock </tmp/secSrvrSock>\n");

    // Gone during the wait: noticed at once, not after 122 s.
    standin->command("return");
    ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 120), 0);
    testbed::Child vanisher = testbed::Child::fork([] {
        usleep(300 * 1000);
        std::string answer;
        return testbed::SecdStandin::send_command("vanish", answer) ? 0 : 1;
    });
    auto start = Clock::now();
    EXPECT_EQ(recvSecRep(slot), 1);
    EXPECT_LT(seconds_since(start), 1.5);
    EXPECT_EQ(vanisher.wait(), 0);
    EXPECT_EQ(reply_header(slot), (Outcome{1, 1, 12, "secd exited?!"}));
}

TEST_F(ExchangeTest, LocalFailures) {
    slot->reqLen = 0;
    out = stdout_of([&] { EXPECT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 120), 1); });
    EXPECT_EQ(reply_header(slot), (Outcome{1, 1, 4, "invalid req"}));
    slot->reqLen = SEC_REQ_BUF_SIZE + 1;
    EXPECT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 120), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 4, "invalid req"}));
    EXPECT_TRUE(requests().empty());

    secErr_clear();
    EXPECT_EQ(recvSecRep(nullptr), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 1, "null req"}));
    EXPECT_EQ(stdout_of([] { freeSecReq(nullptr); }), "tftpcl:EROR:freeSecReq: null req arg\n");

    // A receive with the socket closed; the next send opens it again.
    closeSecClient();
    EXPECT_FALSE(testbed::file_exists("/tmp/secClnt_tftpcl"));
    out = stdout_of([&] { EXPECT_EQ(recvSecRep(slot), 1); });
    EXPECT_EQ(reply_header(slot), (Outcome{1, 1, 3, "bad client sock"}));
    EXPECT_EQ(out, "tftpcl:EROR:recvSecRep: bad clnt sock fd -1\n\n");
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    EXPECT_EQ(exchange(), 0);
}

TEST_F(ExchangeTest, DatagramsFromOthersAreDropped) {
    // Anyone may send to the client's socket before it first connects to
    // the daemon: a forged reply, however right it looks, is not taken.
    closeSecClient();
    ASSERT_EQ(secReq_initClient(), 0);
    int forger = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    strcpy(to.sun_path, "/tmp/secClnt_tftpcl");
    SecRepHeader forged{};
    forged.type = SEC_REQ_CTL_DELETE;
    forged.status = 1;
    for (int seq = 1; seq <= 9999; seq += 1000) {
        forged.reqId = static_cast<int>((static_cast<unsigned>(getpid()) & 0xffff) << 14) | seq;
        ASSERT_EQ(
            sendto(forger, &forged, sizeof forged, 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
            static_cast<ssize_t>(sizeof forged));
    }
    close(forger);
    EXPECT_EQ(exchange(), 0);
    EXPECT_EQ(reply_header(slot), (Outcome{0, 0, 0, ""}));
    EXPECT_NE(out.find("tftpcl:WARN:recvSecRep: rcvd 84 b not from secd, ignoring\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("wrong reply"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(ExchangeTest, DumpsWithTheDebugAndVerboseSwitches) {
    struct Switch {
        int debug, verbose;
        bool dumped, hex;
    };
    for (auto s :
         {Switch{0, 0, false, false}, Switch{1, 0, true, false}, Switch{0, 1, true, true}}) {
        setTraceDebug(s.debug);
        setTraceVerbose(s.verbose);
        standin->command("type 3 size 60");
        EXPECT_EQ(exchange(), 1);
        standin->command("type 3 clear");
        setTraceDebug(0);
        setTraceVerbose(0);
        SCOPED_TRACE(out);
        EXPECT_EQ(
            out.find("BEGIN SEC REQ:\n   req-type     : 3 (CTL_DELETE)\n") != std::string::npos,
            s.dumped);
        // The short reply is dumped too, before it is refused.
        EXPECT_EQ(out.find("BEGIN SEC REP:\n   *** null/bad rep ***\n") != std::string::npos,
                  s.dumped);
        EXPECT_EQ(out.find("  REQ DUMP (16 b):\n") != std::string::npos, s.hex);
        EXPECT_EQ(out.find("  REP DUMP (60 b):\n") != std::string::npos, s.hex);
    }
}

}  // namespace
