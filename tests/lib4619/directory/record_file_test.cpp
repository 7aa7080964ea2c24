// The record file "/etc/perdir_list.rec" and the task that keeps it, one
// step at a time: the exact bytes written, a restart that loads the same
// directory, writes held back during a call, damaged lines and files, older
// versions, a flush during the load, and a file that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "lib4619/calls/call_state.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/directory/dir_fixture.h"
#include "tests/lib4619/directory/line_format.h"
#include "tests/lib4619/gui/logged.h"

using namespace dir_test;
using testbed::Syslog;

namespace {

// Reads the file anew at each call, so a test can hold an earlier copy beside the present bytes.
std::string file() {
    return testbed::read_file(kRecordFile);
}

// Every contact by item id, as the directory hands it out.
std::map<uint32_t, PerdirRecord> contacts() {
    // Keyed by item id, because a contact's position shifts with its name and with the other
    // contacts. The walk needs no count: an id of 0 marks the position past the last contact.
    std::map<uint32_t, PerdirRecord> all;
    for (int pos = 0;; ++pos) {
        PerdirRecord r;
        uint32_t id = perdir_get_sorted_item(pos, 0, &r);
        if (!id) return all;
        all[id] = r;
    }
}

// An ASSERT_ macro returns without a value, so a helper that uses one must be void, and a failure
// ends this helper but not the test that called it. The static makes initGZELPVarStruct() run at
// the first call alone; later calls reuse its result.
void set_call_state(int state) {
    static bool created = initGZELPVarStruct() >= 0;
    ASSERT_TRUE(created);
    ASSERT_EQ(setCurrentCallState(state), 0);
}

class Persistence : public testing::Test {
  protected:
    // The call state outlives a single test. Without the return to idle, a test that failed in the
    // middle of its call would hold back the loads and writes of the next one.
    void SetUp() override {
        set_call_state(CALL_STATE_IDLE);
        fresh_block();
    }
};

TEST_F(Persistence, ANewFileIsTheVersionLineAndOneLinePerSlotRewrittenInPlace) {
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_INDEXED);
    EXPECT_EQ(step(), 1000) << "no file: nothing to load";
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
    EXPECT_EQ(step(), 1000) << "nothing marked";
    EXPECT_FALSE(testbed::file_exists(kRecordFile));

    uint32_t ann = add({"Ann", "Lee, Jr/Sr", "", "ACME", {"5550100"}, "", "ann@example.com"});
    ASSERT_EQ(spddial_add_entry(5, ann, 0), 1);
    // A write takes two steps: the first finds the marked contact, answers 10 and turns the status
    // to WRITING; the second writes the file and goes back to IN_STEP.
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_WRITING);
    EXPECT_EQ(step(), 1000);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
    PerdirRecord a = get(ann);
    EXPECT_EQ(file(), kVersion03 + line_of(a, PERDIR_FLAG_MODIFIED));
    EXPECT_EQ(a.flags, PERDIR_FLAG_MODIFIED) << "written: the mark is gone";

    // Later changes rewrite their own lines and nothing else.
    uint32_t bob = add({"Bob"});
    write_out();
    std::string two = file();
    ASSERT_EQ(two.size(), 11u + 2 * 1622);
    EXPECT_EQ(two.substr(11 + 1622), line_of(get(bob), PERDIR_FLAG_MODIFIED));
    EXPECT_EQ(perdir_update_email_addr(ann, "a@b.c"), 1);
    write_out();
    std::string after = file();
    EXPECT_EQ(after.substr(0, 11), kVersion03);
    EXPECT_EQ(after.substr(11, 1622), line_of(get(ann), PERDIR_FLAG_MODIFIED));
    // Ann holds slot 0, so her change may touch bytes 11 to 1632; Bob's line, from byte 1633 on,
    // has to stay as it was.
    EXPECT_EQ(after.substr(11 + 1622), two.substr(11 + 1622));
}

