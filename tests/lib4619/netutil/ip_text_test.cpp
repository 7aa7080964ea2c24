// Address texts both ways, with and without a port, the texts the parser must
// refuse, and the integer text at the edges of int.
#include "lib4619/netutil/ip_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the conversions between IPv4 address bytes and dotted text in both directions, and the
// decimal text of integers. The argument n selects the form: 4 is the address alone, 5 adds a port
// as a fifth number, taken from two further bytes with the high one first, so 0x1F 0x90 reads as
// 8080. The parser answers 1 or 0 and leaves its output untouched when it refuses a text. The
// round-trip test feeds the text made by one direction into the other.
std::string text_of(const Bytes &bytes, int n) {
    char buf[32];
    // The filling hides no missing terminator: the returned text is right only if the call wrote
    // its own NUL, even for an empty result.
    memset(buf, 'X', sizeof buf);
    IpAddrToString_(bytes.data(), buf, n);
    return buf;
}

}  // namespace

TEST(IpText, BytesToText) {
    // An n below 4 prints just that many bytes, so 2 gives "9.8". An n of 6 is no known form and
    // gives empty text.
    struct Case {
        Bytes bytes;
        int n;
        const char *text;
    } cases[] = {
        {{10, 1, 2, 3}, 4, "10.1.2.3"},
        {{255, 255, 255, 255}, 4, "255.255.255.255"},
        {{0, 0, 0, 0}, 4, "0.0.0.0"},
        {{192, 0, 2, 7, 0x1F, 0x90}, 5, "192.0.2.7.8080"},
        {{1, 2, 3, 4, 0xFF, 0xFF}, 5, "1.2.3.4.65535"},
        {{1, 2, 3, 4, 0, 0}, 5, "1.2.3.4.0"},
        {{9, 8, 7, 6}, 2, "9.8"},
        {{9, 8, 7, 6}, 0, ""},
        {{9, 8, 7, 6, 5, 4}, 6, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(text_of(c.bytes, c.n), c.text) << c.text;

    char buf[32] = "junk";
    const uint8_t zero[4] = {0, 0, 0, 0}, some[4] = {0, 0, 0, 1};
    IpAddrToString(zero, buf);
    EXPECT_STREQ(buf, "") << "no address";
    IpAddrToString(some, buf);
    EXPECT_STREQ(buf, "0.0.0.1");
    HostIpAddrToString(0, buf);
    EXPECT_STREQ(buf, "0.0.0.0");
    // 0xC0, 0x00, 0x02 and 0x07 are 192, 0, 2 and 7.
    HostIpAddrToString(0xC0000207u, buf);
    EXPECT_STREQ(buf, "192.0.2.7") << "most significant byte first";
}

TEST(IpText, TextToBytes) {
    // Length is limited, not value: up to three digits for an address number and five for a port,
    // so "1000" and "123456" are refused while 256 and 70000 are cut to their low bits. 999 - 3 *
    // 256 = 231 = 0xE7, and 70000 - 65536 = 4464 = 0x1170. A lone "0" stands for all zeros, but
    // "00" is refused.
    struct Case {
        const char *text;
        int n;
        int result;
        Bytes bytes;  // what out holds afterwards (it starts as 0xEE bytes)
    } cases[] = {
        {"10.1.2.3", 4, 1, {10, 1, 2, 3, 0xEE, 0xEE}},
        {"0", 4, 1, {0, 0, 0, 0, 0xEE, 0xEE}},
        {"0", 5, 1, {0, 0, 0, 0, 0, 0}},
        {"10.1.2.3.300", 5, 1, {10, 1, 2, 3, 1, 44}},
        {"10.1.2.3.65535", 5, 1, {10, 1, 2, 3, 0xFF, 0xFF}},
        {"10.1.2.3.70000", 5, 1, {10, 1, 2, 3, 0x11, 0x70}},  // the low 16 bits
        {"10.1.2.3.300", 4, 1, {10, 1, 2, 3, 0xEE, 0xEE}},    // the rest is ignored
        {"256.1.2.999", 4, 1, {0, 1, 2, 0xE7, 0xEE, 0xEE}},   // low 8 bits, not refused
        {"010.001.2.3", 4, 1, {10, 1, 2, 3, 0xEE, 0xEE}},
        {"10.1.2.3:99", 4, 1, {10, 1, 2, 3, 0xEE, 0xEE}},
        // Refused: nothing is written.
        {"10.1.2", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"1000.1.2.3", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"10..2.3", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"00", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"a.b.c.d", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {" 10.1.2.3", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"10.1.2.3", 5, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"10.1.2.3.123456", 5, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"10.1.2.3", 3, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" n=" + std::to_string(c.n));
        // The 0xEE filling shows which bytes were written: an accepted n of 4 leaves the last two
        // alone.
        Bytes out(6, 0xEE);
        EXPECT_EQ(StringToIpAddr_(out.data(), c.text, c.n), c.result);
        EXPECT_EQ(out, c.bytes);
        // StringToIpAddr and URL2Ip take no n and read the form without a port, so only those
        // cases apply to them.
        if (c.n == 4) {
            Bytes again(6, 0xEE), url(6, 0xEE);
            EXPECT_EQ(StringToIpAddr(again.data(), c.text), c.result);
            EXPECT_EQ(URL2Ip(c.text, url.data()), c.result);
            EXPECT_EQ(again, c.bytes);
        }
    }
    uint8_t out[6] = {};
    EXPECT_EQ(URL2Ip("tftp.example", out), 0) << "names are not looked up";
    // A null pointer on either side is answered with 0.
    EXPECT_EQ(StringToIpAddr(out, nullptr), 0);
    EXPECT_EQ(StringToIpAddr(nullptr, "1.2.3.4"), 0);
}

TEST(IpText, TextRoundTripsWithAndWithoutPort) {
    // The ports are 69, 50000 (0xC350) and 1, so both a zero high byte and a high bit that is set
    // are covered.
    const Bytes samples[] = {
        {10, 0, 0, 1, 0, 69}, {192, 0, 2, 255, 0xC3, 0x50}, {1, 1, 1, 1, 0, 1}};
    for (const auto &b : samples) {
        for (int n : {4, 5}) {
            std::string text = text_of(b, n);
            Bytes back(6, 0);
            ASSERT_EQ(StringToIpAddr_(back.data(), text.c_str(), n), 1) << text;
            // n is not a byte count: 5 stands for six bytes, four of address and two of port.
            EXPECT_EQ(Bytes(back.begin(), back.begin() + (n == 5 ? 6 : 4)),
                      Bytes(b.begin(), b.begin() + (n == 5 ? 6 : 4)))
                << text;
        }
    }
    const uint8_t both[6] = {192, 0, 2, 9, 0x1F, 0x90};
    uint8_t addr[4] = {}, port[2] = {};
    // The first four bytes go to addr and the last two to port, in unchanged order.
    getIpAndPort(both, addr, port);
    EXPECT_EQ(Bytes(addr, addr + 4), (Bytes{192, 0, 2, 9}));
    EXPECT_EQ(Bytes(port, port + 2), (Bytes{0x1F, 0x90}));
}

TEST(IpText, IntegerText) {
    // 99999 and 100000 lie on either side of a change in digit count. INT_MIN is there because its
    // magnitude does not fit an int, so plain negation would overflow. A radix other than 10 gives
    // empty text.
    struct Case {
        int value;
        int radix;
        const char *text;
    } cases[] = {
        {-42, 10, "-42"},
        {0, 10, "0"},
        {7, 10, "7"},
        {99999, 10, "99999"},
        {100000, 10, "100000"},
        {-123456, 10, "-123456"},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {-42, 16, ""},
        {255, 2, ""},
        {5, 0, ""},
    };
    for (const auto &c : cases) {
        // Just enough for the longest text: "-2147483648" has 11 characters, plus the NUL.
        char buf[12];
        memset(buf, 'X', sizeof buf);
        // The result is the caller's own buffer, also when the text is empty.
        EXPECT_EQ(itoa(c.value, buf, c.radix), buf);
        EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
    }
}
