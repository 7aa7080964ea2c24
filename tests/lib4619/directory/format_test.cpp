// The directory's pure logic: UTF-8 repair, the two name orders, the keypad
// match and the record file's line format. Lines are built here from the
// format alone (field widths, escapes, number columns), not by the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/directory_ops.h"
#include "lib4619/directory/record_line.h"
#include "tests/lib4619/directory/line_format.h"

using namespace l4619::directory;
using dir_test::line_of;

namespace {

// Checks the directory's text and record functions against tables of expected answers. Broken
// UTF-8 is built byte by byte and repaired in place. The name comparisons take one record by
// pointer and the other by its slot in a DirectoryBlock, and the keypad match needs a chart filled
// in such a block first. For the record lines, sample() fills a record, written() turns it into a
// line, and gDir_readPerdirRec() reads it back or classifies a copy that was changed on purpose.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

TEST(Utf8Repair, BrokenCharactersBecomeOneQuestionMark) {
    struct Case {
        std::string in, out;
        int repairs;
    } cases[] = {
        {bytes({0x41, 0x80, 0x42}), "A?B", 1},
        {bytes({0xC3}), "?", 1},
        {bytes({0xFF, 0x41}), "A", 1},
        {bytes({0x41, 0x80, 0xC3, 0xA9}), "A??", 2},
        {"Zo\xC3\xAB \xE6\x97\xA5 \xF0\x9F\x98\x80", "Zo\xC3\xAB \xE6\x97\xA5 \xF0\x9F\x98\x80", 0},
        {"", "", 0},
        // After a break, bytes up to the next ASCII one count as the damage,
        // a whole character among them too.
        {bytes({0xE6, 0x97, 0xC3, 0xA9}), "??", 2},
        {bytes({0x80, 0xC3, 0xA9, 0x41}), "??A", 2},
        {bytes({0xC3, 0x41}), "?A", 1},
    };
    for (const Case &c : cases) {
        // The zero fill supplies the terminating NUL: the longest input is 13 bytes, so three
        // zeros remain behind it.
        char field[16] = {};
        memcpy(field, c.in.data(), c.in.size());
        EXPECT_EQ(perdir_check_valid_utf_8(field), c.repairs) << testing::PrintToString(c.in);
        EXPECT_EQ(std::string(field), c.out) << testing::PrintToString(c.in);
    }
}

TEST(Utf8Repair, StaysWithinAFieldWithoutItsNul) {
    char field[8];
    // With no NUL in the array, a search for the end of the text would run past it. The unbroken
    // run of stray bytes counts as one repair, and the function must write its own NUL after the
    // '?'.
    memset(field, 0x80, sizeof field);
    EXPECT_EQ(perdir_check_valid_utf_8(field), 1);  // seven bytes read, one '?'
    EXPECT_STREQ(field, "?");
}

PerdirRecord named(const char *first, const char *last, const char *nick = "",
                   const char *company = "") {
    PerdirRecord r{};
    set_text(r.firstName, first);
    set_text(r.lastName, last);
    set_text(r.nickname, nick);
    set_text(r.company, company);
    return r;
}

std::string text_of(const PerdirRecord &r) {
    return std::string(r.firstName) + "|" + r.lastName + "|" + r.nickname + "|" + r.company;
}

int sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The order decides whether the first or last name is compared first; a company or nickname stands
// in when both are missing. Company "Mmm" against Lee Zed is thus Mmm with Lee (1) in one order
// and Mmm with Zed (-1) in the other.
TEST(NameOrder, FirstAndLastNameOrdersCompareTheRightPairs) {
    struct Case {
        PerdirRecord a, b;
        int first_order, last_order;  // sign of a compared with b
    } cases[] = {
        {named("Ann", "Lee"), named("Bob", "Adams"), -1, 1},
        {named("ann", "LEE"), named("ANN", "lee"), 0, 0},                // letter case ignored
        {named("Ann", ""), named("Ann", "Lee"), -1, -1},                 // no secondary sorts first
        {named("", "", "", "ACME"), named("", "", "", "Zeta"), -1, -1},  // company only
        {named("", "", "", "Mmm"), named("Lee", "Zed"), 1, -1},          // a company against names
        {named("", "", "Kit"), named("Kit", "Zed"), -1, -1},             // nickname is a primary
        {named("Zed", "Ann"), named("", "Bee"), 1, -1},
    };
    DirectoryBlock *block = new DirectoryBlock();
    std::unique_ptr<DirectoryBlock> owned(block);
    for (const Case &c : cases) {
        // The comparison has the shape of the index callbacks (key, record number, argument,
        // context), so b must be in slot 0 before record number 0 can stand for it.
        block->slots[0] = c.b;
        EXPECT_EQ(sign(perdir_compare_firstlast_name(&c.a, 0, 0, block)), c.first_order)
            << text_of(c.a) << " / " << text_of(c.b);
        EXPECT_EQ(sign(perdir_compare_lastfirst_name(&c.a, 0, 0, block)), c.last_order)
            << text_of(c.a) << " / " << text_of(c.b);
    }
    EXPECT_EQ(perdir_compare_firstlast_name(&cases[0].a, 256, 0, block), -1);
    EXPECT_EQ(perdir_compare_firstlast_name(nullptr, 0, 0, block), -1);
}

// The result is the number of field bytes used up, skipped ones included, or 0 for no match. "556"
// on "J. Lo" takes J, passes the dot and space, then takes L and o: 5 bytes. "56" fails because L
// is on key 5, and "2626" because Bob ends first.
TEST(KeypadMatch, KeySequencesSkipWhatIsOnNoLetterKey) {
    std::unique_ptr<DirectoryBlock> block(new DirectoryBlock());
    const char *keys[12] = {"0",       "1",         "abcABC2", "defDEF3",   "ghiGHI4", "jklJKL5",
                            "mnoMNO6", "pqrsPQRS7", "tuvTUV8", "wxyzWXYZ9", "*",       "#"};
    // The position in the array names the key: 0 to 9, then star and hash. The match reads this
    // chart, so it has to be filled before the loop.
    update_keypad_chart(block.get(), keys);
    struct Case {
        const char *query, *field;
        unsigned consumed;
    } cases[] = {
        {"262", "Bob", 3},  {"26", "Bob", 2}, {"76", "Bob", 0},   {"556", "J. Lo", 5},
        {"56", "J. Lo", 0}, {"2", "", 0},     {"2626", "Bob", 0}, {"5", " J", 2},
        {"9", "WX", 1},     {"0", "0800", 1}, {"1", "Ann", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(perdir_perdictive_str_cmp(block.get(), c.query, c.field), c.consumed)
            << c.query << " in \"" << c.field << "\"";
    // A byte on two keys is typed with the later one.
    const char *twice[12] = {nullptr, nullptr, "x",     nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, "x",     nullptr, nullptr};
    update_keypad_chart(block.get(), twice);
    EXPECT_EQ(block->keypad.key[static_cast<unsigned char>('x')], '9');
}

// --- the record file's lines -----------------------------------------------------

PerdirRecord sample() {
    // The values are hard to store on purpose: texts with the separator, the escape sign and a
    // newline, large unsigned numbers, and gaps at phone[1] and spddial[1] that would reveal
    // shifted entries.
    PerdirRecord r{};
    set_text(r.uid, "4619-00A0F8123456-66AA0011-1F2E");
    set_text(r.firstName, "Ann");
    set_text(r.lastName, "Lee, Jr/Sr");
    set_text(r.nickname, "Annie\nLee");
    set_text(r.jobTitle, "Chief");
    set_text(r.company, "\xC3\x89tude & Co");
    set_text(r.street, "1 Main St");
    set_text(r.city, "Springfield");
    set_text(r.state, "IL");
    set_text(r.postalCode, "62701");
    set_text(r.country, "US");
    set_text(r.email, "ann@example.com");
    set_text(r.im, "ann.lee");
    set_text(r.phone[0], "5550100");
    set_text(r.phone[2], "5550199");
    r.itemId = 3000000000u;  // beyond a signed field's range
    r.freeLink = 0xFFFF;
    r.spddial[0] = 5;
    r.spddial[2] = 99;
    r.flags = PERDIR_FLAG_MODIFIED | PERDIR_FLAG_MARKED;
    r.defaultPhone = 2;
    r.displayPhone = 0;
    r.modTime = 4294967295u;
    r.reserved712 = 7;
    return r;
}

std::string written(const PerdirRecord &r) {
    char line[kRecordLineLen + 1];
    gDir_writePerdirRec(line, r);
    // With the length given outright, a stray NUL shows up in a comparison instead of cutting the
    // string short.
    return std::string(line, kRecordLineLen);
}

TEST(RecordLine, IsTheFixedWidthLineOfTheFormat) {
    PerdirRecord r = sample();
    std::string line = written(r);
    // written() returns kRecordLineLen bytes whatever the writer does, so this pins the constant
    // itself.
    EXPECT_EQ(line.size(), 1622u);
    EXPECT_EQ(line, line_of(r, PERDIR_FLAG_MODIFIED));
    char version[kVersionLineLen + 1];
    gDir_writeVersion(version);
    EXPECT_EQ(std::string(version), "v   0,   3\n");
}

TEST(RecordLine, ReadsBackWhatWasWritten) {
    PerdirRecord r = sample();
    PerdirRecord back;
    std::string line = written(r);
    ASSERT_EQ(gDir_readPerdirRec(line.data(), line.size(), back), LineKind::record);
    // Not stored: the mark and the display phone.
    r.flags = PERDIR_FLAG_MODIFIED;
    r.displayPhone = 0;
    // This compares the bytes behind the end of the texts too. Since back starts uninitialised,
    // the reader has to clear whatever it does not fill.
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(std::string(back.nickname), "Annie\nLee");
    EXPECT_EQ(back.itemId, 3000000000u);
    EXPECT_EQ(back.modTime, 4294967295u);
}

TEST(RecordLine, FullFieldsOfEscapedCharactersFit) {
    PerdirRecord r{};
    // The counts leave a zero byte as terminator. Escaping lengthens the text, so the columns must
    // hold more than the field does: 63 commas with their escape signs are 126 characters.
    memset(r.firstName, ',', 63);
    memset(r.uid, '/', 31);
    memset(r.postalCode, '\n', 15);
    r.itemId = 1;
    std::string line = written(r);
    ASSERT_EQ(line.size(), 1622u);
    PerdirRecord back;
    ASSERT_EQ(gDir_readPerdirRec(line.data(), line.size(), back), LineKind::record);
    EXPECT_EQ(std::string(back.firstName), std::string(63, ','));
    EXPECT_EQ(std::string(back.uid), std::string(31, '/'));
    EXPECT_EQ(std::string(back.postalCode), std::string(15, '\n'));
}

// Padding goes on the left and the reader drops leading spaces, so the two spaces before Ann are
// lost.
TEST(RecordLine, LeadingSpacesOfATextCannotBeToldFromPadding) {
    PerdirRecord r{};
    set_text(r.firstName, "  Ann");
    r.itemId = 1;
    std::string line = written(r);
    PerdirRecord back;
    ASSERT_EQ(gDir_readPerdirRec(line.data(), line.size(), back), LineKind::record);
    EXPECT_STREQ(back.firstName, "Ann");
}

TEST(RecordLine, DamagedLinesAreToldApart) {
    const std::string good = written(sample());
    // The offsets are sums of column widths, separators included: the first text ends at column
    // 134 with its comma at 135, and the id's ten columns start at 408 + 72 + 272 + 144 + 40 + 144
    // = 1080.
    const size_t first_comma = 136 - 1, id_at = 136 * 3 + 72 + 136 * 2 + 72 * 2 + 40 + 72 * 2;
    // Apart from the two length cases, the changes keep the line at 1622 bytes, so its content has
    // to give the damage away. A slash in column 134 turns the comma at 135 into text, which
    // leaves the field without its end. One NUL is damage, but a line of nothing but NULs is
    // empty.
    struct Case {
        const char *what;
        std::string line;
        LineKind kind;
    } cases[] = {
        {"whole", good, LineKind::record},
        {"cut short", good.substr(0, 800), LineKind::damaged},
        {"one byte more", good + "x", LineKind::damaged},
        {"a comma lost", std::string(good).replace(first_comma, 1, " "), LineKind::damaged},
        {"a bare comma in a text", std::string(good).replace(10, 1, ","), LineKind::damaged},
        {"a bare newline in a text", std::string(good).replace(10, 1, "\n"), LineKind::damaged},
        {"an escape of the field's comma", std::string(good).replace(first_comma - 1, 1, "/"),
         LineKind::damaged},
        {"a letter in a number", std::string(good).replace(id_at + 9, 1, "x"), LineKind::damaged},
        {"a number beyond 32 bits", std::string(good).replace(id_at, 10, "9999999999"),
         LineKind::damaged},
        {"a NUL byte in a text", std::string(good).replace(134, 1, std::string(1, '\0')),
         LineKind::damaged},
        {"a hole of NUL bytes", std::string(1622, '\0'), LineKind::empty},
    };
    for (const Case &c : cases) {
        PerdirRecord r;
        EXPECT_EQ(gDir_readPerdirRec(c.line.data(), c.line.size(), r), c.kind) << c.what;
    }
}

TEST(RecordLine, NumbersReadAsThirtyTwoBitValues) {
    const std::string good = written(sample());
    const size_t id_at = 136 * 3 + 72 + 136 * 2 + 72 * 2 + 40 + 72 * 2;
    struct Case {
        const char *columns;
        uint32_t id;
    } cases[] = {
        {"4294967295", 4294967295u}, {"         0", 0},
        {"          ", 0},           {"        -5", 4294967291u},  // what a signed writer left
        {"2147483648", 2147483648u},
    };
    for (const Case &c : cases) {
        // The replacements are ten characters wide, so later fields stay in place. A negative
        // number wraps at 32 bits: 4294967296 - 5 = 4294967291.
        std::string line = std::string(good).replace(id_at, 10, c.columns);
        PerdirRecord r;
        ASSERT_EQ(gDir_readPerdirRec(line.data(), line.size(), r), LineKind::record) << c.columns;
        EXPECT_EQ(r.itemId, c.id) << c.columns;
    }
}

// Leading spaces are skipped, reading stops at the first non-digit, and a missing number is 0.
// Column widths do not matter here, so "v1,7" gives 1 and 7.
TEST(RecordLine, VersionLineNumbersAreReadAsAtoiReadsThem) {
    struct Case {
        const char *line;
        int major, minor;
    } cases[] = {{"v   0,   3\n", 0, 3}, {"v   0,   2\n", 0, 2}, {"v1,7\n", 1, 7}, {"vx\n", 0, 0}};
    for (const Case &c : cases) {
        FileVersion v = parse_version_line(c.line, strlen(c.line));
        EXPECT_EQ(v.major, c.major) << c.line;
        EXPECT_EQ(v.minor, c.minor) << c.line;
    }
}

}  // namespace
