// Floods on what the library reads: events from many publishers relayed to a
// subscriber, frames from many processes on one FIFO, stale answers piled
// up on an audio reply queue, and datagrams from strangers on the security
// daemon client's socket. However many come, every message a sender was told
// went out arrives once, whole and in its sender's order, and no leftover
// or stranger's message is ever taken for the answer a request awaits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "lib4619/events/events.h"
#include "lib4619/store/fifo.h"
#include "testbed/lib/audio_standin.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/secd_standin.h"
#include "testbed/lib/testbed.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSenders = 4;
constexpr int kEach = 3000;

// What one sender's messages must look like on arrival: {sender, sequence},
// then filler words of sender ^ sequence.
bool well_formed(const int32_t *words, int32_t count, int &sender, int &sequence) {
    if (count < 2) return false;
    sender = words[0];
    sequence = words[1];
    for (int32_t i = 2; i < count; ++i)
        if (words[i] != (sender ^ sequence)) return false;
    return sender >= 0 && sender < kSenders;
}

// Each sender's count of messages it was told went out, from the files the
// sender processes leave.
int sent_by(int sender) {
    return std::stoi("0" + testbed::read_file("/var/tmp/flood-sent." + std::to_string(sender)));
}

void record_sent(int sender, int count) {
    testbed::write_file("/var/tmp/flood-sent." + std::to_string(sender), std::to_string(count));
}

// Arrivals per sender, checked as they come.
struct Arrivals {
    std::mutex m;
    std::map<int, int> last;  // the last sequence seen per sender
    std::map<int, int> count;
    int broken = 0;
    void take(const int32_t *words, int32_t count_words) {
        std::lock_guard hold(m);
        int sender, sequence;
        if (!well_formed(words, count_words, sender, sequence)) {
            ++broken;
            return;
        }
        auto it = last.find(sender);
        if (it != last.end() && sequence <= it->second) ++broken;
        last[sender] = sequence;
        ++count[sender];
    }
};

Arrivals *arrivals;

TEST(Flood, EventsFromManyPublishersReachTheSubscriberWhole) {
    testbed::Evmgr evmgr;
    evmgr.command("quiet on");
    Arrivals seen;
    arrivals = &seen;
    size_t mark = testbed::EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(256,
                                      [](EvMgrEvent *ev) {
                                          // The flag word is the publisher's last.
                                          arrivals->take(ev->words, ev->count - 1);
                                      }),
              0);
    evmgr.wait_connect(mark, getpid());

    std::vector<testbed::Child> publishers;
    for (int p = 0; p < kSenders; ++p)
        publishers.push_back(testbed::Child::fork([p] {
            int sent = 0;
            for (int seq = 0; seq < kEach; ++seq) {
                int words[2 + 6] = {p, seq};
                for (int i = 2; i < 8; ++i) words[i] = p ^ seq;
                sent += sendEventToEvMgr(256, 2 + seq % 7, words, 0) == 0;
            }
            record_sent(p, sent);
            return 0;
        }));
    for (auto &p : publishers) ASSERT_EQ(p.wait(30000ms), 0);
    int total = 0;
    for (int p = 0; p < kSenders; ++p) total += sent_by(p);
    EXPECT_GT(total, 0);
    EXPECT_TRUE(testbed::wait_until(
        [&] {
            std::lock_guard hold(seen.m);
            int got = 0;
            for (auto &[p, n] : seen.count) got += n;
            return got >= total;
        },
        20000ms));
    std::lock_guard hold(seen.m);
    EXPECT_EQ(seen.broken, 0);
    for (int p = 0; p < kSenders; ++p) EXPECT_EQ(seen.count[p], sent_by(p)) << "publisher " << p;
    unsubscribeFromEventManager(256);
}

