// The configuration manager connection, driven from inside: notices and
// requests framed to the byte, replies with the stand-in's chosen result,
// tear-down and reconnection, and the stand-in's handling of bad frames.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/services_compare.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;

// The path carries the process id, so the tests can look for this process's own socket file or put
// another file in its place.
std::string client_path() { return "/var/libcfg." + std::to_string(getpid()) + ".sd"; }

// len counts the payload without the type and length words, so it is 4 for the single resetKind.
// The rest of the payload stays zero and is not sent.
CfgMgrMessage reset_request(int kind) {
    CfgMgrMessage m{};
    m.type = CFGMGR_MSG_RESET;
    m.len = 4;
    m.payload.resetKind = kind;
    return m;
}

class CfgMgrClient : public cfgtest::StoreTest {};

// A notice carries four words. The plain form leaves word 1 at zero; the three-argument form puts
// its event in word 0, a 1 in word 1 and its last argument in word 2. The last word is zero in
// each of these frames.
TEST_F(CfgMgrClient, NoticesAreFramedToTheByte) {
    EXPECT_EQ(send_event_cfgmgr(1, 25), 0);
    EXPECT_EQ(send_event_cfgmgr2(1, 2, 3), 0);
    EXPECT_EQ(send_event_cfgmgr(2, 11), 0);
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 3u);
    for (const auto &f : frames) {
        EXPECT_EQ(f.pid, getpid());
        EXPECT_EQ(f.len, 16);
        EXPECT_EQ(f.payload.size(), 16u);
        EXPECT_EQ(f.word(3), 0);
    }
    EXPECT_EQ(frames[0].type, 1);
    EXPECT_EQ(frames[0].word(0), 25);
    EXPECT_EQ(frames[0].word(1), 0);
    EXPECT_EQ(frames[1].word(0), 2);
    EXPECT_EQ(frames[1].word(1), 1);
    EXPECT_EQ(frames[1].word(2), 3);
    EXPECT_EQ(frames[2].type, 2);
    auto debug = logged("libcfg send message type: 1 event: 2\n");
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].level(), LOG_DEBUG);
    EXPECT_TRUE(standin().journal("reply").empty()) << "notices are never answered";
}

TEST_F(CfgMgrClient, RequestsGetTheResultTheManagerChose) {
    CfgMgrMessage m = reset_request(CFGMGR_RESET_NETWORK);
    EXPECT_EQ(send_message(&m, 1), 0);
    standin().reply_with(5);
    EXPECT_EQ(send_message(&m, 1), 5);
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 5);
    EXPECT_EQ(frames[0].len, 4);
    EXPECT_EQ(frames[0].payload, std::vector<uint8_t>({1, 0, 0, 0}));
    auto replies = standin().journal("reply");
    // Just the newest entry is compared, so older replies in the journal do no harm. Its three
    // parts are the process id, the request type 5 and the result 5.
    ASSERT_GE(replies.size(), 2u);
    EXPECT_EQ(replies.back(), (std::vector<std::string>{std::to_string(getpid()), "5", "5"}));
}

TEST_F(CfgMgrClient, FailureReplyEndsTheConnectionAndTheNextRequestBindsAgain) {
    CfgMgrMessage m = reset_request(CFGMGR_RESET_USER);
    ASSERT_EQ(send_message(&m, 1), 0);  // connected
    standin().reply_with(-1);
    EXPECT_EQ(send_message(&m, 1), -1);
    EXPECT_EQ(cfgmgr_sock, -1);
    // The socket file has to go along with the descriptor: bind fails on a path that exists, so a
    // file left here would make the next request fail too.
    EXPECT_FALSE(testbed::file_exists(client_path()));

    standin().reply_with(0);
    restart_log();
    EXPECT_EQ(send_message(&m, 1), 0);
    EXPECT_EQ(logged("libcfg successfully bound to " + client_path() + "\n").size(), 1u);
    EXPECT_EQ(logged("libcfg Connected to cfgmgr socket").size(), 1u);
    EXPECT_TRUE(testbed::file_exists(client_path()));
}

TEST_F(CfgMgrClient, StaleClientPathCostsOneRequestThenBinds) {
    CfgMgrMessage m = reset_request(CFGMGR_RESET_FACTORY);
    standin().reply_with(-1);
    // The failure reply closes the connection, so the next request has to bind again and meets the
    // file planted below.
    send_message(&m, 1);  // unconnected now
    standin().reply_with(0);
    testbed::write_file(client_path(), "left by an earlier process");
    restart_log();
    EXPECT_EQ(send_message(&m, 1), -1);
    EXPECT_EQ(logged("Error while binding " + client_path() +
                     " the cfgmgr server socket: Address already in use\n")
                  .size(),
              1u);
    // The second attempt succeeds with no help from the test, so the failed bind must have cleared
    // the path for it.
    EXPECT_EQ(send_message(&m, 1), 0);
}

