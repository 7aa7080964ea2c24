// The kernel entries through the device interposer: exactly what the
// library writes and asks of "/proc/klox_cookie", "/proc/klox_mtd" and
// "/proc/klox_tod", and what it makes of the answers. The clock calls run in
// forked children so each starts with the entry not yet opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "lib4619/device/kernel.h"
#include "lib4619/device/timeofday.h"
#include "testbed/lib/devices.h"
#include "testbed/lib/testbed.h"

using testbed::Devices;
using testbed::Syslog;
using Words = Devices::Words;

namespace {

// Runs fn in a fresh child process and hands back the text it produced.
std::string in_child(const std::function<std::string()> &fn) {
    // The child's result travels back as text through this pipe. A pipe that cannot be made yields
    // a text that no test expects, so the comparison in the caller fails visibly.
    int p[2];
    if (pipe(p) != 0) return "pipe failed";
    auto child = testbed::Child::fork([&] {
        // The child only writes, so it gives up the read end before fn runs.
        close(p[0]);
        std::string out = fn();
        (void)!write(p[1], out.data(), out.size());
        close(p[1]);
        return 0;
    });
    // The parent must close its own write end before reading. While any write end is open, read()
    // does not report the end of the data and the loop below would hang.
    close(p[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    // Waiting comes after the pipe is drained: a child with more text than the pipe can hold would
    // block in write() and never exit.
    child.wait();
    return out;
}

// The microseconds are not padded to six digits, so {1234, 5678} becomes "1234.5678" and stands
// for 5678 microseconds. Expected strings must be written the same way.
std::string tv_text(int rc, const timeval &tv) {
    return std::to_string(rc) + " " + std::to_string(tv.tv_sec) + "." + std::to_string(tv.tv_usec);
}

// Reduces recorded calls to their operation names, so that one comparison checks order, number and
// the absence of extra calls.
std::vector<std::string> ops(const std::vector<Devices::Call> &calls) {
    std::vector<std::string> out;
    for (const auto &c : calls) out.push_back(c.op);
    return out;
}

class Kernel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Devices::loaded()) << "the device interposer is not preloaded";
        // Failures and answers set by one test are not cleared at its end; the flash lock test,
        // for one, leaves its failures armed.
        Devices::reset();
    }
};

TEST_F(Kernel, CookiesWriteExactlyNameBlankValue) {
    struct Case {
        const char *name;
        int value;
        const char *text;
    };
    for (Case c : {Case{"bl_action", 2, "bl_action 2"}, Case{"klox_retry_count", 3, "klox_retry_count 3"},
                   Case{"bl_action", -17, "bl_action -17"}}) {
        SCOPED_TRACE(c.text);
        size_t mark = Devices::mark();
        EXPECT_EQ(SetCookie(c.name, c.value), 0);
        auto calls = Devices::since(mark, "klox_cookie");
        ASSERT_EQ(ops(calls), (std::vector<std::string>{"open", "write", "close"}));
        EXPECT_EQ(calls[0].words[0] & O_ACCMODE, static_cast<uint32_t>(O_RDWR));
        EXPECT_EQ(calls[1].data, c.text) << "no NUL, nothing else";
        // The write must take the whole text in one call: for "bl_action 2" that is 9 + 1 + 1 = 11
        // bytes.
        EXPECT_EQ(calls[1].result, static_cast<long>(strlen(c.text)));
    }
    // Mark 0 goes back to the start of the record, so index 1 is the write of the first cookie,
    // after its open.
    EXPECT_EQ(Devices::since(0, "klox_cookie")[1].data.size(), 11u);
}

TEST_F(Kernel, CookieNamesOtherThanTheTwoAreRefusedUntouched) {
    size_t mark = Devices::mark();
    // Near misses on either side of the accepted names: cut short, one character or a blank too
    // many, other case, empty. They show that the whole name is compared, not a prefix.
    for (const char *name : {"bl_actio", "bl_action2", "bl_action ", "klox_retry", "BL_ACTION", ""}) {
        EXPECT_EQ(SetCookie(name, 2), -1) << name;
    }
    EXPECT_EQ(SetCookie(nullptr, 2), -1);
    EXPECT_TRUE(Devices::since(mark).empty()) << "a refused cookie reached the entry";

    Devices::fail("klox_cookie", "write", EIO);
    // A failed write or open gives the same -1 as a refused name, so a caller cannot tell which it
    // was.
    EXPECT_EQ(SetCookie("bl_action", 2), -1);
    Devices::clear_failure("klox_cookie", "write");
    Devices::fail("klox_cookie", "open", ENOENT);
    EXPECT_EQ(SetCookie("bl_action", 2), -1);
}

