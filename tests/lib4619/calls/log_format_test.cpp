// The call-log lines: the fields in their order and widths, the escaping of
// texts, what reading makes of odd fields, and that a hostile line neither
// overruns a field nor passes for a good one.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "lib4619/calls/call_log_format.h"

using namespace l4619::calls;

namespace {

// The padding length is an unsigned subtraction, so text must not be longer than width: one
// character too many would wrap to a huge count and make std::string throw. Escaped texts count
// with their backslashes: Smith\, John is 12 characters, so 27 blanks precede it in a 39-wide
// field.
std::string right(const std::string &text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
}

// The array reference supplies N, so the copy cannot run past the field. A text of N or more bytes
// leaves the field without a NUL, which is how the tests build a field that is full to its last
// byte.
template <size_t N>
void set(char (&field)[N], const std::string &text) {
    // Clearing first matters when a field is set twice: sample() puts 5001 in l_phone, and a later
    // set to an empty text must leave none of those digits behind.
    memset(field, 0, N);
    memcpy(field, text.data(), std::min(text.size(), N));
}

CidEntry sample() {
    CidEntry e{};
    e.slotIndex = 7;
    e.line = 2;
    set(e.lineDirNumber, "5001");
    set(e.phone, "5551234");
    set(e.name, "Smith, John");
    e.callValues[0] = 1;
    e.callValues[2] = 3;
    e.callValues[3] = 12;
    set(e.cpText, "not stored");
    set(e.l_phone, "5001");
    set(e.l_name, "Desk");
    e.duration = 125;
    e.transValue = 4;
    // transId, blfStale and cpText do not go into the line. Their nonzero values here let the
    // round trip show that they come back as zero or empty rather than as they went in.
    e.transId = 0x77;
    e.blfStale = 9;
    e.next = 3;
    e.cpValue400 = -1;
    e.inUse = 1;
    return e;
}

// The string is built up to the first NUL, so the formatter has to terminate its output within the
// one extra byte. A NUL in the middle of the line would show up as a size below kEntryLineLen.
std::string line_of(const CidEntry &e) {
    char out[kEntryLineLen + 1];
    format_entry_line(out, e);
    return out;
}

std::string escape(const std::string &text, size_t width) {
    char field[64] = {};
    memcpy(field, text.data(), std::min(text.size(), sizeof field));
    char out[64];
    // The field size bounds what is read, while width bounds what is written, backslashes
    // included. The returned count leaves out the NUL, so its match with strlen also shows where
    // the output was terminated.
    size_t n = SIG3GUI_FormatLogStr(out, field, sizeof field, width);
    EXPECT_EQ(n, strlen(out));
    return out;
}

}  // namespace

TEST(CallLogLines, EntryLineHasTheFieldsInOrderAndWidth) {
    std::string expected = "   7,   2," + right("5001", 32) + "," + right("5551234", 32) + "," +
                           right("Smith\\, John", 39) + ", 1, 0, 3,12," + right("5001", 32) + "," +
                           right("Desk", 39) + "," + right("", 32) + "," + right("", 39) +
                           ", 125,   4,   3,  -1,   0, 1," + right("5551234", 32) + "\n";
    // The twenty field widths add up to 315; 19 commas and the newline bring the line to 335
    // characters. A wrong expectation or constant stops the test here, before the long comparison.
    ASSERT_EQ(expected.size(), kEntryLineLen);
    EXPECT_EQ(line_of(sample()), expected);

    CidEntry with_s = sample();
    set(with_s.s_phone, "6000");
    std::string line = line_of(with_s);
    // Fields 1 to 3 with their commas take 5 + 5 + 33 = 43 characters, so field 4 starts at offset
    // 43. Field 20 starts at 302 and runs up to the newline at 334.
    EXPECT_EQ(line.substr(43, 32), right("6000", 32)) << "field 4 is s_phone when it is set";
    EXPECT_EQ(line.substr(302, 32), right("5551234", 32)) << "field 20 is always phone";
}