TEST_F(CfgMgrClient, ManagerThatDroppedTheConnectionCostsOneNoticeNotTheProcess) {
    ASSERT_EQ(send_event_cfgmgr(1, 5), 0);
    standin().command("drop " + std::to_string(getpid()));
    restart_log();
    // Without MSG_NOSIGNAL this write would end the process with SIGPIPE.
    EXPECT_EQ(send_event_cfgmgr(1, 8), -1);
    EXPECT_EQ(logged("libcfg unable to send the message: Broken pipe").size(), 1u);
    EXPECT_EQ(cfgmgr_sock, -1);
    EXPECT_EQ(send_event_cfgmgr(1, 9), 0);
    auto frames = new_frames();
    // Events 5 and 9 arrive. Event 8 met the broken connection and is not sent again, so its
    // caller learns of the loss from the -1.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].word(0), 9);
}

TEST_F(CfgMgrClient, OversizedMessageIsRefusedBeforeAnythingIsSent) {
    CfgMgrMessage m{};
    m.type = CFGMGR_MSG_EXPORT;
    // The length is signed, so both ends need a check: 257 is one past the limit, and -1 would
    // pass a test for the upper bound alone.
    for (int32_t len : {CFGMGR_MAX_PAYLOAD + 1, -1, 1 << 30}) {
        m.len = len;
        EXPECT_EQ(send_message(&m, 0), -1) << len;
    }
    EXPECT_TRUE(new_frames().empty());
}

// The stand-in reads frames the way the manager must: split across writes,
// or several in one, and drops a client whose length cannot be right.
TEST_F(CfgMgrClient, StandinCutsTheStreamIntoFramesAndDropsBadOnes) {
    // A raw socket, separate from the library's connection, lets the test choose where each write
    // ends.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/var/cfgmgr.sd");
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Each frame is six words, or 24 bytes. The first write stops after 10, in the middle of the
    // first payload word, and the second brings the other 38: the rest of that frame and the whole
    // of the next.
    const int32_t two[] = {1, 16, 4, 0, 0, 0, 1, 16, 5, 0, 0, 0};
    ASSERT_EQ(write(fd, two, 10), 10);
    standin().command("sync");
    ASSERT_EQ(write(fd, reinterpret_cast<const char *>(two) + 10, sizeof two - 10),
              static_cast<ssize_t>(sizeof two - 10));
    // The header alone is enough for a refusal, since 300 is above 256 and no payload follows it.
    const int32_t bad[] = {1, 300};
    ASSERT_EQ(write(fd, bad, sizeof bad), static_cast<ssize_t>(sizeof bad));
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].word(0), 4);
    EXPECT_EQ(frames[1].word(0), 5);
    auto bads = standin().journal("bad");
    ASSERT_EQ(bads.size(), 1u);
    EXPECT_EQ(bads[0][1], "payload length 300 outside 0..256");
    char c;
    // A read of 0 means end of stream, so this call also waits until the other side has closed.
    EXPECT_EQ(read(fd, &c, 1), 0) << "the stand-in hung up";
    close(fd);
    EXPECT_EQ(send_event_cfgmgr(1, 7), 0) << "and still serves the others";
}

TEST(ServicesComparison, ForcedUpdateCountsOnceAsAChange) {
    auto a = std::make_unique<ServicesSettings>();
    memset(a.get(), 0, sizeof *a);
    a->numOfServices = 1;
    auto b = std::make_unique<ServicesSettings>(*a);
    strcpy(b->services[0].id, "new-id");
    EXPECT_EQ(compare_services(a.get(), b.get()), 0) << "an id alone is no change";
    // The flag works once: the comparison that sees it reports a change and clears it, so the same
    // two records compare as equal again afterwards. Calling the comparison twice for one decision
    // would lose the forced update.
    forceSvcCfgUpdate = 1;
    EXPECT_EQ(compare_services(a.get(), b.get()), 1);
    EXPECT_EQ(forceSvcCfgUpdate, 0);
    EXPECT_EQ(compare_services(a.get(), b.get()), 0);
}

}  // namespace
