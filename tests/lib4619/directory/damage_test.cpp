// A damaged block: shared memory any process may have written garbage into.
// No operation may loop or reach outside the block whatever it holds; a
// chain that loops is logged and what needs it refused.
#include <gtest/gtest.h>
#include <syslog.h>

#include <functional>
#include <random>

#include "testbed/lib/testbed.h"
#include "tests/lib4619/directory/dir_fixture.h"
#include "tests/lib4619/gui/logged.h"

using namespace dir_test;
using testbed::Syslog;

namespace {

// Returns 0 for a first name without a NUL in its field. strnlen keeps the test itself within the
// field, as the damage may have overwritten every NUL.
int keep_going(const char *, int, const PerdirRecord *c, int, int, int, int, void *, void *) {
    return strnlen(c->firstName, sizeof c->firstName) < sizeof c->firstName;
}
int name_hit(const PerdirRecord *, int, const PerdirRecord *, void *, void *) {
    return 1;
}
int walk_hit(int, const SpeedDialSlot *, const PerdirRecord *, void *, void *) {
    return 1;
}

// Every operation, with ids, numbers and names a damaged block may hold.
void every_operation() {
    // The digit queries below need the chart: on it "639" spells "new", and "26" stands for one of
    // abc followed by one of mno.
    handset_keypad();
    PerdirRecord r;
    SpeedDialSlot e;
    // None, three low ids, one that shares a bucket with 1 (1 + 1024), and the ids that a block
    // filled with 0xFF or with 0x01 bytes shows in its slots.
    for (uint32_t id : {0u, 1u, 2u, 3u, 1025u, 0xFFFFFFFFu, 0x01010101u}) {
        perdir_get_info_by_item_id(id, &r);
        perdir_update_personal_name(id, "A", "B", "", "");
        perdir_update_phone_number(id, "555", 1);
        perdir_update_phone_number(id, "", 0);
        perdir_update_default_phone_item(id, 2);
        perdir_update_display_phone_item(id, 1);
        perdir_update_street_addr(id, "s", nullptr, "t", "p", nullptr);
        perdir_update_email_addr(id, "e");
        perdir_update_im_addr(id, "i");
        spddial_add_entry(5, id, 0);
    }
    // The even rounds all carry the same uid, so the later ones try a merge; the odd ones have
    // none and need a new contact. The speed dials run 0, 30, 60, 90, 120 and 150, the last beyond
    // the table.
    for (int n = 0; n < 6; ++n) {
        PerdirRecord in =
            record({"New " + std::to_string(n), "", "", "", {"5550100"}, n % 2 ? "" : "4619-0"});
        in.spddial[0] = static_cast<uint8_t>(n * 30);
        perdir_add_entry(&in);
    }
    perdir_get_info_by_phone(0, "5550100", &r);
    perdir_get_info_by_name("New 1", "", nullptr, nullptr, &r);
    for (int order : {0, 1}) {
        int count = perdir_get_count_sorted_item(order);
        // The count comes from the damaged block and may be far too high; 300 positions are enough
        // to go past the end of the list.
        for (int pos = 0; pos < count && pos < 300; ++pos) perdir_get_sorted_item(pos, order, &r);
        for (const char *q : {"", "n", "ne", "new", "26", "639"}) {
            perdir_search_multi_fields(q, 0, order, 0, nullptr, nullptr, keep_going);
            perdir_search_multi_fields(q, 1, order, 1, nullptr, nullptr, keep_going);
        }
        perdir_search_by_names("new 1", nullptr, nullptr, nullptr, order, nullptr, nullptr,
                               name_hit);
    }
    // Runs from below the first number to beyond the last, 127, as the functions must check the
    // number themselves.
    for (int n = -1; n < 130; ++n) {
        spddial_get_entry(n, &e, &r);
        spddial_getnext_entry(n, &e, &r);
    }
    spddial_walk_list(0, nullptr, nullptr, walk_hit);
    for (int n : {1, 2, 5, 99, 127}) spddial_delete_entry(n);
    for (uint32_t id : {1u, 2u, 3u, 0x01010101u}) perdir_delete_entry(id);
    for (int i = 0; i < 8; ++i) step();
}

// Runs every operation on the block as fill leaves it, in a child, so that
// a crash or a walk without end fails the test rather than the test binary.
void survives(const char *what, const std::function<void(DirectoryBlock &)> &fill) {
    SCOPED_TRACE(what);
    fresh_block();
    load();
    for (int n = 0; n < 30; ++n) add({"C" + std::to_string(n), "L", "", "", {std::to_string(n)}});
    spddial_add_entry(7, 3, 1);
    perdir_search_multi_fields("c", 0, 0, 0, nullptr, nullptr, nullptr);
    // The damage is done in shared memory before the fork, so the child works on the same block.
    fill(*raw());
    // A load in progress belongs to a process: none holds this one.
    if (raw()->syncState == GDIR_SYNC_LOADING) raw()->syncState = GDIR_SYNC_IN_STEP;
    auto child = testbed::Child::fork([] {
        every_operation();
        return 0;
    });
    EXPECT_EQ(child.wait(testbed::Duration(60000)), 0);
}

TEST(DamagedBlock, NoFillMakesAnOperationLoopOrReachOutside) {
    // Zero is not an end mark but a valid slot: each bucket leads to slot 0, whose link leads to
    // slot 0 again, so every chain loops.
    survives("zeroed, but for a state that lets operations in", [](DirectoryBlock &b) {
        memset(&b, 0, sizeof b);
        b.syncState = GDIR_SYNC_IN_STEP;
        b.spddialReady = 1;
    });
    // 0xFF makes each link an end mark but each count 65535; 0x01 and 0x7F make links of 257 and
    // 32639. The sync state is overwritten too and is not put right afterwards.
    for (int byte : {0xFF, 0x01, 0x7F}) {
        survives(("every byte " + std::to_string(byte)).c_str(),
                 [byte](DirectoryBlock &b) { memset(&b, byte, sizeof b); });
    }
    for (unsigned seed = 1; seed <= 12; ++seed) {
        survives(("random bytes, seed " + std::to_string(seed)).c_str(), [seed](DirectoryBlock &b) {
            // A fixed seed gives the same bytes on each run, so a failure can be repeated from the
            // number in its trace.
            std::mt19937 rng(seed);
            auto *bytes = reinterpret_cast<unsigned char *>(&b);
            for (size_t i = 0; i < sizeof b; ++i) bytes[i] = static_cast<unsigned char>(rng());
            b.syncState = GDIR_SYNC_IN_STEP;
        });
    }
    survives("every chain a loop", [](DirectoryBlock &b) {
        // Each record links to itself, the shortest loop there is; the links are all in range, so
        // a range check alone would not end the walk.
        for (auto *chains : {b.uidChains, b.idChains, b.phoneChains[0], b.phoneChains[1]})
            for (unsigned s = 0; s < PERDIR_SLOTS; ++s) chains[s] = static_cast<uint16_t>(s);
        for (unsigned n = 0; n < SPDDIAL_SLOTS; ++n) b.spddialChains[n] = static_cast<uint16_t>(n);
    });
    survives("links and counts beyond their arrays", [](DirectoryBlock &b) {
        for (unsigned s = 0; s < PERDIR_SLOTS; ++s) b.idChains[s] = 300;
        for (auto &bucket : b.uidBuckets) bucket = 0x8000;
        b.sortedCount[0] = 65535;
        b.sortedCount[1] = 257;
        b.spddialOrderCount = 129;
        b.firstFree = 300;
        b.cache.validQueries = 10;
        // This query claims the hits from 1020 to 1069, and each hit names a slot that cannot
        // exist.
        b.cache.queries[3].firstHit = 1020;
        b.cache.queries[3].hitCount = 50;
        for (auto &hit : b.cache.hits) hit.slot = 0xFFFFFFFF;
        b.spddial[9] = {1, 7, 9};
        // No first name has a NUL left, so whatever compares or copies it must stop at the end of
        // the field.
        for (auto &s : b.slots) memset(s.firstName, 'x', sizeof s.firstName);
    });
    // Slot 3 holds one of the thirty contacts, so a new one would be put on top of it if the head
    // of the list were believed.
    survives("a free list into the contacts", [](DirectoryBlock &b) { b.firstFree = 3; });
}

TEST(DamagedBlock, ALoopingChainIsLoggedAndWhatNeedsItRefused) {
    fresh_block();
    uint32_t ann = add({"Ann"});
    uint32_t bob = add({"Bob"});
    ASSERT_EQ(bob, 2u);
    raw()->idChains[1] = 1;  // Bob's chain link points back at Bob
    // Only messages logged after this point count.
    size_t mark = Syslog::mark();
    EXPECT_EQ(get(bob).itemId, bob) << "found before the loop is met";
    PerdirRecord r;
    // 1026 falls in bucket 2 like Bob's 2 but is on no record, so the search goes past Bob and
    // meets the loop.
    EXPECT_EQ(perdir_get_info_by_item_id(bob + 1024, &r), 0);
    EXPECT_TRUE(logged(mark, "directory: item id index broken at bucket 2\n", LOG_ERR));
    // A contact whose new id falls in that bucket cannot be indexed: refused.
    raw()->lastItemId = bob + 1023;
    EXPECT_EQ(add({"Cid"}), 0u);
    EXPECT_EQ(get(ann).itemId, ann) << "the others are still there";
    // The refused contact must not be left behind in the sorted list.
    EXPECT_EQ(perdir_get_count_sorted_item(0), 2);
}

}  // namespace
