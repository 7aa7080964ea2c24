// The call lists in the call-state block and in their files, with the
// call-processing stand-in reading the list-changed notices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_state.h"
#include "testbed/lib/callproc.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/calls/calls_fixture.h"
#include "tests/lib4619/gui/logged.h"

using namespace calls_test;
using testbed::Callproc;
using testbed::Syslog;

namespace {

// Keeps a copy of the entry beside its slot, so what a walk showed can still be checked after the
// walk has ended and the block has changed.
struct Seen {
    int slot;
    CidEntry entry;
};
// The callback gets an int and no context pointer, so the vector to fill reaches it through this
// variable. walk() points it at its own local and sets it back to null before returning. Walks
// must not be nested, since the inner one would leave it null for the outer.
std::vector<Seen> *seen = nullptr;

// Collects what the walk shows; arg, when not 0, is how many it accepts
// before it asks the walk to stop.
int collect(int arg, int /*list*/, const CidEntry *entry, int slot) {
    seen->push_back({slot, *entry});
    // The entry is stored before the limit is tested, so the one that stops the walk is in the
    // result too. With arg 3, sizes 1 and 2 return 1 and size 3 returns 0: three entries seen, two
    // accepted.
    return arg == 0 || seen->size() < static_cast<size_t>(arg) ? 1 : 0;
}

// limit goes to collect as its arg, while filter goes to the library. result, when given, receives
// the iterator's own return, which counts accepted entries and so can be one less than the size of
// the vector.
std::vector<Seen> walk(unsigned list, int filter = 0, int limit = 0, int *result = nullptr) {
    std::vector<Seen> out;
    seen = &out;
    int r = SIG3GUI_iterateCidList(collect, limit, list, filter);
    if (result) *result = r;
    seen = nullptr;
    return out;
}

std::vector<std::string> phones(unsigned list, int filter = 0) {
    std::vector<std::string> out;
    for (const auto &s : walk(list, filter)) out.emplace_back(s.entry.phone);
    return out;
}

std::vector<int> slots(unsigned list) {
    std::vector<int> out;
    for (const auto &s : walk(list)) out.push_back(s.slot);
    return out;
}

// index is a slot number or CID_NEWEST_INDEX. A free slot can be read as well, which is how a test
// looks at what a removal left behind.
CidEntry get(unsigned list, unsigned index) {
    CidEntry e;
    EXPECT_EQ(SIG3GUI_getCidFromCidList(list, &e, index), 1);
    return e;
}

// Gives back the slot the call went into. A refused add also returns 0, the same as slot 0, so
// where the difference matters the count has to be looked at too.
int add(unsigned list, const CidEntry &e) {
    return SIG3GUI_addToCidList(list, &e);
}

// Which lines of a call-log file differ: -1 for the version line, else the
// slot; a change of length shows as -2.
std::set<int> changed_lines(const std::string &before, const std::string &after) {
    // A set folds the many differing bytes of one line into one number. Byte kVersionLen + 2 *
    // kLineLen + 5, for example, gives slot 2. This rests on lines of fixed length; once the
    // length changes, offsets no longer name slots, hence the early return.
    std::set<int> out;
    if (before.size() != after.size()) return {-2};
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            out.insert(i < kVersionLen ? -1 : static_cast<int>((i - kVersionLen) / kLineLen));
    return out;
}

// Sets the flush flag of a list, as the call-processing process does.
void ask_flush(unsigned list) {
    void *address = nullptr;
    int semid = -1;
    // A failed ASSERT returns from this helper alone, so the calling test would go on without the
    // flag being set.
    ASSERT_EQ(getGZELPVarPointer(&address, &semid), 0);
    static_cast<GZELPVar *>(address)->cidLists[list].header.flush = 1;
    releaseGZELPVarPointer(address, &semid);
}

// What of a list its file keeps: the header's chains and count, and each
// slot's stored fields.
std::string stored_view(unsigned list) {
    Raw raw;
    // Ten bytes from offset 8 end just before the flush flag at offset 18, so setting or clearing
    // that flag does not change the view.
    std::string out = raw.bytes(list_at(static_cast<int>(list)) + 8, 10);
    for (int slot = 0; slot < 99; ++slot) {
        // Offsets 114 to 196, 384 to 391 and everything from 410 on are left out, so fields there
        // may differ after a reload without making two views differ.
        size_t e = entry_at(static_cast<int>(list), slot);
        out += raw.bytes(e, 114);        // line to the four values
        out += raw.bytes(e + 197, 179);  // l_phone to s_phone
        out += raw.bytes(e + 376, 8);    // duration, shared value
        out += raw.bytes(e + 392, 18);   // own index to in use
    }
    return out;
}

// callproc is a member, so it is constructed before SetUp makes the block and destroyed after
// TearDown has removed it. gtest builds a new fixture for each test, so no notices carry over.
class CallHistory : public ::testing::Test {
  protected:
    void SetUp() override { fresh_block(); }
    void TearDown() override { remove_block(); }
    Callproc callproc;
};

}  // namespace