TEST_F(Persistence, ARestartLoadsTheSameContactsAndSpeedDials) {
    load();
    // Contact n gets the id 2147483641 + n. The largest signed 32-bit value, 2147483647, falls to
    // n = 6, so the ids of contacts 7 to 39 would turn negative if the load read them as signed.
    raw()->lastItemId = 2147483640u;  // ids beyond a signed field's range as well
    std::vector<uint32_t> ids;
    for (int n = 0; n < 40; ++n) {
        char name[32];
        // The name holds the three characters that are escaped in the file (comma, slash, newline)
        // and a two-byte UTF-8 letter, which must pass through unchanged.
        snprintf(name, sizeof name, "N%02d, \xC3\x89t/%d\n2", n, n % 3);
        Contact c{name,
                  n % 2 ? "\xE6\x97\xA5\xE6\x9C\xAC" : "",
                  "",
                  n % 5 ? "" : "Co",
                  {"", std::to_string(5550000 + n)}};
        c.street = "1/2 Main, St";
        ids.push_back(add(c));
    }
    ASSERT_EQ(spddial_add_entry(2, ids[3], 1), 1);
    ASSERT_EQ(spddial_add_entry(99, ids[39], 1), 1);
    ASSERT_EQ(perdir_update_default_phone_item(ids[7], 1), 1);
    // Both are deleted before the first write, yet their slots still get lines: 40 slot lines and
    // the version line give the 41 newlines counted below, while 38 contacts remain.
    ASSERT_EQ(perdir_delete_entry(ids[0]), 1);
    ASSERT_EQ(perdir_delete_entry(ids[10]), 1);
    write_out();
    std::string written = file();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 41) << "no newline inside a line";
    std::map<uint32_t, PerdirRecord> before = contacts();
    ASSERT_EQ(before.size(), 38u);

    for (int round = 0; round < 2; ++round) {
        restart();
        EXPECT_EQ(gDir_get_status(), GDIR_SYNC_INDEXED);
        EXPECT_EQ(step(), 50);
        EXPECT_EQ(gDir_get_status(), GDIR_SYNC_LOADING);
        load();
        EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
        std::map<uint32_t, PerdirRecord> now = contacts();
        ASSERT_EQ(now.size(), before.size()) << "round " << round;
        // want refers into the map before, so its changed displayPhone lasts into the second
        // round, while have is a copy. memcmp covers the whole record, so the bytes behind the end
        // of each text must come back equal too.
        for (auto &[id, want] : before) {
            PerdirRecord have = now[id];
            want.displayPhone = want.defaultPhone;  // not stored
            have.flags &= ~PERDIR_FLAG_MARKED;      // moved contacts wait to be written
            EXPECT_EQ(memcmp(&have, &want, sizeof have), 0) << want.firstName;
        }
        SpeedDialSlot e;
        EXPECT_EQ(spddial_get_entry(2, &e, nullptr), 1);
        EXPECT_EQ(e.itemId, ids[3]);
        EXPECT_EQ(spddial_get_entry(99, &e, nullptr), 1);
        EXPECT_EQ(spddial_get_entry(1, &e, nullptr), 1) << "the reserved binding";
        EXPECT_EQ(check_indexes(raw()), "");
        // Lines behind the deleted ones moved down a slot: both their old and
        // new lines are rewritten, so the next restart finds them as well.
        write_out();
    }
    EXPECT_EQ(file().size(), 11u + 40 * 1622) << "lines are rewritten in place, never dropped";
    // Ids go on after the restarts from the highest one in the file, ids[39] = 2147483680, so no
    // stored id is given out twice.
    EXPECT_EQ(add({"Next"}), 2147483681u);
}

