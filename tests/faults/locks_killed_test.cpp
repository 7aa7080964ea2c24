// Processes killed while they hold a lock, of every kind the library takes:
// the semaphore of each shared-struct block, the 16 section semaphores of
// the configuration store, the status log's file lock and the lock that
// gives the processes of one name their turns on a shared audio reply queue.
// A process works with the lock in a loop and is killed at a moment of its
// own (many times over); each time the lock is free afterwards, because the
// kernel gives it back, and the next process gets through. (A process killed
// in the middle of a copy of the MIDlet display: tests/lib4619/java.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib4619/audio/audio_client.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/config/status.h"
#include "lib4619/config/store.h"
#include "lib4619/device/device_state.h"
#include "lib4619/events/events.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/store/shstruct.h"
#include "lib4619/store/utilvar.h"
#include "testbed/lib/audio_standin.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/testbed.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Kills a process running work in a loop after a varying moment, rounds
// times, and checks after each kill.
void kill_while_working(const std::function<void()> &work, const std::function<void()> &check,
                        int rounds = 25) {
    std::mt19937 moments(4619);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testbed::Child worker = testbed::Child::fork([&] {
            for (;;) work();
            return 0;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200 + moments() % 8000));
        worker.signal(SIGKILL);
        ASSERT_EQ(worker.wait(), 128 + SIGKILL);
        check();
        if (testing::Test::HasFailure()) return;
    }
}

int semaphore_value(key_t key, int n) {
    int id = semget(key, 0, 0);
    return id < 0 ? -1 : semctl(id, n, GETVAL);
}

// A block of the table and its accessors as its holders use them.
struct BlockCase {
    const char *name;
    key_t sem_key;
    std::function<void()> create;
    std::function<void()> work;  // takes and gives the lock, or writes a value under it
};

void with_pointer(int (*get)(void **, int *), int (*release)(void *, int *)) {
    void *at = nullptr;
    int semid = -1;
    if (get(&at, &semid) == 0) {
        // A write under the lock, which the compiler may not leave out.
        volatile unsigned char &byte = static_cast<volatile unsigned char *>(at)[40];
        byte = static_cast<unsigned char>(byte ^ 1);
        release(at, &semid);
    }
}

TEST(LockHolderKilled, EveryBlockIsFreeAgain) {
    const std::vector<BlockCase> blocks = {
        {"GUI", GGUIVAR_KEY, [] { init_shstruct(GGUIVAR_KEY, GGUIVAR_SIZE, GGUIVAR_KEY, 1, 0); },
         [] {
             with_pointer(getGGuiVarPoint, releaseGGuiVarPoint);
             GUI_setMuteStatus(1);
         }},
        {"call state", GZELPVAR_KEY, [] { initGZELPVarStruct(); },
         [] { with_pointer(getGZELPVarPointer, releaseGZELPVarPointer); }},
        {"audio", 3, [] { init_shstruct(3, 2112, 3, 1, 0); },
         [] {
             with_pointer(getGAudioVarPoint, releaseGAudioVarPoint);
             setGAudioVarIntVal(3, 8, 5);
         }},
        {"utility", 4, [] { initGUtilVarStruct(); },
         [] {
             with_pointer(getGUtilVarPoint, releaseGUtilVarPoint);
             setGUtilVarIntVal(3, 0, 7);
         }},
        {"device state", ftok("/var/tmp", 'E'), [] { initGEvmgrVarStruct(); },
         [] {
             setBatteryLevel(3);
             getBatteryLevel();
         }},
    };
    for (const BlockCase &b : blocks) {
        SCOPED_TRACE(b.name);
        b.create();
        ASSERT_EQ(semaphore_value(b.sem_key, 0), 1);
        kill_while_working(b.work, [&] {
            EXPECT_EQ(semaphore_value(b.sem_key, 0), 1) << "the killed holder kept the lock";
            // And the next process gets through at once.
            testbed::Child next = testbed::Child::fork([&] {
                b.work();
                return 0;
            });
            EXPECT_EQ(next.wait(2000ms), 0);
        });
    }
}

TEST(LockHolderKilled, EverySectionOfTheStoreIsFreeAgain) {
    testbed::CfgMgrStandin::Options o;
    o.fixtures.push_back(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
    testbed::CfgMgrStandin manager(o);
    const key_t sems = ftok("/tmp", 'x');
    // A process that reads and changes every section, as the handset's do.
    auto work = [] {
        static int turn = 0;
        ++turn;
        StatusInfo status;
        getStatusInfo(&status);
        setRTPOutStatus(turn & 1);
        setDSPChannelsStatus(turn & 3);
        MiscSettings misc;
        if (getMiscSettings(&misc)) {
            misc.mwiEnabled ^= 1;
            setMiscSettings(&misc);
        }
        SyslogSettings s;
        getSyslogSettings(&s);
        ZelpSettings z;
        getZELPSettings(&z);
        UiSettings ui;
        getUISettings(&ui);
        UrlSettings url;
        getURLSettings(&url);
        SecuritySettings sec;
        getSecuritySettings(&sec);
        UsbSettings usb;
        getUSBSettings(&usb);
        GlobalModeSettings g;
        getGlobalModeSettings(&g);
        WavelinkSettings w;
        getWavelinkSettings(&w);
        static ServicesSettings services;
        getServicesSettings(&services);
        NetworkProfile p;
        getNetworkProfile(&p, turn & 3);
    };
    kill_while_working(work, [&] {
        for (int n = 0; n < CFG_SEMAPHORES; ++n)
            EXPECT_EQ(semaphore_value(sems, n), 1) << "section " << n << " stayed taken";
        MiscSettings misc;
        EXPECT_EQ(getMiscSettings(&misc), 1);
    });
}

TEST(LockHolderKilled, TheStatusLogIsFreeAgain) {
    unlink("/var/tmp/StatusMsg");
    kill_while_working(
        [] { GUI_AddStatusMessage(0, const_cast<char *>("Network up")); },
        [] {
            auto start = Clock::now();
            EXPECT_EQ(GUI_AddStatusMessage(0, const_cast<char *>("after the kill")), 0);
            EXPECT_LT(Clock::now() - start, 1s) << "waited for the dead writer's lock";
        });
}

TEST(LockHolderKilled, AProcessOfTheSameNameGetsTheReplyQueue) {
    constexpr int kPort = 97;     // "AUD_RTPGetPortNumber"
    constexpr int kVersion = 30;  // "AUD_GetVersion"
    testbed::AudioStandin audio;
    audio.answer(kPort, "bytes=39300000 hold");
    audio.answer(kVersion, "bytes=010000000200000003000000");
    size_t mark = audio.mark();
    // The first "java" waits for its answer, holding the name's queue.
    testbed::Child first = testbed::spawn_audio_caller("java", {"port"});
    ASSERT_TRUE(audio.wait_for_requests(mark, 1));
    const std::string out = "/var/tmp/second-java";
    unlink(out.c_str());
    testbed::Child second =
        testbed::spawn_audio_caller("java", {"ask", "AUD_GetVersion", "12", "0", "0", "0"}, out);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(audio.requests(mark).size(), 1u) << "the second asked before its turn";
    first.signal(SIGKILL);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
    EXPECT_EQ(second.wait(5000ms), 0);
    EXPECT_EQ(testbed::read_file(out), "0 010000000200000003000000\n");
}

}  // namespace
