// Character sets to UTF-8: the tables the test bed installs, one character of
// each set (with and without its table), every code of each set against the
// C library's iconv, whole strings at the edges of their buffer, and tables
// that are missing, short, malformed or of another language.
#include <iconv.h>
#include <syslog.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/lib4619/gui/logged.h"
#include "tests/lib4619/gui/text_fixture.h"

using namespace texttest;
using testbed::Syslog;

namespace {

struct TableInfo {
    unsigned language;
    const char *file;
    size_t bytes;
    const char *charset;  // iconv's name, for the sweep
};

const TableInfo kTables[] = {
    {kShiftJis, "shiftjis.enc", 31920, "SHIFT_JIS"}, {k8859_2, "8859-2.enc", 512, "ISO-8859-2"},
    {kWin1251, "win1251.enc", 512, "CP1251"},        {kWin1253, "win1253.enc", 512, "CP1253"},
    {kGb2312, "gb2312.enc", 32712, "EUC-CN"},        {kBig5, "big5.enc", 59032, "BIG5"},
    {kKsc5601, "ksc5601.enc", 34968, "EUC-KR"},
};

// A code's bytes converted by iconv: its UTF-8 form if it is one character
// of at most 3 bytes, else "".
std::string iconv_of(iconv_t cd, unsigned code) {
    char in[2];
    size_t il = 0;
    if (code > 0xFF) in[il++] = static_cast<char>(code >> 8);
    in[il++] = static_cast<char>(code);
    char out[8];
    char *ip = in, *op = out;
    size_t ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return {};
    std::string s(out, sizeof out - ol);
    return s.size() <= 3 ? s : std::string();
}

std::string convert(const std::string &src, unsigned size) {
    std::vector<char> dst(size, 'X');
    EXPECT_EQ(ConvertString2UTF8(src.c_str(), dst.data(), size), dst.data());
    return dst.data();
}

class Charset : public TextTest {
  protected:
    void TearDown() override {
        // Put back any table a test changed.
        for (const auto &t : kTables) {
            std::string src = std::string(getenv("TESTBED_BUILD")) + "/testbed/graphics/" + t.file;
            testbed::write_file(kGraphics + std::string(t.file), testbed::read_file(src));
        }
        TextTest::TearDown();
    }
};

}  // namespace

TEST_F(Charset, TheTestBedInstallsEveryTable) {
    for (const auto &t : kTables) {
        std::string bytes = testbed::read_file(kGraphics + std::string(t.file));
        ASSERT_EQ(bytes.size(), t.bytes) << t.file;
        size_t filled = 0;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            ASSERT_EQ(bytes[i + 3], '\0') << t.file << " entry " << i / 4 << " has no zero byte";
            filled += bytes[i] != '\0';
        }
        EXPECT_GT(filled, t.bytes / 4 / 2) << t.file << " is mostly empty";
    }
}

