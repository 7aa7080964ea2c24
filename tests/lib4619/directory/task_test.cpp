// The record file task as the owning process runs it, in real time: created
// with the block, it loads the file some 10 s after start, and writes a
// change back only once no call is active. Slow (about 35 s).
#include <gtest/gtest.h>

#include <thread>

#include "lib4619/calls/call_state.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/directory/dir_fixture.h"

using namespace dir_test;
using namespace std::chrono_literals;

namespace {

TEST(RecordFileTask, LoadsAfterStartAndWritesOnceNoCallIsActive) {
    ASSERT_GE(initGZELPVarStruct(), 0);
    ASSERT_EQ(setCurrentCallState(CALL_STATE_IDLE), 0);
    // A file of 30 contacts, written as the task would write it.
    fresh_block();
    load();
    for (int n = 0; n < 30; ++n) add({"C" + std::to_string(n)});
    write_out();
    remove_block();

    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(gDir_initVarStruct(1), 1);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_INDEXED);
    ASSERT_TRUE(testbed::wait_until([] { return gDir_get_status() == GDIR_SYNC_IN_STEP; }, 30s));
    auto loaded = std::chrono::steady_clock::now() - started;
    EXPECT_GE(loaded, 10s) << "the task first acts 10 s after it starts";
    EXPECT_LT(loaded, 15s) << "then loads eleven lines every half second";
    EXPECT_EQ(perdir_get_count_sorted_item(0), 30);
    EXPECT_EQ(spddial_get_entry(1, nullptr, nullptr), 1);

    std::string before = testbed::read_file(kRecordFile);
    ASSERT_EQ(setCurrentCallState(1), 0);
    ASSERT_EQ(perdir_update_email_addr(1, "in@call"), 1);
    ASSERT_TRUE(testbed::wait_until([] { return gDir_get_status() == GDIR_SYNC_WRITING; }, 15s));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(testbed::read_file(kRecordFile), before) << "nothing written during the call";
    ASSERT_EQ(setCurrentCallState(CALL_STATE_IDLE), 0);
    EXPECT_TRUE(testbed::wait_until(
        [&] { return testbed::read_file(kRecordFile) != before && raw()->markedCount == 0; }, 15s));
    EXPECT_NE(testbed::read_file(kRecordFile).find("in@call"), std::string::npos);
}

}  // namespace