TEST_F(Persistence, ADeletedContactsLineIsWrittenEmptyAndSkipped) {
    load();
    uint32_t ann = add({"Ann"});
    add({"Bob"});
    write_out();
    ASSERT_EQ(perdir_delete_entry(ann), 1);
    write_out();
    std::string line = file().substr(11, 1622);
    // The numbers begin at byte 1080, behind five texts of 136 bytes, five of 72 and one of 40.
    // The flags are the third number, after the item id and the free link, hence 22 bytes further
    // on.
    EXPECT_EQ(line.substr(1080, 11), number_field(0)) << "item id 0";
    EXPECT_EQ(line.substr(1080 + 22, 11), number_field(PERDIR_FLAG_DELETED | PERDIR_FLAG_MODIFIED));
    restart();
    load();
    EXPECT_EQ(perdir_get_count_sorted_item(0), 1);
    EXPECT_EQ(perdir_get_info_by_name("Ann", "", nullptr, nullptr, nullptr), 0u);
}

TEST_F(Persistence, NothingIsWrittenAndLoadingPausesDuringACall) {
    load();
    for (int n = 0; n < 25; ++n) add({"C" + std::to_string(100 + n)});
    write_out();
    std::string stored = file();

    set_call_state(1);
    ASSERT_EQ(perdir_update_email_addr(1, "x@y"), 1);
    // The call does not keep the change from being noticed: the status turns to WRITING and stays
    // there, with the file untouched, until the first step after the call.
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_WRITING);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(step(), 1000);
    EXPECT_EQ(file(), stored);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_WRITING);
    set_call_state(CALL_STATE_IDLE);
    EXPECT_EQ(step(), 1000);
    EXPECT_NE(file(), stored);
    EXPECT_EQ(raw()->markedCount, 0);

    restart();
    set_call_state(1);
    // Contacts present after each step from here: 0 when the load begins, 1 and 2 during the call,
    // then 13 and 24 at eleven lines a step, and 25 when the last step reaches the end of the file
    // and answers 1000 instead of 50.
    EXPECT_EQ(step(), 50);
    EXPECT_EQ(step(), 1000) << "a call: the step ends after one line";
    EXPECT_EQ(perdir_get_count_sorted_item(0), 1);
    EXPECT_EQ(step(), 1000);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 2);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_LOADING);
    set_call_state(CALL_STATE_IDLE);
    EXPECT_EQ(step(), 50);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 13) << "eleven lines a step";
    EXPECT_EQ(step(), 50);
    EXPECT_EQ(step(), 1000);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 25);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
}

// Four contacts on flash, for the tests that damage the file.
std::string four_on_flash() {
    load();
    for (const char *name : {"Ann", "Bob", "Cid", "Dee"}) add({name});
    write_out();
    return file();
}

// The map sorts by item id, so the names come in the order the contacts were added, and two
// contacts of the same name both appear.
std::vector<std::string> names() {
    std::vector<std::string> all;
    for (auto &[id, r] : contacts()) all.push_back(r.firstName);
    return all;
}

