// The FIPS status bytes: the value mapping as read, what a reader gets before
// any process has written, one process writing and another reading, and the
// segments' permissions: any user may read them, only their owner write.
#include "lib4619/fips/fips_status.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "testbed/lib/testbed.h"

using testbed::Child;
using testbed::Syslog;

namespace {

constexpr uid_t kOtherUser = 65534;

// With size 0 and no IPC_CREAT this only looks the segment up: the result is its id, or negative
// if there is none. The lookup itself therefore never creates what a test checks for.
int segment_of(int letter) {
    return shmget(ftok("/tmp", letter), 0, 0);
}

void remove_segment(int letter) {
    int id = segment_of(letter);
    // Zero is a valid segment id, so only negative values mean there is nothing to remove.
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

// Counts error-level messages whose whole text matches, newline included. It does not filter by
// process, because one test needs the messages its child logged.
size_t count(size_t mark, const std::string &text) {
    Syslog::sync();
    size_t n = 0;
    for (const auto &e : Syslog::since(mark)) n += e.text == text && e.level() == LOG_ERR;
    return n;
}

class FipsStatus : public ::testing::Test {
  protected:
    void SetUp() override {
        // The keys are shared by the whole system, so outside the sandbox the removals below would
        // hit segments in real use. The assertion returns before them.
        ASSERT_TRUE(testbed::in_sandbox());
        remove_segment('k');
        remove_segment('j');
    }
    // Segments outlive the processes that made them, so they are removed again after the test.
    void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(FipsStatus, BeforeAnyWriteTheSegmentsAreMissing) {
    size_t mark = Syslog::mark();
    // For the mode, a missing segment reads the same as a stored "off"; only the logged message
    // tells the two apart.
    EXPECT_EQ(getFIPSModeStatus(), FIPS_MODE_OFF);
    EXPECT_EQ(getFIPSTestStatus(), 0) << "told apart from a failed test";
    EXPECT_EQ(
        count(mark, "getFIPSModeStatus: FIPS Shared Memory Access Failed. Returning Error.\n"), 1u);
    EXPECT_EQ(
        count(mark, "getFIPSTestStatus: FIPS Shared Memory Access Failed. Returning Error.\n"), 1u);
    // Checked after both getters have run, so it shows that they did not create the segments
    // either.
    EXPECT_LT(segment_of('k'), 0) << "a reader creates nothing";
    EXPECT_LT(segment_of('j'), 0);
}

TEST_F(FipsStatus, StoredByteAndTheValueRead) {
    // Only the low byte counts: 0x107 reads as 7, 0x302 as 2, and -249, which is 0xffffff07, as 7
    // again. Of the values here, 7 alone turns the mode on and 2 alone means passed.
    struct Case {
        int stored;
        int mode, test;  // what the getters give after setting stored
    } cases[] = {
        {7, FIPS_MODE_ON, FIPS_TEST_NOT_PASSED},    {0x107, FIPS_MODE_ON, FIPS_TEST_NOT_PASSED},
        {2, FIPS_MODE_OFF, FIPS_TEST_PASSED},       {0x302, FIPS_MODE_OFF, FIPS_TEST_PASSED},
        {3, FIPS_MODE_OFF, FIPS_TEST_NOT_PASSED},   {4, FIPS_MODE_OFF, FIPS_TEST_NOT_PASSED},
        {0, FIPS_MODE_OFF, FIPS_TEST_NOT_PASSED},   {1, FIPS_MODE_OFF, FIPS_TEST_NOT_PASSED},
        {-249, FIPS_MODE_ON, FIPS_TEST_NOT_PASSED},  // low byte 0x07
    };
    size_t mark = Syslog::mark();
    for (auto c : cases) {
        setFIPSModeStatus(c.stored);
        setFIPSTestStatus(c.stored);
        EXPECT_EQ(getFIPSModeStatus(), c.mode) << c.stored;
        EXPECT_EQ(getFIPSTestStatus(), c.test) << c.stored;
    }
    Syslog::sync();
    EXPECT_TRUE(Syslog::matching(mark, "FIPS Shared Memory").empty());
}

TEST_F(FipsStatus, OneProcessWritesAnotherReads) {
    // The writer has ended by the time wait() returns, so the reads below also show that the
    // values outlast it.
    EXPECT_EQ(Child::fork([] {
                  setFIPSModeStatus(7);
                  setFIPSTestStatus(2);
                  return 0;
              }).wait(),
              0);
    EXPECT_EQ(getFIPSModeStatus(), FIPS_MODE_ON);
    EXPECT_EQ(getFIPSTestStatus(), FIPS_TEST_PASSED);
    setFIPSTestStatus(4);
    EXPECT_EQ(Child::fork([] { return getFIPSTestStatus(); }).wait(), FIPS_TEST_NOT_PASSED);
    EXPECT_EQ(Child::fork([] { return getFIPSModeStatus(); }).wait(), FIPS_MODE_ON);
}

TEST_F(FipsStatus, OnlyTheOwnerWritesEveryoneReads) {
    // Tried in a child because giving up the user id could not be undone in the test process,
    // which still has to write as the owner.
    if (Child::fork([] { return setuid(kOtherUser) == 0 ? 0 : 1; }).wait() != 0)
        GTEST_SKIP() << "this sandbox cannot take on another user";
    setFIPSModeStatus(7);
    setFIPSTestStatus(5);
    for (int letter : {'k', 'j'}) {
        shmid_ds ds{};
        ASSERT_EQ(shmctl(segment_of(letter), IPC_STAT, &ds), 0);
        // The mask leaves just the permission bits, as the field can carry status flags as well.
        EXPECT_EQ(ds.shm_perm.mode & 0777, 0644u) << char(letter);
        EXPECT_EQ(ds.shm_segsz, 4u);
    }
    size_t mark = Syslog::mark();
    // Another user reads both, and cannot mark the self-test as passed.
    int other = Child::fork([] {
                    // The different return values tell the parent which step failed. The user has
                    // to change first, or the reads would be made as the owner.
                    if (setuid(kOtherUser) != 0) return 10;
                    if (getFIPSModeStatus() != FIPS_MODE_ON) return 11;
                    if (getFIPSTestStatus() != FIPS_TEST_NOT_PASSED) return 12;
                    // Both values differ in meaning from what the owner stored (5 and 7), so a
                    // write that got through would change what the parent reads next.
                    setFIPSTestStatus(2);
                    setFIPSModeStatus(1);
                    return 0;
                }).wait();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(getFIPSTestStatus(), FIPS_TEST_NOT_PASSED);
    EXPECT_EQ(getFIPSModeStatus(), FIPS_MODE_ON);
    EXPECT_EQ(count(mark, "setFIPSTestStatus: FIPS Shared Memory Write Failed. Returning Error.\n"),
              1u);
    EXPECT_EQ(count(mark, "setFIPSModeStatus: FIPS Shared Memory Write Failed. Returning Error.\n"),
              1u);
}