namespace {

// The line as the entry format prints it, from the escaped texts.
std::string printed(const CidEntry &e) {
    // The width is the field size less its NUL: 32 for a 33-byte field, 39 for a 40-byte one, so
    // 41 bytes of output are enough. Escaping comes from SIG3GUI_FormatLogStr itself, so this
    // comparison checks layout, padding and clamping; the escape rules have their own test.
    auto text = [](const char *field, size_t size) {
        char out[41];
        SIG3GUI_FormatLogStr(out, field, size, size - 1);
        return std::string(out);
    };
    // A printf width is a minimum, so 12345 under %4d would take five places and shift what
    // follows. The bounds are the widest values that fit, with the minus sign counted: -999 to
    // 9999 in four places, -9 to 99 in two.
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    auto c4 = [&](int v) { return clamp(v, -999, 9999); };
    auto c2 = [&](int v) { return clamp(v, -9, 99); };
    const CidEntry &x = e;
    std::string caller = x.s_phone[0] ? text(x.s_phone, 33) : text(x.phone, 33);
    char out[400];
    snprintf(
        out, sizeof out,
        "%4d,%4d,%32s,%32s,%39s,%2d,%2d,%2d,%2d,%32s,%39s,%32s,%39s,%4d,%4d,%4d,%4d,%4d,%2d,%32s\n",
        c4(x.slotIndex), c4(x.line), text(x.lineDirNumber, 33).c_str(), caller.c_str(),
        text(x.name, 40).c_str(), c2(x.callValues[0]), c2(x.callValues[1]), c2(x.callValues[2]),
        c2(x.callValues[3]), text(x.l_phone, 33).c_str(), text(x.l_name, 40).c_str(),
        text(x.a_phone, 33).c_str(), text(x.a_name, 40).c_str(), c4(x.duration), c4(x.transValue),
        c4(x.next), c4(x.cpValue400), c4(x.cpValue404), c2(x.inUse), text(x.phone, 33).c_str());
    return out;
}

}  // namespace

TEST(CallLogLines, EntryLinesAreWhatTheEntryFormatPrints) {
    // Values at a limit stand next to values beyond it: callValues[1] is 99 and fits,
    // callValues[2] is 100 and is printed as 99, and INT32_MIN becomes -999.
    CidEntry extremes = sample();
    extremes.slotIndex = 0;
    extremes.line = INT32_MIN;
    extremes.duration = INT32_MAX;
    extremes.transValue = -10;
    extremes.next = -1;
    extremes.cpValue404 = 9999;
    extremes.callValues[1] = 99;
    extremes.callValues[2] = 100;
    extremes.inUse = 0;
    // These texts strain the widths: 40 digits leave lineDirNumber without a NUL, and each comma
    // in name takes two places, so 19 pairs fill 38 of the 39 and the next pair is left out.
    CidEntry texts = sample();
    set(texts.lineDirNumber, std::string(40, '1'));
    set(texts.name, ",,,,,,,,,,,,,,,,,,,,,,,,");
    set(texts.a_name, "\\\\\n");
    set(texts.l_phone, "");
    CidEntry zero{};
    for (const CidEntry *e : {&extremes, &texts, &zero}) {
        std::string line = line_of(*e);
        EXPECT_EQ(line.size(), kEntryLineLen);
        EXPECT_EQ(line, printed(*e));
    }
    // The values sit on both sides of each change in printed length, such as 99 and 100 or -9 and
    // -10, where hand-made padding would go wrong first.
    for (int32_t v : {-999, -100, -99, -10, -9, -1, 0, 1, 9, 10, 99, 100, 999, 1000, 9999}) {
        CidEntry e = sample();
        e.duration = v;
        e.line = v;
        // callValues holds single bytes, so the value is limited before the cast. Without that,
        // 1000 would wrap to 232 and the loop would no longer test the value it names.
        e.callValues[3] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        EXPECT_EQ(line_of(e), printed(e)) << v;
    }
}

TEST(CallLogLines, VersionLine) {
    char out[kVersionLineLen + 1];
    format_version_line(out, -1, 0);
    EXPECT_STREQ(out, "vers:    6,   1,  -1,   0\n");
    format_version_line(out, 12345, -77777);
    EXPECT_STREQ(out, "vers:    6,   1,9999,-999\n") << "clamped, never longer";
}

// Clamping loses the value but keeps the offsets: one extra character would move the later fields
// and change the line's length. A value that fits, such as -12, is written unchanged.
TEST(CallLogLines, ValuesOutsideTheirWidthAreClampedSoTheLineKeepsItsLength) {
    CidEntry e = sample();
    e.duration = 123456;
    e.transValue = -5000;
    e.next = 10000;
    e.cpValue400 = INT32_MIN;
    e.cpValue404 = INT32_MAX;
    e.slotIndex = -1000;
    e.callValues[0] = 255;
    e.inUse = 300;
    e.line = -12;
    std::string line = line_of(e);
    ASSERT_EQ(line.size(), kEntryLineLen);
    EXPECT_EQ(line.substr(0, 10), "-999, -12,");
    EXPECT_EQ(line.substr(116, 3), "99,") << "one-byte value 255";
    // From offset 274 come duration, transValue, next, cpValue400, cpValue404 and inUse: five
    // 4-wide fields and one 2-wide field, 28 characters with their commas.
    EXPECT_EQ(line.substr(274, 28), "9999,-999,9999,-999,9999,99,");
}

