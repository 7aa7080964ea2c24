// Events across three processes: a publisher (a child), the event manager
// stand-in, and this process as the subscriber. What the stand-in journals
// is what went over the FIFO, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "lib4619/events/events.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"

using namespace eventtest;
using testbed::Evmgr;
using testbed::EvmgrJournal;
using testbed::Syslog;

namespace {

// Writes each word as eight hex digits, lowest byte first, the order in which a little-endian
// machine lays it in memory: 256 (0x100) gives "00010000" and 3 gives "03000000".
std::string le32_hex(std::vector<uint32_t> words) {
    std::string out;
    char buf[9];
    for (uint32_t w : words) {
        snprintf(buf, sizeof buf, "%02x%02x%02x%02x", w & 0xff, (w >> 8) & 0xff, (w >> 16) & 0xff,
                 w >> 24);
        out += buf;
    }
    return out;
}

using Events = SubscriberTest;

}  // namespace

TEST_F(Events, PublishedFrameIsExactOnTheFifo) {
    Evmgr evmgr;
    struct Case {
        const char *what;
        int cls;
        std::vector<int> words;
        int flag;
        std::vector<uint32_t> wire;
    };
    // A frame is the class, a count, the words and the flag, and the count includes the flag: two
    // words go out with count 3, no words with count 1. The last class holds bit 0x800, which is
    // refused when it stands alone, and still goes out unmasked.
    std::vector<Case> cases = {
        {"network status check", 256, {4, 1}, 0, {256, 3, 4, 1, 0}},
        {"a flag above 1 goes as 1", 256, {2, 2}, 7, {256, 3, 2, 2, 1}},
        {"a flag below 0 goes as 0", 64, {7, 5, 9}, -2, {64, 4, 7, 5, 9, 0}},
        {"no words: only the flag", 1024, {}, 1, {1024, 1, 1}},
        {"the class goes out whole", 0x1801, {3}, 0, {0x1801, 2, 3, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before publishing, so the wait below cannot be satisfied by the frame of an
        // earlier case.
        size_t mark = EvmgrJournal::mark();
        EXPECT_EQ(publish_from_child(c.cls, c.words, c.flag), 0);
        auto ev = EvmgrJournal::wait_for(mark, "event");
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->get("bytes"), le32_hex(c.wire));
        // One call must put exactly one frame on the FIFO, not a correct one followed by another.
        EXPECT_EQ(EvmgrJournal::since(mark, "event").size(), 1u);
    }
}

// The shell's publisher writes its own frames: they must be the library's,
// flag word included, or a script's event is not the one a process sends.
TEST_F(Events, TheShellPublisherSendsWhatTheLibrarySends) {
    Evmgr evmgr;
    struct Case {
        std::vector<std::string> args;
        int cls;
        std::vector<int> words;
        int flag;
    };
    // Without -F the flag is 0. The second case also shows that a class may be given in hex (0x40
    // is 64) and that -3 after the class is a word, not an option.
    std::vector<Case> cases = {
        {{"256", "4", "1"}, 256, {4, 1}, 0},
        {{"-F", "1", "0x40", "7", "-3"}, 64, {7, -3}, 1},
        {{"1024"}, 1024, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        size_t mark = EvmgrJournal::mark();
        ASSERT_EQ(publish_from_child(c.cls, c.words, c.flag), 0);
        auto library = EvmgrJournal::wait_for(mark, "event");
        ASSERT_TRUE(library);
        // A fresh mark, or the wait for the shell's frame would find the library's frame again and
        // compare it with itself.
        mark = EvmgrJournal::mark();
        std::vector<std::string> argv{testbed::program("evsend")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(testbed::Child::spawn(argv).wait(), 0);
        auto shell = EvmgrJournal::wait_for(mark, "event");
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->get("bytes"), library->get("bytes"));
    }
    // Usage errors end with status 2. The program is stricter than the library here: the library
    // sends a flag above 1 as 1, while -F 2 is refused.
    for (std::vector<std::string> bad : {std::vector<std::string>{"-F", "2", "256"},
                                         std::vector<std::string>{"-x", "1", "256"}}) {
        bad.insert(bad.begin(), testbed::program("evsend"));
        EXPECT_EQ(testbed::Child::spawn(bad).wait(), 2) << bad[1] << " " << bad[2];
    }
}

TEST_F(Events, ARefusedClassIsNeitherSentNorSubscribed) {
    Evmgr evmgr;
    // The mark comes before the refused calls, so a frame or a connection made by one of them
    // would show up in the checks at the end.
    size_t mark = EvmgrJournal::mark();
    int words[] = {1};
    EXPECT_EQ(sendEventToEvMgr(0x800, 1, words, 0), -3);
    EXPECT_EQ(sendEventToEvMgr(0, 1, words, 0), -3);
    EXPECT_EQ(subscribeToEventManager(0x800, first_callback), -3);
    EXPECT_EQ(subscribeToEventManagerWithAck(0xf800, first_callback), -3);
    EXPECT_EQ(unsubscribeFromEventManager(0x800), -3);
    EXPECT_EQ(socket_now(), -1);
    EXPECT_EQ(flags_now(), 0u);
    // Whatever comes next on the FIFO is the first thing on it.
    ASSERT_EQ(sendEventToEvMgr(8, 1, words, 0), 0);
    ASSERT_TRUE(EvmgrJournal::wait_for(mark, "event"));
    auto events = EvmgrJournal::since(mark, "event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].num("class"), 8);
    EXPECT_TRUE(EvmgrJournal::since(mark, "connect").empty());
}

TEST_F(Events, PublishingWithoutAnEventManagerFailsAtOnce) {
    int words[] = {1, 1};
    // Never started: no FIFO at all.
    unlink("/var/tmp/evmgrque");
    EXPECT_EQ(sendEventToEvMgr(256, 2, words, 0), -1);
    // Started and gone: the FIFO is there, nobody reads it.
    {
        // Starting and stopping an event manager leaves its FIFO behind without a reader. Opening
        // such a FIFO for writing without blocking fails with ENXIO, the "No such device or
        // address" in the log; a blocking open would wait for a reader instead.
        Evmgr evmgr;
        evmgr.stop();
    }
    size_t log = Syslog::mark();
    EXPECT_EQ(sendEventToEvMgr(256, 2, words, 0), -1);
    EXPECT_TRUE(
        Syslog::wait_for(log, "open \"/var/tmp/evmgrque\" err:No such device or address\n"));
    // Words that are not there, or more than a frame carries.
    Evmgr evmgr;
    // An event manager is running again for these two calls, so their -1 comes from the arguments
    // and not from a missing reader.
    EXPECT_EQ(sendEventToEvMgr(256, 2, nullptr, 0), -1);
    EXPECT_EQ(sendEventToEvMgr(256, -1, words, 0), -1);
}

TEST_F(Events, SubscriberGetsOnlyItsClassesAndASecondSubscriptionWidensTheFirst) {
    Evmgr evmgr;
    size_t mark = EvmgrJournal::mark();
    // 0x1c8 is 8 + 64 + 128 + 256, so of the classes published below only 1024 (0x400) is outside
    // the mask.
    ASSERT_EQ(subscribeToEventManager(0x1c8, first_callback), 0);
    // A connect can succeed before the other side has accepted it, so the test waits for the
    // journal entry before it publishes anything.
    evmgr.wait_connect(mark, getpid());
    EXPECT_EQ(flags_now(), 0x1c8u);

    for (int cls : {8, 64, 128, 256, 1024}) ASSERT_EQ(publish_from_child(cls, {cls + 1}, 1), 0);
    // Sent after class 1024 so that five events are enough to wait for: had 1024 been delivered,
    // it would be the fifth, and the list of classes would not end in 8.
    ASSERT_EQ(publish_from_child(8, {99}, 0), 0);  // the last one
    ASSERT_TRUE(first_seen.wait_for(5));
    auto seen = first_seen.events();
    ASSERT_EQ(seen.size(), 5u) << "class 1024 is read and dropped";
    std::vector<int> classes;
    for (const auto &s : seen) classes.push_back(s.type);
    EXPECT_EQ(classes, (std::vector<int>{8, 64, 128, 256, 8}));
    // The callback's count includes the flag: one word, 65, and the flag 1 make two.
    EXPECT_EQ(seen[1].count, 2);
    EXPECT_EQ(seen[1].words, (std::vector<int32_t>{65, 1}));
    EXPECT_EQ(seen[4].words, (std::vector<int32_t>{99, 0}));
    for (const auto &s : seen) EXPECT_TRUE(s.terminated);
    EXPECT_NE(seen[0].thread, gettid()) << "callbacks run on the receive thread";

    // Already connected: no second connection, and the first callback gets
    // the new class too.
    first_seen.clear();
    size_t before = thread_count();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_GUI, second_callback), 0);
    // 0x1c8 | 0x400 is 0x5c8: the second call adds its class to the mask and replaces nothing.
    EXPECT_EQ(flags_now(), 0x5c8u);
    EXPECT_EQ(thread_count(), before);
    ASSERT_EQ(publish_from_child(1024, {3}, 0), 0);
    ASSERT_TRUE(first_seen.wait_for(1));
    EXPECT_EQ(first_seen.events()[0].type, 1024);
    EXPECT_TRUE(second_seen.events().empty());
    EXPECT_EQ(EvmgrJournal::since(mark, "connect").size(), 1u);
}

TEST_F(Events, UnsubscribingEndsTheConnectionWithTheLastClass) {
    Evmgr evmgr;
    size_t mark = EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(8 | 64, first_callback), 0);
    int client = evmgr.wait_connect(mark, getpid());
    EXPECT_EQ(unsubscribeFromEventManager(256), -3) << "not subscribed";
    // The mask 8 | 64 loses 8 and keeps 64, so the connection has to stay, with the same client
    // number at the event manager.
    EXPECT_EQ(unsubscribeFromEventManager(8), 0);
    EXPECT_EQ(flags_now(), 64u);
    EXPECT_EQ(evmgr.clients(), std::vector<int>{client});

    // The remaining class still arrives; the removed one no longer does.
    evmgr.inject("all", 8, {2});
    // Sent after class 8, so if 8 were still delivered it would be the first event recorded and
    // the type check below would fail.
    evmgr.inject("all", 64, {12, 1});
    ASSERT_TRUE(first_seen.wait_for(1));
    EXPECT_EQ(first_seen.events()[0].type, 64);

    // The unknown bit 0x800 does no harm beside a subscribed class, though alone it gives -3.
    // Socket and mask are then checked without waiting, so the call must have reset both before it
    // returns.
    EXPECT_EQ(unsubscribeFromEventManager(64 | 0x800), 0);
    EXPECT_EQ(socket_now(), -1);
    EXPECT_EQ(flags_now(), 0u);
    EXPECT_TRUE(EvmgrJournal::wait_for(mark, "disconnect", {{"client", std::to_string(client)}}));
    EXPECT_EQ(unsubscribeFromEventManager(64), -3);
}

