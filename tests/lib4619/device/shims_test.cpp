// Porting shims, the operating mode and the time snapshot file, in a sandbox
// without the device interposer: the kernel entries are missing, so the
// clocks take their fall-backs and the entry writers fail.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/device/kernel.h"
#include "lib4619/device/porting.h"
#include "lib4619/device/timeofday.h"
#include "testbed/lib/devices.h"
#include "testbed/lib/testbed.h"

using testbed::Syslog;
using namespace std::chrono_literals;

namespace {

// What the code under test logged since mark, without the journal's own
// sync markers.
std::vector<testbed::LogEntry> logged_since(size_t mark) {
    // Gives back whole entries and not only their text, because callers check the level too.
    Syslog::sync();
    std::vector<testbed::LogEntry> out;
    for (auto &e : Syslog::since(mark))
        if (e.text.rfind("testbed-sync", 0) != 0) out.push_back(std::move(e));
    return out;
}

// The steady clock is used because a change of the system time would falsify a duration taken from
// the wall clock.
double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

TEST(NoKernelEntries, ClocksFallBackToTheCLibraryAndWritersFail) {
    // With the interposer loaded the entries would seem to exist, and the fall-backs below would
    // not be taken.
    ASSERT_FALSE(testbed::Devices::loaded());
    timeval now{}, got{};
    gettimeofday(&now, nullptr);
    EXPECT_NEAR(lib_getCurrTimeAndDate(&got), now.tv_sec, 2);
    EXPECT_NEAR(got.tv_sec, now.tv_sec, 2);
    // An entry that cannot be opened gives the C library's time here, whereas a request that fails
    // on an open entry gives zero, as kernel_test.cpp checks.
    EXPECT_NEAR(lib_getSystemClock(&got), now.tv_sec, 2);
    EXPECT_NEAR(lib_getSystemClock(nullptr), now.tv_sec, 2);

    // A minute ahead of the clock, so that the -1 comes from the missing entry and not from the
    // bound on times that may be set.
    timeval later{now.tv_sec + 60, 0};
    EXPECT_EQ(lib_setCurrentTime(&later), -1);
    EXPECT_EQ(SetCookie("bl_action", 2), -1);
    MtdRegion region{0, 4096};
    EXPECT_EQ(ProtectMtd(&region, 1), -1);
}

TEST(OperatingMode, FollowsTheRootLinkThenOsSim) {
    struct Row {
        const char *link;  // nullptr: no /dev/root; "" a plain file there
        const char *os_sim;
        int mode;
    };
    // The text starts with an accepted target and runs to 50 characters. A prefix comparison, or a
    // read cut off after ten characters, would take it for "mtdblock/6". It is a named string
    // because the table keeps only a pointer into it.
    const std::string long_target = "mtdblock/6" + std::string(40, 'x');
    // Block 6 gives 0 and block 4 gives 1, whatever OS_SIM says. Only block 5 looks at the
    // variable: KLOX gives 2, KLOXR gives 3, and anything else or no value gives -1.
    const Row rows[] = {
        {"mtdblock/6", "KLOXR", 0},  // the link wins over OS_SIM
        {"mtdblock/4", nullptr, 1},
        {"mtdblock/4", "KLOX", 1},
        {"mtdblock/5", nullptr, -1},
        {"mtdblock/5", "KLOX", 2},
        {"mtdblock/5", "KLOXR", 3},
        {"mtdblock/5", "KLOXRR", -1},
        {"mtdblock/5", "klox", -1},
        {"mtdblock/66", nullptr, -1},
        {"/dev/mtdblock/6", nullptr, -1},  // exact comparison
        {long_target.c_str(), nullptr, -1},
        {nullptr, "KLOX", -1},             // no link, no mode
        {"", "KLOX", -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << (r.link ? r.link : "(none)") << " / "
                                        << (r.os_sim ? r.os_sim : "(unset)"));
        // symlink() fails if the name exists, and writing a plain file through an old link would
        // go to the link's target, so the name is freed first.
        unlink("/dev/root");
        if (r.link && *r.link) {
            ASSERT_EQ(symlink(r.link, "/dev/root"), 0);
        }
        if (r.link && !*r.link) testbed::write_file("/dev/root", "");
        if (r.os_sim) setenv("OS_SIM", r.os_sim, 1);
        else unsetenv("OS_SIM");
        EXPECT_EQ(GetCurrentOsMode(), r.mode);
    }
    unlink("/dev/root");
    unsetenv("OS_SIM");
}

// Atomic because the signal handler changes it while other code may be reading it.
std::atomic<int> g_signals{0};
void count_signal(int) { ++g_signals; }

TEST(Sleeping, SleepsItsWholeTimeAcrossSignals) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NU_Sleep(0), 0);
    // A negative time counts as no sleep and succeeds in NU_Sleep, but NU_Sleep_Usec refuses it
    // with -1.
    EXPECT_EQ(NU_Sleep(-3), 0);
    EXPECT_LT(ms_since(start), 50);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(NU_Sleep(10), 0);
    // Ten units must last at least 100 ms, so one unit is no shorter than 10 ms.
    EXPECT_GE(ms_since(start), 100);
    EXPECT_EQ(NU_Sleep_Usec(-1), -1);

    // A handler without SA_RESTART: every signal interrupts the sleep.
    struct sigaction sa{};
    sa.sa_handler = count_signal;
    sigaction(SIGUSR1, &sa, nullptr);
    g_signals = 0;
    // Taken on the test's own thread before the helper starts, so that the signals hit the thread
    // that sleeps.
    pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread pester([&] {
        while (!done) {
            std::this_thread::sleep_for(40ms);
            // done is checked again after the pause, as the sleep may have ended in the meantime.
            if (!done) pthread_kill(sleeper, SIGUSR1);
        }
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(NU_Sleep_Usec(300000), 0);
    double slept = ms_since(start);
    // Must be set before the join, or the helper would loop forever.
    done = true;
    pester.join();
    EXPECT_GE(slept, 300) << "a signal shortened the sleep";
    // A signal every 40 ms allows about seven in 300 ms; asking for three leaves room for a slow
    // machine.
    EXPECT_GE(g_signals.load(), 3);
    // Restored only after the join, because the default action of SIGUSR1 would end the test
    // process.
    signal(SIGUSR1, SIG_DFL);
}

TEST(SmallRoutines, ChecksumsMemoryAndConstants) {
    const unsigned char bytes[] = {0xFF, 0x01, 0x80};
    struct Sum {
        int length, sum;
    };
    // The sum is wider than a byte and the bytes count as unsigned: 0xFF + 0x01 is 256, and 0x80
    // adds 128 to make 384. A length of zero or less sums nothing.
    for (Sum s : {Sum{2, 256}, Sum{3, 384}, Sum{1, 255}, Sum{0, 0}, Sum{-4, 0}}) {
        EXPECT_EQ(cksum_n(bytes, s.length), s.sum) << "length " << s.length;
    }
    EXPECT_STREQ(userValueGetPtr(), "0");
    void *a = NuMalloc(64), *b = NuCalloc(64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    NuFree(a);
    DMC_Deallocate_Memory(b);
    EXPECT_EQ(NuMalloc(-1), nullptr);
}

TEST(SmallRoutines, NprintfLogsAtInfoAndCutsAt511Characters) {
    size_t mark = Syslog::mark();
    std::string long_text(600, 'n');
    nprintf("value %d", 42);
    nprintf("%s", long_text.c_str());
    auto lines = logged_since(mark);
    // Exactly two entries also shows that the 89 characters cut from the long text are dropped and
    // not logged as a second line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "value 42");
    EXPECT_EQ(lines[0].level(), LOG_INFO);
    EXPECT_EQ(lines[1].text, std::string(511, 'n'));
}

// Returns its argument so that pthread_join hands it to the test, which can then see what the task
// was given.
void *record_argument(void *arg) {
    static std::atomic<void *> seen;
    seen = arg;
    return arg;
}

TEST(Tasks, SpawnRunsTheEntryWithItsArgument) {
    int token = 0;
    pthread_t t = SpawnTask("plain", record_argument, 4096, 5, 0);
    ASSERT_NE(t, pthread_t{});
    // Preset to something other than null, so that the null expected after the join must have come
    // from the task.
    void *result = &token;
    ASSERT_EQ(pthread_join(t, &result), 0);
    EXPECT_EQ(result, nullptr);

    t = SpawnTaskEx("with-arg", record_argument, 1, 2, 3, 4, &token);
    ASSERT_NE(t, pthread_t{});
    ASSERT_EQ(pthread_join(t, &result), 0);
    // Only the last argument of SpawnTaskEx reaches the entry; the numbers 1 to 4 before it do
    // not.
    EXPECT_EQ(result, &token);

    EXPECT_EQ(SpawnTask("none", nullptr, 0, 0, 0), pthread_t{});
}

TEST(Tasks, WatchdogStopEndsTheProcessWith255) {
    size_t mark = Syslog::mark();
    // Forked because the call ends its process. Were it to return, the child would end with 0 and
    // the check for 255 would fail.
    auto c = testbed::Child::fork([] {
        WatchdogStop();
        return 0;
    });
    EXPECT_EQ(c.wait(), 255);
    Syslog::sync();
    auto lines = Syslog::matching(mark, "watchdogstop");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "### watchdogstop\n");
    EXPECT_EQ(lines[0].level(), LOG_INFO);
}

TEST(TimeFile, WritesExactlyTwelveCharactersOrNothing) {
    const std::string path = "/var/tmp/validity_time";
    // Longer than the twelve characters written next, so that a write without truncation would
    // leave a tail and be noticed.
    testbed::write_file(path, "a longer file that must be replaced\n");
    size_t mark = Syslog::mark();
    EXPECT_EQ(write_time_file(path.c_str(), "030405062007", 12), 0);
    EXPECT_EQ(testbed::read_file(path), "030405062007");
    auto lines = logged_since(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Update validity time: /var/tmp/validity_time 030405062007");
    EXPECT_EQ(lines[0].level(), LOG_NOTICE);
    EXPECT_EQ(lines[1].text, "Validity time updated");
    EXPECT_EQ(lines[1].level(), LOG_NOTICE);

    struct Bad {
        const char *path, *text;
        int length;
    };
    unlink(path.c_str());
    mark = Syslog::mark();
    // Each row breaks one condition and keeps the others valid: length 11, length 13, no path, no
    // text.
    for (Bad b : {Bad{path.c_str(), "03040506200", 11}, Bad{path.c_str(), "0304050620071", 13},
                  Bad{nullptr, "030405062007", 12}, Bad{path.c_str(), nullptr, 12}}) {
        EXPECT_EQ(write_time_file(b.path, b.text, b.length), -1);
    }
    EXPECT_FALSE(testbed::file_exists(path));
    EXPECT_TRUE(logged_since(mark).empty()) << "a refused call logged";

    mark = Syslog::mark();
    // Path, text and length pass the checks, so the call gets as far as the open, which fails for
    // want of the directory. Unlike a refused call, this is logged.
    EXPECT_EQ(write_time_file("/var/tmp/no/such/dir", "030405062007", 12), -1);
    EXPECT_TRUE(Syslog::wait_for(mark, "Time file open error"));
    EXPECT_EQ(Syslog::matching(mark, "Time file open error")[0].level(), LOG_ERR);
}

}  // namespace
