// The arithmetic and parsing inside the system services: the radio's active
// instant, the kernel's figures, the bounded print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib4619/system/active_time.h"
#include "lib4619/system/bounded_print.h"
#include "lib4619/system/figures.h"

namespace {

using l4619::system::active_until;
using l4619::system::my_snprintf;
using l4619::system::read_figures;

// Checks three helpers on plain values, without files, clock or store: adding milliseconds to an
// instant, reading unsigned figures from text, and printing into a bounded buffer. The cases sit
// mainly at the limits, where a nanosecond count reaches a full second, a figure passes 32 bits or
// the buffer is too small.
TEST(ActiveUntil, CarriesTheNanosecondsIntoTheSeconds) {
    struct Case {
        long sec, nsec;
        int ms;
        long want_sec, want_nsec;
    };
    // For 10.6 s plus 1500 ms the nanoseconds reach 1100000000, so one second is carried: 12 s and
    // 100000000 ns. For 10 s minus 1 ms they would be -1000000, so a second is borrowed: 9 s and
    // 999000000 ns.
    const Case cases[] = {
        {10, 600000000, 1500, 12, 100000000},
        {10, 500000000, 500, 11, 0},  // exactly a second: carried
        {10, 499999999, 500, 10, 999999999},
        {0, 1, 999, 0, 999000001},
        {10, 999999999, 1, 11, 999999},
        {10, 0, 0, 10, 0},
        {100, 0, 60000, 160, 0},
        // A negative time borrows instead: the instant stays valid.
        {10, 600000000, -1500, 9, 100000000},
        {10, 0, -1, 9, 999000000},
    };
    for (const Case &c : cases) {
        timespec until = active_until({c.sec, c.nsec}, c.ms);
        EXPECT_EQ(until.tv_sec, c.want_sec) << c.sec << "." << c.nsec << " + " << c.ms;
        EXPECT_EQ(until.tv_nsec, c.want_nsec) << c.sec << "." << c.nsec << " + " << c.ms;
    }
}

TEST(KernelFigures, OnlyWholeUnsignedNumbersCount) {
    struct Case {
        const char *text;
        size_t read;
        std::vector<unsigned> figures;
    };
    // Reading stops at the first word that is not a whole number, and the count tells how many
    // came before it. "123 kB" gives one figure, but "12kB 3" none, because the digits must end at
    // white space or the end of the text. A seventh figure is ignored, since out holds six.
    const Case cases[] = {
        {"  1 2\t3 4 5 6\n", 6, {1, 2, 3, 4, 5, 6}},
        {"4294967295 0 0 0 0 0", 6, {4294967295u, 0, 0, 0, 0, 0}},
        {"4294967296 0 0 0 0 0", 0, {}},  // beyond 32 bits
        {"123 kB", 1, {123}},             // a later kernel's line
        {"12kB 3", 0, {}},
        {"-1 2", 0, {}},
        {"", 0, {}},
        {"1 2 3 4 5 6 7", 6, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        unsigned out[6] = {};
        EXPECT_EQ(read_figures(c.text, out, 6), c.read) << c.text;
        // Only the figures counted as read are compared; the rest of out is not looked at.
        for (size_t i = 0; i < c.figures.size(); ++i) EXPECT_EQ(out[i], c.figures[i]) << c.text;
    }
}

TEST(BoundedPrint, CountsWhatTheBufferHolds) {
    char buf[8];
    EXPECT_EQ(my_snprintf(buf, sizeof buf, "%s", "unknown"), 7);
    EXPECT_STREQ(buf, "unknown");
    // Size 4 leaves room for three characters and the NUL; plain snprintf() would return the full
    // length, 7.
    EXPECT_EQ(my_snprintf(buf, 4, "%s", "unknown"), 3) << "not the 7 it would have been";
    EXPECT_STREQ(buf, "unk");
    EXPECT_EQ(my_snprintf(buf, 1, "%s", "unknown"), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'x';
    // Size 0 has no room even for the NUL, so the marker byte must survive.
    EXPECT_EQ(my_snprintf(buf, 0, "%s", "unknown"), 0);
    EXPECT_EQ(buf[0], 'x') << "nothing written";
}

}  // namespace
