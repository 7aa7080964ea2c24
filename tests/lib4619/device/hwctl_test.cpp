// Hardware control through the device interposer: which request with which
// words each control sends to "/dev/TPS" or "/dev/fb0", what the library
// makes of the driver's answers, and what it logs when a step fails.
#include "lib4619/device/hwctl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <syslog.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "lib4619/device/device_state.h"
#include "testbed/lib/devices.h"
#include "testbed/lib/testbed.h"

using testbed::Devices;
using testbed::Syslog;
using Words = Devices::Words;

namespace {

// Flushes the log first, so that lines still on their way are counted, then drops the entries that
// begin with "testbed-sync". The tests compare the whole list, so a marker left in it would break
// them.
std::vector<std::string> texts(size_t mark) {
    Syslog::sync();
    std::vector<std::string> out;
    for (const auto &e : Syslog::since(mark))
        if (e.text.rfind("testbed-sync", 0) != 0) out.push_back(e.text);
    return out;
}

// DriverAnswers ends with request failures still armed, so the tests after it depend on the reset
// in SetUp.
class Hardware : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without the interposer no
        // control reaches a real device node.
        ASSERT_TRUE(Devices::loaded()) << "the device interposer is not preloaded";
        Devices::reset();
    }
};

// Status bits -> each query's answer, and the lines the USB, dock and charger
// queries log. The charger query logs only a change of the status nibble, so
// it is asked twice and logs once.
TEST_F(Hardware, StatusWordDecoding) {
    // The expected columns follow from the low four bits. Charger and connected are bit 0; usb is
    // 3 when bits 0 and 3 are both set, otherwise 2; dock is 0 when bits 0 and 2 are both set,
    // otherwise 1. Status 0x1D has the low nibble 1101, which gives 1, 3, 0, 1 and the logged
    // digit "d". Higher bits count for nothing, as 0xFFFFFFF0 reads like 0.
    struct Case {
        uint32_t status;
        int charger, usb, dock;  // getGPIOStat(0), (1), (2)
        int connected;           // IsBatteryChargerConeccted
        const char *nibble;
    } cases[] = {
        {0x9, 1, 3, 1, 1, "9"}, {0x8, 0, 2, 1, 0, "8"},  {0x5, 1, 2, 0, 1, "5"},
        {0x4, 0, 2, 1, 0, "4"}, {0x1, 1, 2, 1, 1, "1"},  {0x0, 0, 2, 1, 0, "0"},
        {0xF, 1, 3, 0, 1, "f"}, {0x1D, 1, 3, 0, 1, "d"}, {0xFFFFFFF0, 0, 2, 1, 0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << c.status);
        Devices::set("TPS", "status", {c.status});
        // No nibble from 0 to 15 equals -1, so the first charger query of a row counts as a
        // change, whatever the row before left here.
        gIsBatChgConn = -1;
        size_t mark = Syslog::mark(), dmark = Devices::mark();
        EXPECT_EQ(getGPIOStat(0), c.charger);
        EXPECT_EQ(getGPIOStat(1), c.usb);
        EXPECT_EQ(getGPIOStat(2), c.dock);
        EXPECT_EQ(IsBatteryChargerConeccted(), c.connected);
        // The second query sees the nibble the first one stored and logs nothing, but it still
        // asks the chip. That is why there are three log lines for five queries.
        EXPECT_EQ(IsBatteryChargerConeccted(), c.connected);
        std::string n = c.nibble;
        EXPECT_EQ(texts(mark), (std::vector<std::string>{
                                   "**** usb stat: " + n + " ***\n",
                                   "**** dock stat: " + n + " ***\n",
                                   "IsBatteryChargerConeccted :connect stat=" + n + "\n",
                               }));
        auto calls = Devices::since(dmark, "TPS");
        // This has to be fatal, because the loop below reads i + 1 and i + 2 without checking the
        // size.
        ASSERT_EQ(calls.size(), 15u) << "five queries, each open, request, close";
        for (size_t i = 0; i < calls.size(); i += 3) {
            EXPECT_EQ(calls[i].op, "open");
            // For an open, words[0] holds the open flags. The mask leaves only the access mode, so
            // extra flags do not upset the comparison.
            EXPECT_EQ(calls[i].words[0] & O_ACCMODE, static_cast<uint32_t>(O_RDWR));
            EXPECT_EQ(calls[i + 1].request, 18u);
            // The words recorded are those the caller sent, not the driver's answer: they are zero
            // here even when the status set above is 0x9.
            EXPECT_EQ(calls[i + 1].words, (Words{0, 0, 0, 0})) << "the record starts zeroed";
            EXPECT_EQ(calls[i + 2].op, "close");
        }
        // The variable keeps the masked nibble rather than the whole word, so status 0x1D leaves
        // 13 behind.
        EXPECT_EQ(gIsBatChgConn, static_cast<int>(c.status & 0xF));
    }
    // A changed status is logged again; type 3 and others ask nothing of the chip.
    Devices::set("TPS", "status", {0x9});
    // Going from 0x1 to 0x9 leaves bit 0 as it was, so the battery stays connected and only bit 3
    // differs. The line is logged all the same, because the whole nibble is compared.
    gIsBatChgConn = 0x1;
    size_t mark = Syslog::mark(), dmark = Devices::mark();
    IsBatteryChargerConeccted();
    EXPECT_EQ(texts(mark), std::vector<std::string>{"IsBatteryChargerConeccted :connect stat=9\n"});
    EXPECT_EQ(getGPIOStat(4), -1);
    EXPECT_EQ(getGPIOStat(0xFFFFFFFFu), -1);
    // The open, request and close of the one charger query make up all three calls. The mark is
    // taken before it and no node is named, so a call made by the refused types on either device
    // would raise the count.
    EXPECT_EQ(Devices::since(dmark).size(), 3u);
}

