// Peers killed in the middle of an exchange: the configuration manager while
// a request waits for its reply, the event manager while processes publish
// and subscribe, the security daemon while a client waits, the audio server
// while a process awaits its answer, and the TFTP server in the middle of a
// transfer. Each time the exchange ends with a failure its caller can see
// (never a success, never a crash of the caller), and the next exchange with
// a new peer goes through whole, untouched by what the dead one left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/config/requests.h"
#include "lib4619/events/events.h"
#include "testbed/common/tftp_content.h"
#include "testbed/lib/audio_standin.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/secd_standin.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/tftp_peer.h"

namespace {

using namespace std::chrono_literals;
using testbed::Syslog;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a killed configuration manager leaves: its store and semaphores,
// which a new one must not find.
void remove_store() {
    int shm = shmget(ftok("/tmp", 'y'), 0, 0);
    if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
    int sem = semget(ftok("/tmp", 'x'), 0, 0);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
}

TEST(PeerKilled, ConfigurationManagerWhileARequestWaitsForItsReply) {
    auto manager = std::make_optional<testbed::CfgMgrStandin>();
    // Stopped, it takes the connection and the request into its socket's
    // queue but never answers: the request waits in its read.
    ASSERT_EQ(kill(manager->pid(), SIGSTOP), 0);
    size_t mark = Syslog::mark();
    auto request =
        std::async(std::launch::async, [] { return importPhoneConfig("/tmp/first.cfg", "user"); });
    EXPECT_EQ(request.wait_for(300ms), std::future_status::timeout) << "it did not wait";
    ASSERT_EQ(kill(manager->pid(), SIGKILL), 0);
    ASSERT_EQ(request.wait_for(2s), std::future_status::ready) << "the dead peer kept it waiting";
    EXPECT_EQ(request.get(), 0) << "a request nobody answered counts as failed";
    EXPECT_TRUE(Syslog::wait_for(mark, "libcfg unable to read the message"));
    manager.reset();

    // A new manager: the process connects again and its request goes whole.
    remove_store();
    testbed::CfgMgrStandin again;
    EXPECT_EQ(importPhoneConfig("/tmp/second.cfg", "user"), 1);
    auto frames = again.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 4);
    EXPECT_EQ(frames[0].len, 256);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(frames[0].payload.data()) + 128),
              "/tmp/second.cfg");
}

TEST(PeerKilled, EventManagerWhileProcessesPublishAndSubscribe) {
    std::atomic<int> seen{0};
    static std::atomic<int> *counter;
    counter = &seen;
    auto evmgr = std::make_optional<testbed::Evmgr>();
    size_t mark = testbed::EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(256, [](EvMgrEvent *) { ++*counter; }), 0);
    evmgr->wait_connect(mark, getpid());

    // Publishers in processes of their own keep publishing through the
    // kill: each send succeeds or fails, and none of them dies of it.
    std::vector<testbed::Child> publishers;
    for (int p = 0; p < 3; ++p)
        publishers.push_back(testbed::Child::fork([] {
            const int words[] = {2, 1};
            for (int i = 0; i < 3000; ++i) {
                int rc = sendEventToEvMgr(256, 2, words, 0);
                if (rc != 0 && rc != -1 && rc != -2) return 1;
                usleep(200);
            }
            return 0;
        }));
    ASSERT_TRUE(testbed::wait_until([&] { return seen > 0; }));
    evmgr->stop();
    for (auto &p : publishers) EXPECT_EQ(p.wait(20000ms), 0) << "a publisher did not live through";

    // The subscription ended with the connection; the next one works again.
    ASSERT_TRUE(testbed::wait_until([] { return gEvmSocket_fd == -1 && gEvmFlag == 0; }));
    const int words_down[] = {1, 1};
    EXPECT_EQ(sendEventToEvMgr(256, 2, words_down, 0), -1) << "nobody reads the FIFO";
    evmgr.emplace();
    mark = testbed::EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(256, [](EvMgrEvent *) { ++*counter; }), 0);
    evmgr->wait_connect(mark, getpid());
    const int before = seen;
    const int words[] = {4, 1};
    ASSERT_EQ(sendEventToEvMgr(256, 2, words, 0), 0);
    EXPECT_TRUE(testbed::wait_until([&] { return seen == before + 1; }));
    unsubscribeFromEventManager(256);
}