TEST_F(Events, SubscribingWithoutAnEventManagerStartsNothing) {
    struct Case {
        const char *what;
        bool stale_socket;  // an event manager ran and is gone
        int error;
    };
    // With no socket file, connect fails with ENOENT; with a file left over that nobody listens
    // on, it fails with ECONNREFUSED. The unlink at the top of the loop removes a file from an
    // earlier run, which would turn the first case into the second.
    for (const Case &c : {Case{"never started", false, ENOENT}, Case{"gone", true, ECONNREFUSED}}) {
        SCOPED_TRACE(c.what);
        unlink("/var/tmp/evmgrsoc");
        if (c.stale_socket) Evmgr().stop();
        size_t log = Syslog::mark();
        size_t threads = thread_count();
        EXPECT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback), -1);
        EXPECT_EQ(thread_count(), threads);
        EXPECT_EQ(socket_now(), -1);
        EXPECT_EQ(flags_now(), 0u);
        // Called directly, this returns the errno value itself, while the subscription above
        // reports just -1.
        EXPECT_EQ(connectsock(), c.error);
        EXPECT_EQ(socket_now(), -1);
        Syslog::sync();
        auto lines = Syslog::matching(log, "can't connect to /var/tmp/evmgrsoc\n");
        // One line from the failed subscription and one from the direct connectsock() call.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level(), LOG_ERR);
        EXPECT_EQ(lines[0].pid, getpid());
    }
}