TEST_F(CallHistory, AListHoldsNinetyNineCallsNewestFirst) {
    size_t notices = callproc.mark();
    for (int i = 0; i < 99; ++i) {
        ASSERT_EQ(add(1, call("555" + std::to_string(1000 + i))), i) << "free slots in order";
        ASSERT_EQ(SIG3GUI_getCountFromCidList(1), i + 1) << "after add " << i + 1;
    }
    // With all 99 slots taken, 5551000 in slot 0 gives way. The count stays at 99 and the walk now
    // runs from 5551099 down to 5551001.
    int recycled = add(1, call("5551099"));
    EXPECT_EQ(recycled, 0) << "the hundredth call takes the oldest call's slot";
    EXPECT_EQ(SIG3GUI_getCountFromCidList(1), 99);
    auto got = phones(1);
    ASSERT_EQ(got.size(), 99u);
    for (int i = 0; i < 99; ++i) EXPECT_EQ(got[i], "555" + std::to_string(1099 - i)) << i;
    EXPECT_STREQ(get(1, CID_NEWEST_INDEX).phone, "5551099");
    EXPECT_EQ(get(1, CID_NEWEST_INDEX).slotIndex, 0);
    // The 99 plain adds and the recycling one make 100 notices, so replacing the oldest call is
    // announced like any other add.
    EXPECT_TRUE(callproc.wait_frames(notices, 100));

    // And so they come back from the file.
    remove_block();
    // With the block gone, the calls can come from the files alone. The chain now starts in slot 0
    // and goes on from 98 down to 1, so the order has to come from the stored links and not from
    // the slot numbers.
    ASSERT_EQ(initGZELPVarStruct(), 1);
    EXPECT_EQ(phones(1), got);
    EXPECT_EQ(SIG3GUI_getCountFromCidList(1), 99);
}

TEST_F(CallHistory, ListChangedNoticeBytes) {
    size_t mark = callproc.mark();
    ASSERT_EQ(add(2, call("5550100")), 0);
    ASSERT_EQ(add(0, call("5550101")), 0);
    ASSERT_TRUE(callproc.wait_frames(mark, 2));
    auto frames = callproc.frames(mark);
    // Takes the value's bytes as they lie in memory, which is little-endian order on a
    // little-endian machine only.
    auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    EXPECT_EQ(frames[0].fifo, "/var/tmp/skcpque");
    // Three 4-byte words and 80 zero bytes, 92 in all. 0x20017 is 2 * 0x10000 + 23, and the frame
    // for list 0 has plain 23 in the same two places, so the two frames differ by the list number
    // in the upper half of those words.
    EXPECT_EQ(frames[0].bytes, le32(0x20017) + le32(21) + le32(0x20017) + std::string(80, '\0'));
    EXPECT_EQ(frames[1].bytes, le32(23) + le32(21) + le32(23) + std::string(80, '\0'));
}

