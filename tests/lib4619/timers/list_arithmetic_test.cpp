// The interval and the active list's arithmetic on a system clock that the
// test holds still and moves by hand (the time-of-day entry through the
// device interposer), with no timer thread: the remaining time with its
// borrow and a clock gone back, the delta-ordered list as timers are
// started and stopped, one pass of the expiry code, and a timer started
// just as a pass begins on another thread.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/timers/app_timers.h"
#include "testbed/lib/devices.h"
#include "tests/lib4619/timers/timer_recorder.h"

using testbed::Devices;
using timertest::Recorder;

namespace {

void clock_at(uint32_t seconds, uint32_t micros) {
    Devices::set("klox_tod", "clock", {seconds, micros});
}

// The active list as {argument, remaining} pairs, head first.
std::vector<std::pair<uint32_t, uint32_t>> active() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    if (TM_ActiveNode *head = TM_Active_Timers_List) {
        TM_ActiveNode *n = head;
        do {
            out.emplace_back(n->owner->argument, n->remaining);
            n = n->next;
        } while (n != head);
    }
    return out;
}

using List = std::vector<std::pair<uint32_t, uint32_t>>;

// Whether thread tid of this process is blocked on mutex: in the futex call
// whose word is the mutex's own.
bool blocked_on(pid_t tid, const pthread_mutex_t &mutex) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    std::string word;
    if (!(in >> number >> word) || number != SYS_futex) return false;
    return std::stoul(word, nullptr, 16) == reinterpret_cast<uintptr_t>(&mutex);
}

class StillClock : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Devices::loaded()) << "the device interposer is not preloaded";
        Devices::reset();
        clock_at(5000, 0);
        Recorder::instance().clear();
    }
    TimerControlBlock blocks_[8] = {};
    TimerControlBlock *start(int i, uint32_t ms, uint32_t reschedule = 0) {
        EXPECT_EQ(TM_Create_Timer(&blocks_[i], "still", Recorder::routine, static_cast<uint32_t>(i),
                                  ms, reschedule, 1),
                  TM_SUCCESS);
        return &blocks_[i];
    }
    void TearDown() override {
        for (auto &b : blocks_) {
            if (b.id != TM_TIMER_ID) continue;
            TM_Control_Timer(&b, 0);
            TM_Delete_Timer(&b);
        }
    }
};

}  // namespace

TEST_F(StillClock, RemainingTime) {
    EXPECT_EQ(TM_Read_Timer(), 0u) << "no interval requested";
    struct Case {
        uint32_t sec, usec;  // the clock when asked
        uint32_t left;
    } cases[] = {
        {5000, 0, 1000}, {5000, 400000, 600}, {5000, 999999, 1},
        {5001, 0, 0},    {5002, 500000, 0},   {4999, 999999, 0},  // the clock went back
    };
    TM_System_Protect();
    TM_Enable_Timer(1000);
    TM_System_Unprotect();
    EXPECT_EQ(gTMTimeVal.tv_sec, 5000);
    for (auto c : cases) {
        clock_at(c.sec, c.usec);
        EXPECT_EQ(TM_Read_Timer(), c.left) << c.sec << "." << c.usec;
    }
    // Requested at .900000, asked at the next second's .100000: 200 ms passed.
    clock_at(6000, 900000);
    TM_Enable_Timer(500);
    clock_at(6001, 100000);
    EXPECT_EQ(getRemainingTime(), 300u);
    clock_at(6000, 100000);  // same second, microseconds back
    EXPECT_EQ(getRemainingTime(), 500u);
    EXPECT_EQ(TM_Adjust_Timer(800), 800) << "more than is left: unchanged";
    EXPECT_EQ(gTMInterval, 500u);
    EXPECT_EQ(TM_Adjust_Timer(100), 0) << "fewer: a new interval";
    EXPECT_EQ(gTMInterval, 100u);
    TM_Enable_Timer(0);
    EXPECT_EQ(TM_Read_Timer(), 0u);
}

