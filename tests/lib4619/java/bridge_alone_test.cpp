// The Java bridge in a process whose peers are missing or whose objects are
// not what they should be: no VM, no event manager, no configuration store,
// a state table and a display of the wrong size under their keys.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "lib4619/java/jvm_display.h"
#include "lib4619/java/midlet_state.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

namespace {

using testbed::Syslog;

// A segment of size bytes under the key letter, before anyone else makes it.
int squat(int letter, size_t size) {
    return shmget(ftok("/var/log", letter), size, IPC_CREAT | 0666);
}

// The tests run in this order: the table first, then the display as it
// goes from missing to wrong to made by the Java side.

TEST(BridgeAlone, AStateTableThatCannotBeAttachedReadsAsEmpty) {
    ASSERT_GE(squat('N', 100), 0);
    size_t mark = Syslog::mark();
    EXPECT_EQ(JwcGuiInitializeShmem(), -1);
    EXPECT_EQ(NtvMdltMgr_GetMdltStateBySuiteID(0), -1);
    EXPECT_EQ(anyMIDletOpen(), 0);
    EXPECT_EQ(pauseMinimizedMidletsWithRes(), -1);
    EXPECT_STREQ(getJWCCardFromSuiteID("0"), "javakeys");
    resetMidletStateTable();
    EXPECT_EQ(logged_count(mark, "JwcGuiInitializeShmem():JwcGuiMdltMgrShmGet():failed", LOG_DEBUG),
              6u)
        << "every attempt tries again";
    EXPECT_EQ(logged_count(mark, "JwcGuiMdltMgrShmGet:shmget() failed", LOG_ERR), 6u);

    // With nothing readable a launch ends before anything is sent.
    mark = Syslog::mark();
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), -1);
    EXPECT_EQ(logged_count(mark, "Error reading Services settings", LOG_ERR), 1u);
    EXPECT_EQ(JwcGuiRequestDisplayMidlet(nullptr), -1);
}

TEST(BridgeAlone, WithoutTheDisplayTheGuiSideFailsAtEachStep) {
    // The first channel of the process is set to its initial values.
    JvmDisplayChannel ch;
    memset(&ch, 0x55, sizeof ch);
    size_t mark = Syslog::mark();
    EXPECT_EQ(JwcGuiInitializeJVMIO(&ch), -1);
    EXPECT_EQ(ch.semaphoreId, -1);
    EXPECT_EQ(ch.segmentId, -1);
    EXPECT_EQ(ch.address, nullptr);
    EXPECT_EQ(ch.attached, -1);
    EXPECT_EQ(ch.keySocket, -1);
    EXPECT_EQ(
        logged_count(mark, "JwcGuiGetSemaphoreID():semget(GUI):failed:No such file or directory",
                     LOG_ERR),
        1u);
    EXPECT_EQ(
        logged_count(mark, "JwcGuiInitializeJVMIO():JwcGuiGetSemaphoreId(): Failed to get semid",
                     LOG_ERR),
        1u);

    char copy[16];
    mark = Syslog::mark();
    EXPECT_EQ(JwcGuiGetMidletDisplayContent(&ch, copy, sizeof copy), -1);
    EXPECT_EQ(logged_count(mark, "JwcGuiGetMidletDisplayContent():semop(acquire)Invalid argument",
                           LOG_ERR),
              1u);

    // A display segment smaller than the display is never attached.
    ASSERT_GE(semget(ftok("/var/log", 'S'), 1, IPC_CREAT | 0666), 0);
    int small = squat('M', 100);
    ASSERT_GE(small, 0);
    mark = Syslog::mark();
    EXPECT_EQ(JwcGuiInitializeJVMIO(&ch), -1);
    EXPECT_EQ(logged_count(mark, "JwcGuiShmGet(GUI):shmget():Invalid argument", LOG_ERR), 1u);
    EXPECT_EQ(logged_count(mark, "JwcGuiInitializeJVMIO():JwcGuiShmGet():failed", LOG_ERR), 1u);
    shmctl(small, IPC_RMID, nullptr);
    semctl(semget(ftok("/var/log", 'S'), 1, 0), 0, IPC_RMID);
}

TEST(BridgeAlone, TheJavaSideMakesWhatTheGuiSideFinds) {
    size_t mark = Syslog::mark();
    int shm = JwcGuiShmGet(0);
    ASSERT_GE(shm, 0);
    EXPECT_EQ(logged_count(mark, "shmid=" + std::to_string(shm), LOG_DEBUG), 1u);
    shmid_ds seg{};
    ASSERT_EQ(shmctl(shm, IPC_STAT, &seg), 0);
    EXPECT_EQ(seg.shm_segsz, static_cast<size_t>(JwcGetSharedMemorySize()));
    EXPECT_EQ(seg.shm_perm.mode & 0777, 0666u);
    int sem = JwcGuiGetSemaphoreId(0);
    ASSERT_GE(sem, 0);
    EXPECT_EQ(semctl(sem, 0, GETVAL), 1);
    EXPECT_EQ(JwcGuiShmGet(0), shm) << "asked again: the same segment";

    EXPECT_EQ(JwcGuiShmGet(1), shm);
    EXPECT_EQ(JwcGuiGetSemaphoreId(1), sem);
    JvmDisplayChannel ch{-1, -1, nullptr, -1, -1};
    EXPECT_EQ(JwcGuiInitializeJVMIO(&ch), 0);
    char copy[64];
    memset(copy, 'x', sizeof copy);
    EXPECT_EQ(JwcGuiGetMidletDisplayContent(&ch, copy, sizeof copy), 0);
    EXPECT_EQ(std::string(copy, sizeof copy), std::string(sizeof copy, '\0'))
        << "a new display is blank";
}

TEST(BridgeAlone, KeysWithoutAVmAreLost) {
    JvmDisplayChannel ch{-1, -1, nullptr, -1, -1};
    size_t mark = Syslog::mark();
    EXPECT_EQ(JwcGuiSendKeyPressToJVM(&ch, 35, 1), -1);
    EXPECT_EQ(
        logged_count(mark, "JwcGuiSendKeyPressToJVM():send():No such file or directory", LOG_ERR),
        1u);
    EXPECT_GE(ch.keySocket, 0) << "the socket stays for the next key";
}

}  // namespace