TEST_F(CallHistory, ANumberWithAStaleLampSendsNoNotice) {
    ASSERT_GE(add(0, call("5550100")), 0);
    ASSERT_EQ(SIG3GUI_resetBlfStale(0, 1), 0);
    // The first add sent a notice of its own. It has to be out of the way before the mark is
    // taken, or it would count against the zero frames expected below.
    callproc.sync();
    size_t mark = callproc.mark();
    int slot = add(0, call("5550100"));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(get(0, static_cast<unsigned>(slot)).blfStale, 1) << "taken from the earlier entry";
    // An empty frame list proves something only once the reader has caught up, so the sync comes
    // before the count.
    callproc.sync();
    EXPECT_EQ(callproc.frames(mark).size(), 0u);
    ASSERT_GE(add(0, call("5550200")), 0);
    EXPECT_TRUE(callproc.wait_frames(mark, 1)) << "another number is news";
    EXPECT_EQ(SIG3GUI_resetBlfStale(4, 1), -1);
}

TEST_F(CallHistory, AddingWithNoCallProcessingReaderStillAdds) {
    callproc.quit();
    size_t logs = Syslog::mark();
    EXPECT_EQ(add(0, call("5550100")), 0);
    // The 0 returned above could also mean a refused add; the count of 1 shows that the call
    // really went into slot 0.
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 1);
    EXPECT_TRUE(Syslog::wait_for(logs, "open \"/var/tmp/skcpque\" err:"));
}

// The ids expected here are counter * 16 + list number. The first two numbers of list 0 get 0 and
// 16, those of list 2 get 2 and 18. A number already in the list takes over the id of its earlier
// call, but lists do not share ids: 5550100 has 0 in list 0 and 2 in list 2.
TEST_F(CallHistory, TransactionIdsGroupTheCallsOfOneNumber) {
    CidEntry first = call("5550100");
    first.transValue = 77;  // the library decides these for a new number
    first.blfStale = 0;
    ASSERT_EQ(add(0, first), 0);
    ASSERT_EQ(add(0, call("5550200")), 1);
    CidEntry again = call("5550100");
    // This 5 must not survive the add: the entry takes the earlier call's transValue, which is 0,
    // together with its id.
    again.transValue = 5;
    ASSERT_EQ(add(0, again), 2);
    EXPECT_EQ(get(0, 0).transId, 0) << "list 0, counter 0";
    EXPECT_EQ(get(0, 0).transValue, 0);
    EXPECT_EQ(get(0, 1).transId, 16);
    EXPECT_EQ(get(0, 2).transId, 0) << "the number's earlier call";
    EXPECT_EQ(get(0, 2).transValue, 0) << "copied with the id";

    // The walk goes from the newest call back, so the first of a transaction is its latest call.
    // Slot 2 stands for 5550100, and slot 0 with the same id is passed over.
    EXPECT_EQ(phones(0, CID_FILTER_FIRST_OF_TRANSACTION),
              (std::vector<std::string>{"5550100", "5550200"}));
    EXPECT_EQ(slots(0), (std::vector<int>{2, 1, 0}));

    ASSERT_EQ(add(2, call("5550100")), 0);
    ASSERT_EQ(add(2, call("5550300")), 1);
    EXPECT_EQ(get(2, 0).transId, 2);
    EXPECT_EQ(get(2, 1).transId, 18);

    CidEntry intercom = call("5550100");
    intercom.transId = 0x1234;
    ASSERT_EQ(add(3, intercom), 0);
    ASSERT_EQ(add(3, intercom), 1);
    EXPECT_EQ(get(3, 0).transId, 0x1234) << "intercom calls keep what they came with";
    EXPECT_EQ(get(3, 1).transId, 0x1234);

    // A clear starts the list's numbering again.
    ASSERT_EQ(SIG3GUI_clearCidList(0), 0);
    // Had the counter gone on after the ids 0 and 16, this call would have got 32.
    ASSERT_EQ(add(0, call("5550900")), 0);
    EXPECT_EQ(get(0, 0).transId, 0);
}

