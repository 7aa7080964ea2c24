// The controls on a handset view without the interposer: first with no
// "/dev/TPS" or "/dev/fb0" at all, then with /dev/null bound in their place,
// which takes the open and the close but refuses every request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "lib4619/device/device_state.h"
#include "lib4619/device/hwctl.h"
#include "testbed/lib/devices.h"
#include "testbed/lib/testbed.h"

using testbed::Syslog;

namespace {

// The descriptor the next open will get.
int next_fd() {
    // dup takes the lowest free descriptor, as open does, and closing it at once frees that number
    // again; descriptor 0 has to be open for this to work.
    int fd = dup(0);
    close(fd);
    return fd;
}

class NoDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running.
        ASSERT_FALSE(testbed::Devices::loaded()) << "this test wants the bare /dev";
    }
};

TEST_F(NoDevice, MissingDevicesFailToOpen) {
    // The other test creates both paths and leaves them there, so in a shared view this one has to
    // run first.
    ASSERT_FALSE(testbed::file_exists("/dev/TPS"));
    ASSERT_FALSE(testbed::file_exists("/dev/fb0"));
    int32_t words[4] = {};
    EXPECT_EQ(tps_ioctl(18, words), -7);
    EXPECT_EQ(fb_ioctl(0x360, words), -7);
    size_t mark = Syslog::mark();
    EXPECT_EQ(getGPIOStat(1), -1);
    EXPECT_EQ(getGPIOStat(2), -1);
    EXPECT_EQ(getGPIOStat(0), -1);
    gIsBatChgConn = -1;
    EXPECT_EQ(IsBatteryChargerConeccted(), 0);
    EXPECT_EQ(lcmPowerCtrl(0x400036, 1), -7);
    EXPECT_EQ(setWlanPowerMode(3), -7);
    Syslog::sync();
    std::vector<std::string> texts;
    // Marker lines are dropped because the list below is compared whole: an extra line from any of
    // these calls would fail it.
    for (const auto &e : Syslog::since(mark))
        if (e.text.rfind("testbed-sync", 0) != 0) texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "**** usb stat: 0 ***\n",
                         "**** dock stat: 0 ***\n",
                         "IsBatteryChargerConeccted :connect stat=0\n",
                         "Failed to change WLAN Power Mode[-7]\n",
                     }));
}

TEST_F(NoDevice, NullDeviceRefusesTheRequests) {
    for (const char *path : {"/dev/TPS", "/dev/fb0"}) {
        // A bind mount needs an existing target, so an empty file is made first.
        testbed::write_file(path, "");
        ASSERT_EQ(mount("/dev/null", path, nullptr, MS_BIND, nullptr), 0) << path;
    }
    struct Case {
        const char *device;
        int (*request)(int, void *);
        int number;
    } cases[] = {{"/dev/TPS", tps_ioctl, 18}, {"/dev/fb0", fb_ioctl, 0x731}};
    for (const auto &c : cases) {
        // The first word turns up in the log line: with descriptor 5, the second case expects
        // "/dev/fb0 5 command 1841 42 error", 0x731 being printed in decimal.
        int32_t words[4] = {42, 0, 0, 0};
        size_t mark = Syslog::mark();
        // Taken before the request, so a descriptor left open would make the same probe afterwards
        // return a higher number.
        int fd = next_fd();
        EXPECT_EQ(c.request(c.number, words), -8) << c.device;
        Syslog::sync();
        auto lines = Syslog::matching(mark, c.device);
        ASSERT_EQ(lines.size(), 1u) << c.device;
        EXPECT_EQ(lines[0].text, std::string(c.device) + " " + std::to_string(fd) + " command " +
                                     std::to_string(c.number) + " 42 error\n");
        EXPECT_EQ(lines[0].level(), LOG_ERR);
        EXPECT_EQ(next_fd(), fd) << "the device was left open";
    }
    // Both binds are still mounted here; getChargingStatus answers 0 where the other two return
    // negative codes.
    EXPECT_EQ(getGPIOStat(1), -1);
    EXPECT_EQ(getEnvVariable(0x1000009a), -11);
    EXPECT_EQ(getChargingStatus(), 0);
}

}  // namespace
