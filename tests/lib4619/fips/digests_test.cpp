// The one-shot digests against the openssl command line on the same bytes,
// and the inputs they refuse.
#include "lib4619/fips/digests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testbed/common/journal_text.h"
#include "testbed/lib/openssl_cli.h"

namespace {

using testbed::text::hex;

// Feeds the bytes to openssl and returns the raw digest, not hex text, so it compares directly
// with the library's output.
std::string openssl_digest(const char *name, const std::string &data) {
    auto r = testbed::openssl({"dgst", name, "-binary"}, data);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string md5(const std::string &data) {
    unsigned char out[16];
    EXPECT_EQ(PK_compute_md5_hash(out, data.data(), static_cast<int>(data.size())), 1);
    // The size is passed explicitly because a digest may contain zero bytes.
    return std::string(reinterpret_cast<char *>(out), sizeof out);
}

std::string sha1(const std::string &data) {
    unsigned char out[20];
    EXPECT_EQ(PK_compute_sha1_hash(out, data.data(), static_cast<int>(data.size())), 1);
    return std::string(reinterpret_cast<char *>(out), sizeof out);
}

TEST(Digests, KnownAnswersForAbc) {
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");  // FIPS 180-1
    EXPECT_EQ(hex(md5("abc")), "900150983cd24fb0d6963f7d28e17f72");           // RFC 1321
}

// Padding adds at least nine bytes, so 55 bytes still fit one block (55 + 9 = 64) while 56 need a
// second.
TEST(Digests, MatchTheCommandLineAcrossBlockBoundaries) {
    // Lengths around the 64-byte block and its 55/56-byte padding edge.
    for (size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 268u, 4099u}) {
        std::string data;
        // A repeatable pattern: 7, 138, 13 and so on. As 131 is odd, 256 consecutive bytes take
        // every value once, zeros and high bytes included.
        for (size_t i = 0; i < length; ++i) data += static_cast<char>((i * 131 + 7) & 0xff);
        EXPECT_EQ(hex(md5(data)), hex(openssl_digest("-md5", data))) << length;
        EXPECT_EQ(hex(sha1(data)), hex(openssl_digest("-sha1", data))) << length;
    }
}

TEST(Digests, RefusedInputsLeaveTheOutputAlone) {
    const char data[] = "abc";
    // Each row breaks one condition and keeps the others valid, so a refusal points to that
    // condition.
    const struct {
        const char *what;
        bool nullOut;
        const void *data;
        int length;
    } cases[] = {
        {"empty input", false, data, 0},
        {"negative length", false, data, -1},
        {"no data", false, nullptr, 3},
        {"no output", true, data, 3},
    };
    for (const auto &c : cases) {
        unsigned char out[20];
        // The fill value makes a stray write visible. All 20 bytes are checked after both calls,
        // though MD5 would write only 16.
        memset(out, 0x5a, sizeof out);
        unsigned char *o = c.nullOut ? nullptr : out;
        EXPECT_EQ(PK_compute_md5_hash(o, c.data, c.length), 0) << c.what;
        EXPECT_EQ(PK_compute_sha1_hash(o, c.data, c.length), 0) << c.what;
        for (unsigned char b : out) ASSERT_EQ(b, 0x5a) << c.what;
    }
}

}  // namespace