TEST_F(CallHistory, ACallAddedByAnotherProcessGetsAnIdOfItsOwn) {
    ASSERT_EQ(add(0, call("5550100")), 0);
    ASSERT_EQ(add(0, call("5550200")), 1);
    // A process that did not load the lists counts from 0 again.
    auto other = testbed::Child::spawn({testbed::program("call-client"), "add", "0", "5550300"});
    // The child has to finish its add before slot 2 can be read here.
    ASSERT_EQ(other.wait(), 0);
    // Counters 0 and 1 would give 0 and 16, which calls of this list already hold, so the id
    // becomes 2 * 16 + 0. Reusing a taken id would tie two numbers into one transaction, and the
    // filter below would hide one of them.
    EXPECT_EQ(get(0, 2).transId, 32);
    EXPECT_EQ(phones(0, CID_FILTER_FIRST_OF_TRANSACTION),
              (std::vector<std::string>{"5550300", "5550200", "5550100"}));
}

TEST_F(CallHistory, IterationFiltersAndStops) {
    int lines[] = {1, 2, 1, 3, 2};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(add(0, call("555010" + std::to_string(i), "", lines[i])), i);
    EXPECT_EQ(phones(0, 2), (std::vector<std::string>{"5550104", "5550101"}));
    // 0x13 with its upper bits masked off is 3, so the extra bit does not change which line is
    // picked.
    EXPECT_EQ(phones(0, 0x10 | 3), (std::vector<std::string>{"5550103"})) << "the low 4 bits";
    // This call shares number, line and transaction with slot 1. With both filters set, slot 5 is
    // shown, slot 4 follows, and slot 1 is dropped as a repeat.
    ASSERT_EQ(add(0, call("5550101", "", 2)), 5);
    EXPECT_EQ(phones(0, 2 | CID_FILTER_FIRST_OF_TRANSACTION),
              (std::vector<std::string>{"5550101", "5550104"}));

    int result = -1;
    auto got = walk(0, 0, 3, &result);
    EXPECT_EQ(got.size(), 3u) << "the third call returned 0 and ended the walk";
    EXPECT_EQ(result, 2) << "the calls that returned non-zero";
    // Neither this walk nor the next may reach the callback: here there is none, and in the next
    // one collect would find seen null.
    EXPECT_EQ(SIG3GUI_iterateCidList(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(SIG3GUI_iterateCidList(collect, 0, 4, 0), 0);
}

TEST_F(CallHistory, Removing) {
    ASSERT_EQ(add(0, call("A")), 0);
    ASSERT_EQ(add(0, call("B")), 1);
    ASSERT_EQ(add(0, call("C")), 2);
    ASSERT_EQ(add(0, call("D")), 3);
    CidEntry removed;
    // The middle entry: its follower moves into its slot, the follower's slot is freed.
    EXPECT_EQ(SIG3GUI_removeFromCidList(0, &removed, 1), 0);
    EXPECT_STREQ(removed.phone, "B");
    EXPECT_EQ(phones(0), (std::vector<std::string>{"D", "C", "A"}));
    EXPECT_EQ(slots(0), (std::vector<int>{3, 2, 1}));
    // The moved entry must carry the number of its new slot, not the 0 it had before.
    EXPECT_EQ(get(0, 1).slotIndex, 1);
    EXPECT_EQ(get(0, 0).inUse, 0);
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 3);

    // The newest.
    EXPECT_EQ(SIG3GUI_removeFromCidList(0, &removed, CID_NEWEST_INDEX), 2);
    EXPECT_STREQ(removed.phone, "D");
    EXPECT_EQ(phones(0), (std::vector<std::string>{"C", "A"}));
    // The oldest: cut from its predecessor, its own slot freed.
    EXPECT_EQ(SIG3GUI_removeFromCidList(0, nullptr, 1), 1);
    EXPECT_EQ(phones(0), (std::vector<std::string>{"C"}));
    EXPECT_EQ(get(0, CID_NEWEST_INDEX).next, -1);

    // Slot 0 exists but is free by now, and 99 is one past the last slot. 0xFFFFFFFF must not pass
    // for the newest marker: C is still in the list and would be removed.
    struct Bad {
        unsigned list, index;
        const char *log;
    } bad[] = {{0, 0, "CID:: releasing an none active cid\n"},
               {0, 99, "CID::remove -- no entry\n"},
               {0, 0xFFFFFFFFu, "CID::remove -- no entry\n"}};
    for (const auto &b : bad) {
        size_t logs = Syslog::mark();
        // The buffer is filled with a pattern first, so the zeros checked below can only have been
        // written by the call.
        memset(&removed, 0x5a, sizeof removed);
        EXPECT_EQ(SIG3GUI_removeFromCidList(b.list, &removed, b.index), -1) << b.index;
        EXPECT_TRUE(logged(logs, b.log, LOG_ERR)) << b.index;
        EXPECT_EQ(removed.inUse, 0) << "zeros when nothing was removed";
        EXPECT_EQ(removed.phone[0], '\0');
    }
    EXPECT_EQ(SIG3GUI_removeFromCidList(4, nullptr, 0), -1);

    // C has been in slot 3 since the newest was removed, which is why 3 comes back.
    EXPECT_EQ(SIG3GUI_removeFromCidList(0, nullptr, CID_NEWEST_INDEX), 3);
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 0);
    size_t logs = Syslog::mark();
    EXPECT_EQ(SIG3GUI_removeFromCidList(0, nullptr, CID_NEWEST_INDEX), -1) << "an empty list";
    EXPECT_TRUE(logged(logs, "CID::remove -- no entry\n", LOG_ERR));
}

