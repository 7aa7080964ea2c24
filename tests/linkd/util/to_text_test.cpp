/*
 * Checks two converters to text: an unsigned long in a given radix into the caller's buffer, and a
 * network-order IPv4 address into one shared static buffer. The first returns the position of its
 * closing NUL, which is the buffer's start for an unusable radix. The second's text lasts only
 * until the next call.
 */
#include "linkd/util/to_text.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(UlongToText, WritesDigitsAndReturnsTheNul) {
    struct Case {
        unsigned long value;
        unsigned radix;
        const char *text;
    } cases[] = {
        {255, 16, "ff"},
        {0, 10, "0"},
        {1000, 10, "1000"},
        {4294967295ul, 10, "4294967295"},
        {4294967295ul, 16, "ffffffff"},
        {4294967295ul, 2, "11111111111111111111111111111111"},
        {35, 36, "z"},
        {36, 36, "10"},
        {5, 2, "101"},
    };
    for (const auto &c : cases) {
        char buf[80];
        // The fill makes a write past the NUL visible.
        memset(buf, 'x', sizeof buf);
        char *end = ulongToText(c.value, buf, c.radix);
        EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
        EXPECT_EQ(end, buf + strlen(c.text));
        EXPECT_EQ(end[1], 'x') << "nothing is written after the NUL";
    }
}

TEST(UlongToText, RadixWithoutDigitsGivesEmptyText) {
    // Ten digits and 26 letters allow radixes 2 to 36.
    for (unsigned radix : {0u, 1u, 37u, 4096u}) {
        char buf[8] = "xxxxxxx";
        EXPECT_EQ(ulongToText(46, buf, radix), buf) << radix;
        EXPECT_EQ(buf[0], '\0');
        EXPECT_EQ(buf[1], 'x');
    }
}

TEST(IpToText, DottedTextOfNetworkOrderAddress) {
    EXPECT_STREQ(ipToText(htonl(0xC0000201)), "192.0.2.1");
    EXPECT_STREQ(ipToText(0), "0.0.0.0");
    const char *first = ipToText(htonl(0x7F000001));
    EXPECT_STREQ(first, "127.0.0.1");
    EXPECT_EQ(ipToText(0xFFFFFFFF), first) << "one static buffer";
    EXPECT_STREQ(first, "255.255.255.255");
}

}  // namespace
