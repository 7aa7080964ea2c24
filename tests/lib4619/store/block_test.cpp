// Shared-struct blocks across processes: the library in forked children,
// the test looking at the raw segment and semaphore through its own System V
// calls, so a wrong offset or width cannot hide behind the library's view.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib4619/store/shstruct.h"
#include "lib4619/store/utilvar.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/store/capture.h"

using testbed::Child;
using namespace std::chrono_literals;

namespace {

// Key and size must agree with what initGUtilVarStruct creates, because the tests find that block
// through their own shmget and compare all of its bytes.
constexpr int kUtilKey = 4;
constexpr int kUtilSize = 84;
constexpr int kScratchKey = 77;

// The test's own view of a block: the whole attached segment (the kernel
// maps whole pages, so bytes past the block's end can be seen too).
class Raw {
public:
    // Size 0 without IPC_CREAT only looks a segment up, so a Raw never creates the block it is
    // meant to inspect. If the lookup or the attach fails, the object tests false.
    explicit Raw(int key) {
        int id = shmget(key, 0, 0);
        if (id >= 0) addr_ = static_cast<unsigned char *>(shmat(id, nullptr, 0));
        // shmat reports failure as -1, not as a null pointer; mapping it to null keeps the bool
        // test and the destructor right.
        if (addr_ == reinterpret_cast<unsigned char *>(-1)) addr_ = nullptr;
        shmid_ = id;
    }
    // Only detaches. The segment stays until remove_raw or the library removes it.
    ~Raw() {
        if (addr_) shmdt(addr_);
    }
    explicit operator bool() const { return addr_ != nullptr; }
    unsigned char &operator[](size_t i) { return addr_[i]; }
    // Returns a copy, so a later write by another process does not change what was taken. Nothing
    // checks the range against the block's size; callers stay within the mapped page.
    std::vector<unsigned char> bytes(size_t from, size_t n) const {
        return {addr_ + from, addr_ + from + n};
    }
    void fill(size_t from, size_t n, unsigned char c) { memset(addr_ + from, c, n); }
    int shmid() const { return shmid_; }

private:
    unsigned char *addr_ = nullptr;
    int shmid_ = -1;
};

// 1 is a free lock and 0 a held one. If the set does not exist, semctl fails with -1, which
// matches neither.
int sem_value(int key) { return semctl(semget(key, 1, 0), 0, GETVAL); }
// GETNCNT counts the processes blocked until the semaphore rises, which shows that somebody is
// really waiting for the lock.
int sem_waiters(int key) { return semctl(semget(key, 1, 0), 0, GETNCNT); }

// Works through System V calls alone and skips whatever is missing, so it can run before a block
// exists and after the library has removed it.
void remove_raw(int key) {
    int shm = shmget(key, 0, 0);
    if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
    int sem = semget(key, 0, 0);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
}

using Bytes = std::vector<unsigned char>;

class Blocks : public ::testing::Test {
protected:
    // Clears first as well, because blocks left by a run that was aborted would make the create
    // calls fail.
    void SetUp() override { TearDown(); }
    void TearDown() override {
        remove_raw(kUtilKey);
        remove_raw(kScratchKey);
    }
    // Creates the utility block in a child, so the test process holds no
    // attachment of its own.
    void create_util() {
        // The library returns 1 for a new block, which is turned into exit status 0, the usual
        // sign of success for a process.
        auto c = Child::fork([] { return initGUtilVarStruct() == 1 ? 0 : 1; });
        ASSERT_EQ(c.wait(), 0);
    }
};

TEST_F(Blocks, CreateZeroFillsAndFreesTheLockAndASecondCreateFails) {
    std::string out = capture_stdout([] { EXPECT_EQ(init_shstruct(kScratchKey, 300, kScratchKey, 1, 0), 1); });
    EXPECT_EQ(out, "");
    Raw raw(kScratchKey);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw.bytes(0, 300), Bytes(300, 0));
    EXPECT_EQ(sem_value(kScratchKey), 1);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(raw.shmid(), IPC_STAT, &ds), 0);
    // System V permissions are not reduced by the umask, so the full 0666 must show.
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0666u);
    // The kernel keeps the size that was asked for, although it maps whole pages.
    EXPECT_EQ(ds.shm_segsz, 300u);

    out = capture_stdout([] { EXPECT_EQ(init_shstruct(kScratchKey, 300, kScratchKey, 1, 0), 0); });
    EXPECT_EQ(out, "failed to create shm 77: -1 err 11\n");  // EEXIST
}

