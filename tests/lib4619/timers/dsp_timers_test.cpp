// The DSP driver's timers through the test bed's emulated driver: what each
// call asks of "/dev/misc/dsp" and logs, expiries dispatched in order on the
// timer thread, stray and empty expiry records, the driver hanging up, and
// the service before its start, while its queue is being made, when that
// fails, and after it has stopped.
#include "lib4619/timers/dsp_timers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/lib/devices.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

using testbed::Devices;
using testbed::Syslog;
using Words = Devices::Words;
using namespace std::chrono_literals;

namespace {

// Callbacks add to the list on the service's thread while the test reads it on its own, so each
// access to fired takes this lock.
std::mutex fired_lock;
std::vector<int> fired;

int callback(int argument) {
    std::lock_guard lock(fired_lock);
    fired.push_back(argument);
    return 0;
}

// Returns a copy, so the caller can compare it after the lock is released and callbacks go on
// adding.
std::vector<int> fired_now() {
    std::lock_guard lock(fired_lock);
    return fired;
}

bool fired_at_least(size_t n) {
    return testbed::wait_until([n] { return fired_now().size() >= n; });
}

// Entries since mark with exactly text, as the journal has them now.
size_t count_since(size_t mark, const std::string &text) {
    size_t n = 0;
    for (const auto &entry : Syslog::since(mark)) n += entry.text == text;
    return n;
}

// Keeps the low 32 bits, as the log lines do. A queue of -1 widens to all ones and comes out as
// ffffffff, which is the text expected when no queue could be made.
std::string hex(uintptr_t v) {
    char buf[24];
    snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
    return buf;
}
// The driver's words are 32 bits wide, so on a 64-bit host an address can be compared by its low
// half alone.
uint32_t low(const void *p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
// A separate overload, because a function pointer does not convert to const void * by itself.
uint32_t low(KtmCallback f) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f));
}

// Picks one kind of request out of the driver's call record. As the tests below show, 10 registers
// a timer, 11 deletes one, 12 arms or disarms, 15 makes the queue and 16 deletes it.
std::vector<testbed::Devices::Call> requests(size_t mark, unsigned long request) {
    std::vector<testbed::Devices::Call> out;
    for (const auto &c : Devices::since(mark, "dsp"))
        if (c.op == "ioctl" && c.request == request) out.push_back(c);
    return out;
}

class DspTimers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Devices::loaded()) << "the device interposer is not preloaded";
        Devices::reset();
        std::lock_guard lock(fired_lock);
        fired.clear();
    }
    // Runs after tests that never started the service or stopped it themselves as well; KTM_exit
    // returns 0 in that case too.
    void TearDown() override { KTM_exit(); }
    // Starts the service and waits for its queue.
    void start() {
        // KTM_Init returns before the queue exists. dspTimerQue stays -1 until the service has
        // made it, so tests that compare the queue number must wait for it first.
        ASSERT_EQ(KTM_Init(), 0);
        ASSERT_TRUE(testbed::wait_until([] { return dspTimerQue >= 0; }));
    }
};

}  // namespace

TEST_F(DspTimers, BeforeTheStartNothingReachesTheDriver) {
    KtmTimer t{};
    // Later checks look at entries after these marks, so what earlier tests logged or asked of the
    // driver cannot satisfy them.
    size_t mark = Syslog::mark(), dmark = Devices::mark();
    EXPECT_EQ(KTM_SetTimer(&t, 10, 0, 1), -1);
    EXPECT_TRUE(logged(mark, "No ktm " + hex(low(&t)) + " or dspTimerFd 0 \n", LOG_WARNING));
    EXPECT_EQ(KTM_SetTimer(nullptr, 10, 0, 1), -1);
    EXPECT_TRUE(logged(mark, "No ktm 0 or dspTimerFd 0 \n", LOG_WARNING));
    // With the service not started there is nothing to wait for, so the call must fail at once.
    // Waiting is right only between KTM_Init and the queue, which RegisteringWaitsForTheQueue
    // covers.
    EXPECT_EQ(KTM_AddTimer(&t, "early", 1, 0, callback, 0, 0), -1) << "refused, not waited for";
    EXPECT_EQ(logged_count(mark, "addTimer waits KTM_Init() to complete\n", LOG_WARNING), 0u);
    EXPECT_EQ(KTM_AddTimer(&t, "nocb", 1, 0, nullptr, 0, 0), -1);
    // This message gives the timer's address as a signed decimal number, where the others use hex,
    // hence the cast to int.
    EXPECT_TRUE(logged(mark,
                       "addTimer: nocb exit - no callback function defined or ktm " +
                           std::to_string(static_cast<int>(low(&t))) + "\n",
                       LOG_WARNING));
    EXPECT_EQ(KTM_DelTimer(&t), -1);
    EXPECT_EQ(KTM_exit(), 0);
    // Not even an open: the refusals above are decided before the device is touched.
    EXPECT_TRUE(Devices::since(dmark, "dsp").empty());
}