TEST_F(Events, LostConnectionEndsTheSubscriptionUntilTheNextOne) {
    Evmgr evmgr;
    // In place before the subscription, so that what the receive thread prints on losing the
    // connection lands in the file.
    StdoutCapture out;
    size_t mark = EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback), 0);
    int client = evmgr.wait_connect(mark, getpid());
    evmgr.drop(std::to_string(client));
    ASSERT_TRUE(wait_unsubscribed());
    // Once the receive thread has ended it can print nothing more, so the output read next is
    // complete.
    ASSERT_TRUE(wait_threads(threads_));
    // When the peer closes, read returns 0 and sets no errno, which is why the line speaks of an
    // error and says Success.
    EXPECT_EQ(out.text(), "read data error: Success 0\n");

    // Nothing arrives until the process subscribes again, and then it does.
    mark = EvmgrJournal::mark();
    ASSERT_EQ(publish_from_child(256, {1, 1}, 0), 0);
    // The event manager must be done with this event before the process subscribes again, or it
    // could still reach the new connection. The words checked at the end, {2, 1, 0}, show that it
    // did not.
    ASSERT_TRUE(EvmgrJournal::wait_for(mark, "event"));
    // With the old subscription gone this is a first subscription again, so its own callback is
    // the one used, unlike a second call on a live connection.
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, second_callback), 0);
    int again = evmgr.wait_connect(mark, getpid());
    EXPECT_NE(again, client);
    ASSERT_EQ(publish_from_child(256, {2, 1}, 0), 0);
    ASSERT_TRUE(second_seen.wait_for(1));
    EXPECT_EQ(second_seen.events()[0].words, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_TRUE(first_seen.events().empty());
}