TEST_F(CallHistory, ReplacingTheNewest) {
    CidEntry first = call("5550100");
    EXPECT_EQ(SIG3GUI_replaceLastInCidList(1, &first, 0), 0) << "an empty list gets it added";
    EXPECT_EQ(SIG3GUI_getCountFromCidList(1), 1);
    ASSERT_EQ(add(1, call("5550200")), 1);
    CidEntry update = get(1, CID_NEWEST_INDEX);
    set_text(update.name, "Renamed");
    // next, slotIndex and inUse belong to the list, and a caller's values for them are not taken
    // over. A stored link of 42 would cut 5550100 off the chain. transId is taken as given, so a
    // caller has to hand in the id the entry should keep.
    update.next = 42;
    update.slotIndex = 60;
    update.inUse = 0;
    update.transId = 999;
    EXPECT_EQ(SIG3GUI_replaceLastInCidList(1, &update, 0), 1);
    CidEntry now = get(1, CID_NEWEST_INDEX);
    EXPECT_STREQ(now.name, "Renamed");
    EXPECT_EQ(now.next, 0) << "the chain link stays";
    EXPECT_EQ(now.slotIndex, 1);
    EXPECT_EQ(now.inUse, 1);
    EXPECT_EQ(now.transId, 999) << "not recomputed";
    EXPECT_EQ(phones(1), (std::vector<std::string>{"5550200", "5550100"}));

    size_t logs = Syslog::mark();
    EXPECT_EQ(SIG3GUI_replaceLastInCidList(1, nullptr, 0), -1);
    EXPECT_TRUE(logged(logs, "CID::replaceLast null new id\n", LOG_ERR));
    EXPECT_EQ(SIG3GUI_replaceLastInCidList(4, &update, 0), -1);
}