TEST_F(Charset, OneCharacterOfEachSet) {
    struct Case {
        unsigned language, code;
        const char *utf8;
    } cases[] = {
        // clang-format off
        {kLatin1, 0x41, "A"}, {kLatin1, 0xE9, "\xC3\xA9"}, {kLatin1, 0xA9, "\xC2\xA9"},
        {kLatin1, 0xA0, "\xA0"}, {kLatin1, 0x80, "\x80"}, {kLatin1, 0xC0, "\xC3\x80"},
        {kLatin1, 0xFF, "\xC3\xBF"}, {kLatin1, 0x1E9, ""},
        {kShiftJis, 0xB1, "\xEF\xBD\xB1"}, {kShiftJis, 0xDF, "\xEF\xBE\x9F"},
        {kShiftJis, 0xA1, "\xEF\xBD\xA1"}, {kShiftJis, 0x82A0, "\xE3\x81\x82"},   // entry 286
        {kShiftJis, 0x889F, "\xE4\xBA\x9C"}, {kShiftJis, 0xE040, "\xE6\xBC\xBE"}, // row 31
        {kShiftJis, 0x82, ""}, {kShiftJis, 0x7F41, ""}, {kShiftJis, 0xEB40, ""},
        {kShiftJis, 0x82FE, ""}, {kShiftJis, 0x823F, ""},
        {k8859_2, 0xA1, "\xC4\x84"}, {k8859_2, 0xE8, "\xC4\x8D"}, {k8859_2, 0x1A1, ""},
        {kWin1251, 0xC0, "\xD0\x90"}, {kWin1251, 0xFF, "\xD1\x8F"}, {kWin1251, 0x88, "\xE2\x82\xAC"},
        {kWin1253, 0xC1, "\xCE\x91"}, {kWin1253, 0x81, ""},
        {kGb2312, 0xB0A1, "\xE5\x95\x8A"}, {kGb2312, 0xD6D0, "\xE4\xB8\xAD"},  // 1410, 中
        {kGb2312, 0xB040, " "}, {kGb2312, 0xF8A1, " "}, {kGb2312, 0xB0, " "},
        {kBig5, 0xA440, "\xE4\xB8\x80"}, {kBig5, 0xA4A4, "\xE4\xB8\xAD"},
        {kBig5, 0xA43F, " "}, {kBig5, 0xA47F, " "}, {kBig5, 0xA1, " "},
        {kKsc5601, 0xB0A1, "\xEA\xB0\x80"}, {kKsc5601, 0xC7D1, "\xED\x95\x9C"},
        {kKsc5601, 0xFEA1, " "}, {kKsc5601, 0xB0A0, " "},
        {9, 0xE9, ""}, {9, 0x41, "A"}, {255, 0x8140, ""},
        // clang-format on
    };
    for (const auto &c : cases) {
        use_language(c.language);
        EXPECT_EQ(utf8_of(c.language, c.code), c.utf8)
            << "language " << c.language << " code 0x" << std::hex << c.code;
    }
}

TEST_F(Charset, WithoutATable) {
    use_language(kLatin1);  // needs none: no table is loaded now
    EXPECT_EQ(utf8_of(kShiftJis, 0xB1), "\xEF\xBD\xB1") << "katakana need no table";
    EXPECT_EQ(utf8_of(kShiftJis, 0x82A0), "\xA0") << "its low byte alone";
    EXPECT_EQ(utf8_of(k8859_2, 0xA1), "");
    EXPECT_EQ(utf8_of(kGb2312, 0xB0A1), "");
    EXPECT_EQ(utf8_of(kGb2312, 0xB040), "") << "not even the blank";
    EXPECT_EQ(utf8_of(kBig5, 0xA440), "");
    EXPECT_EQ(utf8_of(kLatin1, 0xE9), "\xC3\xA9");
}

// Every code of every set, through the library's index rules, against iconv
// converting the code's bytes directly.
TEST_F(Charset, EveryCodeAgainstIconv) {
    for (const auto &t : kTables) {
        use_language(t.language);
        iconv_t cd = iconv_open("UTF-8", t.charset);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << t.charset;
        size_t checked = 0, differ = 0;
        unsigned first = t.bytes == 512 ? 0x80 : 0x8100;
        unsigned last = t.bytes == 512 ? 0xFF : 0xFEFE;
        for (unsigned code = first; code <= last; ++code) {
            bool pair = code > 0xFF;
            if (pair && ((code & 0xFF) < 0x40)) continue;
            std::string got = utf8_of(t.language, code);
            if (got == " ") continue;  // outside the set's ranges
            std::string want = iconv_of(cd, code);
            ++checked;
            if (got != want && ++differ <= 5)
                ADD_FAILURE() << t.file << " code 0x" << std::hex << code;
        }
        iconv_close(cd);
        EXPECT_EQ(differ, 0u) << t.file;
        EXPECT_GT(checked, t.bytes / 4 / 2) << t.file;
    }
}

