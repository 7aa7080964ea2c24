// Contacts and speed dials through the exported operations on the handset's
// block: adding up to the limit, merging, updating, deleting, binding speed
// dials, deleting everything. After every change the checker walks the
// records and every index.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"
#include "tests/lib4619/directory/dir_fixture.h"

using namespace dir_test;

namespace {

// Padding with zeros makes name order the same as number order, and each n has its own phone: 7
// gives "Contact 007" and "5550007". The uid is left empty.
Contact numbered(int n) {
    char name[16], phone[16];
    snprintf(name, sizeof name, "Contact %03d", n);
    snprintf(phone, sizeof phone, "555%04d", n);
    return Contact{"First", name, "", "", {phone}};
}

TEST(Contacts, FillTo200AndTheNextIsRefusedLeavingTheBlockAsItWas) {
    fresh_block();
    std::set<uint32_t> ids;
    for (int n = 0; n < 200; ++n) {
        // An id of 0 means refused, so the run stops at the first failure instead of repeating it
        // up to 200 times. The set then shows that no id was given twice.
        uint32_t id = add(numbered(n));
        ASSERT_NE(id, 0u) << n;
        ids.insert(id);
        ASSERT_EQ(check_indexes(raw()), "") << "after contact " << n;
    }
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 200);
    // A copy of the whole block, counters and links included, so that a refusal which took a slot
    // or an id and only half gave it back would show.
    std::vector<unsigned char> before(reinterpret_cast<unsigned char *>(raw()),
                                      reinterpret_cast<unsigned char *>(raw()) + GDIR_SIZE);
    EXPECT_EQ(add(numbered(200)), 0u);
    EXPECT_EQ(memcmp(before.data(), raw(), GDIR_SIZE), 0) << "a refused contact changed the block";
}