// The line goes out when the connection is lost, not whenever the process
// next flushes its standard output: a daemon's output is a file, and one that
// ends with _exit (or is killed) would never show it.
TEST_F(Events, TheLostConnectionLineIsWrittenAtOnce) {
    Evmgr evmgr;
    const std::string path = "/var/tmp/subscriber.out";
    size_t mark = EvmgrJournal::mark();
    fflush(stdout);  // nothing of this process's output goes into the child's file
    // The child's status tells where it stopped: 1 if it could not subscribe, 2 if the
    // subscription did not end in time, 0 if it did.
    auto subscriber = testbed::Child::fork([&] {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
        if (subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback) != 0) return 1;
        return wait_unsubscribed() ? 0 : 2;  // and _exit, flushing nothing
    });
    evmgr.drop(std::to_string(evmgr.wait_connect(mark, subscriber.pid())));
    ASSERT_EQ(subscriber.wait(), 0);
    EXPECT_EQ(testbed::read_file(path), "read data error: Success 0\n");
}

TEST_F(Events, AFrameThatCannotBeCarriedClosesTheConnection) {
    Evmgr evmgr;
    // Builds just the first 8 bytes of a frame, class and count, so a test can announce any number
    // of words and send fewer or none.
    auto header = [](int32_t cls, int32_t count) {
        std::string h(8, '\0');
        memcpy(h.data(), &cls, 4);
        memcpy(h.data() + 4, &count, 4);
        return h;
    };
    struct Case {
        const char *what;
        std::string bytes;
        std::string printed;
    };
    // The first three are turned down on the count alone. 0x40000000 words of 4 bytes are 2^32
    // bytes, a size that wraps to 0 in 32 bits. The last announces 3 words, 12 bytes, but brings
    // only 4.
    std::vector<Case> cases = {
        {"a negative count", header(256, -1), "read_que_agrc_error:-1\n"},
        {"a count no buffer should be sized for", header(256, 0x40000000),
         "read_que_agrc_error:1073741824\n"},
        {"one word more than a FIFO carries", header(256, FIFO_MAX_WORDS + 1),
         "read_que_agrc_error:" + std::to_string(FIFO_MAX_WORDS + 1) + "\n"},
        {"a frame cut short", header(256, 3) + std::string(4, '\1'),
         "read data error: Success 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StdoutCapture out;
        size_t mark = EvmgrJournal::mark();
        ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback), 0);
        int client = evmgr.wait_connect(mark, getpid());
        evmgr.raw(std::to_string(client), c.bytes);
        // Only the cut-short frame is longer than its header (12 bytes). There the subscriber is
        // still waiting for the remaining 8 bytes, so the event manager has to end the connection;
        // in the other cases the subscriber closes it by itself.
        if (c.bytes.size() > 8) evmgr.drop(std::to_string(client));  // the rest never comes
        ASSERT_TRUE(wait_unsubscribed());
        EXPECT_TRUE(
            EvmgrJournal::wait_for(mark, "disconnect", {{"client", std::to_string(client)}}));
        // The old receive thread must be gone before the output is compared and before the next
        // case subscribes.
        ASSERT_TRUE(wait_threads(threads_));
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_TRUE(first_seen.events().empty());
    }
    // An empty event is an event: a 9-byte buffer with its class.
    size_t mark = EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback), 0);
    // Count 0 means that not even a flag word follows, so the 8 header bytes are the whole frame.
    evmgr.raw(std::to_string(evmgr.wait_connect(mark, getpid())), header(256, 0));
    ASSERT_TRUE(first_seen.wait_for(1));
    EXPECT_EQ(first_seen.events()[0].count, 0);
    EXPECT_TRUE(first_seen.events()[0].terminated);
}