TEST_F(CallHistory, ClearingAListOrOneLine) {
    int lines[] = {1, 2, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(add(0, call("555010" + std::to_string(i), "", lines[i])), i);
    ASSERT_EQ(add(1, call("5550900")), 0);
    std::string files[4];
    for (int n = 0; n < 4; ++n) files[n] = file(kLogs[n]);
    Raw raw;
    std::string lists = raw.bytes(kListsAt, 4 * kListBytes);
    // The two clearing calls report differently: clearCidList gives 0 when done and -1 for a bad
    // list, clearCidLineList gives 1 when done and 0 for a bad list.
    EXPECT_EQ(SIG3GUI_clearCidList(4), -1);
    EXPECT_EQ(SIG3GUI_clearCidLineList(4, 0), 0);
    EXPECT_EQ(raw.bytes(kListsAt, 4 * kListBytes), lists) << "a bad list changes nothing";
    for (int n = 0; n < 4; ++n) EXPECT_EQ(file(kLogs[n]), files[n]);

    EXPECT_EQ(SIG3GUI_clearCidLineList(0, 2), 1);
    EXPECT_EQ(phones(0), (std::vector<std::string>{"5550104", "5550102", "5550100"}));
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 3);
    std::string rewritten = file(kLogs[0]);
    EXPECT_EQ(rewritten.size(), kFileSize);
    // The file says the same as the block: reloading changes nothing.
    std::string view = stored_view(0);
    // The view was read from the block, so it had to be taken before the block goes.
    remove_block();
    ASSERT_EQ(initGZELPVarStruct(), 1);
    EXPECT_EQ(stored_view(0), view);
    EXPECT_EQ(file(kLogs[0]), rewritten);

    EXPECT_EQ(SIG3GUI_clearCidLineList(0, 0), 1) << "line 0 clears the list";
    EXPECT_TRUE(phones(0).empty());
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 0);
    // Equality with the file of list 2, which got no calls, means that the free slots are back in
    // slot order and hold no remains of the old calls.
    EXPECT_EQ(file(kLogs[0]), file(kLogs[2])) << "as empty as a list never used";
    EXPECT_EQ(SIG3GUI_clearCidList(1), 0);
    EXPECT_EQ(file(kLogs[1]), file(kLogs[2]));
}

TEST_F(CallHistory, TheDurationUpdateChangesMemoryOnly) {
    ASSERT_EQ(add(2, call("5550100")), 0);
    ASSERT_EQ(add(2, call("5550200")), 1);
    ASSERT_EQ(add(2, call("5550100")), 2);
    std::string before = file(kLogs[2]);

    // The same number with another cpText is another call. The 555 must turn up nowhere, yet the
    // update still returns 0, so the return does not tell whether an entry matched.
    CidEntry other = call("5550100");
    set_text(other.cpText, "another call");
    other.duration = 555;
    EXPECT_EQ(SIG3GUI_updateDurationCidList(2, &other), 0);
    CidEntry ended = call("5550100");
    ended.duration = 4321;
    EXPECT_EQ(SIG3GUI_updateDurationCidList(2, &ended), 0);
    EXPECT_EQ(get(2, 2).duration, 4321) << "the newest entry of the call";
    EXPECT_EQ(get(2, 0).duration, 30);
    EXPECT_EQ(get(2, 1).duration, 30) << "another number";
    EXPECT_EQ(file(kLogs[2]), before) << "the file is not written";

    // The new duration reaches the file only after the flag is set and the lists are flushed.
    ask_flush(2);
    EXPECT_EQ(SIG3GUI_updateCidListToFlash(), 0);
    EXPECT_NE(file(kLogs[2]).find(",4321,"), std::string::npos);
}

TEST_F(CallHistory, FlushAndReloadGiveIdenticalLists) {
    for (int i = 0; i < 12; ++i) {
        // Twelve calls over four numbers and three lines, so ids and lines repeat. The name holds
        // the file's separator and a backslash, and a_name fills its 39 characters to the last.
        CidEntry e = call("555020" + std::to_string(i % 4),
                          "Name, with \\ and , " + std::to_string(i), 1 + i % 3);
        set_text(e.a_name, std::string(39, 'a' + i));
        e.duration = i * 100;
        e.callValues[1] = static_cast<uint8_t>(i);
        for (unsigned list = 0; list < 4; ++list) ASSERT_GE(add(list, e), 0);
    }
    // The removals make the in-use and free chains of lists 1 and 3 differ from plain slot order,
    // so the reload has to follow the stored links.
    ASSERT_GE(SIG3GUI_removeFromCidList(1, nullptr, 5), 0);
    ASSERT_GE(SIG3GUI_removeFromCidList(3, nullptr, CID_NEWEST_INDEX), 0);
    for (unsigned list = 0; list < 4; ++list) ask_flush(list);
    EXPECT_EQ(SIG3GUI_updateCidListToFlash(), 0);
    Raw raw;
    std::string views[4], files[4];
    for (unsigned list = 0; list < 4; ++list) {
        EXPECT_EQ(*raw.at(list_at(static_cast<int>(list)) + 18), 0) << "flush flag cleared";
        views[list] = stored_view(list);
        files[list] = file(kLogs[list]);
    }
    remove_block();
    ASSERT_EQ(initGZELPVarStruct(), 1);
    for (unsigned list = 0; list < 4; ++list) {
        EXPECT_EQ(stored_view(list), views[list]) << list;
        EXPECT_EQ(file(kLogs[list]), files[list]) << list << ": an accepted file is left as it is";
    }
    EXPECT_EQ(SIG3GUI_getCountFromCidList(1), 11);
    EXPECT_EQ(SIG3GUI_getCountFromCidList(3), 11);
    // The names were cut to their width and escaped, and read back whole.
    EXPECT_STREQ(get(0, 11).name, "Name, with \\ and , 11");
}