TEST_F(DspTimers, StartRegisterArmAndExpire) {
    // Taken before start(), as the open and the queue request happen inside it.
    size_t mark = Syslog::mark(), dmark = Devices::mark();
    start();
    auto opens = Devices::since(dmark, "dsp");
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].op, "open");
    // The two masked flags may be added by the C library or the build without changing how the
    // device is used, so they are left out of the comparison.
    EXPECT_EQ(opens[0].words[0] & ~static_cast<uint32_t>(O_CLOEXEC | O_LARGEFILE), 0x2800u);
    int fd = dspTimerFd, queue = dspTimerQue;
    EXPECT_GT(fd, 0);
    EXPECT_TRUE(logged(mark, "KTM_init() dspTimerFd: " + std::to_string(fd), LOG_INFO));
    EXPECT_TRUE(logged(mark, "KTM_AddTimerQue ..." + hex(queue) + " \n", LOG_INFO));
    // The thread logs this itself, at a time the test does not control, so it is waited for. The
    // text stops before the priority, whose value depends on the system.
    EXPECT_TRUE(Syslog::wait_for(
        mark, "KTM thread running, pid=" + std::to_string(getpid()) + ", priority "));
    ASSERT_EQ(requests(dmark, 15).size(), 1u);
    EXPECT_EQ(requests(dmark, 15)[0].words, (Words{0, 0, 0, 0}));

    KtmTimer t{};
    // The numbers 7, 8 and 9 are all different so that a swapped pair would show in the driver's
    // words: timer address, queue, callback, then 7, 8, 9.
    ASSERT_EQ(KTM_AddTimer(&t, "beat", 7, 8, callback, 9, 1), 0);
    EXPECT_EQ(t.trace, 1);
    EXPECT_STREQ(t.name, "beat");
    auto adds = requests(dmark, 10);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].words,
              (Words{low(&t), static_cast<uint32_t>(queue), low(callback), 7, 8, 9}));
    EXPECT_TRUE(logged(
        mark,
        "addTimer to dsp driver qid " + hex(queue) + " cbFunction " + hex(low(callback)) + " \n",
        LOG_INFO));
    EXPECT_TRUE(logged(mark, "addTimer -beat- to dsp driver, timer_id: " + hex(t.timerId) + " \n",
                       LOG_INFO));

    ASSERT_EQ(KTM_SetTimer(&t, 30, 0, 1), 0);
    // The request names the timer by the id the registration stored in t, followed by the first
    // time, the period and the enable.
    EXPECT_EQ(requests(dmark, 12).back().words,
              (Words{static_cast<uint32_t>(t.timerId), 30, 0, 1}));
    EXPECT_TRUE(logged(
        mark, "KTM_SetTimer: timer_id: " + hex(t.timerId) + " -beat- oneshot_time:30 0 en 1\n",
        LOG_DEBUG));
    ASSERT_TRUE(fired_at_least(1));
    EXPECT_EQ(fired_now(), std::vector<int>{7}) << "the driver's word 1 is the argument";
    EXPECT_TRUE(logged(
        mark, "KTM timedout: -beat- id " + hex(t.timerId) + " cbFunc: " + hex(low(callback)) + "\n",
        LOG_INFO));

    // A new mark, so that the list of deletions holds just the one made by the next call.
    size_t before = Devices::mark();
    EXPECT_EQ(KTM_DelTimer(&t), 0);
    auto dels = requests(before, 11);
    ASSERT_EQ(dels.size(), 1u);
    EXPECT_EQ(dels[0].words, Words{static_cast<uint32_t>(t.timerId)}) << "the id, not a pointer";
    EXPECT_TRUE(
        logged(mark, "delTimer to dsp driver, timer_id: " + hex(t.timerId) + ": beat\n", LOG_INFO));
    EXPECT_EQ(KTM_DelTimer(&t), -1) << "the driver has no such timer now";
    // A second start leaves the running service alone: it reports success and the descriptor is
    // the one opened before.
    EXPECT_EQ(KTM_Init(), 0) << "already running";
    EXPECT_EQ(dspTimerFd, fd);
}