TEST(CallLogLines, TextsAreEscapedAndCutToTheirWidth) {
    // An escaped character is written as a whole pair or not at all. After 38 x's a comma needs
    // two places and finds one, so the text ends there, and the y behind it is not moved up into
    // the gap. After 37 x's the pair fills places 38 and 39.
    struct Case {
        const char *what;
        std::string text;
        size_t width;
        std::string written;
    } cases[] = {
        {"comma", "Smith, John", 39, "Smith\\, John"},
        {"backslash", "a\\b", 39, "a\\\\b"},
        {"newlines dropped", "two\nlines\n", 39, "twolines"},
        {"45 characters", std::string(45, 'n'), 39, std::string(39, 'n')},
        {"a pair that does not fit ends the text", std::string(38, 'x') + ",y", 39,
         std::string(38, 'x')},
        {"a pair that just fits", std::string(37, 'x') + ",", 39, std::string(37, 'x') + "\\,"},
        {"number width", std::string(40, '1'), 32, std::string(32, '1')},
        {"empty", "", 32, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(escape(c.text, c.width), c.written) << c.what;

    // A field that fills its bytes without a NUL is read no further.
    char full[40];
    memset(full, 'z', sizeof full);
    char out[41];
    SIG3GUI_FormatLogStr(out, full, sizeof full, 39);
    EXPECT_EQ(std::string(out), std::string(39, 'z'));
}

TEST(CallLogLines, ReadingFields) {
    struct Text {
        const char *what;
        std::string field;
        size_t width;
        std::string read;
        size_t consumed;
    } texts[] = {
        {"escaped comma", "     Smith\\, John,rest", 39, "Smith, John", 18},
        {"escaped backslash", "  a\\\\b,", 39, "a\\b", 7},
        {"backslash at the end of the line", "  abc\\", 39, "abc", 6},
        {"stops at the newline", "  abc\n", 39, "abc", 5},
        {"longer than its width", std::string(50, 'a') + ",x", 32, std::string(32, 'a'), 51},
        {"the rest is skipped to the comma, escapes and all", std::string(33, 'b') + "\\,c,x", 32,
         std::string(32, 'b'), 37},
        {"empty", "     ,", 32, "", 6},
    };
    for (const auto &t : texts) {
        char dst[41];
        // The nonzero fill means a reader that forgot its NUL would leave stray characters after
        // the text. The cursor's end, not a NUL in the source, marks where reading must stop.
        memset(dst, 0x55, sizeof dst);
        LineCursor c{t.field.data(), t.field.data() + t.field.size()};
        SIG3GUI_GetNextStr(c, dst, t.width);
        EXPECT_EQ(std::string(dst), t.read) << t.what;
        // consumed counts source characters, with the comma but not a newline. In the skipping
        // case the 32 stored b's, one more b, the escaped comma, the c and the closing comma make
        // 37.
        EXPECT_EQ(static_cast<size_t>(c.at - t.field.data()), t.consumed) << t.what;
    }

    // Reading integers is lossy: a minus sign gives -1 whatever digits follow, so -5, -999 and
    // even -0 read as -1. Digits stop counting at the first odd character, a plus sign is not
    // accepted, and a number too large stops at INT32_MAX.
    struct Int {
        std::string field;
        int32_t read;
    } ints[] = {{"  12,", 12}, {"  -5,", -1}, {"-999,", -1}, {"    ,", 0},
                {"", 0},       {"  7x,", 7},  {"-0,", -1},   {"99999999999999,", INT32_MAX},
                {"+4,", 0}};
    for (const auto &i : ints) {
        LineCursor c{i.field.data(), i.field.data() + i.field.size()};
        EXPECT_EQ(SIG3GUI_GetNextInt(c), i.read) << "'" << i.field << "'";
        EXPECT_EQ(c.at, c.end) << "'" << i.field << "' is consumed with its comma";
    }
}

TEST(CallLogLines, AWrittenLineReadsBackAsItWasWritten) {
    CidEntry e = sample();
    set(e.s_phone, "6000");
    set(e.a_phone, "7,8\\9");
    set(e.a_name, std::string(39, 'q'));
    std::string line = line_of(e);
    // back starts uninitialised, so the zero and empty checks below depend on the parser clearing
    // the whole record, including the members that the line does not carry.
    CidEntry back;
    ASSERT_TRUE(parse_entry_line(line.data(), line.size(), back));
    EXPECT_EQ(back.slotIndex, 7);
    EXPECT_EQ(back.line, 2);
    EXPECT_STREQ(back.lineDirNumber, "5001");
    EXPECT_STREQ(back.phone, "5551234");
    EXPECT_STREQ(back.s_phone, "6000");
    EXPECT_STREQ(back.name, "Smith, John");
    EXPECT_EQ(memcmp(back.callValues, e.callValues, 4), 0);
    EXPECT_STREQ(back.l_phone, "5001");
    EXPECT_STREQ(back.l_name, "Desk");
    EXPECT_STREQ(back.a_phone, "7,8\\9");
    EXPECT_EQ(std::string(back.a_name), std::string(39, 'q'));
    EXPECT_EQ(back.duration, 125);
    EXPECT_EQ(back.transValue, 4);
    EXPECT_EQ(back.next, 3);
    EXPECT_EQ(back.cpValue400, -1);
    EXPECT_EQ(back.cpValue404, 0);
    EXPECT_EQ(back.inUse, 1);
    EXPECT_EQ(back.transId, 0) << "not stored";
    EXPECT_EQ(back.blfStale, 0) << "not stored";
    EXPECT_STREQ(back.cpText, "") << "not stored";

    // With no s_phone, field 4 carries phone, and that is what s_phone reads
    // back as: the file cannot tell the two apart.
    CidEntry plain = sample();
    line = line_of(plain);
    // back still holds the first line's values, so finding 5551234 in s_phone also shows that the
    // earlier 6000 was replaced.
    ASSERT_TRUE(parse_entry_line(line.data(), line.size(), back));
    EXPECT_STREQ(back.s_phone, "5551234");
    EXPECT_STREQ(back.phone, "5551234");

    // A line whose field 20 is empty takes its number from field 4.
    std::string no_phone = line.substr(0, 302) + std::string(32, ' ') + "\n";
    ASSERT_TRUE(parse_entry_line(no_phone.data(), no_phone.size(), back));
    EXPECT_STREQ(back.phone, "5551234");
}

TEST(CallLogLines, HostileLinesDoNotPassForGoodOnes) {
    std::string good = line_of(sample());
    // Several cases keep the right length, so a length check alone would let them through. The
    // widened field pushes the newline off the end, and the backslash replaces the last character
    // of field 4, which turns the comma at offset 75 into text. The blank number is refused here
    // although SIG3GUI_GetNextInt reads blanks as 0.
    struct Case {
        const char *what;
        std::string line;
    } cases[] = {
        {"cut short", good.substr(0, 100)},
        {"no newline", good.substr(0, kEntryLineLen - 1)},
        {"a field widened", good.substr(0, 10) + " " + good.substr(10, kEntryLineLen - 11)},
        {"a letter in a number", "  x7" + good.substr(4)},
        {"an empty number", "    " + good.substr(4)},
        {"a backslash escaping a field's comma", good.substr(0, 74) + "\\" + good.substr(75)},
        {"commas only", std::string(334, ',') + "\n"},
        {"blanks only", std::string(334, ' ') + "\n"},
        {"a long line's piece", std::string(511, 'x')},
        {"nothing", ""},
    };
    for (const auto &c : cases) {
        CidEntry e;
        // The fill has no zero byte, so a text member the parser left alone would give a strnlen
        // equal to its full size and fail. Even the empty line must therefore clear the record
        // before it is refused.
        memset(&e, 0x5a, sizeof e);
        EXPECT_FALSE(parse_entry_line(c.line.data(), c.line.size(), e)) << c.what;
        // Whatever it read, every text stays inside its field.
        EXPECT_LT(strnlen(e.lineDirNumber, sizeof e.lineDirNumber), sizeof e.lineDirNumber);
        EXPECT_LT(strnlen(e.name, sizeof e.name), sizeof e.name) << c.what;
        EXPECT_LT(strnlen(e.phone, sizeof e.phone), sizeof e.phone) << c.what;
        EXPECT_EQ(e.transId, 0) << c.what << ": the record is zeroed first";
    }
}