TEST_F(Kernel, FlashLockSendsTheRegionWithTheLockOrUnlockRequest) {
    const MtdRegion region{0x20000, 0x10000};
    struct Case {
        int lock;
        unsigned long request;
    };
    // Any lock value other than 0 locks: -5 sends the same request as 1, and only 0 sends the
    // unlock request.
    for (Case c : {Case{1, 0x40084d05}, Case{-5, 0x40084d05}, Case{0, 0x40084d06}}) {
        size_t mark = Devices::mark();
        EXPECT_EQ(ProtectMtd(&region, c.lock), 0);
        auto calls = Devices::since(mark, "klox_mtd");
        ASSERT_EQ(ops(calls), (std::vector<std::string>{"open", "ioctl", "close"}));
        EXPECT_EQ(calls[0].words[0] & O_ACCMODE, static_cast<uint32_t>(O_RDWR));
        EXPECT_EQ(calls[1].request, c.request);
        // The region is sent as two words in the order of its initializer, 0x20000 first and then
        // 0x10000.
        EXPECT_EQ(calls[1].words, (Words{0x20000, 0x10000}));
    }
    // The request's own result comes back, a failure too.
    Devices::set("klox_mtd", "result", {3});
    EXPECT_EQ(ProtectMtd(&region, 1), 3);
    Devices::fail("klox_mtd", "ioctl", EPERM);
    EXPECT_EQ(ProtectMtd(&region, 1), -1);
    Devices::fail("klox_mtd", "open", ENOENT);
    size_t mark = Devices::mark();
    EXPECT_EQ(ProtectMtd(&region, 1), -1);
    // The request is still set to fail as well, so -1 alone would not show which step stopped the
    // call. The single recorded open does.
    EXPECT_EQ(ops(Devices::since(mark)), (std::vector<std::string>{"open"}));
    EXPECT_EQ(ProtectMtd(nullptr, 1), -1);
}

TEST_F(Kernel, ClocksComeFromTheEntryWhichStaysOpen) {
    Devices::set("klox_tod", "tod", {1700000000, 250000});
    Devices::set("klox_tod", "clock", {1234, 5678});
    std::string got = in_child([] {
        timeval a{}, b{};
        int ra = lib_getCurrTimeAndDate(&a);
        int rb = lib_getSystemClock(&b);
        // A null pointer is allowed when only the seconds are wanted; they come back as the return
        // value.
        int rc = lib_getCurrTimeAndDate(nullptr);
        return tv_text(ra, a) + " " + tv_text(rb, b) + " " + std::to_string(rc);
    });
    EXPECT_EQ(got, "1700000000 1700000000.250000 1234 1234.5678 1700000000");
    // The calls were made in the child, but the interposer's record can be read here after the
    // child has ended.
    auto calls = Devices::calls("klox_tod");
    // Three clock calls share one open. No close is recorded either, because the descriptor is
    // kept until the process ends.
    ASSERT_EQ(ops(calls), (std::vector<std::string>{"open", "ioctl", "ioctl", "ioctl"}))
        << "the entry was opened more than once, or closed";
    EXPECT_EQ(calls[0].words[0] & O_ACCMODE, static_cast<uint32_t>(O_RDONLY));
    EXPECT_NE(calls[0].words[0] & O_CLOEXEC, 0u) << "the kept entry would pass to every child program";
    // The order of the calls in the child ties request 0x8002 to the time of day and 0x8001 to the
    // system clock.
    EXPECT_EQ(calls[1].request, 0x8002u);
    EXPECT_EQ(calls[2].request, 0x8001u);
}

TEST_F(Kernel, FailedClockRequestsGiveZeroOrTheCLibraryTime) {
    // An answer far from the present time, so that a result near now can only have come from the C
    // library.
    Devices::set("klox_tod", "tod", {1700000000, 1});
    Devices::fail("klox_tod", "ioctl", EIO);
    timeval now{};
    gettimeofday(&now, nullptr);
    std::string got = in_child([] {
        // Filled with 9.9 beforehand: the "0 0.0" expected below then proves that the failed call
        // overwrote the structure with zeros.
        timeval clock{9, 9}, tod{};
        int rc = lib_getSystemClock(&clock);
        int rt = lib_getCurrTimeAndDate(&tod);
        return tv_text(rc, clock) + " " + std::to_string(rt) + " " + std::to_string(tod.tv_sec);
    });
    int rt = 0;
    long tod = 0;
    // The literal "0 0.0" has to match before either number is converted, so a count of 2 checks
    // the clock result and reads both time values in one step.
    ASSERT_EQ(sscanf(got.c_str(), "0 0.0 %d %ld", &rt, &tod), 2) << got;
    EXPECT_NEAR(rt, now.tv_sec, 2);
    EXPECT_EQ(tod, rt);
}

