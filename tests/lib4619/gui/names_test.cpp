// UTF-8 decoding, phrase escapes in names, and shortening numbers and names
// at their edges: nothing is read past a text's NUL or its buffer, and no
// UTF-8 sequence is ever cut.
#include <cstring>
#include <string>
#include <vector>

#include "tests/lib4619/gui/text_fixture.h"

using namespace texttest;

namespace {

// resolveMultiLangName on a buffer of limit + 1 bytes, or just the name's
// own when that is longer.
std::string resolve(int isUtf8, const std::string &name, int limit) {
    std::vector<char> buf(std::max<size_t>(static_cast<size_t>(limit) + 1, name.size() + 1), '\0');
    memcpy(buf.data(), name.data(), name.size());
    EXPECT_EQ(resolveMultiLangName(isUtf8, buf.data(), limit), buf.data());
    return buf.data();
}

std::string shortened(std::string name, int maxLen) {
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    truncatenameinfo(buf.data(), maxLen);
    return buf.data();
}

class Names : public TextTest {};

}  // namespace

TEST(Utf8, Decoding) {
    struct Case {
        std::string bytes;
        int code_point, length;
    } cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE4\xB8\xAD", 0x4E2D, 3},
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\x9F", 0x9F, 1},                  // a lone continuation byte
        {"\xF0\x9F\x98\x80", 0xF0, 1},      // four-byte sequences are not decoded
        {"\xC3\x41", 0xC1, 2},              // continuation bytes are not checked
        {std::string("\xC3", 1), 0xC3, 1},  // cut short by the NUL
        {std::string("\xE4\xB8", 2), 0xE4, 1},
        {std::string("\xE4", 1), 0xE4, 1},
    };
    for (const auto &c : cases) {
        // A buffer of exactly the bytes and their NUL: reading past it would
        // be caught by the address sanitizer.
        std::vector<char> buf(c.bytes.begin(), c.bytes.end());
        buf.push_back('\0');
        int cp = -1;
        EXPECT_EQ(GUI_decodeUTF8(&cp, buf.data()), c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cp, c.code_point) << testing::PrintToString(c.bytes);
    }
}

TEST(Truncate, PhoneNumbers) {
    const char *number = "123456789012";
    char dst[16];
    EXPECT_STREQ(truncatephonenumber(number, dst, 8), "..56789012");
    EXPECT_EQ(truncatephonenumber(number, dst, 12), number) << "short enough: itself";
    EXPECT_EQ(truncatephonenumber(number, dst, 13), number);
    EXPECT_STREQ(truncatephonenumber(number, dst, 11), "..23456789012");
    EXPECT_STREQ(truncatephonenumber(number, dst, 0), "..");
    EXPECT_STREQ(truncatephonenumber("", dst, 0), "");
}

TEST(Truncate, Names) {
    struct Case {
        std::string name;
        int maxLen;
        std::string out;
    } cases[] = {
        {"ABCDEFGHIJ", 6, "ABCD.."},
        {"abc\xE4\xB8\xAD"
         "def",
         6, "abc.."},  // never inside the 3-byte sequence
        {"abc\xE4\xB8\xAD"
         "def",
         7, "abc.."},
        {"abc\xE4\xB8\xAD"
         "def",
         8, "abc\xE4\xB8\xAD.."},
        {"ab\xC3\xA9"
         "cd",
         5, "ab.."},
        {"ab\xC3\xA9"
         "cd",
         4, "ab.."},
        {"ABCDEF", 6, "ABCDEF"},  // fits: unchanged
        {"ABCDEFG", 2, ".."},
        {"ABC", 1, ""},  // no room for ".."
        {"ABC", 0, ""},
        {"ABC", -5, ""},
        {"", 0, ""},
        {std::string(300, 'n'), 100, std::string(98, 'n') + ".."},
        {"ab\xE4\xB8"
         "cdef",
         5, "ab.."},  // E4 B8 'c' is one unchecked sequence
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortened(c.name, c.maxLen), c.out)
            << testing::PrintToString(c.name) << " maxLen " << c.maxLen;
    truncatenameinfo(nullptr, 4);
}

