// The names of error codes and sub-codes at the ends of every table and one
// past them, the last-error record, and the address text checks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_net_util.h"

namespace {

TEST(SecErrNames, EveryCodeAndOnePast) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "NONE"},          {1, "INTERNAL"},     {2, "SYS"},     {3, "CERT"},
        {4, "SSL_HANDSHAKE"}, {5, "SSL_ALERT"},    {6, "SSL_LIB"}, {7, "CTL"},
        {8, "VERIFY"},        {9, "TFTP"},         {10, "ENRL"},   {11, "UNKNOWN_ERR"},
        {12, "INVALID_ERR"},  {-1, "INVALID_ERR"},
    };
    for (const auto &[code, name] : cases) EXPECT_EQ(secErrCodeName(code), name) << code;
}

TEST(SecErrNames, SubCodesAtTheEndsOfEachList) {
    struct Case {
        int code, sub;
        std::string name;
    };
    const std::vector<Case> cases = {
        // code 1: internal list of 17
        {1, 0, "NONE"},
        {1, 16, "UNKNOWN_ERR"},
        {1, 17, "INVALID_ERR"},
        {1, -1, "INVALID_ERR"},
        // code 3: certificate list of 15
        {3, 0, "NONE"},
        {3, 14, "UNKNOWN_ERR"},
        {3, 15, "INVALID_ERR"},
        // code 7: trust-list list of 21
        {7, 0, "NONE"},
        {7, 19, "NAME_TOO_LONG"},
        {7, 20, "UNKNOWN_ERR"},
        {7, 21, "INVALID_ERR"},
        // code 8: verify list of 31
        {8, 0, "NONE"},
        {8, 29, "DECR_FAILURE"},
        {8, 30, "UNKNOWN_ERR"},
        {8, 31, "INVALID_ERR"},
        {8, 40, "INVALID_ERR"},
        // code 10: enrolment list of 12
        {10, 0, "NONE"},
        {10, 11, "UNKNOWN_ERR"},
        {10, 12, "INVALID_ERR"},
        // codes 4 and 5: TLS alerts below 200, library errors from there on
        {5, 0, "CLOSE_NOTIFY"},
        {5, 48, "UNKNOWN_CA"},
        {5, 100, "NO_RENEGOTIATION"},
        {5, 11, "UNKNOWN_ERR"},
        {5, 199, "UNKNOWN_ERR"},
        {5, 200, "SSL_LIB_ERR"},
        {5, 300, "SSL_LIB_ERR"},
        {5, -1, "SSL_LIB_ERR"},
        {4, 40, "HANDSHAKE_FAIL"},
        {4, 0x01002003, "SSL_LIB_ERR"},
        // code 6: always a library error
        {6, 0, "SSL_LIB_ERR"},
        {6, 48, "SSL_LIB_ERR"},
        // codes without a list
        {0, 5, "N/A"},
        {9, 3, "N/A"},
        {11, 0, "N/A"},
        {12, 0, "N/A"},
        {-1, 0, "N/A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(secErrSubcodeName(c.code, c.sub), c.name) << c.code << "/" << c.sub;
    EXPECT_STREQ(secErrSubcodeName(2, ENOENT), strerror(ENOENT));
}

TEST(SecErrNames, PackedLibraryErrorParts) {
    EXPECT_EQ(secSslLibOf(0x01002003), 1u);
    EXPECT_EQ(secSslFuncOf(0x01002003), 2u);
    EXPECT_EQ(secSslReasonOf(0x01002003), 3u);
    EXPECT_EQ(secSslLibOf(-1), 255u);
    EXPECT_EQ(secSslFuncOf(-1), 0xfffu);
}

TEST(SecErrRecord, SetGetClear) {
    secErr_set(SEC_ERR_VERIFY, 15, "signature failed");
    const SecErr *e = secErr_getLast();
    EXPECT_EQ(e->code, 8);
    EXPECT_EQ(e->subCode, 15);
    EXPECT_STREQ(e->desc, "signature failed");

    // Cut to 63 characters and terminated, whatever the caller passes.
    secErr_set(SEC_ERR_INTERNAL, 1, std::string(200, 'd').c_str());
    EXPECT_EQ(std::string(secErr_getLast()->desc), std::string(63, 'd'));
    secErr_set(SEC_ERR_INTERNAL, 1, nullptr);
    EXPECT_STREQ(secErr_getLast()->desc, "");

    secErr_clear();
    e = secErr_getLast();
    EXPECT_EQ(e->code, 0);
    EXPECT_EQ(e->subCode, 0);
    EXPECT_STREQ(e->desc, "");
}

TEST(AddressText, DottedQuad) {
    for (const char *yes : {"10.1.1.1", "0.0.0.0", "255.255.255.255", "010.001.001.001",
                            // only the first 16 characters are looked at
                            "0000000001.1.1.1", "0000000001.1.1.1.9"})
        EXPECT_EQ(isDottedQuad(yes), 1) << yes;
    for (const char *no :
         {"10.1.1", "10.1.1.256", "10.1.1.1.1", "a.b.c.d", "", "1..1.1", ".1.1.1", "1.1.1.",
          "1.1.1.1 ", "-1.1.1.1", "1.1.1.1x", "99999999999.1.1.1", "1.1.1.1.........."})
        EXPECT_EQ(isDottedQuad(no), 0) << no;
    EXPECT_EQ(isDottedQuad(nullptr), 0);
}

TEST(AddressText, Slash) {
    EXPECT_EQ(containsSlash("dir/file"), 1);
    EXPECT_EQ(containsSlash("/"), 1);
    EXPECT_EQ(containsSlash("file"), 0);
    EXPECT_EQ(containsSlash(""), 0);
    EXPECT_EQ(containsSlash(nullptr), 0);
}

}  // namespace