TEST_F(Persistence, ADamagedLineIsSkippedAndTheOthersAreKept) {
    std::string good = four_on_flash();
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> kept;
    } cases[] = {
        {"a comma lost in line 1",
         std::string(good).replace(11 + 1622 + 135, 1, "x"),
         {"Ann", "Cid", "Dee"}},
        {"line 1 lost its newline",
         std::string(good).replace(11 + 2 * 1622 - 1, 1, " "),
         {"Ann", "Cid", "Dee"}},
        {"the file cut in line 3", good.substr(0, 11 + 3 * 1622 + 700), {"Ann", "Bob", "Cid"}},
        {"a write cut in line 2, the rest of the old line behind it",
         std::string(good).replace(11 + 2 * 1622, 300, good.substr(11 + 1622, 300)),
         {"Ann", "Bob", "Bob", "Dee"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testbed::write_file(kRecordFile, c.bytes);
        // With the copy of an earlier case gone, the comparison below proves that this load made
        // one.
        unlink(kKeptRecordFile);
        restart();
        size_t mark = Syslog::mark();
        load();
        EXPECT_EQ(names(), c.kept);
        EXPECT_EQ(check_indexes(raw()), "");
        // The last case keeps four contacts: its mixed line is still well formed, so neither a log
        // line nor a kept copy is expected.
        bool damaged = c.kept.size() < 4;
        if (damaged) {
            EXPECT_TRUE(Syslog::wait_for(mark, "damaged: skipped"));
            EXPECT_EQ(testbed::read_file(kKeptRecordFile), c.bytes) << "kept before any write";
        }
        // Written back and loaded again: the same contacts, and no damage.
        write_out();
        if (damaged) {
            EXPECT_EQ(testbed::read_file(kKeptRecordFile), c.bytes) << "and after";
        }
        restart();
        mark = Syslog::mark();
        load();
        EXPECT_EQ(names(), c.kept);
        // That nothing was logged can be judged only once the earlier messages have arrived, hence
        // the sync before the search.
        Syslog::sync();
        EXPECT_TRUE(Syslog::matching(mark, "damaged").empty());
        testbed::write_file(kRecordFile, good);
    }
}

TEST_F(Persistence, AnOlderMinorVersionIsLoadedAndRewrittenWhole) {
    PerdirRecord a = record({"Ann", "Lee"}), b = record({"Bob"}), gone = record({"Gone"});
    a.itemId = 7;
    a.modTime = 1000;
    a.reserved712 = 5;
    // Outside the range of the four phones, 0 to 3, so the 0 expected below can only come from the
    // reset.
    a.defaultPhone = 9;
    b.itemId = 9;
    gone.flags = PERDIR_FLAG_DELETED;
    set_text(a.uid, "UA");
    set_text(b.uid, "UB");
    // Three lines go in and two come out: the deleted contact's line is dropped, because this file
    // is rewritten whole and not line by line in place.
    testbed::write_file(kRecordFile,
                        "v   0,   2\n" + line_of(gone, gone.flags) + line_of(a, 1) + line_of(b, 0));
    load();
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));
    PerdirRecord s = get(7);
    EXPECT_EQ(s.reserved712, 0u) << "loaded as new: reserved word, flags and time reset";
    EXPECT_EQ(s.defaultPhone, 0);
    EXPECT_GT(s.modTime, 1000u);
    write_out();
    std::string now = file();
    EXPECT_EQ(now.size(), 11u + 2 * 1622);
    EXPECT_EQ(now.substr(0, 11), kVersion03);
    EXPECT_EQ(now.substr(11, 1622), line_of(get(7), PERDIR_FLAG_MODIFIED));
    // Loading an older minor version does not count as damage, so no copy is kept.
    EXPECT_FALSE(testbed::file_exists(kKeptRecordFile));
}