// What a value accessor writes, byte for byte, at an odd offset.
struct WriteCase {
    const char *what;
    int kind;
    int offset;
    // Chooses the accessor: true goes through setGUtilVarIntVal and leaves text null, false passes
    // text to setGUtilVarVal.
    bool as_int;          // through setGUtilVarIntVal with value 258
    const char *text;     // else these bytes as the source
    Bytes expected;       // the bytes written from offset on
};

TEST_F(Blocks, EachValueKindWrittenByAnotherProcessLandsAtItsOffset) {
    create_util();
    // 258 is 0x0102, stored low byte first as 02 01 00 00. One byte of it is 02, two are 02 01,
    // and read as text it ends at the third byte. The offsets are odd, so a write that relied on
    // alignment would show up.
    const WriteCase cases[] = {
        {"int kind 1 writes the low byte", 1, 31, true, nullptr, {0x02}},
        {"int kind 2 writes the low 16 bits", 2, 33, true, nullptr, {0x02, 0x01}},
        {"int kind 3 writes 32 bits", 3, 37, true, nullptr, {0x02, 0x01, 0x00, 0x00}},
        {"int as text stops at its first zero byte", 9, 45, true, nullptr, {0x02, 0x01, 0x00}},
        {"kind 1 copies one byte", 1, 51, false, "\x81\x82", {0x81}},
        {"kind 2 copies two bytes", 2, 53, false, "\x81\x82\x83", {0x81, 0x82}},
        {"kind 3 copies four bytes", 3, 57, false, "\x81\x82\x83\x84\x85", {0x81, 0x82, 0x83, 0x84}},
        {"kind 0 is a text with its NUL", 0, 63, false, "hey", {'h', 'e', 'y', 0x00}},
        {"kind 4 is a text too", 4, 69, false, "ok", {'o', 'k', 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Raw raw(kUtilKey);
        // The byte after the value must keep its fill.
        raw.fill(c.offset, c.expected.size() + 1, 0xEE);
        // The child reports only through its exit status; the bytes are compared in the parent,
        // which sees the same segment.
        auto child = Child::fork([&] {
            return (c.as_int ? setGUtilVarIntVal(c.kind, c.offset, 258)
                             : setGUtilVarVal(c.kind, c.offset, c.text)) == 0
                       ? 0
                       : 1;
        });
        EXPECT_EQ(child.wait(), 0);
        // The expected bytes plus one untouched fill byte: kind 2 at offset 53 must leave 81 82
        // EE, so a write one byte too long fails.
        Bytes want = c.expected;
        want.push_back(0xEE);
        EXPECT_EQ(raw.bytes(c.offset, want.size()), want);
    }
}

TEST_F(Blocks, EachValueKindReadByAnotherProcessComesFromItsOffset) {
    create_util();
    Raw raw(kUtilKey);
    const unsigned char pattern[] = {0x10, 0x32, 0x54, 0x76, 0x98, 'a', 'b', 0x00, 'z'};
    // Laid from offset 40, so offset 41 holds 0x32 and offset 45 begins the text "ab" with its
    // NUL, followed by a 'z' that must not be copied.
    memcpy(&raw[40], pattern, sizeof pattern);
    auto child = Child::fork([] {
        unsigned char buf[8];
        auto read = [&](int kind, int offset) {
            // Refilled before each read, so a byte beyond the value still showing 0xAA proves that
            // the accessor copied no more than the kind's width.
            memset(buf, 0xAA, sizeof buf);
            return getGUtilVarVal(kind, offset, buf);
        };
        // A failed expectation in the child would not reach the parent's results, so each check
        // has its own exit status, 1 to 4, that names the failing read.
        if (read(1, 41) != 0 || buf[0] != 0x32 || buf[1] != 0xAA) return 1;
        if (read(2, 41) != 0 || buf[0] != 0x32 || buf[1] != 0x54 || buf[2] != 0xAA) return 2;
        int32_t word;
        // The bytes 32 54 76 98 from offset 41 make 0x98765432 in little-endian order.
        if (getGUtilVarVal(3, 41, &word) != 0 || word != static_cast<int32_t>(0x98765432)) return 3;
        if (read(0, 45) != 0 || memcmp(buf, "ab\0\xAA", 4) != 0) return 4;
        return 0;
    });
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(Blocks, TextsNeverRunPastTheBlockEnd) {
    create_util();
    Raw raw(kUtilKey);
    // Written: cut so the NUL lands on the block's last byte.
    ASSERT_EQ(setGUtilVarVal(0, 80, "ABCDEFGH"), 0);
    // From offset 80 there are 84 - 80 = 4 bytes left: three characters and the NUL.
    EXPECT_EQ(raw.bytes(80, 4), (Bytes{'A', 'B', 'C', 0}));
    EXPECT_EQ(raw.bytes(84, 16), Bytes(16, 0)) << "bytes past the block were written";

    // Read: a text without a NUL before the end is cut there.
    raw.fill(78, 6, 'x');
    char buf[16];
    memset(buf, 0x55, sizeof buf);
    // Offsets 78 to 83 hold six x's and no NUL. Five are returned with a NUL in buf[5], and buf[6]
    // keeps its fill.
    ASSERT_EQ(getGUtilVarVal(0, 78, buf), 0);
    EXPECT_STREQ(buf, "xxxxx");
    EXPECT_EQ(buf[6], 0x55);

    // Values that do not fit are refused, and nothing is copied either way.
    struct Misfit {
        int kind, offset;
    };
    // Each value ends or starts outside the block: 81 + 4 and 83 + 2 are both 85, offset 84 is
    // already the end, and -1 lies before the start. Even a text, which is otherwise cut to fit,
    // is refused when it has no room at all.
    for (Misfit m : {Misfit{3, 81}, Misfit{2, 83}, Misfit{1, 84}, Misfit{0, 84}, Misfit{1, -1}}) {
        SCOPED_TRACE(testing::Message() << "kind " << m.kind << " at " << m.offset);
        memset(buf, 0x55, sizeof buf);
        std::string out = capture_stdout([&] {
            EXPECT_EQ(getGUtilVarVal(m.kind, m.offset, buf), -1);
            EXPECT_EQ(setGUtilVarVal(m.kind, m.offset, "\x01\x02\x03\x04"), -1);
        });
        EXPECT_NE(out.find("outside its 84 bytes"), std::string::npos) << out;
        EXPECT_EQ(buf[0], 0x55);
    }
    // The x's filled in above are still there, so none of the refused writes stored a part of its
    // value.
    EXPECT_EQ(raw.bytes(80, 4), (Bytes{'x', 'x', 'x', 'x'}));
}

TEST_F(Blocks, EveryAccessorOfAMissingBlockFailsAndLeavesTheBufferAlone) {
    unsigned char buf[8];
    memset(buf, 0x5A, sizeof buf);
    for (int kind : {1, 2, 3, 0}) {
        EXPECT_EQ(getGUtilVarVal(kind, 0, buf), -1);
        EXPECT_EQ(getStructVal(kScratchKey, 16, kScratchKey, 1, 0, kind, 0, buf), -1);
        EXPECT_EQ(setGUtilVarVal(kind, 0, "abcd"), -1);
        EXPECT_EQ(setGUtilVarIntVal(kind, 0, 7), -1);
    }
    EXPECT_EQ(Bytes(buf, buf + 8), Bytes(8, 0x5A));
    // Both outputs start with recognisable values, so a failed call that cleared or changed them
    // is noticed.
    void *address = &buf;
    int semid = 12345;
    EXPECT_EQ(getGUtilVarPoint(&address, &semid), -1);
    EXPECT_EQ(address, &buf);
    EXPECT_EQ(semid, 12345);
    EXPECT_LT(shmget(kUtilKey, 0, 0), 0) << "an accessor created the block";

    // A segment without its semaphore set is no block either.
    ASSERT_GE(shmget(kScratchKey, 16, IPC_CREAT | 0666), 0);
    // The raw shmget above made a segment but no semaphores; without them there is no lock to
    // take, so value and pointer access must both fail.
    EXPECT_EQ(getStructVal(kScratchKey, 16, kScratchKey, 1, 0, 1, 0, buf), -1);
    EXPECT_EQ(getStructPointer(kScratchKey, 16, kScratchKey, 1, 0, &address, &semid), -1);
    EXPECT_EQ(buf[0], 0x5A);
    // Nor is one asked for with more bytes than it has.
    EXPECT_EQ(getStructVal(kScratchKey, 17, kScratchKey, 1, 0, 1, 0, buf), -1);
}

TEST_F(Blocks, PointerHolderExcludesOthersAndAKilledHolderFreesTheBlock) {
    create_util();
    // The holder writes one byte here once it has the lock, so the test does not look at the
    // semaphore too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    auto holder = Child::fork([&] {
        void *address;
        int semid;
        if (getGUtilVarPoint(&address, &semid) != 0) return 1;
        // Written without ever releasing the pointer; the value must still be there after the
        // holder has died.
        static_cast<unsigned char *>(address)[20] = 0x42;
        (void)!write(ready[1], "h", 1);
        pause();  // killed while holding the lock
        return 0;
    });
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(sem_value(kUtilKey), 0);

    auto writer = Child::fork([] { return setGUtilVarIntVal(1, 21, 0x43) == 0 ? 0 : 1; });
    // Waiting for a counted waiter makes sure that the writer is blocked on the lock before the
    // holder is killed. Killing earlier could let the writer find the lock free and prove nothing.
    ASSERT_TRUE(testbed::wait_until([] { return sem_waiters(kUtilKey) == 1; }))
        << "the second process did not wait for the lock";
    EXPECT_TRUE(writer.running());

    // The holder never calls releaseGUtilVarPoint, so the lock can only come back through the
    // kernel undoing a dead process's semaphore operations.
    holder.kill();
    EXPECT_EQ(writer.wait(5000ms), 0) << "the lock stayed taken after its holder died";
    // Exactly 1: a release counted twice would leave 2 and let two holders in at once.
    EXPECT_EQ(sem_value(kUtilKey), 1);
    Raw raw(kUtilKey);
    EXPECT_EQ(raw[20], 0x42);
    EXPECT_EQ(raw[21], 0x43);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(Blocks, PointerPairWorksAcrossProcesses) {
    create_util();
    auto child = Child::fork([] {
        void *address;
        int semid = -1;
        if (getGUtilVarPoint(&address, &semid) != 0) return 1;
        // Twelve bytes are the eleven characters and the NUL; they end at offset 72, inside the
        // 84.
        memcpy(static_cast<char *>(address) + 60, "via pointer", 12);
        // Exit status 1 means the pointer was not obtained, 2 that the release failed.
        return releaseGUtilVarPoint(address, &semid) == 0 ? 0 : 2;
    });
    EXPECT_EQ(child.wait(), 0);
    Raw raw(kUtilKey);
    EXPECT_EQ(memcmp(&raw[60], "via pointer", 12), 0);
    EXPECT_EQ(sem_value(kUtilKey), 1);
}

TEST_F(Blocks, UtilityCreatorWritesDefaultsAndRewritesThemOnAnExistingBlock) {
    // A new block is all zero except for 0xFF at offset 10 and a name of eleven characters with
    // its NUL at offsets 11 to 22.
    Bytes defaults(kUtilSize, 0);
    defaults[10] = 0xFF;
    memcpy(&defaults[11], "PELARGO.zup", 12);

    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(initGUtilVarStruct(), 1); }), "");
    Raw raw(kUtilKey);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw.bytes(0, kUtilSize), defaults);

    // Spoils the defaults and also bytes around them: the name's field is overwritten up to offset
    // 30, beyond the name itself, and offset 50 holds no default.
    raw.fill(0, 4, 0x11);
    raw[10] = 0;
    raw.fill(11, 20, 'Z');
    raw[50] = 0x77;
    // The result is 0 because the block already exists, yet the defaults are written all the same,
    // as the comparison below shows.
    std::string out = capture_stdout([] { EXPECT_EQ(initGUtilVarStruct(), 0); });
    EXPECT_EQ(out, "failed to create shm 4: -1 err 11\n");
    Bytes expected = defaults;
    // The name ends at 11 + 12 = 23 and the fill at 30, so eight Z's remain. Bytes 0 to 3 are
    // expected to be zero again, while offset 50 keeps its value.
    memset(&expected[23], 'Z', 8);  // past the name's 12 bytes nothing is reset
    expected[50] = 0x77;
    EXPECT_EQ(raw.bytes(0, kUtilSize), expected);
}

TEST_F(Blocks, RemovalTakesSegmentAndSemaphoresAndReportsWhatIsMissing) {
    create_util();
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(rmGUtilVarStruct(), 1); }), "");
    EXPECT_LT(shmget(kUtilKey, 0, 0), 0);
    EXPECT_LT(semget(kUtilKey, 0, 0), 0);

    // No test here creates key 88. The call still returns 1, so what was missing can be told only
    // from the printed lines.
    std::string out = capture_stdout([] { EXPECT_EQ(rm_shstruct(88, 16, 88, 1, 0), 1); });
    EXPECT_NE(out.find("failed to remove sem 88: -1 err 16\n"), std::string::npos) << out;
    EXPECT_NE(out.find("failed to detach shm 88: -1 err 16\n"), std::string::npos) << out;
    EXPECT_NE(out.find("failed to delete shm 88: -1 err 16\n"), std::string::npos) << out;
}

}  // namespace