TEST(Contacts, AnAddedContactIsStoredWithANewIdUidAndMarks) {
    fresh_block();
    // Phone 0 is empty on purpose: the default of 9 is out of range and must become 1, the first
    // phone with a number, not simply 0.
    PerdirRecord r = record({"Ann", "Lee", "", "", {"", "5550100", "5550199"}});
    r.itemId = 77;  // not used
    r.defaultPhone = 9;
    r.displayPhone = 3;
    r.flags = PERDIR_FLAG_DELETED;
    r.spddial[1] = 5;  // bound only by a later spddial_add_entry
    r.reserved712 = 12;
    uint32_t id = perdir_add_entry(&r);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(add({"Bob"}), 2u);

    PerdirRecord s = get(id);
    EXPECT_STREQ(s.firstName, "Ann");
    EXPECT_STREQ(s.phone[1], "5550100");
    EXPECT_EQ(s.itemId, id);
    EXPECT_EQ(s.defaultPhone, 1) << "a default beyond the four phones is the first with a number";
    EXPECT_EQ(s.displayPhone, 1);
    EXPECT_EQ(s.flags, PERDIR_FLAG_MODIFIED | PERDIR_FLAG_MARKED);
    EXPECT_EQ(s.reserved712, 0u);
    EXPECT_GT(s.modTime, 946684800u);
    EXPECT_EQ(s.spddial[1], 0);
    // The speed dial asked for in the incoming record must reach neither the contact's byte nor
    // the table.
    EXPECT_FALSE(spddial_get_entry(5, nullptr, nullptr));
    EXPECT_TRUE(std::regex_match(s.uid, std::regex("4619-[0-9A-F]{12}-[0-9A-F]{8}-[0-9A-F]{4}")))
        << s.uid;
    // Ann and Bob have both been added and not yet written, hence two marks.
    EXPECT_EQ(raw()->markedCount, 2);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(Contacts, OnlyARecordWithAName) {
    fresh_block();
    // A phone number and an email address do not make a contact; a company or a nickname alone
    // does, as the next two calls show.
    EXPECT_EQ(add({"", "", "", "", {"5550100"}, "", "a@b.c"}), 0u);
    EXPECT_NE(add({"", "", "", "ACME"}), 0u);
    EXPECT_NE(add({"", "", "Kit"}), 0u);
    EXPECT_EQ(perdir_add_entry(nullptr), 0u);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 2);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(Contacts, TheCallersRecordIsRepairedToUtf8) {
    fresh_block();
    // Three kinds of bad bytes: a lead byte cut off at the end, a stray continuation byte in the
    // middle, and 0xFF at the start. The first two leave question marks, the last is dropped.
    PerdirRecord r = record({"Zo\xC3", "L\x80\xC3\xA9", "",
                             "\xFF"
                             "ACME"});
    memset(r.email, 'e', sizeof r.email);  // no NUL: cut to 31 characters
    uint32_t id = perdir_add_entry(&r);
    ASSERT_NE(id, 0u);
    // The checks read r, not the stored contact: the repair is made in the caller's own record,
    // and the copy fetched below must match it.
    EXPECT_STREQ(r.firstName, "Zo?");
    EXPECT_STREQ(r.lastName, "L??");
    EXPECT_STREQ(r.company, "ACME");
    EXPECT_EQ(std::string(r.email), std::string(31, 'e'));
    PerdirRecord s = get(id);
    EXPECT_STREQ(s.lastName, "L??");
    EXPECT_EQ(std::string(s.email), std::string(31, 'e'));
}

TEST(Contacts, AStoredUidMergesTheRecordsNonEmptyFieldsIntoThatContact) {
    fresh_block();
    ASSERT_EQ(gDir_get_status(), GDIR_SYNC_INDEXED);
    load();  // binds speed dial 1, as the task does
    uint32_t ann = add({"Ann", "Lee", "", "", {"5550100"}, "U-1", "ann@old", "Old St", "Here"});
    uint32_t bob = add({"Bob", "Ant"});
    // The uid is Ann's, so this is no third contact. Empty fields stand for "nothing to say" and
    // must leave hers alone; the last name, nickname, second phone and street are to be taken
    // over.
    PerdirRecord in = record({"", "Zane", "Annie", "", {"", "5550111"}, "U-1", "", "New St"});
    set_text(in.jobTitle, "Boss");
    // Unlike in a record that makes a new contact, a speed dial in a merged record is bound.
    in.spddial[1] = 8;
    in.defaultPhone = 1;
    EXPECT_EQ(perdir_add_entry(&in), ann);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 2);

    PerdirRecord s = get(ann);
    EXPECT_STREQ(s.firstName, "Ann");  // an empty incoming name keeps the stored one
    EXPECT_STREQ(s.lastName, "Zane");
    EXPECT_STREQ(s.nickname, "Annie");
    EXPECT_STREQ(s.phone[0], "5550100");
    EXPECT_STREQ(s.phone[1], "5550111");
    EXPECT_STREQ(s.street, "New St");
    EXPECT_STREQ(s.city, "Here");
    EXPECT_STREQ(s.email, "ann@old");
    EXPECT_STREQ(s.jobTitle, "") << "the job title is not merged";
    EXPECT_EQ(s.defaultPhone, 0) << "nor the default phone";
    EXPECT_EQ(s.spddial[1], 8);
    // Finding Ann by the merged number shows that the phone index was updated along with the
    // record.
    EXPECT_EQ(perdir_get_info_by_phone(1, "5550111", &s), ann);
    // Last-name order follows the new name: Ant, Zane.
    EXPECT_EQ(perdir_get_sorted_item(0, 1, &s), bob);
    EXPECT_EQ(check_indexes(raw()), "");

    // A merge that brings nothing new changes nothing, not even the marks.
    raw()->slots[0].flags &= ~PERDIR_FLAG_MARKED;
    // Ann's mark was taken off by hand, so the count must follow: only Bob's remains. If the merge
    // marked her again it would go back to 2.
    raw()->markedCount = 1;
    PerdirRecord same = record({"Ann", "", "", "", {}, "U-1"});
    EXPECT_EQ(perdir_add_entry(&same), ann);
    EXPECT_EQ(raw()->markedCount, 1);
}