TEST(PeerKilled, SecurityDaemonWhileAClientWaitsForItsReply) {
    setProgName("tftpcl");
    auto daemon = std::make_optional<testbed::SecdStandin>();
    ASSERT_EQ(secReq_initClient(), 0);
    SecReqSlot *slot = allocSecReq();
    ASSERT_NE(slot, nullptr);
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    daemon->command("type 3 silent");
    ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 1), 0);
    ASSERT_TRUE(testbed::SecdJournal::wait_for(0, "request"));
    // Killed, it leaves its socket's path: the client cannot tell it from a
    // slow daemon and waits out its time-out, then reports that.
    daemon->stop();
    auto start = Clock::now();
    testing::internal::CaptureStdout();
    EXPECT_EQ(recvSecRep(slot), SEC_RESULT_FAILED);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(seconds_since(start), 4.0);
    const SecErr *e = secErr_getLast();
    EXPECT_EQ(e->code, SEC_ERR_INTERNAL);
    EXPECT_EQ(e->subCode, 7);
    EXPECT_STREQ(e->desc, "req to secd timeout");
    freeSecReq(slot);

    // A new daemon answers the next request, and only that one.
    daemon.emplace();
    size_t mark = testbed::SecdJournal::mark();
    slot = allocSecReq();
    ASSERT_NE(slot, nullptr);
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 1), 0);
    EXPECT_EQ(recvSecRep(slot), 0);
    EXPECT_EQ(testbed::SecdJournal::since(mark, "request").size(), 1u);
    freeSecReq(slot);
    closeSecClient();
}

TEST(PeerKilled, AudioServerWhileAnAnswerIsAwaited) {
    constexpr int kPort = 97;  // "AUD_RTPGetPortNumber"
    auto server = std::make_optional<testbed::AudioStandin>();
    server->answer(kPort, "bytes=39300000 hold");
    size_t mark = server->mark();
    std::atomic<int> port{0};
    std::thread waiting([&] { port = AUD_MT_RTPGetPortNumber(); });
    ASSERT_TRUE(server->wait_for_requests(mark, 1));
    server.reset();  // killed with the answer held

    // Nothing answers for a dead server: the wait goes on until the reset
    // ends it, and the caller sees no port rather than a made-up one.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(port, 0) << "ended without an answer";
    AUD_MT_ResetStreamStat();
    waiting.join();
    EXPECT_EQ(port, -1);

    // The audio server started again answers the next request, and the
    // process gets that answer.
    server.emplace();
    server->answer(kPort, "bytes=78560000");
    EXPECT_EQ(AUD_MT_RTPGetPortNumber(), 0x5678);
}

TEST(PeerKilled, TftpServerInTheMiddleOfATransfer) {
    const std::string local = "/var/tmp/killed-mid-transfer.bin";
    unlink(local.c_str());
    auto peer = std::make_optional<testbed::TftpPeer>();
    peer->script("big.bin",
                 {"data 1 512", "await-ack 1", "data 2 512", "await-ack 2", "wait 10000"});
    testbed::Child tftp =
        testbed::Child::spawn({TFTP_PROGRAM, "-s", "127.0.0.1", "big.bin", local});
    auto session = peer->session_for("big.bin");
    ASSERT_TRUE(session);
    ASSERT_TRUE(peer->wait_for("recv", *session, 5000ms));
    ASSERT_TRUE(testbed::wait_until([&] {
        for (const auto &p : peer->received(*session))
            if (p.bytes == testbed::tftp_ack(2)) return true;
        return false;
    }));
    peer.reset();

    // The server's port is closed: the retransmitted ACK draws a refusal on
    // the connected socket, which ends the transfer with status 10 instead
    // of five more time-outs. The two blocks received stay, as they are.
    EXPECT_EQ(tftp.wait(15000ms), 10);
    EXPECT_EQ(testbed::read_file(local), testbed::tftp::content(0, 1024));
}

}  // namespace
