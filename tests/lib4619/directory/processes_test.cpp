// Two processes on one directory: what one changes the other reads, the
// search cache one fills serves the other, changes made at once stay whole,
// and a flush waits for the load another process is making.
#include <gtest/gtest.h>

#include "testbed/lib/testbed.h"
#include "tests/lib4619/directory/dir_fixture.h"

using namespace dir_test;
using testbed::Child;

namespace {

int in_child(const std::function<bool()> &fn) {
    return Child::fork([&] { return fn() ? 0 : 1; }).wait();
}

TEST(TwoProcesses, WhatOneChangesTheOtherReads) {
    fresh_block();
    load();
    handset_keypad();
    uint32_t id = 0;
    ASSERT_EQ(in_child([] {
                  uint32_t ann = add({"Ann", "Lee", "", "", {"5550100"}});
                  return ann != 0 && spddial_add_entry(3, ann, 0) == 1;
              }),
              0);
    PerdirRecord r;
    id = perdir_get_info_by_phone(0, "5550100", &r);
    ASSERT_NE(id, 0u);
    EXPECT_STREQ(r.lastName, "Lee");
    SpeedDialSlot e;
    EXPECT_EQ(spddial_get_entry(3, &e, &r), 1);
    EXPECT_EQ(e.itemId, id);

    ASSERT_EQ(perdir_update_personal_name(id, "Ann", "Smith", "", ""), 1);
    EXPECT_EQ(in_child([id] {
                  PerdirRecord s;
                  return perdir_get_info_by_item_id(id, &s) && strcmp(s.lastName, "Smith") == 0 &&
                         perdir_search_multi_fields("76", 1, 0, 0, nullptr, nullptr, nullptr) == 1;
              }),
              0);
    // The child's search is in the shared cache: the same query here is an
    // exact hit, even with the directory changed behind the cache's back.
    ASSERT_EQ(raw()->cache.validQueries, 1);
    memcpy(raw()->slots[0].lastName, "X", 1);
    EXPECT_EQ(perdir_search_multi_fields("76", 1, 0, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(TwoProcesses, ChangesMadeAtOnceLeaveTheIndexesWhole) {
    fresh_block();
    load();
    auto worker = [](int who) {
        return Child::fork([who] {
            for (int i = 0; i < 150; ++i) {
                uint32_t id = add({"P" + std::to_string(who),
                                   std::to_string(i),
                                   "",
                                   "",
                                   {std::to_string(who * 1000 + i)}});
                if (id == 0) return 1;
                // Written at once, so that the deleted contact's slot is free again.
                if (i % 3 == 0 && (perdir_delete_entry(id) != 1 || perdir_flush_to_flash() != 0))
                    return 2;
                if (i % 3 == 1 && perdir_update_personal_name(id, "Q", "R", "", "") != 1) return 3;
                if (i % 5 == 0) perdir_search_multi_fields("p", 0, 0, 0, nullptr, nullptr, nullptr);
            }
            return 0;
        });
    };
    Child a = worker(1), b = worker(2);
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    write_out();
    EXPECT_EQ(perdir_get_count_sorted_item(0), 200);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(TwoProcesses, AFlushWaitsForTheLoadOfTheProcessThatOwnsIt) {
    fresh_block();
    load();
    for (int n = 0; n < 80; ++n) add({"C" + std::to_string(n)});
    write_out();
    remove_block();
    ASSERT_EQ(kDirBlock.create(), 1);
    ASSERT_EQ(gDir_initBuffers(), 0);

    Child owner = Child::fork([] {
        for (int i = 0; i < 1000 && gDir_get_status() != GDIR_SYNC_IN_STEP; ++i) {
            step();
            usleep(20000);
        }
        return gDir_get_status() == GDIR_SYNC_IN_STEP ? 0 : 1;
    });
    ASSERT_TRUE(testbed::wait_until([] { return gDir_get_status() == GDIR_SYNC_LOADING; }));
    add({"Late"});
    EXPECT_EQ(perdir_flush_to_flash(), 0);
    EXPECT_EQ(owner.wait(), 0);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 81);
    EXPECT_EQ(raw()->markedCount, 0) << "written once the load was done";
}

}  // namespace