// An empty initializer leaves node null, which is how a row says that the control must finish
// without opening a device.
struct Sent {
    const char *node;  // nullptr: nothing may be opened
    unsigned long request;
    Words words;
};

// Every control with the request and argument words it must send, or the
// result it must give without touching a device.
TEST_F(Hardware, ControlsMapToRequestsAndWords) {
    struct Case {
        const char *what;
        // Wrapped in a function so that the control runs inside the loop, after that row's mark
        // has been taken, and not while the table is being built.
        std::function<int()> call;
        // A refused power or display control gives -10 and a refused flag code gives -11, but an
        // LED mode other than 0 and 1 is ignored with result 0. A caller therefore cannot tell
        // from the result that the LED was left alone.
        int result;
        // For the LED rows word 0 is the LED and word 1 is derived from mode and times. Mode 1
        // with 500 and 300 sends 1 and both times; mode 1 with a second time of 0 sends 3 and
        // drops the 500; mode 0 sends 2 and clears the times. For devicePowerCtrl the value goes
        // into word 0, and request 21 also fills words 1 and 2 with 200.
        Sent sent;
    } cases[] = {
        // clang-format off
        {"devicePowerCtrl(21, 1)", [] { return devicePowerCtrl(21, 1); }, 0, {"TPS", 21, {1, 200, 200, 0}}},
        {"devicePowerCtrl(23, 5)", [] { return devicePowerCtrl(23, 5); }, 0, {"TPS", 23, {5, 0, 0, 0}}},
        {"devicePowerCtrl(30, -1)", [] { return devicePowerCtrl(30, -1); }, 0,
         {"TPS", 30, {0xFFFFFFFF, 0, 0, 0}}},
        {"devicePowerCtrl(22, 1)", [] { return devicePowerCtrl(22, 1); }, -10, {}},
        {"devicePowerCtrl(20, 1)", [] { return devicePowerCtrl(20, 1); }, -10, {}},
        {"devicePowerCtrl(31, 1)", [] { return devicePowerCtrl(31, 1); }, -10, {}},
        {"vibratorCtrl(1, 2, 3)", [] { return vibratorCtrl(1, 2, 3); }, 0, {"TPS", 21, {1, 2, 3, 0}}},
        {"LED 1 steady", [] { return dm_led_ctrl(0x2000061, 1, 500, 0); }, 0, {"TPS", 22, {1, 3, 0, 0}}},
        {"LED 1 blinking", [] { return dm_led_ctrl(0x2000061, 1, 500, 300); }, 0,
         {"TPS", 22, {1, 1, 500, 300}}},
        {"LED 0 off", [] { return dm_led_ctrl(0x2000060, 0, 9, 9); }, 0, {"TPS", 22, {0, 2, 0, 0}}},
        {"unknown LED is LED 0", [] { return dm_led_ctrl(0x1234, 1, 5, 6); }, 0,
         {"TPS", 22, {0, 1, 5, 6}}},
        {"LED mode 2", [] { return dm_led_ctrl(0x2000061, 2, 5, 6); }, 0, {}},
        {"LED mode -1", [] { return dm_led_ctrl(0x2000060, -1, 5, 6); }, 0, {}},
        {"display 0x400036 off", [] { return lcmPowerCtrl(0x400036, 0); }, 0, {"fb0", 0x360, {0}}},
        {"display 0x400036 on", [] { return lcmPowerCtrl(0x400036, 1); }, 0, {"fb0", 0x361, {0}}},
        {"display 0x100000b1 off", [] { return lcmPowerCtrl(0x100000b1, 0); }, 0, {"fb0", 0x730, {0}}},
        {"display 0x100000b1 on", [] { return lcmPowerCtrl(0x100000b1, 1); }, 0, {"fb0", 0x731, {0}}},
        {"display 0x100000b3 state 1", [] { return lcmPowerCtrl(0x100000b3, 1); }, 0,
         {"fb0", 0x720, {1}}},
        {"display 0x100000b3 state 7", [] { return lcmPowerCtrl(0x100000b3, 7); }, 0,
         {"fb0", 0x720, {7}}},
        {"display 0x400036 state 2", [] { return lcmPowerCtrl(0x400036, 2); }, -10, {}},
        {"display 0x100000b1 state -1", [] { return lcmPowerCtrl(0x100000b1, -1); }, -10, {}},
        {"unknown display", [] { return lcmPowerCtrl(0x5, 0); }, -10, {}},
        {"boot flag set", [] { return putEnvVariable(0x10000090); }, 0, {"TPS", 16, {1}}},
        {"boot flag clear", [] { return putEnvVariable(0x10000091); }, 0, {"TPS", 16, {0}}},
        {"boot flag by its name", [] { return putEnvVariable(0x1000009a); }, -11, {}},
        {"boot flag read", [] { return getEnvVariable(0x1000009a); }, 0x10000091, {"TPS", 17, {0}}},
        {"boot flag read by a value code", [] { return getEnvVariable(0x10000090); }, -11, {}},
        {"charging status", [] { return getChargingStatus(); }, 0, {"TPS", 40, {0}}},
        {"WLAN power mode", [] { return setWlanPowerMode(2); }, 0, {"TPS", 41, {2, 0, 0, 0}}},
        {"raw TPS request", [] { TpsRequestWords w{{7, 8, 9, 10}}; return tps_ioctl(25, &w); }, 0,
         {"TPS", 25, {7, 8, 9, 10}}},
        {"speaker", [] { return speakerCtrl(); }, 0, {}},
        {"voltage interrupt", [] { return voltageIntCtrl(); }, 0, {}},
        {"battery level from the chip", [] { return readHwBatteryLevel(); }, 4000, {}},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        size_t mark = Devices::mark();
        EXPECT_EQ(c.call(), c.result);
        auto calls = Devices::since(mark);
        if (!c.sent.node) {
            // The streamed text is evaluated only when the check fails, so front() is reached only
            // when there is a call to show.
            EXPECT_TRUE(calls.empty()) << "opened " << calls.front().node;
            continue;
        }
        // Fatal, since the checks below index three calls. A row that fails here also ends the
        // test, and the rows after it are not run.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].node, c.sent.node);
        EXPECT_EQ(calls[0].op, "open");
        EXPECT_EQ(calls[0].words[0] & O_ACCMODE, static_cast<uint32_t>(O_RDWR));
        EXPECT_EQ(calls[1].op, "ioctl");
        EXPECT_EQ(calls[1].request, c.sent.request);
        EXPECT_EQ(calls[1].words, c.sent.words);
        EXPECT_EQ(calls[2].op, "close");
    }
}

