// The facts the system services read from files: the load history, the
// boot loader's name in the flash, the kernel's memory figures; and what the
// store's services give while there is no store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "lib4619/system/device_info.h"
#include "lib4619/system/network_services.h"
#include "testbed/lib/kernel24.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/wlan_stub.h"
#include "tests/lib4619/gui/logged.h"

namespace {

using testbed::Syslog;

// Feeds prepared files to the services that read device facts and checks the text or figures they
// give, their result, and what the outputs hold after a failure. Load history, flash image and
// memory figures are written to the paths the services open, so each test must put its file in
// place before the call. Buffers carry '#' bytes past the stated size to reveal an overrun, and
// figures start from nonzero values to show whether a failure leaves or clears them. The last test
// covers the fallbacks without a configuration store.
constexpr const char kHistory[] = "/etc/loads.hist";
constexpr const char kSysrootHistory[] = "/sysroot/etc/loads.hist";

// Pairs the returned length with the text left in the buffer, so that a case can state both.
struct Load {
    int result;
    std::string text;
};

// Calls the service on a buffer eight bytes longer than it is told. For size 4 the string has 12
// bytes, and bytes 4 to 11 must still be '#'. The text is measured with strnlen() inside the
// stated size, so a missing NUL cannot draw the guard bytes into it.
Load load_info(int size, int all) {
    std::string buf(static_cast<size_t>(size) + 8, '#');
    int n = getCurrentLoadInfo(buf.data(), size, all);
    EXPECT_EQ(buf.substr(static_cast<size_t>(size)), std::string(8, '#')) << "written past size";
    return {n, buf.substr(0, strnlen(buf.c_str(), static_cast<size_t>(size)))};
}

class LoadHistory : public ::testing::Test {
  protected:
    // Both copies go, because a leftover first file would hide the sysroot one. unlink() on a
    // missing file merely fails, so this also serves as the clean-up.
    void SetUp() override {
        unlink(kHistory);
        unlink(kSysrootHistory);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(LoadHistory, TheBracketedNameAndTheLinesAfterIt) {
    struct Case {
        const char *history;
        int size, all;
        Load want;
    };
    const char *typical = "  [ABCDE]\r\nX\nY\n\nZ\n";
    // The result is the length stored, without the NUL. For the typical text with all set, the
    // name (5), "X" and "Y" joined by newlines make 9; the blank line ends the reading, so "Z" is
    // not reached. With size 8 only "ABCDE\nX" and its NUL fit, giving 7. Carriage returns and the
    // last newline are dropped.
    const Case cases[] = {
        {typical, 64, 0, {5, "ABCDE"}},
        {typical, 64, 1, {9, "ABCDE\nX\nY"}},
        {typical, 1, 0, {0, ""}},
        {typical, 4, 0, {3, "ABC"}},
        {typical, 8, 1, {7, "ABCDE\nX"}},
        // The first line whose "[" comes before its "]" holds the name.
        {"build 7\n]wrong[\n\t[HX-4.1.2] of today\nfirst\r\n", 64, 1, {14, "HX-4.1.2\nfirst"}},
        {"[]\nnext\n", 64, 1, {5, "\nnext"}},
        {"  \t \r\n[LATE]\n", 64, 0, {0, ""}},  // a blank line ends the reading
        {"no name here\nnor here\n", 64, 1, {0, ""}},
        {"", 64, 1, {0, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.history << "\" size " << c.size << " all " << c.all);
        testbed::write_file(kHistory, c.history);
        Load got = load_info(c.size, c.all);
        EXPECT_EQ(got.result, c.want.result);
        EXPECT_EQ(got.text, c.want.text);
    }
}

TEST_F(LoadHistory, TheSysrootCopyServesWhenTheFirstIsMissing) {
    // The results are ignored, since the directories may already exist.
    mkdir("/sysroot", 0755);
    mkdir("/sysroot/etc", 0755);
    testbed::write_file(kSysrootHistory, "[ROOT]\n");
    EXPECT_EQ(load_info(64, 0).text, "ROOT");
    // Both files exist now, and the one in /etc wins.
    testbed::write_file(kHistory, "[MAIN]\n");
    EXPECT_EQ(load_info(64, 0).text, "MAIN");

    unlink(kHistory);
    unlink(kSysrootHistory);
    // With neither file the text is "unknown" and the result its length, 7, not an error; a buffer
    // of 4 holds "unk", so 3.
    EXPECT_EQ(load_info(64, 0).result, 7);
    EXPECT_EQ(load_info(64, 0).text, "unknown");
    EXPECT_EQ(load_info(4, 1).result, 3);

    char buf[4];
    // Only an unusable buffer, null or of size 0, gives -1.
    EXPECT_EQ(getCurrentLoadInfo(nullptr, 4, 0), -1);
    EXPECT_EQ(getCurrentLoadInfo(buf, 0, 0), -1);
}

// The flash as the sandbox has it: a plain file at the device's path.
void flash(const std::string &at992, size_t size = 2048) {
    std::string image(992, '\xff');
    image += at992;
    // The maximum keeps the padding from cutting the name off; only the substr() below shortens
    // the image. With size 500 the file ends well before offset 992, and the name cannot be read.
    image.resize(std::max(size, image.size()), '\xff');
    testbed::write_file("/dev/mtdblock/0", image.substr(0, size));
}

TEST(BootLoader, TheNameAtOffset992OrTheDefault) {
    struct Case {
        std::string at992;
        size_t flash_size;
        int size;
        int result;
        std::string text;
    };
    const std::string full31 = "BL" + std::string(29, 'x') + "yz";  // 33 bytes, no NUL
    // A name counts only if it starts with upper-case "BL"; otherwise the default is copied and
    // the result is -1. Cutting is no failure: size 5 gives "BL-R" and 0. The explicit lengths
    // keep the embedded NULs, without which "\0BL" would become an empty string. In the 33-byte
    // name, 31 characters survive: "BL" and the 29 x's.
    const Case cases[] = {
        {std::string("BL-R400-00070101.SBN\0", 21), 2048, 64, 0, "BL-R400-00070101.SBN"},
        {std::string("BL-R400-00070101.SBN\0", 21), 2048, 5, 0, "BL-R"},
        {full31, 2048, 64, 0, full31.substr(0, 31)},  // the 32nd byte is always the end
        {std::string("bl-lower\0", 9), 2048, 64, -1, "BL-R385-00060501.SBN"},
        {std::string("\0BL", 3), 2048, 64, -1, "BL-R385-00060501.SBN"},
        {"", 500, 64, -1, "BL-R385-00060501.SBN"},  // the flash ends before the name
        {"", 500, 3, -1, "BL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        flash(c.at992, c.flash_size);
        std::string buf(static_cast<size_t>(c.size) + 4, '#');
        EXPECT_EQ(getBootLoaderInfo(buf.data(), c.size), c.result);
        EXPECT_EQ(std::string(buf.c_str()), c.text);
        EXPECT_EQ(buf.substr(static_cast<size_t>(c.size)), "####");
    }
    // A device that cannot be opened gives the same default and -1 as a bad name.
    unlink("/dev/mtdblock/0");
    char buf[32];
    EXPECT_EQ(getBootLoaderInfo(buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "BL-R385-00060501.SBN");
}

TEST(SystemMemory, TheHandsetKernelsByteFigures) {
    // The figures are consistent: 60194816 used and 2400256 free add up to the total of 62595072.
    // Only these three are handed out; the other three appear in the log line alone.
    testbed::KernelFile meminfo(
        "/proc/meminfo", testbed::meminfo24(62595072, 60194816, 2400256, 0, 3485696, 35536896));
    size_t mark = Syslog::mark();
    unsigned total = 0, used = 0, free = 0;
    EXPECT_EQ(getSystemMemory(&total, &used, &free), 0);
    EXPECT_EQ(total, 62595072u);
    EXPECT_EQ(used, 60194816u);
    EXPECT_EQ(free, 2400256u);
    EXPECT_EQ(logged_count(mark,
                           "System Memory: total=62595072, used=60194816, free=2400256, share=0, "
                           "buffers=3485696, cached=35536896",
                           LOG_DEBUG),
              1u);
}

TEST(SystemMemory, AnyOtherLayoutGivesNoFigures) {
    // Each text breaks one condition: a Mem: line must follow and all six of its figures must be
    // readable. A partial line is not used, so five good figures yield nothing.
    const std::string bad[] = {
        "",                                                  // empty
        "        total:    used:    free:\n",                // titles only
        "MemTotal:       16318924 kB\nMemFree:  1234 kB\n",  // a later kernel's
        "t\nMem:  1 2 3 4 5\n",                              // five figures
        "t\nMem:  1 2 3 4 5 99999999999\n",                  // beyond 32 bits
        "t\nMemoryOfTheSystem: 1 2 3 4 5 6\n",               // a label of 18
    };
    for (const std::string &content : bad) {
        SCOPED_TRACE(content);
        testbed::KernelFile meminfo("/proc/meminfo", content);
        size_t mark = Syslog::mark();
        // Three sevens sum to 21, so one check covers all three outputs.
        unsigned total = 7, used = 7, free = 7;
        EXPECT_EQ(getSystemMemory(&total, &used, &free), -1);
        EXPECT_EQ(total + used + free, 21u) << "left untouched";
        EXPECT_EQ(
            logged_count(mark, "getSystemMemory(): /proc/meminfo has no Mem: line with six figures",
                         LOG_ERR),
            1u);
    }
    // And the host's own file, whatever this machine's kernel writes in it.
    unsigned total = 7, used = 7, free = 7;
    EXPECT_EQ(getSystemMemory(&total, &used, &free), -1);
    EXPECT_EQ(total + used + free, 21u);
}

TEST(SystemMemory, AProcesssFiguresFromItsStatm) {
    // A plain program: this test's own sanitizers reserve more address space
    // than 32-bit figures count (and more than the handset has).
    testbed::Child sleeper = testbed::Child::spawn({"/bin/sleep", "30"});
    std::string comm = "/proc/" + std::to_string(sleeper.pid()) + "/comm";
    ASSERT_TRUE(testbed::wait_until([&] { return testbed::read_file(comm) == "sleep\n"; }))
        << "until the exec, the child is a copy of this process";
    size_t mark = Syslog::mark();
    unsigned size = 0, resident = 0;
    // The name given here only labels the log line; the pid selects the process.
    EXPECT_EQ(getMemUsageByPid("sleeper", static_cast<unsigned>(sleeper.pid()), &size, &resident),
              0);
    EXPECT_GT(size, 0u);
    EXPECT_GT(resident, 0u);
    EXPECT_GE(size, resident);
    bool logged = false;
    testbed::Syslog::sync();
    // The shared figure is not known beforehand, so the entry is matched by its start, up to
    // "shar=", and by its final newline instead of through logged_count().
    for (const auto &e : testbed::Syslog::since(mark))
        logged |= e.level() == LOG_CRIT &&
                  e.text.rfind("Mem Usage of pid=sleeper size=" + std::to_string(size) +
                                   ", resident=" + std::to_string(resident) + " shar=",
                               0) == 0 &&
                  e.text.back() == '\n';
    EXPECT_TRUE(logged);

    // This process's own figures do not fit: none are given.
    size = resident = 5;
    // Unlike getSystemMemory(), this service clears its outputs on failure: the fives become 0.
    EXPECT_EQ(getMemUsageByPid("self", static_cast<unsigned>(getpid()), &size, &resident), -1);
    EXPECT_EQ(size + resident, 0u);

    // A process that is gone: nothing, and a word on standard output.
    testbed::Child gone = testbed::Child::fork([] { return 0; });
    unsigned pid = static_cast<unsigned>(gone.pid());
    // Waiting reaps the child, so its /proc entry is gone when the reader asks. The pid is saved
    // before that.
    gone.wait();
    // The call runs in a child of its own so that redirecting descriptor 1 leaves the test's
    // output alone. Its findings come back as the exit status, and the file is read only after the
    // wait.
    testbed::Child reader = testbed::Child::fork([pid] {
        int out = open("/var/tmp/statm-out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        unsigned s = 5, r = 5;
        int rc = getMemUsageByPid(nullptr, pid, &s, &r);
        return rc == -1 && s == 0 && r == 0 ? 0 : 1;
    });
    EXPECT_EQ(reader.wait(), 0);
    EXPECT_EQ(testbed::read_file("/var/tmp/statm-out"), "Unable to read mem usage");
}

// Without the configuration store (no configuration manager runs in this
// binary) the services that read it fall back.
TEST(WithoutTheStore, TheProductIdIsTheDefaultAndTheRadioIsLeftAlone) {
    testbed::WlanStub wlan;
    size_t mark = Syslog::mark();
    char *id = nullptr;
    EXPECT_EQ(getProductID(&id), -1);
    // Even on failure the pointer is set, to the global buffer holding the default, so a caller
    // still gets a usable name.
    EXPECT_EQ(id, gTheProductID);
    EXPECT_STREQ(gTheProductID, "HX-4619W");
    EXPECT_EQ(logged_count(mark, "getProductID(): failed", LOG_ERR), 1u);

    EXPECT_EQ(incrWlanActiveTimeStatus(1000), 0);
    EXPECT_TRUE(wlan.texts().empty()) << "no status record, no question to the radio";
}

}  // namespace
