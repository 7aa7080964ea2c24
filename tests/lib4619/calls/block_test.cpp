// The call-state block across processes: the creator and reset, every
// accessor against the raw bytes at the layout's offsets, the bounds of the
// indexed accessors, the reboot-code file, and the packet classifiers as the
// wireless library stand-in traced them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib4619/calls/call_state.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/wlan_stub.h"
#include "tests/lib4619/calls/calls_fixture.h"
#include "tests/lib4619/gui/logged.h"

using namespace calls_test;
using testbed::Child;

namespace {

// The block and its semaphore belong to the system, not to a process, and would outlive a test.
// Each test starts on a fresh block and removes it at the end. Several tests also remove it
// themselves to see the failure values, so remove_block has to cope with nothing being there. Two
// runs at once on one machine would disturb each other.
class CallStateBlock : public ::testing::Test {
  protected:
    void SetUp() override { fresh_block(); }
    void TearDown() override { remove_block(); }
};

// Takes exactly n bytes, NULs included, where a plain conversion would stop at the first one. The
// tests use it to see the byte just behind what a getter wrote.
std::string fixed(const char *p, size_t n) {
    return std::string(p, n);
}

}  // namespace

TEST_F(CallStateBlock, CreatorMakesAZeroBlockWithEmptyLists) {
    Raw raw;
    ASSERT_TRUE(raw);
    // The zero check leaves out only the four lists, which have their own starting values.
    // list_at(4) is the end of the fourth list, so the second check runs from there to the end of
    // the block.
    EXPECT_EQ(raw.bytes(0, kListsAt), std::string(kListsAt, '\0'));
    EXPECT_EQ(raw.bytes(list_at(4), kBlockSize - list_at(4)),
              std::string(kBlockSize - list_at(4), '\0'));
    for (int list = 0; list < 4; ++list) {
        size_t h = list_at(list);
        EXPECT_EQ(raw.i32(h), 6) << "the file was written, which sets the version";
        EXPECT_EQ(raw.i32(h + 4), 1);
        // -1 is the end mark of a chain: no entry is in use, and the free chain starts at slot 0.
        EXPECT_EQ(raw.i32(h + 8), -1) << "head";
        EXPECT_EQ(raw.i32(h + 12), 0) << "free";
        EXPECT_EQ(*raw.at(h + 16), 98);
        EXPECT_EQ(*raw.at(h + 17), 0) << "count";
        for (int slot = 0; slot < 99; ++slot) {
            size_t e = entry_at(list, slot);
            ASSERT_EQ(raw.i32(e), -1) << "line of slot " << slot;
            ASSERT_EQ(raw.i32(e + 392), slot);
            // The free chain runs through all slots in order: 0 points to 1, 97 points to 98, and
            // 98 ends it with -1. A slot left out of this chain could never be handed out.
            ASSERT_EQ(raw.i32(e + 396), slot == 98 ? -1 : slot + 1);
            ASSERT_EQ(raw.i32(e + 400), -1);
            ASSERT_EQ(raw.i32(e + 404), -1);
            ASSERT_EQ(raw.u16(e + 408), 0);
        }
        struct stat st;
        ASSERT_EQ(stat(kLogs[list], &st), 0) << kLogs[list];
        EXPECT_EQ(st.st_size, static_cast<off_t>(kFileSize));
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    // 1 means that nobody holds the block. A creator that left it at 0 would block every later
    // accessor.
    EXPECT_EQ(sem_value(), 1);
}

TEST_F(CallStateBlock, AnExistingBlockIsKeptWithItsHistory) {
    {
        Raw raw;
        raw.put32(0, 7);
        // The length of 5 takes in the NUL, so the text can be read back as a C string.
        raw.put(entry_at(0, 0) + 70, std::string("kept", 5));
    }
    // With the files gone, a creator that wrote or reloaded the lists would have to make them
    // again, which the last check would notice.
    remove_logs();
    // A second process makes the call, as a program started later would. It returns 1 and leaves
    // the values in place, so a restart does not lose the call state.
    auto again = Child::fork([] { return initGZELPVarStruct(); });
    EXPECT_EQ(again.wait(), 1);
    Raw raw;
    EXPECT_EQ(raw.i32(0), 7);
    EXPECT_STREQ(reinterpret_cast<const char *>(raw.at(entry_at(0, 0) + 70)), "kept");
    EXPECT_FALSE(testbed::file_exists(kLogs[0])) << "the history is not reloaded";
}

TEST_F(CallStateBlock, TheRemainsOfAFailedCreationAreReplaced) {
    remove_block();
    // What a creator that died before making the semaphore leaves: the
    // segment, with bytes in it, and no semaphore set.
    int stale = shmget(kKey, kBlockSize, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(stale, 0);
    void *p = shmat(stale, nullptr, 0);
    // A non-zero pattern, so that taking over the old segment would show in the values read below.
    memset(p, 0x5a, kBlockSize);
    // A removed segment lasts until its last user detaches, so the test must not stay attached to
    // it.
    shmdt(p);
    EXPECT_EQ(initGZELPVarStruct(), 1);
    // With size 0 and no flags this only looks up the segment now behind the key. A different id
    // proves a replacement, not a clearing in place.
    EXPECT_NE(shmget(kKey, 0, 0), stale) << "the remains were removed";
    Raw raw;
    EXPECT_EQ(raw.i32(0), 0) << "a new, zero-filled block";
    EXPECT_EQ(getCurrentCallState(), 2);
    EXPECT_EQ(sem_value(), 1);
}

TEST_F(CallStateBlock, SingleValuesSitAtTheirOffsets) {
    struct Case {
        const char *name;
        std::function<int()> get;
        std::function<int(int)> set;
        size_t offset;
        // What the getter returns when the block is missing. It differs: the call state falls back
        // to 2, the idle state, while message waiting and the Unicode flag give -1.
        int failure;
    } cases[] = {
        {"call state", getCurrentCallState, setCurrentCallState, 0, 2},
        {"security mode", getCurrentCallSecurityMode, setCurrentCallSecurityMode, 4, 0},
        {"registration", SIG3_getRegisterOk, SIG3_setRegisterOk, 166444, 0},
        {"basic view", getBasicView, setBasicView, 166512, 0},
        {"message waiting", getMessageWaiting, setMessageWaiting, 166920, -1},
        {"call forward all", getCFwdAll, setCFwdAll, 166924, 0},
        {"Unicode flag", getUnicodeZQ, setUnicodeZQ, 167096, -1},
    };
    int value = 0x01020304;
    for (const auto &c : cases) {
        // Each case gets a value of its own, the first 0x01020305, so an accessor that works on a
        // neighbour's offset does not find its number there by chance. The four differing bytes
        // also show a value stored too narrow.
        ++value;
        ASSERT_EQ(c.set(value), 0) << c.name;
        Raw raw;
        EXPECT_EQ(raw.i32(c.offset), value) << c.name;
        EXPECT_EQ(c.get(), value) << c.name;
        // Negative values are stored like any other. A stored -1 therefore cannot be told from a
        // missing block where -1 is the failure value.
        ASSERT_EQ(c.set(-7), 0);
        EXPECT_EQ(c.get(), -7) << c.name;
    }
    ASSERT_EQ(setCurrentCallState(0), 0);
    // A new block is all zeros, so without this rule it would report a state 0 before the first
    // call to the setter.
    EXPECT_EQ(getCurrentCallState(), 2) << "a stored 0 reads as idle";

    remove_block();
    for (const auto &c : cases) {
        EXPECT_EQ(c.get(), c.failure) << c.name << " without the block";
        EXPECT_EQ(c.set(1), -1) << c.name << " without the block";
    }
}

TEST_F(CallStateBlock, DateAndTimeTemplates) {
    ASSERT_EQ(SIG3GUI_setDateTemplate("DD/MM/YYYY hh:mm:ss"), 0);  // 19 characters
    ASSERT_EQ(SIG3GUI_setTimeTemplate("hh:mm"), 0);
    Raw raw;
    // The field is 17 bytes: 16 characters and a NUL. The 19 characters are cut before ":ss", and
    // the time template begins right behind, at 8 + 17 = 25.
    EXPECT_EQ(raw.bytes(8, 17), std::string("DD/MM/YYYY hh:mm\0", 17));
    EXPECT_EQ(raw.bytes(25, 6), std::string("hh:mm\0", 6));

    char dst[20];
    memset(dst, 'x', sizeof dst);
    ASSERT_EQ(SIG3GUI_getDateTemplate(dst), 1);
    // The getter writes 16 bytes whatever the length, so a caller that wants a C string needs a
    // 17th byte and has to set it to 0 itself.
    EXPECT_EQ(fixed(dst, 17), "DD/MM/YYYY hh:mmx") << "16 bytes, no NUL after 16 characters";
    memset(dst, 'x', sizeof dst);
    ASSERT_EQ(SIG3GUI_getTimeTemplate(dst), 1);
    EXPECT_EQ(fixed(dst, 17), std::string("hh:mm", 5) + std::string(11, '\0') + "x");

    // A template that lost its NUL is still read as its own 16 bytes.
    raw.put(8, std::string(17, 'D'));
    // The 17 D's have overwritten the NUL at offset 24. A read that looked for one would run on
    // into "hh:mm" at 25.
    memset(dst, 'x', sizeof dst);
    ASSERT_EQ(SIG3GUI_getDateTemplate(dst), 1);
    EXPECT_EQ(fixed(dst, 17), std::string(16, 'D') + "x");

    EXPECT_EQ(SIG3GUI_getDateTemplate(nullptr), 0);
    EXPECT_EQ(SIG3GUI_setTimeTemplate(nullptr), -1);
    EXPECT_EQ(raw.bytes(25, 6), std::string("hh:mm\0", 6)) << "NULL stores nothing";

    remove_block();
    memset(dst, 'x', sizeof dst);
    EXPECT_EQ(SIG3GUI_getTimeTemplate(dst), 0);
    // Without the block the result is 0, but the 16 bytes are still cleared, so the caller does
    // not print old contents of its buffer.
    EXPECT_EQ(fixed(dst, 17), std::string(16, '\0') + "x");
    EXPECT_EQ(SIG3GUI_setDateTemplate("d"), -1);
}

TEST_F(CallStateBlock, LineNumbersAndTheirBounds) {
    // 24 characters fill a number field exactly, the case in which no room is left for a NUL.
    std::string full(24, '9');
    ASSERT_EQ(setPrimaryLineNumber(full.c_str(), "Reception desk"), 0);
    ASSERT_EQ(setMultiLineNumber(0, "5001"), 0);
    ASSERT_EQ(setMultiLineNumber(5, (full + "overflow").c_str()), 0);
    ASSERT_EQ(setMultiLineButtonDef(5, 0x55), 0);
    Raw raw;
    EXPECT_EQ(raw.bytes(166448, 24), full) << "a full number has no NUL";
    EXPECT_EQ(raw.bytes(166472, 15), std::string("Reception desk\0", 15));
    EXPECT_EQ(raw.bytes(166928, 24), std::string("5001") + std::string(20, '\0'));
    EXPECT_EQ(raw.bytes(166928 + 5 * 24, 24), full);
    EXPECT_EQ(raw.i32(167072 + 5 * 4), 0x55);

    char number[30], text[45];
    memset(number, 'x', sizeof number);
    memset(text, 'x', sizeof text);
    ASSERT_EQ(getPrimaryLineNumber(number, text), 0);
    // The getter copies the whole field, 24 bytes, and adds no NUL. The x in the 25th byte shows
    // that it stops there. The text works the same way with 40 bytes.
    EXPECT_EQ(fixed(number, 25), full + "x");
    EXPECT_EQ(fixed(text, 41), std::string("Reception desk") + std::string(26, '\0') + "x");
    memset(number, 'x', sizeof number);
    ASSERT_EQ(getMultiLineNumber(0, number), 0);
    EXPECT_EQ(fixed(number, 25), std::string("5001") + std::string(20, '\0') + "x");
    EXPECT_EQ(getMultiLineButtonDef(5), 0x55);

    // Outside 0 to 5 nothing changes and the block is given back.
    std::string before = raw.bytes(166928, 168);
    EXPECT_EQ(setMultiLineNumber(6, "1"), -1);
    EXPECT_EQ(setMultiLineNumber(-1, "1"), -1);
    EXPECT_EQ(getMultiLineNumber(-1, number), -1);
    EXPECT_EQ(getMultiLineNumber(6, number), -1);
    EXPECT_EQ(setMultiLineButtonDef(6, 1), -1);
    EXPECT_EQ(getMultiLineButtonDef(-1), -1);
    EXPECT_EQ(raw.bytes(166928, 168), before);
    // The refusals must release the semaphore on their way out as well. If one returned while
    // holding it, the next accessor in any process would wait forever.
    EXPECT_EQ(sem_value(), 1);

    ASSERT_EQ(cleanAllLineNumber(), 0);
    for (int line = 0; line < 6; ++line) {
        EXPECT_EQ(*raw.at(166928 + 24 * line), 0) << line;
        EXPECT_EQ(getMultiLineButtonDef(line), 0) << line;
    }
    // A cleared number is an empty string with old digits behind it, so code that reads the raw 24
    // bytes must stop at the first NUL.
    EXPECT_EQ(*raw.at(166928 + 5 * 24 + 1), '9') << "only the first byte is cleared";

    // Null stands for empty here, unlike in the template setters, which refuse it.
    ASSERT_EQ(setPrimaryLineNumber(nullptr, nullptr), 0);
    EXPECT_EQ(raw.bytes(166448, 64), std::string(64, '\0'));
}

TEST_F(CallStateBlock, CurrentCallAndLineIndexes) {
    short index = -1;
    ASSERT_EQ(SIG3GUI_setCurrCallIndex(23), 0);
    ASSERT_EQ(SIG3GUI_setCurrLineIndex(5), 0);
    // Calls go from 0 to 23 and lines from 0 to 5. A refused index returns 0 like an accepted one,
    // so only reading it back shows whether it was stored.
    EXPECT_EQ(SIG3GUI_setCurrCallIndex(24), 0) << "refused, still 0";
    EXPECT_EQ(SIG3GUI_setCurrLineIndex(6), 0);
    ASSERT_EQ(SIG3GUI_getCurrCallIndex(&index), 0);
    EXPECT_EQ(index, 23);
    ASSERT_EQ(SIG3GUI_getCurrLineIndex(&index), 0);
    EXPECT_EQ(index, 5);
    // The cut to 16 bits comes before the range check: 0x10007 becomes 7 and 0xFFFF0002 becomes 2,
    // and both are then in range.
    ASSERT_EQ(SIG3GUI_setCurrCallIndex(0x10007), 0) << "the low 16 bits count";
    ASSERT_EQ(SIG3GUI_setCurrLineIndex(0xFFFF0002u), 0);
    Raw raw;
    EXPECT_EQ(raw.u16(167132), 7);
    EXPECT_EQ(raw.u16(167130), 2);
    EXPECT_EQ(SIG3GUI_getCurrCallIndex(nullptr), -1);

    remove_block();
    EXPECT_EQ(SIG3GUI_getCurrCallIndex(&index), -1);
    EXPECT_EQ(SIG3GUI_getCurrLineIndex(&index), -1);
    EXPECT_EQ(SIG3GUI_setCurrCallIndex(1), -1);
    // A missing block is noticed even for an index that would be refused, so -1 from these setters
    // means the block and not the index.
    EXPECT_EQ(SIG3GUI_setCurrLineIndex(99), -1);
}

TEST_F(CallStateBlock, ServerRecords) {
    struct Server {
        std::function<int(const char *, int, unsigned)> set;
        std::function<int(char *, int *, unsigned short *)> get;
        // The three records are not stored one after the other: first come the three addresses,
        // then the three ports, then the three names, 128 bytes apart. This is why each field has
        // an offset of its own here.
        size_t address, port, name;
    } servers[] = {
        {SIG3GUI_setPrimaryTVN, SIG3GUI_getPrimaryTVN, 166516, 166528, 166534},
        {SIG3GUI_setStandbyTVN, SIG3GUI_getStandbyTVN, 166520, 166530, 166662},
        {SIG3GUI_setRMTF, SIG3GUI_getRMTF, 166524, 166532, 166790},
    };
    int address = 0x0A0200C0;
    for (auto &s : servers) {
        // A new address, and a name made from it, for every server, so a setter that writes into
        // another server's record is noticed.
        ++address;
        std::string name = "server-" + std::to_string(address);
        ASSERT_EQ(s.set(name.c_str(), address, 0x15060), 0);
        Raw raw;
        EXPECT_EQ(raw.i32(s.address), address);
        EXPECT_EQ(raw.u16(s.port), 0x5060) << "the low 16 bits of the port";
        EXPECT_EQ(raw.bytes(s.name, 128), name + std::string(128 - name.size(), '\0'));
        char got[130];
        int a = 0;
        unsigned short p = 0;
        EXPECT_EQ(s.get(got, &a, &p), 1);
        EXPECT_STREQ(got, name.c_str());
        EXPECT_EQ(a, address);
        EXPECT_EQ(p, 0x5060);
        // A port of 0: the server is not usable, but what is known is told.
        ASSERT_EQ(s.set(name.c_str(), address, 0), 0);
        EXPECT_EQ(s.get(got, &a, &p), 0);
        EXPECT_STREQ(got, name.c_str());
        EXPECT_EQ(a, address);
        EXPECT_EQ(p, 0);
        EXPECT_EQ(s.get(nullptr, nullptr, nullptr), 0);
        // A full 128-byte name keeps no NUL; a NULL name is an empty one.
        std::string longest(140, 'n');
        ASSERT_EQ(s.set(longest.c_str(), address, 1), 0);
        EXPECT_EQ(raw.bytes(s.name, 128), std::string(128, 'n'));
        ASSERT_EQ(s.set(nullptr, address, 1), 0);
        EXPECT_EQ(raw.bytes(s.name, 128), std::string(128, '\0'));
    }
    remove_block();
    char got[128];
    // The outputs start with other values, so the zeros below must have been written by the getter
    // and are not left over.
    memset(got, 'x', sizeof got);
    int a = 5;
    unsigned short p = 5;
    EXPECT_EQ(SIG3GUI_getStandbyTVN(got, &a, &p), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(got[0], '\0');
    EXPECT_EQ(SIG3GUI_setRMTF("x", 1, 1), -1);
}

TEST_F(CallStateBlock, ResetReturnsTheCallStateFieldsToIdle) {
    // Every field gets a value other than its idle one first; otherwise a reset that skips a field
    // would pass unnoticed.
    setCurrentCallState(5);
    setCurrentCallSecurityMode(3);
    SIG3_setRegisterOk(1);
    setMessageWaiting(1);
    setCFwdAll(1);
    setUnicodeZQ(1);
    setBasicView(9);
    setPrimaryLineNumber("5001", "Desk");
    SIG3GUI_setPrimaryTVN("primary", 11, 2000);
    SIG3GUI_setStandbyTVN("standby", 12, 2000);
    SIG3GUI_setRMTF("fallback", 13, 2000);
    setMultiLineNumber(3, "5003");
    setMultiLineButtonDef(3, 8);
    SIG3GUI_storeTVNEntry(4, 14, 2000);
    SIG3GUI_setDateTemplate("DD/MM");
    SIG3GUI_setCurrCallIndex(4);
    SIG3GUI_setCurrLineIndex(3);
    CidEntry missed = call("5550100");
    // The entry makes the list differ from a new one, so a reset that built the lists again would
    // not match the copy taken next.
    ASSERT_GE(SIG3GUI_addToCidList(0, &missed), 0);
    Raw raw;
    std::string lists = raw.bytes(kListsAt, 4 * kListBytes);

    EXPECT_EQ(resetGZELPVarStruct(), 0);
    // Idle is written as 2, not left to the rule that a stored 0 reads as 2.
    EXPECT_EQ(raw.i32(0), 2);
    for (size_t offset : {4u, 166444u, 166920u, 166924u, 167096u})
        EXPECT_EQ(raw.i32(offset), 0) << offset;
    EXPECT_EQ(raw.bytes(166448, 64), std::string(64, '\0')) << "primary line";
    // Three addresses of 4 bytes and three ports of 2 make 18. The range ends at 166534, where the
    // first name begins.
    EXPECT_EQ(raw.bytes(166516, 18), std::string(18, '\0')) << "server addresses and ports";
    EXPECT_EQ(raw.bytes(166928, 168), std::string(168, '\0')) << "lines and button definitions";
    // Five addresses and five ports make 30 bytes. The range ends at 167130, where the current
    // line index begins, and that one has to survive.
    EXPECT_EQ(raw.bytes(167100, 30), std::string(30, '\0')) << "connection table";
    // What stays: templates, basic view, server names, indexes, the lists.
    EXPECT_EQ(raw.bytes(8, 6), std::string("DD/MM\0", 6));
    EXPECT_EQ(getBasicView(), 9);
    EXPECT_EQ(raw.bytes(kListsAt, 4 * kListBytes), lists);
    short index;
    SIG3GUI_getCurrCallIndex(&index);
    EXPECT_EQ(index, 4);
    SIG3GUI_getCurrLineIndex(&index);
    EXPECT_EQ(index, 3);
    for (auto get : {SIG3GUI_getPrimaryTVN, SIG3GUI_getStandbyTVN, SIG3GUI_getRMTF}) {
        char name[128];
        int a = -1;
        unsigned short p = 1;
        // The reset cleared the ports, so all three servers count as not usable although their
        // names can still be read.
        EXPECT_EQ(get(name, &a, &p), 0);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(p, 0);
        EXPECT_NE(name[0], '\0') << "the names are still there";
    }

    remove_block();
    // A reset without a block reports success, so its result does not tell whether there was
    // anything to reset.
    EXPECT_EQ(resetGZELPVarStruct(), 0);
}

TEST_F(CallStateBlock, TwoProcessesSeeOneBlock) {
    // The child passes its outcome back as its exit status, since an expectation failing in the
    // child would not reach this process's test result.
    auto writer = Child::fork([] {
        return setCurrentCallState(9) == 0 && setMultiLineNumber(2, "5002") == 0 &&
                       SIG3GUI_setCurrLineIndex(2) == 0
                   ? 0
                   : 1;
    });
    ASSERT_EQ(writer.wait(), 0);
    EXPECT_EQ(getCurrentCallState(), 9);
    char number[24];
    ASSERT_EQ(getMultiLineNumber(2, number), 0);
    EXPECT_STREQ(number, "5002");

    // A process that holds the block keeps the others waiting until it lets go.
    void *address = nullptr;
    int semid = -1;
    // This takes the semaphore along with the address, so no accessor may be called from here
    // until the release: it would wait for this very process.
    ASSERT_EQ(getGZELPVarPointer(&address, &semid), 0);
    static_cast<GZELPVar *>(address)->callState = 11;
    auto reader = Child::fork([] { return getCurrentCallState(); });
    // A tenth of a second gives the reader time to reach the semaphore. If it did not wait, it
    // would have ended by then.
    usleep(100000);
    EXPECT_TRUE(reader.running());
    ASSERT_EQ(releaseGZELPVarPointer(address, &semid), 0);
    // The reader gets the value written while the block was held, not the 9 from before.
    EXPECT_EQ(reader.wait(), 11);
}

TEST_F(CallStateBlock, ConnectionTable) {
    // Entry 2 has its address at 167100 + 2 * 4 = 167108 and its port at 167120 + 2 * 2 = 167124.
    // The port is cut from 0x15060 to 0x5060.
    SIG3GUI_storeTVNEntry(2, 0x0A0200C0, 0x15060);
    SIG3GUI_storeTVNEntry(4, 0x0A0200C0, 5061);
    // The table has entries 0 to 4. The function returns nothing, so an index outside is dropped
    // without a word to the caller.
    SIG3GUI_storeTVNEntry(5, 1, 1);
    SIG3GUI_storeTVNEntry(-1, 1, 1);
    Raw raw;
    EXPECT_EQ(raw.i32(167100 + 8), 0x0A0200C0);
    EXPECT_EQ(raw.u16(167120 + 4), 0x5060);
    EXPECT_EQ(raw.bytes(167134, 2), std::string(2, '\0')) << "nothing past entry 4";
    // Entries 2 and 4 share the address, so a search by address alone would give 2 for both. The
    // port decides.
    EXPECT_EQ(SIG3GUI_FindTVNEntry(0x0A0200C0, 0x5060), 2);
    EXPECT_EQ(SIG3GUI_FindTVNEntry(0x0A0200C0, 0x25060), 2) << "the low 16 bits count";
    EXPECT_EQ(SIG3GUI_FindTVNEntry(0x0A0200C0, 5061), 4);
    EXPECT_EQ(SIG3GUI_FindTVNEntry(0x0A0200C0, 5062), -1);
    EXPECT_EQ(SIG3GUI_FindTVNEntry(1, 1), -1);
    remove_block();
    EXPECT_EQ(SIG3GUI_FindTVNEntry(0x0A0200C0, 0x5060), -1);
}

TEST_F(CallStateBlock, PacketClassifiersForServerConnections) {
    testbed::WlanStub wlan;
    const int server = static_cast<int>(inet_addr("192.0.2.10"));
    SIG3GUI_storeTVNEntry(2, server, 5060);

    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 lets the system choose a free one, so the test does not clash with a running server.
    // getsockname tells which it was, and the classifier must find it the same way.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    socklen_t len = sizeof local;
    getsockname(sock, reinterpret_cast<sockaddr *>(&local), &len);
    unsigned local_port = ntohs(local.sin_port);

    size_t logs = testbed::Syslog::mark();
    SIG3GUI_setZelpCosInfo(sock, server, 5060);
    std::string port = std::to_string(local_port);
    // The classifier number is the entry's index plus 11, here 2 + 11 = 13, and is the same for
    // both directions. The receive rule takes both ends of the connection, the transmit rule only
    // the server's.
    EXPECT_EQ(wlan.texts(getpid()),
              (std::vector<std::string>{
                  "wlanAPI_add_rx_classifier 127.0.0.1 192.0.2.10 " + port + " 5060 6 4 13",
                  "wlanAPI_add_tx_classifier 192.0.2.10 5060 4 13"}));
    EXPECT_TRUE(logged(logs,
                       "Classify COS for TVN conn(13): r_addr=0xa0200c0 (p=5060), "
                       "l_addr=0x100007f (p=" +
                           port + ")\n",
                       LOG_DEBUG));

    // No entry for the server, or a socket with no IPv4 address: nothing.
    int unix_sock = socket(AF_UNIX, SOCK_STREAM, 0);
    wlan.clear_trace();
    SIG3GUI_setZelpCosInfo(sock, server, 5070);
    SIG3GUI_setZelpCosInfo(unix_sock, server, 5060);
    SIG3GUI_setZelpCosInfo(-1, server, 5060);
    EXPECT_TRUE(wlan.texts(getpid()).empty());

    // The first and the last entry: classifiers 11 and 15.
    for (int entry : {0, 4}) {
        // The sum is made on the raw network-order word, so on a little-endian machine it changes
        // the first part of the address. All that matters is that it differs from the server in
        // entry 2.
        int other = server + entry + 1;
        SIG3GUI_storeTVNEntry(entry, other, 5080);
        wlan.clear_trace();
        SIG3GUI_setZelpCosInfo(sock, other, 5080);
        auto calls = wlan.texts(getpid());
        ASSERT_EQ(calls.size(), 2u) << entry;
        std::string id = " " + std::to_string(entry + 11);
        EXPECT_TRUE(calls[0].ends_with(id)) << calls[0];
        EXPECT_TRUE(calls[1].ends_with(" 5080 4" + id)) << calls[1];
    }

    wlan.clear_trace();
    // Only the transmit removal is made to give 7, so the result shows which of the two calls it
    // came from. The receive removal's result does not reach the caller.
    wlan.set_result("wlanAPI_remove_tx_classifier", 7);
    EXPECT_EQ(SIG3GUI_removeZelpCosInfo(server, 5060), 7) << "the transmit removal's result";
    EXPECT_EQ(wlan.texts(getpid()), (std::vector<std::string>{"wlanAPI_remove_rx_classifier 13",
                                                              "wlanAPI_remove_tx_classifier 13"}));
    wlan.clear_trace();
    // Without an entry there is no classifier number to remove, so the library is not called at
    // all.
    EXPECT_EQ(SIG3GUI_removeZelpCosInfo(server, 5070), -1);
    EXPECT_TRUE(wlan.texts(getpid()).empty());
    close(sock);
    close(unix_sock);
}

TEST_F(CallStateBlock, RebootCodeFile) {
    constexpr const char *kPath = "/etc/zelprebootcode";
    unlink(kPath);
    // With the mask at 0 the file gets exactly the mode the code asks for. A usual mask would take
    // away write permission for others and hide a mode that is too wide.
    mode_t old = umask(0);
    size_t logs = testbed::Syslog::mark();
    // The first argument chooses: 0 stores the second, anything else reads. Reading creates the
    // file if it is missing, and its 0 cannot be told from a stored 0.
    EXPECT_EQ(SIG3_LastError(1, 0), 0) << "a new, empty file";
    EXPECT_EQ(SIG3_LastError(0, 7), 0);
    EXPECT_EQ(SIG3_LastError(1, 0), 7);
    EXPECT_EQ(SIG3_LastError(0, -3), 0);
    EXPECT_EQ(SIG3_LastError(5, 0), -3) << "any non-zero read";
    umask(old);
    // The four fields are the two arguments, the bytes moved and the result: reading the empty
    // file moved 0 bytes, storing 7 moved 4 and returned 0, and reading it back moved 4 and
    // returned 7.
    EXPECT_TRUE(logged(logs, "ZELPrebootcode[1:0:0:0]\n", LOG_DEBUG));
    EXPECT_TRUE(logged(logs, "ZELPrebootcode[0:7:4:0]\n", LOG_DEBUG));
    EXPECT_TRUE(logged(logs, "ZELPrebootcode[1:0:4:7]\n", LOG_DEBUG));
    int32_t stored = -3;
    // The file holds the plain 4 bytes of the integer in the machine's byte order, with no text
    // and no line end.
    EXPECT_EQ(file(kPath), std::string(reinterpret_cast<char *>(&stored), 4));
    struct stat st;
    ASSERT_EQ(stat(kPath, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "not world-writable, whatever the mask";

    unlink(kPath);
    // A directory at the path makes both directions fail even for root, whom file permissions
    // would not stop. A failed read gives -1, the same as a stored -1 would.
    ASSERT_EQ(mkdir(kPath, 0755), 0);
    EXPECT_EQ(SIG3_LastError(1, 0), -1);
    EXPECT_EQ(SIG3_LastError(0, 1), -1);
    rmdir(kPath);
}