TEST(Flood, FramesFromManyProcessesOnOneFifoArriveWhole) {
    const char *path = "/var/tmp/flooded";
    int fd = fifoCreate(path);
    ASSERT_GE(fd, 0);
    Arrivals seen;
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        for (;;) {
            FifoMessage *msg = nullptr;
            const timeval wait{0, 100000};
            int rc = fifoTimedRead(fd, &msg, FIFO_READ_TIMED, &wait);
            if (rc == 0) seen.take(msg->words, msg->count);
            evqMsgFree(msg);
            if (rc == -8 && !writing) return;
            if (rc != 0 && rc != -8) ++seen.broken;
        }
    });
    std::vector<testbed::Child> writers;
    for (int w = 0; w < kSenders; ++w)
        writers.push_back(testbed::Child::fork([w, path] {
            int sent = 0;
            std::vector<int> words(2 + 250);
            for (int seq = 0; seq < kEach; ++seq) {
                // Up to about 1 KiB: each frame goes out in one write.
                const int count = 2 + (seq * 37) % 250;
                words[0] = w;
                words[1] = seq;
                for (int i = 2; i < count; ++i) words[i] = w ^ seq;
                sent += fifoNameSend(path, 9, count, words.data(), 0) == 0;
            }
            record_sent(w, sent);
            return 0;
        }));
    for (auto &w : writers) ASSERT_EQ(w.wait(30000ms), 0);
    writing = false;
    reader.join();
    fifoClose(fd);
    fifoDelete(path);
    EXPECT_EQ(seen.broken, 0);
    for (int w = 0; w < kSenders; ++w) EXPECT_EQ(seen.count[w], sent_by(w)) << "writer " << w;
}

TEST(Flood, StaleAnswersPiledOnAReplyQueueAreNeverTheAnswer) {
    constexpr int kVersion = 30;  // "AUD_GetVersion"
    testbed::AudioStandin audio;
    audio.answer(kVersion, "bytes=010000000200000003000000");
    // The reply queue of processes named "gui", made as the library makes
    // it, with answers of earlier exchanges left on it.
    const char *key_file = "/var/tmp/audrspq-gui";
    close(open(key_file, O_CREAT | O_RDWR, 0644));
    int queue = msgget(ftok(key_file, 0), IPC_CREAT | 0666);
    ASSERT_GE(queue, 0);
    struct {
        long type;
        char text[12];
    } stale{1, {'s', 't', 'a', 'l', 'e', ' ', 'a', 'n', 's', 'w', 'e', 'r'}};
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(msgsnd(queue, &stale, sizeof stale.text, IPC_NOWAIT), 0);

    const std::string out = "/var/tmp/gui-answer";
    unlink(out.c_str());
    testbed::Child gui =
        testbed::spawn_audio_caller("gui", {"ask", "AUD_GetVersion", "12", "0", "0", "0"}, out);
    EXPECT_EQ(gui.wait(10000ms), 0);
    EXPECT_EQ(testbed::read_file(out), "0 010000000200000003000000\n");
}

TEST(Flood, StrangersDatagramsDoNotHideTheDaemonsReply) {
    setProgName("tftpcl");
    testbed::SecdStandin daemon;
    daemon.command("type 3 delay 300");
    ASSERT_EQ(secReq_initClient(), 0);
    // Another process floods the client's socket, as anyone may while it is
    // not connected to the daemon: datagrams that look like a good reply
    // but come from elsewhere.
    int stranger = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    strcpy(to.sun_path, "/tmp/secClnt_tftpcl");
    std::string fake(84, '\0');
    auto flood = [&] {
        int n = 0;
        for (int i = 0; i < 500; ++i)
            n += sendto(stranger, fake.data(), fake.size(), MSG_DONTWAIT,
                        reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0;
        return n;
    };
    EXPECT_GT(flood(), 0);
    SecReqSlot *slot = allocSecReq();
    ASSERT_NE(slot, nullptr);
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    ASSERT_EQ(sendSecReq(slot, SEC_REQ_CTL_DELETE, 5), 0);
    // Connected to the daemon now, the socket takes datagrams from it only.
    EXPECT_EQ(flood(), 0);
    close(stranger);
    testing::internal::CaptureStdout();
    EXPECT_EQ(recvSecRep(slot), 0) << "a stranger's datagram was taken for the reply";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not from secd, ignoring"), std::string::npos);
    freeSecReq(slot);
    closeSecClient();
}

}  // namespace
