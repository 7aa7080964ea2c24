// The receive thread under the conditions the handset's daemons put it in: a
// signal handled on it, an application lock held in its callback while the
// process unsubscribes, a new subscription made before the old thread ends,
// a registration exchange that the event manager leaves unanswered.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>

#include "event_fixture.h"
#include "lib4619/events/events.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"

using namespace eventtest;
using testbed::Evmgr;
using testbed::EvmgrJournal;

namespace {

using ReceiveThread = SubscriberTest;

std::atomic<int> signals_handled{0};
std::atomic<pid_t> signal_thread{0};

void on_signal(int) {
    signals_handled.fetch_add(1);
    signal_thread.store(static_cast<pid_t>(syscall(SYS_gettid)));
}

// The application's lock, held by the callback while it waits on a pipe
// (a read, where a cancelled thread would die with the lock held).
std::mutex app_lock;
int go_pipe[2];
std::atomic<bool> inside{false}, finished{false};

void blocking_callback(EvMgrEvent *) {
    std::lock_guard lock(app_lock);
    inside.store(true);
    char c;
    while (read(go_pipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    finished.store(true);
}

void unsubscribing_callback(EvMgrEvent *ev) {
    first_seen.add(ev);
    unsubscribeFromEventManager(EVMGR_CLASS_MASK);
}

}  // namespace

// The network daemon blocks SIGCHLD in its other threads, so its handler runs
// on the receive thread, interrupting the read there.
TEST_F(ReceiveThread, ASignalHandledDuringTheReadDoesNotEndTheSubscription) {
    Evmgr evmgr;
    StdoutCapture out;
    struct sigaction sa {
    }, old{};
    sa.sa_handler = on_signal;  // no SA_RESTART: the read is interrupted
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);
    sigset_t usr2, old_mask;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_UNBLOCK, &usr2, &old_mask);

    size_t mark = EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, first_callback), 0);
    pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    int client = evmgr.wait_connect(mark, getpid());
    evmgr.inject(std::to_string(client), 256, {1, 1, 0});
    ASSERT_TRUE(first_seen.wait_for(1));
    pid_t receiver = first_seen.events()[0].thread;

    signals_handled.store(0);
    for (int i = 0; i < 20; ++i) {
        syscall(SYS_tgkill, getpid(), receiver, SIGUSR2);
        testbed::wait_until([&] { return signals_handled.load() > i; }, 1000ms);
    }
    EXPECT_EQ(signals_handled.load(), 20);
    EXPECT_EQ(signal_thread.load(), receiver);

    evmgr.inject(std::to_string(client), 256, {2, 1, 0});
    ASSERT_TRUE(first_seen.wait_for(2)) << "the subscription ended: " << out.text();
    EXPECT_EQ(first_seen.events()[1].words, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(EvmgrJournal::since(mark, "disconnect").empty());

    EXPECT_EQ(unsubscribeFromEventManager(EVMGR_CLASS_NETWORK), 0);
    ASSERT_TRUE(wait_threads(threads_));
    sigaction(SIGUSR2, &old, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

// Unsubscribing while the callback runs lets it finish (the lock it holds is
// given back), and the old thread, when it ends, leaves the subscription the
// process made meanwhile alone: its socket stays open and its mask set.
TEST_F(ReceiveThread, UnsubscribingLetsTheCallbackFinishAndTheOldThreadSpareTheNewSubscription) {
    Evmgr evmgr;
    struct Case {
        const char *what;
        bool dropped;  // the event manager also dropped the old connection
    };
    for (const Case &c : {Case{"unsubscribed", false}, Case{"unsubscribed and dropped", true}}) {
        SCOPED_TRACE(c.what);
        StdoutCapture out;
        second_seen.clear();
        inside.store(false);
        finished.store(false);
        ASSERT_EQ(pipe(go_pipe), 0);

        size_t mark = EvmgrJournal::mark();
        ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, blocking_callback), 0);
        std::string old_client = std::to_string(evmgr.wait_connect(mark, getpid()));
        evmgr.inject(old_client, 256, {1, 1, 0});
        ASSERT_TRUE(testbed::wait_until([] { return inside.load(); }));
        if (c.dropped) evmgr.drop(old_client);

        EXPECT_EQ(unsubscribeFromEventManager(EVMGR_CLASS_NETWORK), 0);
        EXPECT_FALSE(finished.load()) << "unsubscribing does not wait for the callback";
        EXPECT_EQ(socket_now(), -1);
        EXPECT_TRUE(EvmgrJournal::wait_for(mark, "disconnect", {{"client", old_client}}));

        mark = EvmgrJournal::mark();
        ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, second_callback), 0);
        std::string new_client = std::to_string(evmgr.wait_connect(mark, getpid()));
        int new_socket = socket_now();

        ASSERT_EQ(write(go_pipe[1], "g", 1), 1);
        ASSERT_TRUE(testbed::wait_until([] { return finished.load(); }));
        ASSERT_TRUE(wait_threads(threads_ + 1)) << "the old thread ends after its callback";
        EXPECT_TRUE(app_lock.try_lock()) << "the callback's lock was given back";
        app_lock.unlock();

        EXPECT_EQ(socket_now(), new_socket);
        EXPECT_EQ(flags_now(), static_cast<unsigned>(EVMGR_CLASS_NETWORK));
        evmgr.inject(new_client, 256, {2, 1, 0});
        ASSERT_TRUE(second_seen.wait_for(1));
        EXPECT_TRUE(EvmgrJournal::since(mark, "disconnect").empty());
        EXPECT_EQ(out.text(), "") << "the old thread leaves without a word";

        EXPECT_EQ(unsubscribeFromEventManager(EVMGR_CLASS_NETWORK), 0);
        ASSERT_TRUE(wait_threads(threads_));
        close(go_pipe[0]);
        close(go_pipe[1]);
    }
}