TEST_F(Persistence, AFileThatCannotBeLoadedIsKeptBeforeTheFirstChange) {
    PerdirRecord a = record({"Ann"});
    a.itemId = 3;
    struct Case {
        const char *what, *log;
        std::string bytes;
    } cases[] = {
        {"no version line", "has no version line", "V   0,   3\n" + line_of(a, 0)},
        {"another major version", "is of version 1.0", "v   1,   0\n" + line_of(a, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() runs once for both cases, and the first leaves Bob in the directory, so each
        // case needs a new block that has loaded nothing.
        fresh_block();
        testbed::write_file(kRecordFile, c.bytes);
        size_t mark = Syslog::mark();
        load();
        EXPECT_EQ(perdir_get_count_sorted_item(0), 0);
        EXPECT_EQ(testbed::read_file(kKeptRecordFile), c.bytes);
        EXPECT_TRUE(logged(mark,
                           std::string("directory: /etc/perdir_list.rec ") + c.log +
                               ": kept as /etc/perdir_list.rec.bad\n",
                           LOG_ERR));
        EXPECT_EQ(file(), c.bytes) << "untouched until a change";
        uint32_t bob = add({"Bob"});
        write_out();
        // Nothing of the refused file is taken over: the first write replaces it whole, and Ann's
        // line lives on in the kept copy alone.
        EXPECT_EQ(file(), kVersion03 + line_of(get(bob), PERDIR_FLAG_MODIFIED));
        EXPECT_EQ(testbed::read_file(kKeptRecordFile), c.bytes);
    }
}

// A file of n contacts named C000.. on flash, and a restarted block.
void n_on_flash(int n) {
    load();
    for (int i = 0; i < n; ++i) {
        char name[16];
        snprintf(name, sizeof name, "C%03d", i);
        add({name});
    }
    write_out();
    // No step is taken after the restart, so each caller decides how far the load has come when it
    // adds its own contact.
    restart();
}

TEST_F(Persistence, AFlushDuringTheLoadFinishesTheLoadFirst) {
    n_on_flash(30);
    EXPECT_EQ(step(), 50);
    EXPECT_EQ(step(), 50);
    ASSERT_EQ(perdir_get_count_sorted_item(0), 11);
    // X lands in a slot whose line is not read yet, and its id must be none
    // of those lines' either: loading that line would merge it into X.
    uint32_t x = add({"X"});
    EXPECT_GT(x, 30u);
    {
        // The load was begun by step(), and perdir_flush_to_flash() would wait for such a load
        // instead of finishing it, so its two stages are called directly. The braces let go of the
        // block before the perdir_ calls below.
        HeldDirectory block;
        ASSERT_TRUE(finish_load(block.get()));
        EXPECT_TRUE(flush_locked(block.get()));
    }
    EXPECT_EQ(perdir_get_count_sorted_item(0), 31);
    EXPECT_STREQ(get(x).firstName, "X");
    EXPECT_EQ(raw()->markedCount, 0);
    restart();
    load();
    EXPECT_EQ(perdir_get_count_sorted_item(0), 31);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST_F(Persistence, AFlushBeforeTheLoadBeganLoadsTheFile) {
    n_on_flash(20);
    uint32_t x = add({"X"});  // takes slot 0, whose line holds C000
    ASSERT_NE(x, 0u);
    // No step was taken since the restart, so this one call has to read the 20 lines, find X a
    // place besides C000 and write the result.
    EXPECT_EQ(perdir_flush_to_flash(), 0);
    EXPECT_EQ(gDir_get_status(), GDIR_SYNC_IN_STEP);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 21);
    restart();
    load();
    EXPECT_EQ(perdir_get_count_sorted_item(0), 21);
}

TEST_F(Persistence, AFlushWaitsForALoadThatAnotherProcessMakes) {
    n_on_flash(60);
    EXPECT_EQ(step(), 50);  // this test's load is not the library's own
    add({"X"});
    std::atomic<bool> flushed{false};
    // The thread plays the other process: it makes a step about every 20 ms while the load lasts,
    // at eleven lines a step for 60 lines. The flag ends the loop even if the flush gives up
    // early, so join() cannot hang.
    std::thread loader([&] {
        while (!flushed && gDir_get_status() == GDIR_SYNC_LOADING) {
            step();
            usleep(20000);
        }
    });
    EXPECT_EQ(perdir_flush_to_flash(), 0);
    flushed = true;
    loader.join();
    EXPECT_EQ(perdir_get_count_sorted_item(0), 61);
    EXPECT_EQ(raw()->markedCount, 0);
    restart();
    load();
    EXPECT_EQ(perdir_get_count_sorted_item(0), 61);
}

TEST_F(Persistence, AFileThatCannotBeWrittenKeepsItsMarks) {
    load();
    add({"Ann"});
    write_out();
    add({"Bob"});
    unlink(kRecordFile);
    ASSERT_EQ(mkdir(kRecordFile, 0755), 0);  // neither opened nor replaced
    size_t mark = Syslog::mark();
    // Ann was written before, so the one mark left is Bob's, and the failed attempts must not
    // clear it.
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(raw()->markedCount, 1);
    EXPECT_TRUE(Syslog::wait_for(mark, "directory: cannot write /etc/perdir_list.rec"));
    ASSERT_EQ(rmdir(kRecordFile), 0);
    // With the directory gone there is no file at all. Writing just the marked line would lose
    // Ann, who has no mark.
    write_out();
    EXPECT_EQ(raw()->markedCount, 0);
    restart();
    load();
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"})) << "written whole: Ann too";
}

}  // namespace