TEST_F(Kernel, AnEntryThatCannotBeOpenedIsTriedAgainNextTime) {
    Devices::set("klox_tod", "tod", {1700000000, 0});
    Devices::fail("klox_tod", "open", ENOENT);
    std::string got = in_child([] {
        timeval now{};
        gettimeofday(&now, nullptr);
        // Well above the bound that lib_setCurrentTime refuses, so the -1 comes from the entry
        // that cannot be opened.
        timeval set{1800000000, 0};
        std::string out;
        out += std::to_string(lib_getCurrTimeAndDate(nullptr) - now.tv_sec < 3) + " ";
        out += std::to_string(lib_setCurrentTime(&set)) + " ";
        // Cleared inside the child on purpose. The same process must go on to the third call, or
        // the test would not show that a failed open is not remembered.
        Devices::clear_failure("klox_tod", "open");
        out += std::to_string(lib_getCurrTimeAndDate(nullptr));
        return out;
    });
    EXPECT_EQ(got, "1 -1 1700000000");
    auto calls = Devices::calls("klox_tod");
    // Each of the three calls tries the open again, and only the last one gets as far as a
    // request.
    ASSERT_EQ(ops(calls), (std::vector<std::string>{"open", "open", "open", "ioctl"}));
    EXPECT_EQ(calls[0].result, -1);
    EXPECT_EQ(calls[2].result >= 0, true);
}

TEST_F(Kernel, SettingTheTimeRefusesTimesAtOrBelowTheBound) {
    struct Case {
        long seconds;
        int result;
        bool requested;
    };
    // The bound itself is refused: 946684800 gives -1, and one second more is accepted.
    for (Case c : {Case{946684800, -1, false}, Case{0, -1, false}, Case{-5, -1, false},
                   Case{946684801, 0, true}}) {
        SCOPED_TRACE(c.seconds);
        // Devices::calls() is not limited by a mark, so the record is emptied for each row;
        // otherwise an earlier row's request could be counted.
        Devices::reset();
        std::string got = in_child([&] {
            timeval t{c.seconds, 7};
            return std::to_string(lib_setCurrentTime(&t));
        });
        EXPECT_EQ(got, std::to_string(c.result));
        auto calls = Devices::calls("klox_tod");
        // A refused time may leave no calls at all or an open without a request; both count as not
        // requested.
        bool requested = !calls.empty() && calls.back().op == "ioctl";
        EXPECT_EQ(requested, c.requested);
        if (requested) {
            EXPECT_EQ(calls.back().request, 0x8003u);
            EXPECT_EQ(calls.back().words, (Words{946684801, 7}));
            // The time sent becomes the entry's time of day, microseconds included.
            EXPECT_EQ(Devices::get("klox_tod", "tod"), (Words{946684801, 7}));
        }
    }
    EXPECT_EQ(in_child([] { return std::to_string(lib_setCurrentTime(nullptr)); }), "-1");
}

// struct tm counts years from 1900 and months from 0, so March 2007 is stored as 107 and 2.
// timegm() reads the fields as UTC, whatever TZ says.
time_t utc(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

TEST_F(Kernel, SetTimeIsSavedToTheSnapshotFileInLocalTime) {
    const char file[] = "/voice/validity_time";
    mkdir("/voice", 0755);
    unlink(file);
    // Set before the fork so that the child inherits it. With local time equal to UTC, the digits
    // in the file do not depend on the machine's zone.
    setenv("TZ", "UTC0", 1);
    size_t mark = Syslog::mark();
    time_t when = utc(2007, 3, 4, 5, 6, 30);
    std::string got = in_child([&] {
        timeval t{when, 0};
        return std::to_string(lib_userSetTimeAndDate(&t));
    });
    EXPECT_EQ(got, "0");
    // The digits are month, day, hour, minute and year: 03 04 05 06 2007. The 30 seconds of the
    // time set are dropped.
    EXPECT_EQ(testbed::read_file(file), "030405062007");
    Syslog::sync();
    struct Line {
        const char *text;
        int level;
    };
    for (Line l : {Line{"Updating RTC with 030405062007", LOG_INFO},
                   Line{"Saving phone time into file: 030405062007", LOG_INFO},
                   Line{"Update validity time: /voice/validity_time 030405062007", LOG_NOTICE},
                   Line{"Validity time updated", LOG_NOTICE}}) {
        auto found = Syslog::matching(mark, l.text);
        ASSERT_EQ(found.size(), 1u) << l.text;
        // matching() also finds longer lines that contain the text, so the full text is compared
        // as well.
        EXPECT_EQ(found[0].text, l.text);
        EXPECT_EQ(found[0].level(), l.level);
    }

    // A time of day not set yet never reaches the file.
    unlink(file);
    Devices::set("klox_tod", "tod", {946684800, 0});
    got = in_child([] {
        timeval t{946684800, 0};
        return std::to_string(lib_userSetTimeAndDate(&t));
    });
    EXPECT_EQ(got, "-1");
    EXPECT_FALSE(testbed::file_exists(file));
    unsetenv("TZ");
}

}  // namespace
