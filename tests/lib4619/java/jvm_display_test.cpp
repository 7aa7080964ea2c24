// The MIDlet display and the keys against the VM stand-in, which creates the
// display and its semaphore as the Java side does and receives the keys.
#include "lib4619/java/jvm_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/lib4619/gui/logged.h"
#include "tests/lib4619/java/jvm_fixture.h"

namespace {

using namespace std::chrono_literals;
using jvmtest::vm;
using testbed::Child;
using testbed::JvmJournal;

// This is 2 * 197 * 176, twice what JwcGuiGetMidletDisplaySize() returns. The first test compares
// it with JwcGetSharedMemorySize().
constexpr size_t kDisplay = 69344;

// What the stand-in's "pattern SEED" puts at each byte.
std::string pattern(unsigned seed) {
    std::string out(kDisplay, '\0');
    // The sum is cut to one byte, so seed 7 starts 7, 38, 69. As 31 is odd, 256 neighbouring bytes
    // all differ, and a copy that is shifted by a few bytes does not match.
    for (size_t i = 0; i < kDisplay; ++i) out[i] = static_cast<char>(31 * i + seed);
    return out;
}

int semval() {
    return std::stoi(vm().command("semval"));
}

class JvmDisplay : public jvmtest::BridgeTest {
  protected:
    // A process's first channel, as a GUI process starts it.
    static JvmDisplayChannel &channel() {
        // Zeroed on purpose for the check on keySocket: it is 0 here, so finding -1 after
        // JwcGuiInitializeJVMIO shows that the library set it.
        static JvmDisplayChannel c{};
        return c;
    }
};

// The keySocket check rests on this being the first channel used in the process. The later tests
// that copy the display do so in forked children, each with a channel of its own.
TEST_F(JvmDisplay, TheGuiAttachesTheVmsDisplayAndCopiesIt) {
    vm().command("pattern 7");
    JvmDisplayChannel &ch = channel();
    ASSERT_EQ(JwcGuiInitializeJVMIO(&ch), 0);
    EXPECT_EQ(ch.attached, 1);
    // The ids are looked up without IPC_CREAT, so these calls find what the VM made and cannot
    // make it themselves. A size of 0 accepts the existing segment whatever its size.
    EXPECT_EQ(ch.semaphoreId, semget(ftok("/var/log", 'S'), 1, 0));
    EXPECT_EQ(ch.segmentId, shmget(ftok("/var/log", 'M'), 0, 0));
    EXPECT_EQ(ch.keySocket, -1)
        << "the first channel of the process starts from its initial values";
    EXPECT_EQ(logged_count(log_,
                           "JwcGuiGetSemaphoreID():semget(GUI):semaphoreid=" +
                               std::to_string(ch.semaphoreId),
                           LOG_DEBUG),
              1u);

    // The 16 spare bytes are a guard: a copy that runs past the display overwrites an 'x' instead
    // of memory outside the string.
    std::string copy(kDisplay + 16, 'x');
    EXPECT_EQ(JwcGuiGetMidletDisplayContent(&ch, copy.data(), kDisplay), 0);
    EXPECT_EQ(copy.substr(0, kDisplay), pattern(7));
    EXPECT_EQ(copy.substr(kDisplay), std::string(16, 'x'));

    // Never more than the display, whatever the length asked for.
    vm().command("pattern 99");
    std::string more(kDisplay + 16, 'x');
    EXPECT_EQ(JwcGuiGetMidletDisplayContent(&ch, more.data(), kDisplay + 16), 0);
    // The pattern was changed from seed 7 to 99 in between, so stale content would not pass.
    EXPECT_EQ(more.substr(0, kDisplay), pattern(99));
    EXPECT_EQ(more.substr(kDisplay), std::string(16, 'x'));
    std::string part(100, 'x');
    EXPECT_EQ(JwcGuiGetMidletDisplayContent(&ch, part.data(), 10), 0);
    EXPECT_EQ(part.substr(0, 10), pattern(99).substr(0, 10));
    EXPECT_EQ(part.substr(10), std::string(90, 'x'));
    EXPECT_EQ(semval(), 1) << "given back after every copy";

    // The geometry the GUI lays the copy out by.
    EXPECT_EQ(JwcGetSharedMemorySize(), static_cast<int>(kDisplay));
    // The offset is 4048 and the size 34672, half of the segment. Passing that size as the copy's
    // length would fetch just the first half of the bytes.
    EXPECT_EQ(JwcGuiGetMidletDisplayOffset(), 23 * 176);
    EXPECT_EQ(JwcGuiGetMidletDisplaySize(), 197 * 176);
    EXPECT_EQ(JWC_CHAM_DISPLAY_WIDTH, 176);
    EXPECT_EQ(JWC_CHAM_DISPLAY_HEIGTH, 197);
    EXPECT_EQ(JWC_GUI_TILE_PLUS, 23);
}

TEST_F(JvmDisplay, TheCopyWaitsWhileTheVmHoldsTheDisplay) {
    vm().command("pattern 3");
    vm().command("hold");
    // The VM already holds the semaphore, so the reader cannot get in first. It reports through
    // its exit code, since a failed expectation in a child would not reach this process: 1 for a
    // failed copy, 2 for wrong content. It also never calls JwcGuiInitializeJVMIO, so the copy has
    // to attach the display itself.
    Child reader = Child::fork([] {
        JvmDisplayChannel ch{};
        std::string copy(kDisplay, '\0');
        if (JwcGuiGetMidletDisplayContent(&ch, copy.data(), kDisplay) != 0) return 1;
        return copy == pattern(3) ? 0 : 2;
    });
    EXPECT_EQ(reader.wait(300ms), -1) << "still waiting for the semaphore";
    vm().command("release");
    EXPECT_EQ(reader.wait(), 0);
}

TEST_F(JvmDisplay, AReaderKilledWhileCopyingDoesNotBlockTheNext) {
    vm().command("pattern 1");
    // The copy faults on a page it may not write, with the semaphore held.
    Child dies = Child::fork([] {
        // The code 99 tells death by the fault from a copy that returned, which would end the
        // child with 0.
        signal(SIGSEGV, [](int) { _exit(99); });
        void *page = mmap(nullptr, kDisplay, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        JvmDisplayChannel ch{};
        JwcGuiGetMidletDisplayContent(&ch, page, kDisplay);
        return 0;
    });
    ASSERT_EQ(dies.wait(), 99) << "it died inside the copy";
    // Without the undo the value would stay 0 and the next reader would wait for a unit that
    // nobody gives back.
    EXPECT_EQ(semval(), 1) << "the kernel gave the semaphore back (SEM_UNDO)";
    Child next = Child::fork([] {
        JvmDisplayChannel ch{};
        std::string copy(kDisplay, '\0');
        return JwcGuiGetMidletDisplayContent(&ch, copy.data(), kDisplay) == 0 && copy == pattern(1)
                   ? 0
                   : 1;
    });
    EXPECT_EQ(next.wait(), 0);
}

TEST_F(JvmDisplay, TheJavaSideAskingForTheSemaphoreFreesAHeldDisplay) {
    vm().command("hold");
    EXPECT_EQ(semval(), 0);
    // Argument 0 asks as the Java side, which sets the value to 1 even on an existing semaphore; 1
    // asks as the GUI side. Calling it with 0 during a copy would let a second party in.
    int id = JwcGuiGetSemaphoreId(0);
    EXPECT_EQ(id, semget(ftok("/var/log", 'S'), 1, 0));
    EXPECT_EQ(semval(), 1) << "set to 1 though the VM still holds it";
    EXPECT_EQ(
        logged_count(log_, "JwcGuiGetSemaphoreID():semget(JWC):semaphoreid=" + std::to_string(id),
                     LOG_DEBUG),
        1u);
    EXPECT_EQ(logged_count(log_, "Semaphore=" + std::to_string(id) + " initialized", LOG_DEBUG),
              1u);
    vm().stop();  // its undo would add a second unit: start the next test afresh
}

TEST_F(JvmDisplay, KeysGoAsEightByteDatagrams) {
    JvmDisplayChannel ch{-1, -1, nullptr, -1, -1};
    struct Case {
        int key, type;
        const char *name;
    };
    const Case cases[] = {
        {35, 2, "RELEASE"}, {12, 1, "PRESSED"}, {-1, 3, "REPEATED"}, {7, 9, "REPEATED"}};
    size_t mark = JvmJournal::mark();
    for (const Case &c : cases) {
        // The result is the number of bytes sent, not 0 as for the commands. Type 9 is sent
        // unchanged and merely logged as REPEATED.
        EXPECT_EQ(JwcGuiSendKeyPressToJVM(&ch, c.key, c.type), 8);
        EXPECT_EQ(logged_count(log_,
                               "JwcGuiSendKeyPressToJVM():key=" + std::to_string(c.key) + " is " +
                                   c.name + " (PRESSED=1,RELEASE=2,REPEATED=3)",
                               LOG_INFO),
                  1u);
    }
    ASSERT_TRUE(JvmJournal::wait_for(mark, "key", 4));
    auto keys = JvmJournal::keys(mark);
    // Key and type are 32-bit values, low byte first: 35 is 23 00 00 00. The explicit length of 8
    // keeps the zero bytes, at which the string would otherwise end.
    EXPECT_EQ(keys, (std::vector<std::string>{std::string("\x23\0\0\0\x02\0\0\0", 8),
                                              std::string("\x0c\0\0\0\x01\0\0\0", 8),
                                              std::string("\xff\xff\xff\xff\x03\0\0\0", 8),
                                              std::string("\x07\0\0\0\x09\0\0\0", 8)}));

    // One socket for the channel's life.
    int socket = ch.keySocket;
    EXPECT_GE(socket, 0);
    EXPECT_EQ(JwcGuiOpenKeyboardToJVM(&ch), 0) << "open already";
    EXPECT_EQ(ch.keySocket, socket);
}

}  // namespace