TEST_F(DspTimers, ExpiriesInOrderAndPeriodicTimers) {
    start();
    KtmTimer a{}, b{}, c{}, p{};
    ASSERT_EQ(KTM_AddTimer(&a, "a", 1, 0, callback, 0, 0), 0);
    ASSERT_EQ(KTM_AddTimer(&b, "b", 2, 0, callback, 0, 0), 0);
    ASSERT_EQ(KTM_AddTimer(&c, "c", 3, 0, callback, 0, 0), 0);
    size_t mark = Syslog::mark(), dmark = Devices::mark();
    // The three start as one, however long the test takes between them.
    Devices::set("dsp", "together", {1});
    // Due at 90, 30 and 60 ms, so the arguments must come back as 2, 3, 1, an order that differs
    // from both registering and arming.
    KTM_SetTimer(&a, 90, 0, 1);
    KTM_SetTimer(&b, 30, 0, 1);
    KTM_SetTimer(&c, 60, 0, 1);
    Devices::set("dsp", "together", {0});
    ASSERT_TRUE(fired_at_least(3));
    EXPECT_EQ(fired_now(), (std::vector<int>{2, 3, 1}));

    ASSERT_EQ(KTM_AddTimer(&p, "periodic", 4, 0, callback, 0, 0), 0);
    ASSERT_EQ(KTM_SetTimer(&p, 10, 10, 3), 0);
    EXPECT_EQ(requests(dmark, 12).back().words[3], 1u) << "enable 3 sends bit 0 only";
    // Three one-shots have fired already, so six means three expiries of the periodic timer.
    ASSERT_TRUE(fired_at_least(6));
    ASSERT_EQ(KTM_SetTimer(&p, 0, 0, 0), 0);
    // Lets an expiry that was already on its way when the timer was disarmed arrive before the
    // count is taken. The next 100 ms would hold about ten periods if it were still armed.
    std::this_thread::sleep_for(50ms);
    size_t count = fired_now().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fired_now().size(), count) << "disarmed";
    // Untraced timers are armed and dispatched without their lines.
    EXPECT_TRUE(Syslog::matching(mark, "KTM_SetTimer: timer_id").empty());
    EXPECT_TRUE(Syslog::matching(mark, "KTM timedout: -").empty());
}

TEST_F(DspTimers, TraceLineShowsTheEnableAsGiven) {
    start();
    KtmTimer t{};
    ASSERT_EQ(KTM_AddTimer(&t, "tr", 1, 0, callback, 0, 1), 0);
    size_t mark = Syslog::mark();
    // The driver gets 1 for an enable of 3, but the trace must print the 3 the caller passed. The
    // 5000 ms keep the timer from expiring during the test.
    ASSERT_EQ(KTM_SetTimer(&t, 5000, 7, 3), 0);
    EXPECT_TRUE(logged(
        mark, "KTM_SetTimer: timer_id: " + hex(t.timerId) + " -tr- oneshot_time:5000 7 en 3\n",
        LOG_DEBUG));
}

TEST_F(DspTimers, StrayAndEmptyRecordsCallNothing) {
    start();
    uint32_t queue = static_cast<uint32_t>(dspTimerQue);
    size_t mark = Syslog::mark();
    // The queue number does not match the service's own, so the record is logged and dropped. Word
    // 3 appears as the timer id, cd, and word 1 as the callback, ab; calling that address would
    // crash.
    Devices::set("dsp", "record", {queue + 5, 0xAB, 1, 0xCD, 0, 0, 0});
    EXPECT_TRUE(logged(mark, "KTM timedout: unsolistic timer id cd cbFunc: ab\n", LOG_WARNING));
    // Now the queue matches but the callback word is 0, which has to be caught before the call.
    Devices::set("dsp", "record", {queue, 0, 1, 2, 0, 0, 0});
    EXPECT_TRUE(logged(mark, "NULL ktm 0 or func_ptr 0\n", LOG_WARNING));
    EXPECT_TRUE(fired_now().empty());
    // The service goes on.
    KtmTimer t{};
    ASSERT_EQ(KTM_AddTimer(&t, "after", 11, 0, callback, 0, 0), 0);
    ASSERT_EQ(KTM_SetTimer(&t, 5, 0, 1), 0);
    ASSERT_TRUE(fired_at_least(1));
    EXPECT_EQ(fired_now(), std::vector<int>{11});
}