TEST_F(Charset, Strings) {
    struct Case {
        unsigned language;
        std::string src;
        unsigned size;
        std::string utf8;
    } cases[] = {
        {kLatin1, "Caf\xE9 cr\xE8me", 64, "Caf\xC3\xA9 cr\xC3\xA8me"},
        {kLatin1, "\xE9\xE9", 4, "\xC3\xA9"},          // the second no longer fits
        {kLatin1, "\xE9\xE9", 5, "\xC3\xA9\xC3\xA9"},  // exactly full
        {kLatin1, "abc", 1, ""},
        {kLatin1, "abcdef", 4, "abc"},
        {kShiftJis, "\xB1\x82\xA0", 64, "\xEF\xBD\xB1\xE3\x81\x82"},  // katakana stand alone
        {kShiftJis, "A\x82", 64, "A"},  // a lead byte last converts alone: nothing
        {kShiftJis, "\x82\xA0\x82\xA2", 4, "\xE3\x81\x82"},  // 3 + 3 bytes into 4
        {kGb2312, "\xD6\xD0\xCE\xC4", 64, "\xE4\xB8\xAD\xE6\x96\x87"},
        {kGb2312, "x\xB0\x40y", 64, "x y"},
        {kBig5, "\xA4\xA4\xA4\xE5", 64, "\xE4\xB8\xAD\xE6\x96\x87"},
        {kKsc5601, "\xC7\xD1\xB1\xDB", 64, "\xED\x95\x9C\xEA\xB8\x80"},
        {kWin1251, "\xCF\xF0\xE8", 64, "\xD0\x9F\xD1\x80\xD0\xB8"},
        {kWin1253, "\xC1\x81\xC2", 64, "\xCE\x91\xCE\x92"},  // 0x81 is unassigned
    };
    for (const auto &c : cases) {
        use_language(c.language);
        EXPECT_EQ(convert(c.src, c.size), c.utf8)
            << "language " << c.language << " size " << c.size;
    }
    char dst[4] = "abc";
    EXPECT_EQ(ConvertString2UTF8(nullptr, dst, sizeof dst), dst);
    EXPECT_STREQ(dst, "");
}

TEST_F(Charset, LoadingAndItsFailures) {
    size_t mark = Syslog::mark();
    EXPECT_EQ(GUI_InitEncodingTbl(kGb2312), 1);
    EXPECT_EQ(GUI_InitEncodingTbl(kLatin1), 1);
    EXPECT_EQ(logged_count(mark, "old encoding table freed\n", LOG_INFO), 1u);
    EXPECT_EQ(GUI_InitEncodingTbl(12), 1) << "no set, no table";
    EXPECT_EQ(GUI_InitEncodingTbl(0x100 | kGb2312), 1) << "the low 8 bits";
    ASSERT_EQ(GUI_setLanguage(kGb2312), 0);
    EXPECT_EQ(utf8_of(kGb2312, 0xB0A1), "\xE5\x95\x8A");

    ASSERT_EQ(unlink("/usr/share/graphics/8859-2.enc"), 0);
    mark = Syslog::mark();
    EXPECT_EQ(GUI_InitEncodingTbl(k8859_2), 0);
    EXPECT_TRUE(logged(mark, "/usr/share/graphics/8859-2.enc open error!\n", LOG_ERR));
    EXPECT_EQ(utf8_of(k8859_2, 0xA1), "") << "no table is in use";
    EXPECT_EQ(utf8_of(kGb2312, 0xB0A1), "") << "the old one went too";
}

TEST_F(Charset, ShortMalformedAndMismatchedTables) {
    // A short file: the codes past its end give nothing.
    std::string table = testbed::read_file(std::string(kGraphics) + "win1251.enc");
    testbed::write_file(std::string(kGraphics) + "win1251.enc", table.substr(0, 64 * 4));
    use_language(kWin1251);
    EXPECT_EQ(utf8_of(kWin1251, 0xBF), "\xD1\x97") << "entry 63";
    EXPECT_EQ(utf8_of(kWin1251, 0xC0), "");

    // Entries with no zero byte are no characters, and are never read past.
    testbed::write_file(std::string(kGraphics) + "win1253.enc", std::string(512, 'A'));
    use_language(kWin1253);
    EXPECT_EQ(utf8_of(kWin1253, 0xFF), "");
    EXPECT_EQ(convert("x\xC1y", 16), "xy");

    // The GUI's language changed, the process kept its 512-byte table: the
    // double-byte codes index far past it and give nothing (or a blank).
    use_language(k8859_2);
    ASSERT_EQ(GUI_setLanguage(kBig5), 0);
    EXPECT_EQ(utf8_of(kBig5, 0xFEFE), "");
    EXPECT_EQ(utf8_of(kBig5, 0xA43F), " ");
    EXPECT_EQ(convert("\xA4\xA4\xFE\xFE!", 16), "!");
    EXPECT_EQ(utf8_of(kShiftJis, 0xEAFD), "");
    EXPECT_EQ(utf8_of(kKsc5601, 0xFDFE), "");
}