TEST_F(ReceiveThread, ACallbackMayEndItsOwnSubscription) {
    Evmgr evmgr;
    size_t mark = EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, unsubscribing_callback), 0);
    std::string client = std::to_string(evmgr.wait_connect(mark, getpid()));
    evmgr.inject(client, 256, {1, 1, 0});
    evmgr.inject(client, 256, {2, 1, 0});
    ASSERT_TRUE(first_seen.wait_for(1));
    EXPECT_TRUE(EvmgrJournal::wait_for(mark, "disconnect", {{"client", client}}));
    ASSERT_TRUE(wait_threads(threads_));
    EXPECT_EQ(first_seen.events().size(), 1u);
    EXPECT_EQ(socket_now(), -1);
    EXPECT_EQ(flags_now(), 0u);
}

// A subscription whose registration exchange waits (here: an event manager
// that never answers) holds up only the subscribing thread: the thread of
// the subscription before it still ends when its callback returns, and a
// direct msgHandler call, finding no subscription, returns.
TEST_F(ReceiveThread, AWaitingRegistrationHoldsUpNoOtherThread) {
    Evmgr evmgr;
    inside.store(false);
    finished.store(false);
    ASSERT_EQ(pipe(go_pipe), 0);
    size_t mark = EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_NETWORK, blocking_callback), 0);
    evmgr.inject(std::to_string(evmgr.wait_connect(mark, getpid())), 256, {1, 1, 0});
    ASSERT_TRUE(testbed::wait_until([] { return inside.load(); }));
    ASSERT_EQ(unsubscribeFromEventManager(EVMGR_CLASS_NETWORK), 0);

    evmgr.reg_mode("silent");
    mark = EvmgrJournal::mark();
    constexpr int kPending = 99;
    std::atomic<int> subscribed{kPending};
    std::thread subscriber([&] {
        subscribed.store(subscribeToEventManagerWithAck(EVMGR_CLASS_NETWORK, first_callback));
    });
    auto reg = EvmgrJournal::wait_for(mark, "register");
    ASSERT_TRUE(reg);

    ASSERT_EQ(write(go_pipe[1], "g", 1), 1);
    EXPECT_TRUE(wait_threads(threads_ + 1)) << "the old thread waited for the registration";
    std::atomic<bool> returned{false};
    std::thread direct([&] {
        msgHandler(reinterpret_cast<void *>(second_callback));
        returned.store(true);
    });
    EXPECT_TRUE(testbed::wait_until([&] { return returned.load(); }))
        << "msgHandler waited for the registration";
    EXPECT_EQ(subscribed.load(), kPending) << "the registration was still unanswered";
    EXPECT_EQ(socket_now(), -1) << "no subscription stands until it is acknowledged";

    // The acknowledgement, late: the subscription stands and delivers.
    std::string ack(24, '\0');
    int32_t header[2] = {64, 4};
    memcpy(ack.data(), header, sizeof header);
    memcpy(ack.data() + 8, "EVMGR_REG_ACK", 13);
    std::string client = reg->get("client");
    evmgr.raw(client, ack);
    subscriber.join();
    EXPECT_EQ(subscribed.load(), 0);
    evmgr.inject(client, 256, {2, 1, 0});
    ASSERT_TRUE(first_seen.wait_for(1));
    EXPECT_EQ(first_seen.events()[0].words, (std::vector<int32_t>{2, 1, 0}));

    EXPECT_EQ(unsubscribeFromEventManager(EVMGR_CLASS_NETWORK), 0);
    direct.join();
    ASSERT_TRUE(wait_threads(threads_));
    close(go_pipe[0]);
    close(go_pipe[1]);
}
