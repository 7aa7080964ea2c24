// Section locks across processes: a getter waits for the holder, and a
// process killed while it holds a section gives it back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "lib4619/config/store.h"
#include "tests/lib4619/config/standin.h"

namespace {

using namespace std::chrono_literals;
using cfgtest::standin;

int semaphore_value(int n) {
    int id = semget(ftok("/tmp", 'x'), 0, 0);
    return id < 0 ? -1 : semctl(id, n, GETVAL);
}

// A getter on its own thread, to watch it wait.
struct Getter {
    std::atomic<int> result{-1};
    std::thread thread;
    explicit Getter(int (*get)(SyslogSettings *)) {
        thread = std::thread([this, get] {
            SyslogSettings s;
            result = get(&s);
        });
    }
    ~Getter() {
        if (thread.joinable()) thread.join();
    }
    bool done() const { return result != -1; }
};

class Locking : public cfgtest::StoreTest {};

TEST_F(Locking, GetterWaitsWhileTheStandinHoldsTheSection) {
    MiscSettings m;
    ASSERT_EQ(getMiscSettings(&m), 1);  // attached before the hold
    standin().hold(6);
    EXPECT_EQ(semaphore_value(6), 0);
    Getter getter(getSyslogSettings);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(getter.done()) << "read while the section was held";
    EXPECT_EQ(getMiscSettings(&m), 1) << "other sections are not held";
    standin().release(6);
    EXPECT_TRUE(testbed::wait_until([&] { return getter.done(); }));
    EXPECT_EQ(getter.result, 1);
    EXPECT_EQ(semaphore_value(6), 1);
}

TEST_F(Locking, SetterKilledWhileHoldingItsSectionReleasesIt) {
    // The syslog setter writes the flash file while it holds section 6; a
    // FIFO with no reader there keeps it waiting inside its lock.
    unlink("/etc/syslogflash.cfg");
    ASSERT_EQ(mkfifo("/etc/syslogflash.cfg", 0644), 0);
    SyslogSettings s;
    ASSERT_EQ(getSyslogSettings(&s), 1);
    s.logDestination = 3;
    auto setter = testbed::Child::fork([&] { return setSyslogSettings(&s) == 1 ? 0 : 1; });
    ASSERT_TRUE(testbed::wait_until([] { return semaphore_value(6) == 0; }))
        << "the setter never took section 6";
    EXPECT_EQ(standin().u16("syslog", 0, 134), 3) << "stored before the flash write";

    Getter getter(getSyslogSettings);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(getter.done());
    setter.signal(SIGKILL);
    EXPECT_EQ(setter.wait(), 128 + SIGKILL);
    EXPECT_TRUE(testbed::wait_until([&] { return getter.done(); }));
    EXPECT_EQ(getter.result, 1);
    EXPECT_EQ(semaphore_value(6), 1);
    EXPECT_TRUE(new_frames().empty()) << "killed before its notice";
    unlink("/etc/syslogflash.cfg");
}

}  // namespace