// A program that a subscriber starts (the network daemon starts its DHCP
// client and transfers) must not inherit the subscription: when the
// subscriber goes, the event manager sees its connection go although the
// program lives on, instead of sending into a socket nobody reads.
TEST_F(Events, AProgramTheSubscriberStartsDoesNotHoldItsConnection) {
    Evmgr evmgr;
    const std::string pidfile = "/var/tmp/started.pid";
    size_t mark = EvmgrJournal::mark();
    // The child ends right after starting sleep, which closes its own copy of the socket. The
    // event manager then sees a disconnect only if sleep holds no copy, and a spawned program
    // inherits every descriptor that is not close-on-exec.
    auto subscriber = testbed::Child::fork([&] {
        if (subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback) != 0) return 1;
        char sleep[] = "/bin/sleep", seconds[] = "30";
        char *argv[] = {sleep, seconds, nullptr};
        pid_t started;
        if (posix_spawn(&started, argv[0], nullptr, nullptr, argv, environ) != 0) return 2;
        // Written before the child exits, so the number is there once the parent's wait has
        // returned.
        testbed::write_file(pidfile, std::to_string(started));
        return 0;
    });
    int client = evmgr.wait_connect(mark, subscriber.pid());
    ASSERT_EQ(subscriber.wait(), 0);
    pid_t started = std::stoi(testbed::read_file(pidfile));
    // The limit of 2 s is far below the 30 s that sleep runs, so a disconnect caused by sleep
    // ending cannot pass for the right one.
    EXPECT_TRUE(EvmgrJournal::wait_for(mark, "disconnect", {{"client", std::to_string(client)}},
                                       2000ms))
        << "the started program kept the subscriber's connection open";
    // The parent did not start sleep itself and knows it only by the number in the file; without
    // the kill it would run on after the test.
    kill(started, SIGKILL);
}

TEST(EventsDeviceBlock, CreatedOnceAndRemoved) {
    // The two keys are built from the same directory and differ only in the letter. ftok needs
    // that directory to exist and returns -1 otherwise.
    key_t memory = ftok("/var/tmp", 'H');
    key_t semaphore = ftok("/var/tmp", 'E');
    ASSERT_NE(memory, -1);
    rmGEvmgrVarStruct();  // whatever an event manager left
    // Size 0 without IPC_CREAT only looks the segment up, so a failure here means that there is
    // none.
    EXPECT_LT(shmget(memory, 0, 0), 0);

    EXPECT_EQ(initGEvmgrVarStruct(), 1);
    int shm = shmget(memory, 0, 0);
    ASSERT_GE(shm, 0);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(shm, IPC_STAT, &ds), 0);
    // The kernel reports the size asked for at creation, not the size rounded up to whole pages,
    // so it can be compared exactly.
    EXPECT_EQ(ds.shm_segsz, 20u);
    int sem = semget(semaphore, 0, 0);
    ASSERT_GE(sem, 0);
    EXPECT_EQ(semctl(sem, 0, GETVAL), 1) << "the block starts unlocked";

    StdoutCapture out;
    EXPECT_EQ(initGEvmgrVarStruct(), 0) << "no second creation";
    // rfind with position 0 matches only at the start, so the result 0 means the output begins
    // with this text, whatever follows it.
    EXPECT_EQ(out.text().rfind("failed to create shm ", 0), 0u) << out.text();

    EXPECT_EQ(rmGEvmgrVarStruct(), 1);
    // Removal has to take both the segment and the semaphore, so each is looked up on its own.
    EXPECT_LT(shmget(memory, 0, 0), 0);
    EXPECT_LT(semget(semaphore, 0, 0), 0);
}