TEST_F(StillClock, TheDeltaOrderedList) {
    start(1, 100);
    start(2, 50);
    start(3, 100);
    EXPECT_EQ(active(), (List{{2, 50}, {1, 50}, {3, 0}}));
    EXPECT_EQ(gTMInterval, 50u);
    EXPECT_EQ(TM_Timer_Start, 50u);
    start(4, 75);
    EXPECT_EQ(active(), (List{{2, 50}, {4, 25}, {1, 25}, {3, 0}})) << "75 ms: before the 100s";

    // 20 ms on, a 10-ms timer goes first and the interval is re-armed for it.
    clock_at(5000, 20000);
    start(5, 10);
    EXPECT_EQ(active(), (List{{5, 10}, {2, 20}, {4, 25}, {1, 25}, {3, 0}}));
    EXPECT_EQ(gTMInterval, 10u);
    EXPECT_EQ(TM_Timer_Start, 10u);

    // Stopping gives a node's time to the one after it, the last one's to none.
    ASSERT_EQ(TM_Control_Timer(&blocks_[1], 0), TM_SUCCESS);
    EXPECT_EQ(active(), (List{{5, 10}, {2, 20}, {4, 25}, {3, 25}}));
    ASSERT_EQ(TM_Control_Timer(&blocks_[3], 0), TM_SUCCESS);
    EXPECT_EQ(active(), (List{{5, 10}, {2, 20}, {4, 25}}));
    ASSERT_EQ(TM_Control_Timer(&blocks_[5], 0), TM_SUCCESS);
    EXPECT_EQ(active(), (List{{2, 30}, {4, 25}})) << "the head's time too";
    EXPECT_EQ(gTMInterval, 10u) << "stopping leaves the interval alone";
}

TEST_F(StillClock, OnePassOfTheExpiryCode) {
    start(1, 30);
    start(2, 30, 100);  // periodic, due with the first
    start(3, 80);
    EXPECT_EQ(active(), (List{{1, 30}, {2, 0}, {3, 50}}));
    // The interval of 30 ms has run out: both due timers expire, in order,
    // the periodic one goes back on for 100 ms, and the interval is armed
    // for the new head.
    TM_Timer_Expiration(0);
    EXPECT_EQ(Recorder::instance().fired(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(active(), (List{{3, 50}, {2, 50}}));
    EXPECT_EQ(TM_Timer_Start, 50u);
    EXPECT_EQ(gTMInterval, 50u);
    EXPECT_EQ(TM_Active_List_Busy, 0);
    EXPECT_EQ(blocks_[1].active, 0u);
    EXPECT_EQ(blocks_[2].active, 1u);
    EXPECT_EQ(blocks_[2].expirations, 1u);
    TM_Timer_Expiration(0);
    TM_Timer_Expiration(0);
    EXPECT_EQ(Recorder::instance().fired(), (std::vector<uint32_t>{1, 2, 3, 2}));
    EXPECT_EQ(active(), (List{{2, 100}}));
}

TEST_F(StillClock, ATimerStartedAsAPassBegins) {
    start(1, 100);
    start(2, 150);
    EXPECT_EQ(active(), (List{{1, 100}, {2, 50}}));
    ASSERT_EQ(TM_Create_Timer(&blocks_[3], "late", Recorder::routine, 3, 30, 0, 0), TM_SUCCESS);
    // Timer 1's interval has run out and its pass begins on another thread
    // while this one holds the lock to start a 30-ms timer: the pass must
    // not have touched the service's state before it holds the lock.
    clock_at(5000, 100000);
    TM_System_Protect();
    std::promise<pid_t> tid;
    std::thread pass([&] {
        tid.set_value(gettid());
        TM_Timer_Expiration(0);
    });
    pid_t pass_tid = tid.get_future().get();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool blocked = false;
    while (!(blocked = blocked_on(pass_tid, TM_Process_Protect_Mut)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(blocked) << "the pass never waited for the lock";
    blocks_[3].active = 1;
    TM_Start_Timer(&blocks_[3].activeNode, 30);
    EXPECT_EQ(active(), (List{{1, 0}, {3, 30}, {2, 20}})) << "after the timer that is due";
    TM_System_Unprotect();
    pass.join();
    EXPECT_EQ(Recorder::instance().fired(), std::vector<uint32_t>{1});
    EXPECT_EQ(active(), (List{{3, 30}, {2, 20}}));
    EXPECT_EQ(gTMInterval, 30u);
}