TEST(Contacts, ItemIdsWrapToOneAndSkipThoseInUse) {
    fresh_block();
    ASSERT_EQ(add({"One"}), 1u);
    // The next id is 4294967295, the highest there is. The one after it passes over 0, which
    // stands for no contact, and over 1, which "One" still holds, and so is 2.
    raw()->lastItemId = 4294967294u;
    EXPECT_EQ(add({"Max"}), 4294967295u);
    EXPECT_EQ(add({"Wrapped"}), 2u) << "1 is still in use";
    PerdirRecord s;
    EXPECT_EQ(perdir_get_info_by_name("Max", "", nullptr, nullptr, &s), 4294967295u);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(Contacts, UidsGeneratedInOneSecondDiffer) {
    fresh_block();
    std::set<std::string> uids;
    // The contacts come without a uid, so each gets a generated one. They are added in quick
    // succession, so a uid that depended on the clock alone would repeat and shrink the set.
    for (int n = 0; n < 150; ++n) uids.insert(get(add(numbered(n))).uid);
    EXPECT_EQ(uids.size(), 150u);
}

TEST(Contacts, UpdatesChangeTheirFieldsAndKeepTheIndexes) {
    fresh_block();
    uint32_t ann = add({"Ann", "Lee", "", "", {"5550100", "", "5550102"}});
    uint32_t bob = add({"Bob", "Cole"});
    // Ann is made to look already written, with Bob's as the one mark left, so that the flags
    // checked after the update can only come from it.
    raw()->slots[0].flags = 0;
    raw()->markedCount = 1;

    // A planted value: nothing has been searched yet, so without it the reset to 0 could not be
    // seen.
    raw()->cache.validQueries = 3;
    EXPECT_EQ(perdir_update_personal_name(ann, "Zed", "Lee", "", ""), 1);
    EXPECT_EQ(raw()->cache.validQueries, 0) << "a name change empties the search cache";
    PerdirRecord s;
    // First-name order is now Bob, Zed, so Ann's contact must have moved from position 0 to 1.
    EXPECT_EQ(perdir_get_sorted_item(1, 0, &s), ann) << "Bob, Zed";
    EXPECT_EQ(get(ann).flags, PERDIR_FLAG_MODIFIED | PERDIR_FLAG_MARKED);
    // Refused in turn: a name with every part empty, a null part, an id no contact has, and id 0.
    EXPECT_EQ(perdir_update_personal_name(ann, "", "", "", ""), 0);
    EXPECT_EQ(perdir_update_personal_name(ann, "Zed", nullptr, "", ""), 0);
    EXPECT_EQ(perdir_update_personal_name(999, "Zed", "", "", ""), 0);
    EXPECT_EQ(perdir_update_personal_name(0, "Zed", "", "", ""), 0);

    EXPECT_EQ(perdir_update_phone_number(ann, "5550999", 0), 1);
    // The old number must be off its chain, not just overwritten in the record, or a lookup would
    // still lead to Ann.
    EXPECT_EQ(perdir_get_info_by_phone(0, "5550100", &s), 0u);
    EXPECT_EQ(perdir_get_info_by_phone(0, "5550999", &s), ann);
    // Phones are numbered 0 to 3, so 4 is refused.
    EXPECT_EQ(perdir_update_phone_number(ann, "1", 4), 0);
    EXPECT_EQ(perdir_update_phone_number(ann, nullptr, 0), 0);

    EXPECT_EQ(perdir_update_default_phone_item(ann, 2), 1);
    EXPECT_EQ(get(ann).defaultPhone, 2);
    // Asking for a phone without a number still succeeds, but the default goes to phone 0, the
    // nearest below that has one.
    EXPECT_EQ(perdir_update_default_phone_item(ann, 1), 1) << "phone 1 has no number";
    EXPECT_EQ(get(ann).defaultPhone, 0);

    uint32_t before = get(bob).modTime;
    // Bob's mark is cleared; the one that remains is Ann's, set again by the updates above.
    raw()->slots[1].flags = 0;
    raw()->markedCount = 1;
    EXPECT_EQ(perdir_update_display_phone_item(bob, 3), 1);
    EXPECT_EQ(get(bob).flags, 0) << "the display phone is not stored: no mark";
    EXPECT_EQ(get(bob).modTime, before);
    EXPECT_EQ(perdir_update_display_phone_item(ann, 2), 1);
    s = get(ann);
    EXPECT_EQ(perdir_get_display_phone_item(&s), 2);
    // Phone 2 was Ann's display phone. Once it is empty the display falls back on the default,
    // which is phone 0.
    EXPECT_EQ(perdir_update_phone_number(ann, "", 2), 1);
    s = get(ann);
    EXPECT_EQ(perdir_get_display_phone_item(&s), 0) << "an empty display phone shows the default";

    EXPECT_EQ(perdir_update_street_addr(ann, "1 Main", "Town", "ST", "12345", "US"), 1);
    // A null part of the address is stored as empty rather than keeping "Town" and "12345", unlike
    // a null name or email address, which is refused.
    EXPECT_EQ(perdir_update_street_addr(ann, "2 Main", nullptr, "ST", nullptr, "US"), 1);
    s = get(ann);
    EXPECT_STREQ(s.street, "2 Main");
    EXPECT_STREQ(s.city, "");
    EXPECT_STREQ(s.postalCode, "");
    EXPECT_EQ(perdir_update_email_addr(ann, "a@b.c"), 1);
    EXPECT_EQ(perdir_update_im_addr(ann, "ann\xC3"), 1);
    s = get(ann);
    EXPECT_STREQ(s.email, "a@b.c");
    EXPECT_STREQ(s.im, "ann?");
    EXPECT_EQ(perdir_update_email_addr(ann, nullptr), 0);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(Contacts, ClearingTheDefaultPhoneMovesItToTheNearestBelowElseAbove) {
    // The phones, the one that is default and gets cleared, and the default expected afterwards.
    // In the second case phone 1 is empty, so the search goes on down to 0 before it would try 3.
    // In the fourth no number is left at all and the default stays at 2.
    struct Case {
        std::vector<std::string> phones;
        int cleared, now;
    } cases[] = {
        {{"10", "11", "12", "13"}, 2, 1}, {{"10", "", "12", "13"}, 2, 0},
        {{"", "", "12", "13"}, 2, 3},     {{"", "", "12", ""}, 2, 2},
        {{"10", "11", "", ""}, 0, 1},
    };
    for (const Case &c : cases) {
        fresh_block();
        uint32_t id = add({"Ann", "", "", "", c.phones});
        ASSERT_EQ(perdir_update_default_phone_item(id, c.cleared), 1);
        ASSERT_EQ(get(id).defaultPhone, c.cleared);
        EXPECT_EQ(perdir_update_phone_number(id, "", c.cleared), 1);
        EXPECT_EQ(get(id).defaultPhone, c.now) << "clearing " << c.cleared;
    }
}

TEST(Contacts, ADeletedContactKeepsItsSlotUntilItsLineIsWritten) {
    fresh_block();
    load();
    uint32_t ann = add({"Ann", "", "", "", {"5550100"}});
    add({"Bob"});
    ASSERT_EQ(spddial_add_entry(9, ann, 0), 1);
    // Writing first takes off the marks left by adding, so the mark found on slot 0 further down
    // comes from the deletion.
    write_out();

    // The first call clears the item id, so the second no longer finds the contact and returns 0.
    EXPECT_EQ(perdir_delete_entry(ann), 1);
    EXPECT_EQ(perdir_delete_entry(ann), 0);
    EXPECT_EQ(perdir_delete_entry(0), 0);
    PerdirRecord s;
    EXPECT_EQ(perdir_get_info_by_item_id(ann, &s), 0);
    EXPECT_EQ(perdir_get_info_by_phone(0, "5550100", &s), 0u);
    EXPECT_EQ(spddial_get_entry(9, nullptr, nullptr), 0);
    // The reference stays good through the calls below, as raw() keeps one attachment for as long
    // as the block's id is the same.
    const PerdirRecord &slot0 = raw()->slots[0];
    EXPECT_EQ(slot0.itemId, 0u);
    EXPECT_EQ(slot0.flags & (PERDIR_FLAG_DELETED | PERDIR_FLAG_MARKED),
              PERDIR_FLAG_DELETED | PERDIR_FLAG_MARKED);
    EXPECT_EQ(check_indexes(raw()), "");

    // Ann had slot 0 and Bob has slot 1. Slot 0 still has to tell the file that Ann is gone, so
    // the new contact must go to slot 2.
    uint32_t cid = add({"Cid"});
    EXPECT_EQ(raw()->slots[2].itemId, cid) << "slot 0 is not free yet";
    write_out();
    EXPECT_EQ(raw()->slots[0].flags, 0);
    uint32_t dee = add({"Dee"});
    EXPECT_EQ(raw()->slots[0].itemId, dee) << "written, slot 0 is the first free one";
    EXPECT_EQ(check_indexes(raw()), "");
}

// The walk's callback is a plain function and cannot capture, so it leaves its results here. A
// test must reset both before it counts.
int walked = 0;
std::vector<std::string> walk_seen;

// Called for unbound numbers too, and those must come with neither entry nor contact. It returns 1
// each time, so the walk runs its full length.
int walk_one(int n, const SpeedDialSlot *entry, const PerdirRecord *contact, void *, void *) {
    ++walked;
    if (n == 1) {
        PerdirRecord empty{};
        EXPECT_NE(entry, nullptr);
        EXPECT_TRUE(contact && memcmp(contact, &empty, sizeof empty) == 0)
            << "speed dial 1 is bound to no contact: its record is empty";
    } else if (contact) {
        EXPECT_EQ(entry->slot, n);
        walk_seen.push_back(std::to_string(n) + ":" + contact->firstName);
    } else {
        EXPECT_EQ(entry, nullptr);
    }
    return 1;
}

TEST(SpeedDials, BindUnbindAndWalk) {
    fresh_block();
    load();
    uint32_t ann = add({"Ann", "", "", "", {"5550100", "5550101"}});
    uint32_t bob = add({"Bob", "", "", "", {"5550200", "5550201"}});
    // Contacts can have 2 to 127: 1 is kept apart and the others lie outside the table.
    for (int n : {1, 128, 0, -1}) EXPECT_EQ(spddial_add_entry(n, ann, 0), 0) << n;
    EXPECT_EQ(spddial_add_entry(5, ann, 4), 0);
    EXPECT_EQ(spddial_add_entry(5, 0, 0), 0);
    EXPECT_EQ(spddial_add_entry(5, 999, 0), 0);

    ASSERT_EQ(spddial_add_entry(7, ann, 0), 1);
    // A phone has one speed dial at most, so giving Ann's phone 0 the 5 must release the 7.
    ASSERT_EQ(spddial_add_entry(5, ann, 0), 1);
    EXPECT_EQ(spddial_get_entry(7, nullptr, nullptr), 0) << "the phone's former number";
    EXPECT_EQ(get(ann).spddial[0], 5);
    EXPECT_EQ(check_indexes(raw()), "");

    // With Ann's mark cleared, the check below shows that losing a speed dial to Bob marks her as
    // changed, though the call names only him.
    raw()->slots[0].flags = 0;
    raw()->markedCount = 1;
    ASSERT_EQ(spddial_add_entry(5, bob, 1), 1);
    EXPECT_EQ(get(ann).spddial[0], 0) << "taken from its former contact";
    EXPECT_TRUE(get(ann).flags & PERDIR_FLAG_MARKED);
    EXPECT_EQ(get(bob).spddial[1], 5);
    EXPECT_EQ(spddial_add_entry(5, bob, 1), 1) << "binding it again changes nothing";
    EXPECT_EQ(check_indexes(raw()), "");

    EXPECT_EQ(spddial_delete_entry(1), 0);
    SpeedDialSlot e;
    PerdirRecord c;
    EXPECT_EQ(spddial_get_entry(1, &e, &c), 1) << "speed dial 1 stays bound";
    EXPECT_EQ(e.itemId, 0u);
    // A start below the range begins at the first number, 1. From there the walk goes on to 5,
    // passing over the unbound 2 to 4.
    EXPECT_EQ(spddial_getnext_entry(-5, &e, &c), 1);
    EXPECT_EQ(spddial_getnext_entry(1, &e, &c), 5);
    EXPECT_EQ(e.itemId, bob);
    EXPECT_STREQ(c.firstName, "Bob");
    EXPECT_EQ(spddial_getnext_entry(5, &e, &c), 0);
    // When nothing follows, the caller's entry is cleared, so the one from the call before cannot
    // be taken for a result.
    EXPECT_EQ(e.slot, 0);
    EXPECT_EQ(spddial_getnext_entry(127, &e, &c), 0);

    // One number on each side of where the walk ends: 99 must be seen and 100 not, although both
    // are bound.
    ASSERT_EQ(spddial_add_entry(99, ann, 1), 1);
    ASSERT_EQ(spddial_add_entry(100, ann, 0), 1);
    walked = 0;
    walk_seen.clear();
    EXPECT_EQ(spddial_walk_list(0, nullptr, nullptr, walk_one), 99);
    EXPECT_EQ(walked, 99);
    EXPECT_EQ(walk_seen, (std::vector<std::string>{"5:Bob", "99:Ann"})) << "100 is not walked";
    EXPECT_EQ(spddial_walk_list(128, nullptr, nullptr, walk_one), 0);
    EXPECT_EQ(spddial_walk_list(-3, nullptr, nullptr, walk_one), 99);
    EXPECT_EQ(spddial_walk_list(0, nullptr, nullptr, nullptr), 0);

    // A cleared number and a deleted contact take their speed dials along.
    EXPECT_EQ(perdir_update_phone_number(bob, "", 1), 1);
    // The speed dial went with the number although Bob himself is still there. Deleting Ann must
    // release both of hers, which leaves only 1 bound.
    EXPECT_EQ(spddial_get_entry(5, nullptr, nullptr), 0);
    EXPECT_EQ(perdir_delete_entry(ann), 1);
    EXPECT_EQ(spddial_get_entry(99, nullptr, nullptr), 0);
    EXPECT_EQ(spddial_get_entry(100, nullptr, nullptr), 0);
    EXPECT_EQ(spddial_getnext_entry(1, &e, &c), 0);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(SpeedDials, SpeedDialOneTakesNoContact) {
    fresh_block();
    load();
    uint32_t ann = add({"Ann", "", "", "", {"5550100"}});
    // An incoming record naming speed dial 1 (an import, a file) must not
    // take it: it could never be unbound again.
    PerdirRecord in = record({"Ann", "", "", "", {}, get(ann).uid});
    in.spddial[0] = 1;
    EXPECT_EQ(perdir_add_entry(&in), ann);
    EXPECT_EQ(get(ann).spddial[0], 0);
    SpeedDialSlot e;
    EXPECT_EQ(spddial_get_entry(1, &e, nullptr), 1);
    EXPECT_EQ(e.itemId, 0u);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST(DeleteAll, LeavesNoContactNoSpeedDialAndAnEmptyFile) {
    fresh_block();
    load();
    uint32_t ann = add({"Ann", "", "", "", {"5550100"}});
    add({"Bob"});
    spddial_add_entry(4, ann, 0);
    // The file must hold something first, or its length of 0 after the deletion would prove
    // nothing.
    write_out();
    struct stat st;
    ASSERT_EQ(stat(kRecordFile, &st), 0);
    ASSERT_GT(st.st_size, 0);

    // The file is emptied by the call itself: no step of the record file task runs before it is
    // looked at again.
    EXPECT_EQ(gDir_delete_all(), 0);
    ASSERT_EQ(stat(kRecordFile, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
    EXPECT_EQ(raw()->rewriteFile, 1);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 0);
    // The loop starts at 1: even speed dial 1, which cannot be unbound by itself, is gone.
    for (int n = 1; n < 128; ++n) EXPECT_EQ(spddial_get_entry(n, nullptr, nullptr), 0) << n;
    EXPECT_EQ(check_indexes(raw()), "");

    // The first contact after it writes a new file: version line and its line.
    add({"Cid"});
    write_out();
    ASSERT_EQ(stat(kRecordFile, &st), 0);
    EXPECT_EQ(st.st_size, 11 + 1622);
}

TEST(Block, OneCreatedWithoutItsIndexesIsRefusedUntilDeletedAll) {
    remove_block();
    remove_files();
    // Made without the index setup that fresh_block() does, so the state is neither indexed nor
    // loaded and the operations must find nothing to work on.
    ASSERT_EQ(gDir_initVarStruct(0), 1);
    EXPECT_EQ(gDir_initVarStruct(0), 1) << "a block there already is replaced";
    EXPECT_EQ(raw()->syncState, GDIR_SYNC_NONE);
    EXPECT_EQ(raw()->spddialReady, 0);
    EXPECT_EQ(add({"Ann"}), 0u);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 0);
    EXPECT_EQ(perdir_search_multi_fields("a", 0, 0, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(spddial_walk_list(0, nullptr, nullptr, walk_one), 0);
    EXPECT_EQ(gDir_get_status(), 0);
    // With a block that is not ready the flush returns 0 and writes no file; with no block at all,
    // further down, it returns a negative value.
    EXPECT_EQ(perdir_flush_to_flash(), 0);
    EXPECT_FALSE(testbed::file_exists(kRecordFile));

    // Deleting everything also sets up the indexes, which is the way out of this state: the same
    // add that was refused now succeeds.
    EXPECT_EQ(gDir_delete_all(), 0);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
    EXPECT_NE(add({"Ann"}), 0u);
    EXPECT_EQ(check_indexes(raw()), "");

    remove_block();
    EXPECT_EQ(add({"Bob"}), 0u) << "no block";
    EXPECT_LT(gDir_delete_all(), 0);
    EXPECT_LT(perdir_flush_to_flash(), 0);
    EXPECT_LT(gDir_update_keypad_chart(nullptr), 0);
}

}  // namespace