TEST_F(Names, PhraseEscapesAndCharacters) {
    struct Case {
        const char *what;
        unsigned language;
        int isUtf8;
        std::string name;
        int limit;
        std::string out;
    } cases[] = {
        // clang-format off
        {"phrase 5, localized", kLatin1, 1, "A\x1E\x05" "B", 40, "AF\xC3\xBCnf" "B"},
        {"phrase 105", kLatin1, 1, "\x80\x05", 40, "Hundred and five"},
        {"phrase 99", kLatin1, 1, "<\x1E\x63>", 40, "<Ninety-nine>"},
        {"an unknown phrase is empty", kLatin1, 1, "a\x1E\x09" "b", 40, "ab"},
        {"0x1E and a NUL end the name", kLatin1, 1, "ab\x1E", 40, "ab"},
        {"n of 0 ends it too", kLatin1, 1, std::string("ab\x1E\x00" "cd", 6), 40, "ab"},
        {"n of 100 or more: four bytes as they are", kLatin1, 1, "\x1E\x64XYz", 40, "\x1E\x64XYz"},
        {"a four-byte escape cut short", kLatin1, 1, "q\x80\xC8Z", 40, "q\x80\xC8Z"},
        {"UTF-8 kept", kLatin1, 1, "\xE4\xB8\xAD\xC3\xA9", 40, "\xE4\xB8\xAD\xC3\xA9"},
        {"Latin-1 converted", kLatin1, 0, "Jos\xE9", 40, "Jos\xC3\xA9"},
        {"GB2312 converted", kGb2312, 0, "\xD6\xD0" "1", 40, "\xE4\xB8\xAD" "1"},
        {"Shift-JIS katakana alone", kShiftJis, 0, "\xB1\x82\xA0", 40, "\xEF\xBD\xB1\xE3\x81\x82"},
        {"the phrase in the language's name too", kGb2312, 0, "\x1E\x07\xD6\xD0", 40,
         "\xE4\xB8\x83\xE4\xB8\xAD"},
        {"cut at the limit", kLatin1, 1, "abcdef", 4, "abcd"},
        {"a phrase that does not fit stops the name", kLatin1, 1, "ab\x1E\x05" "cd", 4, "abF"},
        {"a sequence that does not fit", kLatin1, 1, "a\xE4\xB8\xAD", 3, "a"},
        {"a converted character that does not fit", kLatin1, 0, "abc\xE9", 4, "abc"},
        {"a raw escape that does not fit", kLatin1, 1, "ab\x1E\x64XY", 5, "ab"},
        {"empty", kLatin1, 1, "", 10, ""},
        {"limit 0", kLatin1, 1, "", 0, ""},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        use_language(c.language);
        EXPECT_EQ(resolve(c.isUtf8, c.name, c.limit), c.out);
    }
}

TEST_F(Names, NeverReadsPastTheBuffer) {
    // limit + 1 bytes and no NUL among them: the name is those bytes.
    for (int limit : {1, 7, 255}) {
        std::vector<char> buf(static_cast<size_t>(limit) + 1, 'n');
        resolveMultiLangName(1, buf.data(), limit);
        EXPECT_EQ(std::string(buf.data()), std::string(static_cast<size_t>(limit), 'n'));
    }
    // A UTF-8 lead and a pair lead as the buffer's last byte.
    std::vector<char> utf8 = {'a', 'b', '\xE4'};
    resolveMultiLangName(1, utf8.data(), 2);
    EXPECT_STREQ(utf8.data(), "ab");
    use_language(kBig5);
    std::vector<char> big5 = {'a', '\xA4', '\xA4', 'b', '\xA4'};
    resolveMultiLangName(0, big5.data(), 4);
    EXPECT_STREQ(big5.data(), "a\xE4\xB8\xAD");
    // A limit above 255 counts as 255.
    std::vector<char> big(301, 'w');
    big[300] = '\0';
    resolveMultiLangName(1, big.data(), 300);
    EXPECT_EQ(strlen(big.data()), 255u);
    EXPECT_EQ(resolveMultiLangName(1, nullptr, 5), nullptr);
}