TEST_F(Hardware, DriverAnswers) {
    // Only the words 0 and 1 have a value code. Any other answer, such as 5, gives the same -11 as
    // a failed read.
    struct Case {
        uint32_t flag;
        int result;
    } flags[] = {{0, 0x10000091}, {1, 0x10000090}, {5, -11}, {0xFFFFFFFF, -11}};
    for (auto c : flags) {
        Devices::set("TPS", "bootflag", {c.flag});
        EXPECT_EQ(getEnvVariable(0x1000009a), c.result) << c.flag;
    }
    EXPECT_EQ(putEnvVariable(0x10000090), 0);
    // The loop left the flag at 0xFFFFFFFF, which reads as -11, so 0x10000090 can come only from
    // the word 1 that putEnvVariable has just sent.
    EXPECT_EQ(getEnvVariable(0x1000009a), 0x10000090) << "the chip keeps what it was told";
    Devices::set("TPS", "charging", {0x1234});
    EXPECT_EQ(getChargingStatus(), 0x1234);

    // The name after the dot picks one request in hexadecimal: 0x11 is the flag read, 17; 0x28
    // below is the charging request, 40; and 0x12 is the status request, 18.
    Devices::fail("TPS", "ioctl.0x11", EIO);
    EXPECT_EQ(getEnvVariable(0x1000009a), -11) << "a failed read of the flag";
    Devices::fail("TPS", "ioctl.0x28", EIO);
    // The charging word is still 0x1234 from above, so a result of 0 shows that the failure
    // decides and not the stored answer.
    EXPECT_EQ(getChargingStatus(), 0);
    Devices::fail("TPS", "ioctl.0x12", EIO);
    // With 0x9 a working request would report charger and battery as connected, so the results
    // below cannot be mistaken for a successful read.
    Devices::set("TPS", "status", {0x9});
    gIsBatChgConn = -1;
    size_t mark = Syslog::mark();
    EXPECT_EQ(getGPIOStat(0), -1);
    EXPECT_EQ(getGPIOStat(1), -1);
    EXPECT_EQ(getGPIOStat(2), -1);
    // On the same failure getGPIOStat gives -1 but this query gives 0, which its callers cannot
    // tell from a battery that is not connected.
    EXPECT_EQ(IsBatteryChargerConeccted(), 0);
    auto lines = texts(mark);
    std::vector<std::string> status_lines;
    // The failed requests log lines of their own that contain "command". They are left out here
    // because FailingStepsGiveTheirResultsAndLogLines checks their exact text.
    for (const auto &l : lines)
        if (l.find("command") == std::string::npos) status_lines.push_back(l);
    EXPECT_EQ(status_lines, (std::vector<std::string>{
                                "**** usb stat: 0 ***\n",
                                "**** dock stat: 0 ***\n",
                                "IsBatteryChargerConeccted :connect stat=0\n",
                            }))
        << "a failed status reads as no bits at all";
}