TEST_F(CallHistory, AddRemoveAndReplaceRewriteOnlyTheirLines) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(add(0, call("555010" + std::to_string(i))), i);
    // Written where it stands: the same file, and a change made in memory
    // alone (no flush asked for) stays out of it.
    auto inode = [] {
        struct stat st {};
        stat(kLogs[0], &st);
        return st.st_ino;
    };
    // The inode number stays the same while the file is written in place and changes once a new
    // file is put in its stead.
    ino_t in_place = inode();
    {
        Raw raw;
        // The length 12 takes in the terminating NUL. Slot 3 now differs from its line in the
        // file, which would show as a changed line if an add wrote more than it touched.
        raw.put(entry_at(0, 3) + 70, std::string("Memory only", 12));
    }
    std::string before = file(kLogs[0]);
    ASSERT_EQ(add(0, call("5550104")), 4);
    std::string after = file(kLogs[0]);
    // The head and the free head move, so the version line changes along with slot 4. The older
    // entries keep their links, and slot 3 stays out.
    EXPECT_EQ(changed_lines(before, after), (std::set<int>{-1, 4}));

    before = after;
    // The chain is 4, 3, 2, 1, 0. Slot 3 still links to slot 2 after the move, so its line need
    // not change; the version line does, since slot 1 is now the first free one.
    ASSERT_EQ(SIG3GUI_removeFromCidList(0, nullptr, 2), 1);  // slot 1 moves into slot 2
    after = file(kLogs[0]);
    EXPECT_EQ(changed_lines(before, after), (std::set<int>{-1, 1, 2}));

    before = after;
    ASSERT_EQ(SIG3GUI_removeFromCidList(0, nullptr, 0),
              0);  // the oldest: slot 2 now ends the chain
    after = file(kLogs[0]);
    EXPECT_EQ(changed_lines(before, after), (std::set<int>{-1, 0, 2}));

    before = after;
    CidEntry e = get(0, CID_NEWEST_INDEX);
    e.duration = 99;
    // The newest entry keeps its slot and its link, so head and free head stay as they were.
    ASSERT_EQ(SIG3GUI_replaceLastInCidList(0, &e, 0), 4);
    after = file(kLogs[0]);
    EXPECT_EQ(changed_lines(before, after), (std::set<int>{4}))
        << "the version line is written again with what it held";
    EXPECT_EQ(inode(), in_place);

    // A pending flush makes the next change write the whole file, so what
    // the flush was for is not left behind.
    ask_flush(0);
    before = file(kLogs[0]);
    ASSERT_EQ(add(0, call("5550105")), 0) << "the slot freed last";
    // Slot 0 is the new call, and slot 3 shows up because the text put in memory earlier is
    // written out at last.
    EXPECT_EQ(changed_lines(before, file(kLogs[0])), (std::set<int>{-1, 0, 3}));
    EXPECT_NE(inode(), in_place) << "replaced whole";
    EXPECT_NE(file(kLogs[0]).find("Memory only"), std::string::npos);
}