TEST_F(DspTimers, StoppingAndStartingAgain) {
    start();
    int queue = dspTimerQue;
    KtmTimer t{};
    ASSERT_EQ(KTM_AddTimer(&t, "x", 1, 0, callback, 0, 0), 0);
    // Ten seconds, so the timer is still pending when the service stops and no expiry comes along
    // to wake the thread.
    ASSERT_EQ(KTM_SetTimer(&t, 10000, 0, 1), 0);
    size_t mark = Syslog::mark(), dmark = Devices::mark();
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(KTM_exit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 900ms) << "the thread was released";
    auto dels = requests(dmark, 16);
    ASSERT_EQ(dels.size(), 1u);
    EXPECT_EQ(dels[0].words, Words{static_cast<uint32_t>(queue)});
    EXPECT_TRUE(logged(mark, "KTM_DelTimerQue ..." + hex(queue) + " \n", LOG_INFO));
    // Back to the values from before the start: a descriptor of 0 and a queue of -1 are what make
    // later calls refuse.
    EXPECT_EQ(dspTimerFd, 0);
    EXPECT_EQ(dspTimerQue, -1);
    // A pause before the mark lets calls that were under way finish, so the 100 ms after it must
    // be silent.
    std::this_thread::sleep_for(50ms);
    size_t after = Devices::mark();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Devices::since(after, "dsp").empty()) << "nothing asks the driver any more";
    EXPECT_EQ(KTM_SetTimer(&t, 5, 0, 1), -1);

    start();
    EXPECT_NE(dspTimerQue, queue);
    // The same KtmTimer is registered anew, since its first registration belonged to the deleted
    // queue. Argument 21 in place of 1 shows that the expiry comes from the new one.
    ASSERT_EQ(KTM_AddTimer(&t, "again", 21, 0, callback, 0, 0), 0);
    ASSERT_EQ(KTM_SetTimer(&t, 5, 0, 1), 0);
    ASSERT_TRUE(fired_at_least(1));
    EXPECT_EQ(fired_now(), std::vector<int>{21});
}

TEST_F(DspTimers, RegisteringWaitsForTheQueue) {
    // The driver makes the queue only when the test lets it, once the
    // registration has been seen waiting for it more than once.
    Devices::set("dsp", "queue_hold", {1});
    size_t mark = Syslog::mark();
    ASSERT_EQ(KTM_Init(), 0);
    EXPECT_EQ(dspTimerQue, -1) << "KTM_Init returned before the queue stood";
    KtmTimer t{};
    // The registration blocks, so it runs on a thread of its own while the test watches the log
    // and then releases the queue. It uses t by reference, and get() below makes sure it has
    // finished with it.
    auto added = std::async(std::launch::async,
                            [&] { return KTM_AddTimer(&t, "waits", 1, 0, callback, 0, 0); });
    const std::string waits = "addTimer waits KTM_Init() to complete\n";
    EXPECT_TRUE(testbed::wait_until([&] { return count_since(mark, waits) >= 3; }));
    // A wait of zero just asks for the state: a timeout here means the call has not returned.
    EXPECT_EQ(added.wait_for(0s), std::future_status::timeout)
        << "it waits while there is no queue";
    Devices::set("dsp", "queue_hold", {0});
    EXPECT_EQ(added.get(), 0);
    EXPECT_GE(dspTimerQue, 0);
    EXPECT_GE(logged_count(mark, waits, LOG_WARNING), 3u) << "each wait at LOG_WARNING";
}

TEST_F(DspTimers, NoQueueNoWaiting) {
    // 0xf is request 15, the one that makes the queue. The open still works, so KTM_Init itself
    // succeeds and the failure comes up afterwards.
    Devices::fail("dsp", "ioctl.0xf", EIO);
    size_t mark = Syslog::mark();
    ASSERT_EQ(KTM_Init(), 0);
    EXPECT_TRUE(logged(mark, "KTM_AddTimerQue ...ffffffff \n", LOG_INFO));
    KtmTimer t{};
    // The queue is -1 here just as it is while still being made, yet the call must tell the two
    // apart, or it would wait for a queue that is not coming.
    EXPECT_EQ(KTM_AddTimer(&t, "none", 1, 0, callback, 0, 0), -1) << "refused, never waits";
    // The service is stopped before the second half, as a KTM_Init on a running one returns 0
    // without opening the device.
    EXPECT_EQ(KTM_exit(), 0);
    Devices::clear_failure("dsp", "ioctl.0xf");
    Devices::fail("dsp", "open", ENODEV);
    EXPECT_EQ(KTM_Init(), -1);
    EXPECT_EQ(dspTimerFd, 0);
}

TEST_F(DspTimers, TheDriverHangingUpEndsTheProcess) {
    // In this style gtest runs the test program anew for the child rather than just forking, which
    // matters where threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    size_t mark = Syslog::mark();
    // The statement runs in the child process. If the hang-up is not acted on within 5 seconds,
    // the child leaves with status 0, which does not match the expected 1, so the test fails and
    // does not hang.
    EXPECT_EXIT(
        {
            Devices::set("dsp", "queue_delay", {0});
            KTM_Init();
            testbed::wait_until([] { return dspTimerQue >= 0; });
            Devices::set("dsp", "record",
                         {static_cast<uint32_t>(dspTimerQue), 0, 0, 0, 0, KTM_EVENT_HANGUP, 0});
            std::this_thread::sleep_for(5s);
            _exit(0);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logged(mark, "KTM exit at signal POLLHUP\n", LOG_NOTICE));
}