// Each step of a request failing on demand: the open (nothing logged), the
// request (logged with the descriptor, request and first word) and the close.
TEST_F(Hardware, FailingStepsGiveTheirResultsAndLogLines) {
    struct Case {
        const char *node;
        std::function<int(int, void *)> request;
        const char *prefix;
    } devices[] = {
        {"TPS", [](int r, void *a) { return tps_ioctl(r, a); }, "/dev/TPS"},
        {"fb0", [](int r, void *a) { return fb_ioctl(r, a); }, "/dev/fb0"},
    };
    for (const auto &d : devices) {
        SCOPED_TRACE(d.node);
        // The first word is negative to show that the log prints it signed, as -3. The same array
        // serves all three failing steps.
        int32_t words[4] = {-3, 1, 2, 3};
        // The log gives the request in decimal, so 0x720 appears there as 1824.
        int request = std::string(d.node) == "TPS" ? 21 : 0x720;

        Devices::fail(d.node, "open", ENOENT);
        size_t mark = Syslog::mark(), dmark = Devices::mark();
        EXPECT_EQ(d.request(request, words), -7);
        EXPECT_TRUE(texts(mark).empty());
        // The failed open is itself recorded as a call. Nothing follows it, as there is no
        // descriptor to close.
        EXPECT_EQ(Devices::since(dmark).size(), 1u);
        // Each failure is cleared before the next one is armed; with the open still failing, the
        // request step would never be reached.
        Devices::clear_failure(d.node, "open");

        Devices::fail(d.node, "ioctl", EIO);
        mark = Syslog::mark(), dmark = Devices::mark();
        EXPECT_EQ(d.request(request, words), -8);
        auto calls = Devices::since(dmark);
        ASSERT_EQ(calls.size(), 3u) << "the device is closed after a failed request";
        EXPECT_EQ(calls[2].op, "close");
        // The descriptor number depends on what the process has open, so the expected line takes
        // it from the recorded result of the open.
        std::string fd = std::to_string(calls[0].result);
        Syslog::sync();
        // Taken as whole entries and not through texts(), because the level is checked too. Sync
        // markers may therefore be in the list, and only the first entry is examined.
        auto lines = Syslog::since(mark);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].text, std::string(d.prefix) + " " + fd + " command " +
                                     std::to_string(request) + " -3 error\n");
        EXPECT_EQ(lines[0].level(), LOG_ERR);
        Devices::clear_failure(d.node, "ioctl");

        Devices::fail(d.node, "close", EIO);
        mark = Syslog::mark(), dmark = Devices::mark();
        // The request itself succeeded here, yet a failed close gives the same -8 as a failed
        // request. Only the log line tells the two apart.
        EXPECT_EQ(d.request(request, words), -8);
        fd = std::to_string(Devices::since(dmark)[0].result);
        EXPECT_EQ(texts(mark),
                  std::vector<std::string>{std::string(d.prefix) + " " + fd + " close error\n"});
        Devices::clear_failure(d.node, "close");
    }
}

TEST_F(Hardware, FailedWlanPowerModeIsLogged) {
    // A failed open logs nothing at the tps_ioctl level, so setWlanPowerMode's own line is the
    // only trace. It shows the result in brackets and hands the same -7 back to the caller.
    Devices::fail("TPS", "open", ENOENT);
    size_t mark = Syslog::mark();
    EXPECT_EQ(setWlanPowerMode(1), -7);
    Syslog::sync();
    auto lines = Syslog::matching(mark, "WLAN Power Mode");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Failed to change WLAN Power Mode[-7]\n");
    EXPECT_EQ(lines[0].level(), LOG_ERR);
}

}  // namespace