TEST_F(CallHistory, AFileThatCannotBeWrittenLeavesTheChangeInMemory) {
    unlink(kLogs[1]);
    // A directory under the log's name makes writing the file fail.
    ASSERT_EQ(mkdir(kLogs[1], 0755), 0);
    size_t logs = Syslog::mark();
    EXPECT_EQ(add(1, call("5550100")), 0);
    EXPECT_EQ(phones(1), (std::vector<std::string>{"5550100"}));
    EXPECT_TRUE(Syslog::wait_for(logs, "CID::write /etc/placedcalls.log failed: "));
    // unlink does not take away a directory, so the test removes it itself.
    rmdir(kLogs[1]);
}

TEST_F(CallHistory, TakingTheOnlyEntryOfAListWithNoFreeSlotReplacesIt) {
    // A list whose free chain was lost: one entry and nothing free.
    ASSERT_EQ(add(0, call("5550100")), 0);
    void *address = nullptr;
    int semid = -1;
    ASSERT_EQ(getGZELPVarPointer(&address, &semid), 0);
    CidListHeader *header = &static_cast<GZELPVar *>(address)->cidLists[0].header;
    // Slot 0 is now both the newest and the oldest entry. The add has to reuse it, and linking the
    // new call to the old head would make slot 0 point to itself.
    header->freeHead = -1;
    CidEntry e = call("5550200");
    int slot = SIG3GUI_addCidEntry(0, header, &e);
    // header points into the block, so its fields are copied out before the pointer is released.
    int head = header->head, count = header->count;
    EXPECT_EQ(SIG3GUI_getFreeCidIndex(0, nullptr), -1);
    EXPECT_EQ(SIG3GUI_addCidEntry(0, nullptr, &e), -1);
    releaseGZELPVarPointer(address, &semid);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(head, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(get(0, 0).next, -1) << "not linked to itself";
    EXPECT_EQ(phones(0), (std::vector<std::string>{"5550200"}));
}

TEST_F(CallHistory, BadListsAndAMissingBlock) {
    CidEntry e = call("5550100");
    CidEntry dst;
    size_t logs = Syslog::mark();
    // The refusals do not share one value: most of these calls give 0, but addCidEntry gives -1.
    // For an add, 0 is also a valid slot.
    EXPECT_EQ(SIG3GUI_addToCidList(4, &e), 0);
    EXPECT_EQ(SIG3GUI_addToCidList(0, nullptr), 0);
    EXPECT_EQ(SIG3GUI_getCidFromCidList(4, &dst, 0), 0);
    EXPECT_TRUE(logged(logs, "CID::Invalid CLOG_ID 4\n", LOG_ERR));
    EXPECT_EQ(SIG3GUI_getCidFromCidList(0, &dst, 99), 0);
    EXPECT_EQ(SIG3GUI_getCountFromCidList(4), 0);
    EXPECT_EQ(SIG3GUI_updateDurationCidList(4, &e), 0);
    EXPECT_EQ(SIG3GUI_addCidEntry(4, nullptr, &e), -1);

    remove_block();
    memset(&dst, 0x5a, sizeof dst);
    // Without a block, adding, removing and clearing return 0, while replacing and flushing return
    // -1. A 0 from a removal can therefore mean a missing block as well as a freed slot 0.
    EXPECT_EQ(SIG3GUI_addToCidList(0, &e), 0);
    EXPECT_EQ(SIG3GUI_removeFromCidList(0, nullptr, 0), 0);
    EXPECT_EQ(SIG3GUI_replaceLastInCidList(0, &e, 0), -1);
    EXPECT_EQ(SIG3GUI_clearCidList(0), 0);
    EXPECT_EQ(SIG3GUI_clearCidLineList(0, 1), 0);
    EXPECT_EQ(SIG3GUI_getCidFromCidList(0, &dst, 0), 0);
    EXPECT_EQ(dst.phone[0], '\0') << "zero-filled first";
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 0);
    EXPECT_EQ(SIG3GUI_iterateCidList(collect, 0, 0, 0), 0);
    EXPECT_EQ(SIG3GUI_updateDurationCidList(0, &e), 0);
    // A missing block gives 0 here, whereas a bad list number gives -1.
    EXPECT_EQ(SIG3GUI_resetBlfStale(0, 1), 0);
    EXPECT_EQ(SIG3GUI_updateCidListToFlash(), -1);
}
