// The application timers on their thread: the argument checks, timers
// expiring in the order of their times (order and count, never wall-clock
// times), periodic timers, stopping a running timer and deleting an expired
// one, many timers, timers made from two threads, routines that start and
// stop timers, and stopping and restarting the timer thread.
#include "lib4619/timers/app_timers.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "tests/lib4619/timers/timer_recorder.h"

using timertest::Recorder;
using namespace std::chrono_literals;

namespace {

// A timer is known in fired() by its argument, since that number is what this hands to the
// Recorder. The combined routines further down call it directly too, to leave extra entries of
// their own.
void record(uint32_t argument) {
    Recorder::routine(argument);
}
// Leaves no record, so its expiries don't count towards expiries(n). Its use is as a second
// address to compare b->routine with after a reset.
void other(uint32_t) {}

// Whether an expiry pass runs. A routine runs inside its pass, and the pass
// arms the interval for the next timer only after its routines have
// returned, so a routine's record alone does not say the pass is over.
bool pass_running() {
    // The flag is copied under the lock and the lock given back before returning, so the answer
    // describes the moment of the copy. A timer falling due just afterwards can start another
    // pass.
    TM_System_Protect();
    bool busy = TM_Active_List_Busy != 0;
    TM_System_Unprotect();
    return busy;
}

// Waits until no expiry pass runs; false if one is still running after the
// time-out.
bool pass_over(std::chrono::milliseconds timeout = 10s) {
    // A steady clock keeps the time-out right even if the system time is changed. The deadline is
    // looked at after a pass was seen running, so a pass that has ended counts as success even
    // when the time is up.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pass_running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The interval last requested, read as the service writes it: under its lock.
uint32_t interval() {
    TM_System_Protect();
    uint32_t ms = gTMInterval;
    TM_System_Unprotect();
    return ms;
}

// The blocks a test made; each is stopped and deleted at the end.
class Timers : public ::testing::Test {
  protected:
    // The timer thread is started once and shared by the tests of this suite. A test that stops it
    // has to start it again before it ends, or the next test would wait for expiries that cannot
    // come.
    static void SetUpTestSuite() { TM_Initialize(); }
    // Each test starts with no pass of the one before still under way.
    void SetUp() override {
        ASSERT_TRUE(pass_over()) << "an expiry pass of the test before never ended";
        // Cleared after the wait above, not before: a routine still running could otherwise add
        // its record to the emptied list and be counted for this test.
        Recorder::instance().clear();
    }
    // Waits until n expiries are recorded and their pass is over.
    static bool expiries(size_t n) { return Recorder::instance().wait_for(n) && pass_over(); }
    void TearDown() override {
        for (auto &b : blocks_) {
            // Skips blocks that were refused at creation, which still hold the fill pattern, and
            // blocks the test deleted itself, whose id is 0 by then.
            if (b.id != TM_TIMER_ID) continue;
            // Stopping comes first because TM_Delete_Timer answers TM_NOT_DISABLED for an active
            // timer and keeps it.
            TM_Control_Timer(&b, 0);
            EXPECT_EQ(TM_Delete_Timer(&b), TM_SUCCESS);
        }
        // Blocks a test keeps outside blocks_ are not deleted above, so such a test must delete
        // them itself before it returns.
        EXPECT_EQ(TM_Created_Timers_List, nullptr) << "a block stayed on the created list";
        EXPECT_EQ(TM_Total_Timers, 0u);
    }
    // The block is filled with 0xA5 so that a field the service forgets to set shows up as garbage
    // and not as a plausible zero. The pattern also stands for a block that was never created, as
    // its id does not match TM_TIMER_ID.
    TimerControlBlock *block() {
        blocks_.emplace_back();
        memset(&blocks_.back(), 0xA5, sizeof blocks_.back());
        return &blocks_.back();
    }
    // A timer on record() with argument arg.
    TimerControlBlock *timer(uint32_t arg, uint32_t initial, uint32_t reschedule = 0,
                             int enable = 1) {
        // A failed creation is reported with EXPECT, because gtest's ASSERT macros need a function
        // returning void. The caller then gets the block back regardless.
        TimerControlBlock *b = block();
        EXPECT_EQ(TM_Create_Timer(b, "t", record, arg, initial, reschedule, enable), TM_SUCCESS);
        return b;
    }
    // A deque, as emplace_back leaves the elements already in it where they are. The service links
    // blocks by address, so a vector that grew would move blocks out from under its lists.
    std::deque<TimerControlBlock> blocks_;
};

// The active list's owners' arguments, head first.
std::vector<uint32_t> active_order() {
    // The lock is held for the whole walk, or an expiry pass could unlink the node being looked
    // at.
    TM_System_Protect();
    std::vector<uint32_t> out;
    if (TM_ActiveNode *head = TM_Active_Timers_List) {
        TM_ActiveNode *n = head;
        // The list is a ring: the last node's next is the head, and a lone node points to itself.
        // The head is therefore visited before the comparison, and an empty list is a null head,
        // handled above.
        do {
            out.push_back(n->owner->argument);
            n = n->next;
        } while (n != head);
    }
    TM_System_Unprotect();
    return out;
}

}  // namespace

TEST_F(Timers, ArgumentChecksInTheirOrder) {
    // The first three rows are also wrong in the arguments that follow the one under test, so the
    // result tells which check came first. With a null block, a null routine, enable 2 and time 0
    // together, the answer must be the one for the block.
    struct Case {
        const char *what;
        bool null_block;
        TM_Routine routine;
        int enable;
        uint32_t initial;
        int result;
    } cases[] = {
        {"NULL block first", true, nullptr, 2, 0, TM_INVALID_TIMER},
        {"then NULL routine", false, nullptr, 2, 0, TM_INVALID_FUNCTION},
        {"then enable", false, record, 2, 0, TM_INVALID_OPERATION},
        {"enable -1", false, record, -1, 10, TM_INVALID_OPERATION},
        {"then initial time 0", false, record, 1, 0, TM_INVALID_TIME},
        {"good", false, record, 0, 10, TM_SUCCESS},
    };
    for (const auto &c : cases) {
        TimerControlBlock *b = c.null_block ? nullptr : block();
        EXPECT_EQ(TM_Create_Timer(b, "x", c.routine, 1, c.initial, 0, c.enable), c.result)
            << c.what;
    }
    // Created stopped, so that it stays off the active list until it is enabled below.
    TimerControlBlock *t = timer(7, 1000, 0, 0);
    EXPECT_EQ(TM_Create_Timer(t, "again", record, 7, 10, 0, 0), TM_INVALID_TIMER)
        << "a created timer is not created twice";
    // The row marked good and t make two; the refused creations must not have been counted.
    EXPECT_EQ(TM_Total_Timers, 2u);

    TimerControlBlock *never = block();
    EXPECT_EQ(TM_Control_Timer(nullptr, 1), TM_INVALID_TIMER);
    EXPECT_EQ(TM_Control_Timer(never, 1), TM_INVALID_TIMER) << "never created";
    EXPECT_EQ(TM_Control_Timer(never, 5), TM_INVALID_TIMER) << "the block before the enable";
    EXPECT_EQ(TM_Control_Timer(t, 2), TM_INVALID_OPERATION);
    // The four resets correct one argument at a time, from left to right, and each gets the error
    // of the next wrong one: block, routine, enable, then time.
    EXPECT_EQ(TM_Reset_Timer(never, nullptr, 0, 0, 2), TM_INVALID_TIMER);
    EXPECT_EQ(TM_Reset_Timer(t, nullptr, 0, 0, 2), TM_INVALID_FUNCTION);
    EXPECT_EQ(TM_Reset_Timer(t, record, 0, 0, 2), TM_INVALID_OPERATION);
    EXPECT_EQ(TM_Reset_Timer(t, record, 0, 0, 1), TM_INVALID_TIME);
    EXPECT_EQ(TM_Delete_Timer(nullptr), TM_INVALID_TIMER);
    EXPECT_EQ(TM_Delete_Timer(never), TM_INVALID_TIMER);
    ASSERT_EQ(TM_Control_Timer(t, 1), TM_SUCCESS);
    // These arguments are valid, so the running state is the one reason left to refuse. The call
    // after it adds a zero time to the same running timer and gets the time's error instead.
    EXPECT_EQ(TM_Reset_Timer(t, record, 10, 0, 0), TM_NOT_DISABLED);
    EXPECT_EQ(TM_Reset_Timer(t, record, 0, 0, 0), TM_INVALID_TIME) << "the time before the state";
}

TEST_F(Timers, TheBlockAsCreated) {
    TimerControlBlock *b = block();
    // Eight characters are given on purpose: six are kept and the last two bytes become zero, so
    // the stored name is terminated.
    ASSERT_EQ(TM_Create_Timer(b, "ABCDEFGH", record, 0x1234, 300, 20, 0), TM_SUCCESS);
    // Both strings are built with an explicit length of 8 so that the zero bytes are compared too.
    // As the block was filled with 0xA5, they must have been written by the creation.
    EXPECT_EQ(std::string(b->name, 8), std::string("ABCDEF\0\0", 8));
    EXPECT_EQ(b->id, TM_TIMER_ID);
    EXPECT_EQ(b->routine, record);
    EXPECT_EQ(b->argument, 0x1234u);
    EXPECT_EQ(b->active, 0u);
    EXPECT_EQ(b->expirations, 0u);
    EXPECT_EQ(b->initialTime, 300u);
    EXPECT_EQ(b->rescheduleTime, 20u);
    EXPECT_EQ(b->activeNode.owner, b);
    TimerControlBlock *s = block();
    ASSERT_EQ(TM_Create_Timer(s, "ab", record, 0, 1, 0, 0), TM_SUCCESS);
    EXPECT_EQ(std::string(s->name, 8), std::string("ab\0\0\0\0\0\0", 8));
    EXPECT_EQ(TM_Total_Timers, 2u);
    EXPECT_EQ(TM_Created_Timers_List, b) << "the first one placed";
}

TEST_F(Timers, TimersExpireInTheOrderOfTheirTimes) {
    timer(1, 100);
    timer(2, 50);
    timer(3, 100);
    EXPECT_EQ(active_order(), (std::vector<uint32_t>{2, 1, 3}))
        << "the second 100-ms timer goes after the first";
    ASSERT_TRUE(expiries(3));
    EXPECT_EQ(Recorder::instance().fired(), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_TRUE(active_order().empty());
    // The fields are read without the lock: expiries() has seen the pass end, and with no timer
    // left active no other pass will change them.
    for (auto &b : blocks_) {
        EXPECT_EQ(b.active, 0u);
        EXPECT_EQ(b.expirations, 1u);
    }
}

TEST_F(Timers, PeriodicTimer) {
    // Due at 200, 250 and 300 ms, while the one-shot below is due at 120, which gives the expected
    // start 8, 9, 9, 9.
    TimerControlBlock *p = timer(9, 200, 50);
    timer(8, 120);  // a one-shot that expires before its first expiry
    ASSERT_TRUE(expiries(4));
    auto fired = Recorder::instance().fired();
    // Compares the first four entries, because the periodic timer is still running and may have
    // added more before the copy was taken.
    EXPECT_EQ(std::vector<uint32_t>(fired.begin(), fired.begin() + 4),
              (std::vector<uint32_t>{8, 9, 9, 9}));
    ASSERT_EQ(TM_Control_Timer(p, 0), TM_SUCCESS);
    EXPECT_EQ(p->active, 0u);
    // Read after the stop, so that the count stands still and can serve as the base for the later
    // comparison.
    uint32_t count = p->expirations;
    EXPECT_GE(count, 3u);
    // Expired before: it starts again for its reschedule time.
    ASSERT_EQ(TM_Control_Timer(p, 1), TM_SUCCESS);
    TM_System_Protect();
    // It is the one timer running, so its node is the head and remaining is its full time. At most
    // 50 rules out the initial 200 ms.
    EXPECT_EQ(TM_Active_Timers_List, &p->activeNode);
    EXPECT_LE(p->activeNode.remaining, 50u);
    EXPECT_GT(p->activeNode.remaining, 40u);
    TM_System_Unprotect();
    ASSERT_TRUE(expiries(fired.size() + 2));
    EXPECT_GE(p->expirations, count + 2) << "the count goes on";
}

TEST_F(Timers, EnablingAgainAfterAnExpiryOrAReset) {
    TimerControlBlock *once = timer(1, 30);
    ASSERT_TRUE(expiries(1));
    EXPECT_EQ(once->active, 0u);
    // A one-shot timer has no reschedule time: it starts for its initial time.
    ASSERT_EQ(TM_Control_Timer(once, 1), TM_SUCCESS);
    TM_System_Protect();
    // Close to the initial 30 ms. Were the reschedule time of 0 used after an expiry here as it is
    // for a periodic timer, this would fail.
    EXPECT_GT(once->activeNode.remaining, 20u);
    TM_System_Unprotect();
    ASSERT_TRUE(expiries(2));
    EXPECT_EQ(once->expirations, 2u);

    TimerControlBlock *p = timer(2, 20, 5000);
    ASSERT_TRUE(expiries(3));
    // After its first expiry at 20 ms the timer is running again for 5000 ms, and a reset is
    // refused with TM_NOT_DISABLED until it is stopped.
    ASSERT_EQ(TM_Control_Timer(p, 0), TM_SUCCESS);
    ASSERT_EQ(TM_Reset_Timer(p, record, 3000, 7000, 0), TM_SUCCESS);
    EXPECT_EQ(p->expirations, 0u) << "the reset clears the count";
    ASSERT_EQ(TM_Control_Timer(p, 1), TM_SUCCESS);
    TM_System_Protect();
    EXPECT_GT(p->activeNode.remaining, 2900u) << "the new initial time, not the reschedule time";
    TM_System_Unprotect();
    ASSERT_EQ(TM_Control_Timer(p, 0), TM_SUCCESS);
    // Enable 1 makes the reset start the timer at once, with no TM_Control_Timer call, which is
    // why active is 1 below.
    ASSERT_EQ(TM_Reset_Timer(p, other, 25, 0, 1), TM_SUCCESS);
    EXPECT_EQ(p->routine, other);
    EXPECT_EQ(p->active, 1u);
}

TEST_F(Timers, StoppingARunningTimerAndDeletingAnExpiredOne) {
    TimerControlBlock *running = timer(1, 150);
    TimerControlBlock *expired = timer(2, 20);
    ASSERT_TRUE(expiries(1));
    EXPECT_EQ(TM_Delete_Timer(expired), TM_SUCCESS) << "inactive after its expiry";
    // Deleting clears the id, and that is how the second delete recognises a block that is no
    // longer a timer.
    EXPECT_EQ(expired->id, 0u);
    EXPECT_EQ(TM_Delete_Timer(expired), TM_INVALID_TIMER);

    EXPECT_EQ(TM_Delete_Timer(running), TM_NOT_DISABLED);
    EXPECT_EQ(running->id, TM_TIMER_ID) << "kept";
    ASSERT_EQ(TM_Control_Timer(running, 0), TM_SUCCESS);
    EXPECT_EQ(TM_Delete_Timer(running), TM_SUCCESS);
    EXPECT_EQ(TM_Delete_Timer(running), TM_INVALID_TIMER);
    // A later timer proves the stopped one's time has passed without it.
    timer(3, 300);
    // The stopped timer was due 150 ms after its start, well before the 300 ms of timer 3. Had it
    // still been on the list, its record would stand between 2 and 3.
    ASSERT_TRUE(expiries(2));
    EXPECT_EQ(Recorder::instance().fired(), (std::vector<uint32_t>{2, 3}));
}

TEST_F(Timers, AShortTimerReArmsALongInterval) {
    timer(1, 1000);
    EXPECT_EQ(interval(), 1000u);
    timer(2, 10);
    EXPECT_EQ(interval(), 10u) << "the interval is armed for the new head";
    // Waiting for the end of the pass matters here: the routine's record appears before the
    // interval for the long timer is armed, and interval() would still give 10.
    ASSERT_TRUE(expiries(1));
    EXPECT_EQ(Recorder::instance().fired(), std::vector<uint32_t>{2});
    EXPECT_EQ(active_order(), std::vector<uint32_t>{1});
    EXPECT_GT(interval(), 800u) << "then for what is left of the long one";
}

TEST_F(Timers, ManyTimersEachExpireOnce) {
    constexpr uint32_t kCount = 400;
    // 37 and 150 have no common factor, so the times run through 1 to 150 ms in a scattered order:
    // 1, 38, 75, 112, 149, 36 and so on. New timers thus land at the front, in the middle and at
    // the end, and 400 timers on 150 values also give equal times.
    for (uint32_t i = 0; i < kCount; ++i) timer(i, 1 + (i * 37) % 150);
    ASSERT_TRUE(expiries(kCount));
    // Time for a wrong second expiry to show itself. The size then rules out extra records and the
    // set rules out repeats, so together they prove one expiry per timer.
    std::this_thread::sleep_for(50ms);
    auto fired = Recorder::instance().fired();
    EXPECT_EQ(fired.size(), kCount);
    EXPECT_EQ(std::set<uint32_t>(fired.begin(), fired.end()).size(), kCount);
    EXPECT_TRUE(active_order().empty());
}

TEST_F(Timers, TimersMadeFromTwoThreads) {
    constexpr uint32_t kEach = 200;
    // Sized before the threads start and not changed later, so the addresses stay valid. These
    // blocks are not in blocks_, and the test deletes them itself at its end.
    std::vector<TimerControlBlock> a(kEach), b(kEach);
    auto make = [](std::vector<TimerControlBlock> &blocks, uint32_t base) {
        for (uint32_t i = 0; i < kEach; ++i)
            TM_Create_Timer(&blocks[i], "two", record, base + i, 1 + i % 40, 0, 1);
    };
    // The bases keep the arguments apart, 0 to 199 and 1000 to 1199, so a lost or doubled expiry
    // can be seen in the set below.
    std::thread t1(make, std::ref(a), 0), t2(make, std::ref(b), 1000);
    t1.join();
    t2.join();
    EXPECT_EQ(TM_Total_Timers, 2 * kEach);
    // The created list holds each block once, its links consistent.
    {
        // Walked without the lock, which is enough once both makers are joined: an expiry leaves a
        // block on the created list, and nothing else creates or deletes here.
        std::set<TimerControlBlock *> seen;
        TimerControlBlock *at = TM_Created_Timers_List;
        do {
            EXPECT_EQ(at->createdNext->createdPrev, at);
            EXPECT_TRUE(seen.insert(at).second);
            at = at->createdNext;
        } while (at != TM_Created_Timers_List && seen.size() <= 2 * kEach);
        EXPECT_EQ(seen.size(), 2 * kEach);
    }
    ASSERT_TRUE(expiries(2 * kEach));
    auto fired = Recorder::instance().fired();
    EXPECT_EQ(std::set<uint32_t>(fired.begin(), fired.end()).size(), 2 * kEach);
    // No stop is needed first, as these one-shots have expired and are inactive.
    for (auto *blocks : {&a, &b})
        for (auto &blk : *blocks) EXPECT_EQ(TM_Delete_Timer(&blk), TM_SUCCESS);
}

namespace {
// A routine receives nothing but a 32-bit number, so the timers it is to act on are passed through
// globals. Both are set before the timer that uses them is started.
TimerControlBlock *g_victim, *g_started;
// Runs on the timer thread inside a pass, so the service has to accept changes to its active list
// while it is working through expiries.
void stop_and_start(uint32_t argument) {
    record(argument);
    TM_Control_Timer(g_victim, 0);
    TM_Control_Timer(g_started, 1);
}
}  // namespace

TEST_F(Timers, ARoutineStartsAndStopsTimers) {
    g_victim = timer(2, 200);
    g_started = timer(3, 30, 0, 0);
    TimerControlBlock *first = block();
    // Expires at about 20 ms, stops the victim due at 200 and starts the other for 30, which then
    // expires at about 50. The sleep below outlasts the victim's time.
    ASSERT_EQ(TM_Create_Timer(first, "first", stop_and_start, 1, 20, 0, 1), TM_SUCCESS);
    ASSERT_TRUE(expiries(2));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Recorder::instance().fired(), (std::vector<uint32_t>{1, 3}))
        << "the stopped timer never expires";
    EXPECT_EQ(g_victim->active, 0u);
}

namespace {
// The second record is made after TM_Remove has returned, so it shows both that the timer thread
// can remove itself and still finish its routine, and what the call gave: 100 for success, 200 for
// an error.
void remove_from_routine(uint32_t argument) {
    record(argument);
    record(TM_Remove() == 0 ? 100 : 200);
}
}  // namespace

TEST_F(Timers, StoppingAndRestartingTheTimerThread) {
    struct sigaction sa {};
    sigaction(SIGALRM, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL) << "no signal is used";

    TimerControlBlock *t = timer(1, 100);
    EXPECT_EQ(TM_Remove(), 0);
    EXPECT_EQ(TM_Remove(), ESRCH) << "no thread left to stop";
    // Longer than the timer's 100 ms, so a thread still alive would have recorded an expiry by
    // now.
    std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(Recorder::instance().fired().empty()) << "no expiry without the thread";
    EXPECT_EQ(t->active, 1u);
    TM_Initialize();
    ASSERT_TRUE(expiries(1)) << "the active timer goes on";
    EXPECT_EQ(TM_Initialize() > 0, true) << "a second call while running changes nothing";

    TimerControlBlock *r = block();
    ASSERT_EQ(TM_Create_Timer(r, "rm", remove_from_routine, 2, 10, 0, 1), TM_SUCCESS);
    // Three records: timer 1, then the 2 and the 100 of the removing routine. The wait also needs
    // the pass to end, so a removal from inside must not leave the list marked busy.
    ASSERT_TRUE(expiries(3));
    EXPECT_EQ(Recorder::instance().fired(), (std::vector<uint32_t>{1, 2, 100}));
    EXPECT_EQ(TM_Remove(), ESRCH);
    // Starts the thread again after its own removal, both for timer 4, which proves that it works,
    // and for tests that may follow in this suite.
    TM_Initialize();
    timer(4, 10);
    ASSERT_TRUE(expiries(4));
}
