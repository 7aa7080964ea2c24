// The device-state block across processes: the event manager's process
// creates it, one process writes through the library, another reads, and
// the raw bytes are checked at the block's own offsets.
#include "lib4619/device/device_state.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <syslog.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib4619/events/events.h"
#include "testbed/lib/testbed.h"

using testbed::Syslog;

namespace {

// The block as the event manager lays it out, independent of the library's
// struct: GPIO words 0 to 3, then the battery level, 4 bytes each.
constexpr int kGpioOffset[4] = {0, 4, 8, 12};
constexpr int kBatteryOffset = 16;
constexpr size_t kBlockSize = 20;

std::vector<uint8_t> raw_block() {
    int id = shmget(ftok("/var/tmp", 'H'), 0, 0);
    if (id < 0) return {};
    void *p = shmat(id, nullptr, SHM_RDONLY);
    if (p == reinterpret_cast<void *>(-1)) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + kBlockSize);
    shmdt(p);
    return bytes;
}

int32_t word_at(const std::vector<uint8_t> &bytes, int offset) {
    uint32_t v = bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                 static_cast<uint32_t>(bytes[offset + 3]) << 24;
    return static_cast<int32_t>(v);
}

int in_child(int (*fn)()) {
    return testbed::Child::fork(fn).wait();
}

class DeviceState : public ::testing::Test {
  protected:
    void SetUp() override {
        // The event manager, in a process of its own, creates the block.
        ASSERT_EQ(in_child([] { return initGEvmgrVarStruct(); }), 1);
    }
    void TearDown() override { rmGEvmgrVarStruct(); }
};

TEST_F(DeviceState, WrittenByOneProcessReadByAnother) {
    int rc = in_child([] {
        int bad = 0;
        for (unsigned type = 0; type < 4; ++type)
            bad |= setGPIOStat(type, static_cast<int>(0x11111111u * (type + 1))) != 0;
        bad |= setBatteryLevel(-2) != 0;
        return bad;
    });
    ASSERT_EQ(rc, 0);
    auto bytes = raw_block();
    ASSERT_EQ(bytes.size(), kBlockSize);
    for (int type = 0; type < 4; ++type)
        EXPECT_EQ(word_at(bytes, kGpioOffset[type]), static_cast<int32_t>(0x11111111u * (type + 1)))
            << "GPIO word " << type;
    EXPECT_EQ(word_at(bytes, kBatteryOffset), -2);
    EXPECT_EQ(bytes[kBatteryOffset], 0xFE) << "little-endian";
    EXPECT_EQ(getGPIOStat(3), 0x44444444);
    EXPECT_EQ(getBatteryLevel(), -2);

    EXPECT_EQ(in_child([] { return setGPIOStat(3, 7); }), 0);
    EXPECT_EQ(getGPIOStat(3), 7);
}

TEST_F(DeviceState, OutOfRangeTypeWritesNothing) {
    auto before = raw_block();
    for (unsigned type : {4u, 5u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(setGPIOStat(type, 0x5A5A5A5A), -1) << type;
    EXPECT_EQ(raw_block(), before);
    EXPECT_EQ(getGPIOStat(4), -1);
}

TEST(DeviceStateMissing, EveryAccessorFails) {
    ASSERT_LT(shmget(ftok("/var/tmp", 'H'), 0, 0), 0) << "no block may exist yet";
    EXPECT_EQ(getGPIOStat(3), -1);
    EXPECT_EQ(getBatteryLevel(), -1);
    EXPECT_EQ(setGPIOStat(0, 1), -1);
    EXPECT_EQ(setBatteryLevel(50), -1);
    EXPECT_LT(shmget(ftok("/var/tmp", 'H'), 0, 0), 0) << "an accessor created the block";
}

// Without the event manager's directory the keys cannot be made: each
// accessor logs why, with its own name, and fails.
TEST(DeviceStateMissing, NoKeyDirectoryIsLogged) {
    size_t mark = Syslog::mark();
    pid_t pid = -1;
    auto child = testbed::Child::fork([] {
        // A mount namespace of its own, with /var hidden, so only this
        // process loses /var/tmp.
        if (unshare(CLONE_NEWNS) != 0) return 100;
        if (mount("none", "/var", "tmpfs", 0, nullptr) != 0) return 101;
        int bad = 0;
        bad |= (getGPIOStat(3) != -1) << 0;
        bad |= (setGPIOStat(4, 1) != -1) << 1;
        bad |= (setBatteryLevel(1) != -1) << 2;
        bad |= (getBatteryLevel() != -1) << 3;
        return bad;
    });
    pid = child.pid();
    ASSERT_EQ(child.wait(), 0);
    Syslog::sync();
    std::vector<std::string> functions;
    for (const auto &e : Syslog::since(mark)) {
        if (e.pid != pid) continue;
        EXPECT_EQ(e.level(), LOG_DEBUG);
        std::string head = std::string(strerror(ENOENT)) + "@";
        ASSERT_EQ(e.text.rfind(head, 0), 0u) << e.text;
        size_t open = e.text.find(" [");
        ASSERT_NE(open, std::string::npos) << e.text;
        EXPECT_GT(std::stoi(e.text.substr(head.size())), 0) << "a source line number";
        functions.push_back(e.text.substr(open));
    }
    EXPECT_EQ(functions, (std::vector<std::string>{
                             " [getGPIOStat:libevmgr]\n",
                             " [setGPIOStat:libevmgr]\n",
                             " [setBatteryLevel:libevmgr]\n",
                             " [getBatteryLevel:libevmgr]\n",
                         }));
}

}  // namespace
