// The exchange files' text work, without a block: the XML escapes both ways
// (through the exported functions), and what the XML and comma-separated
// readers make of small files, contacts and problems alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/directory_io.h"
#include "lib4619/directory/exchange.h"

using namespace l4619::directory;

namespace {

// Feeds small texts to the escape functions and to the two readers and compares the results in
// memory. A reader reports to this sink, which copies the contacts and keeps the problems as
// "line: text", so a test can check both sides of one run. The xml and csv helpers make a new sink
// for a call, which keeps the results of two texts apart. The escape helpers wrap the char-buffer
// functions in strings and hide that their size arguments count differently.
struct Read : ImportSink {
    std::vector<PerdirRecord> contacts;
    std::vector<std::string> problems;
    void contact(PerdirRecord &rec, unsigned) override { contacts.push_back(rec); }
    void problem(unsigned line, const std::string &what) override {
        problems.push_back(std::to_string(line) + ": " + what);
    }
    // Looks for a substring, so a needle can start with the line number, as in "2: element", or
    // leave it out where the line does not matter.
    bool told(const std::string &needle) const {
        for (const auto &p : problems)
            if (p.find(needle) != std::string::npos) return true;
        return false;
    }
};

Read xml(std::string_view text) {
    Read r;
    xml_read(text, r);
    return r;
}

Read csv(std::string_view text) {
    Read r;
    csv_read(text, r);
    return r;
}

// --- the XML escapes -------------------------------------------------------------

std::string to_xml(const std::string &src, int size) {
    std::string in = src;
    // The copy function counts size in characters without the NUL, so the buffer needs one byte
    // more. The filler keeps a terminator the function failed to write from being there by chance.
    std::vector<char> out(static_cast<size_t>(size) + 1, 'X');
    perdir_strcpy_to_xml_str(out.data(), in.data(), size);
    // The source parameter is not const, so this checks on a copy that the function does not use
    // it as scratch space.
    EXPECT_EQ(in, src) << "the source is left as it was";
    return out.data();
}

std::string text_format(const std::string &src, int size) {
    // Here size is the whole buffer with its NUL, unlike in to_xml: "abcdef" with size 4 gives
    // "abcd" there but "abc" here.
    std::vector<char> out(static_cast<size_t>(size), 'X');
    perdir_strcpy_to_xml_text_format(out.data(), src.c_str(), size);
    return out.data();
}

std::string from_xml(const std::string &src, int size = 512) {
    std::string in = src;
    // Counts like to_xml: size is the number of decoded characters, and the NUL comes on top.
    std::vector<char> out(static_cast<size_t>(size) + 1, 'X');
    perdir_strcpy_from_xml_str(out.data(), in.data(), size);
    return out.data();
}

TEST(XmlText, EscapesTheFourCharactersWithinTheBudget) {
    // An escape is written whole or not at all. With size 5, "ab" leaves 3 places, too few for the
    // 5 of "&amp;", so it is skipped and "cd" still goes in. With size 8, "ab&amp;" takes 7 and
    // just the "c" follows.
    struct Case {
        const char *src;
        int size;
        const char *out;
    } cases[] = {
        {"Tom & \"Jerry\" <b>", 64, "Tom &amp; &quot;Jerry&quot; &lt;b&gt;"},
        {"it's", 64, "it's"},  // the apostrophe is only ever read
        {"abcdef", 4, "abcd"},
        {"ab&cd", 5, "abcd"},  // "&amp;" no longer fits: left out, the rest tried
        {"ab&cd", 8, "ab&amp;c"},
        {"", 8, ""},
        {"abc", 0, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(to_xml(c.src, c.size), c.out) << c.src << " " << c.size;

    // Only the appended text is escaped; the "<" that dst already holds stays as it is.
    char dst[16] = "a<";
    char src[] = "<&>";
    perdir_strcat_to_xml_str(dst, src, sizeof dst);
    EXPECT_STREQ(dst, "a<&lt;&amp;") << "within the 16 bytes, NUL included";
}

TEST(XmlText, TextFormatWritesEveryByteOutsidePrintableAsciiAsAReference) {
    // Line breaks and tabs become references, while 0x7F passes through unchanged. The literal
    // "ab\xC3" is split from "cd" because c and d are hex digits and would be taken into the
    // escape.
    struct Case {
        std::string src;
        int size;
        std::string out;
    } cases[] = {
        {"Zo\xC3\xAB", 400, "Zo&#195;&#171;"},
        {"a\nb\tc\x7F", 400, "a&#10;b&#9;c\x7F"},
        {"<&>\"'", 400, "&lt;&amp;&gt;&quot;'"},
        {"ab\xC3"
         "cd",
         8,
         "ab"
         "cd"},  // "&#195;" does not fit in 7 characters: left out
        {"abcdef", 4, "abc"},
        {"abc", 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_format(c.src, c.size), c.out) << testing::PrintToString(c.src);
}

TEST(XmlText, DecodesEntitiesAndCharacterReferences) {
    // A reference stands for one byte, not for a Unicode character, so &#195;&#169; gives the two
    // UTF-8 bytes of é. Numbers outside 1 to 255 and malformed ones vanish with their "&" and ";",
    // which is why the brackets come back empty.
    struct Case {
        const char *src;
        const char *out;
    } cases[] = {
        {"&#x41;&#65;", "AA"},
        {"&#0x41;&# 6 5;", "AA"},  // an 'x' after zeros still means hexadecimal; spaces skipped
        {"[&#300;][&#0;][&#65x;][&#xx41;][&#;]", "[][][][][]"},
        {"[&bogus;]", "[]"},
        {"&amp;&quot;&apos;&lt;&gt;", "&\"'<>"},
        {"AT&T", "AT&T"},       // no ';' after the '&': as it stands
        {"AT&T; Co", "AT Co"},  // "&T;" names nothing: dropped
        {"&#195;&#169;", "\xC3\xA9"},
    };
    for (const Case &c : cases) EXPECT_EQ(from_xml(c.src), c.out) << c.src;
    // The limit counts decoded characters: "&lt;" takes four in the source but one of the 4
    // allowed.
    EXPECT_EQ(from_xml("abc&lt;def", 4), "abc<");

    // The size is that of the whole buffer, including what is already in it. "ab" plus "<cdef"
    // makes 7 characters, the NUL fills the eighth byte, and "gh" is left out.
    char dst[8] = "ab";
    char src[] = "&lt;cdefgh";
    perdir_strcat_from_xml_str(dst, src, sizeof dst);
    EXPECT_STREQ(dst, "ab<cdef");
}

TEST(XmlText, EveryByteComesBackThroughTheTextFormat) {
    std::string all;
    // Starts at 1 because a NUL would end the C string.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    // A byte takes at most 6 characters, as in &#255;, so 255 bytes need no more than 1530 and
    // nothing can be cut off here.
    std::vector<char> escaped(4096);
    perdir_strcpy_to_xml_text_format(escaped.data(), all.c_str(), 4096);
    EXPECT_EQ(std::string(escaped.data()).find_first_of("<>\"\x80\x01"), std::string::npos);
    EXPECT_EQ(from_xml(escaped.data(), 4096), all);
}

TEST(CaseBlindCompare, ComparesThroughTheLowerCaseTable) {
    EXPECT_EQ(strncmpi("ABC", "abd", 2), 0);
    // The result is the difference of the lower-case letters, not just a sign, so it is -1 for c
    // against d.
    EXPECT_EQ(strncmpi("abc", "ABD", 3), 'c' - 'd');
    EXPECT_EQ(strncmpi("ab", "AB", 5), 0) << "both end within n";
    EXPECT_LT(strncmpi("ab", "abc", 5), 0);
    EXPECT_EQ(strcmpi("Home Phone", "HOME PHONE"), 0);
}

// --- the XML reader ---------------------------------------------------------------

// What the writer writes for Ann Lee, her work phone with speed dial 5 the
// default one.
constexpr char kAnn[] =
    "<updateContact>\n"
    "<vCard uid=\"4619-00A0F8000001-65000000-1234\">\n"
    "<N Family=\"Lee\"\n"
    "   Given=\"Ann\"/>\n"
    "<TEL type=\"work\" spddial=5 PREF=1>5550100</TEL>\n"
    "</vCard>\n"
    "</updateContact>\n";

TEST(XmlRead, ReadsTheWritersElements) {
    Read r = xml(kAnn);
    ASSERT_EQ(r.contacts.size(), 1u);
    const PerdirRecord &c = r.contacts[0];
    EXPECT_STREQ(c.uid, "4619-00A0F8000001-65000000-1234");
    EXPECT_STREQ(c.firstName, "Ann");
    EXPECT_STREQ(c.lastName, "Lee");
    EXPECT_STREQ(c.phone[0], "5550100");
    EXPECT_EQ(c.spddial[0], 5);
    EXPECT_EQ(c.defaultPhone, 0);
    EXPECT_EQ(r.problems, std::vector<std::string>());

    // The values hold characters that are markup elsewhere: "=" and ">" in the title, "/" in the
    // nickname and the IM address. In an element's text they must not end anything. Plain blanks
    // around the nickname are trimmed, those inside it are kept.
    Read full =
        xml("<addContact><vCard uid=\"u\"><N Given=\"&lt;Bo&amp;b&gt;\" Family=\"Zo&#195;&#171;\"/>"
            "<NICKNAME>  Big Al / Ally  </NICKNAME><ORG Orgname=\"AT&amp;T, Inc.\"/>"
            "<TITLE>VP=Sales > all</TITLE>"
            "<TEL type=\"home\">555 0101</TEL><TEL type=\"cell\" PREF=1>555-0102</TEL>"
            "<TEL type=\"fax\">0103</TEL>"
            "<ADR type=\"home\" Street=\"1 Main St\" Locality=\"Town\" Pcode=\"12345\""
            " Region=\"State\" Country=\"Land\"/>"
            "<EMAIL type=\"internet\">bob@example.org</EMAIL><IMPP>xmpp:bob/home</IMPP>"
            "</vCard></addContact>");
    ASSERT_EQ(full.contacts.size(), 1u);
    const PerdirRecord &b = full.contacts[0];
    EXPECT_STREQ(b.firstName, "<Bo&b>");
    EXPECT_STREQ(b.lastName, "Zo\xC3\xAB");
    EXPECT_STREQ(b.nickname, "Big Al / Ally") << "an element's text is read whole";
    EXPECT_STREQ(b.company, "AT&T, Inc.");
    EXPECT_STREQ(b.jobTitle, "VP=Sales > all");
    EXPECT_STREQ(b.phone[1], "555 0101");
    EXPECT_STREQ(b.phone[2], "555-0102");
    EXPECT_STREQ(b.phone[3], "0103");
    EXPECT_EQ(b.defaultPhone, 2);
    EXPECT_STREQ(b.street, "1 Main St");
    EXPECT_STREQ(b.city, "Town");
    EXPECT_STREQ(b.postalCode, "12345");
    EXPECT_STREQ(b.state, "State");
    EXPECT_STREQ(b.country, "Land");
    EXPECT_STREQ(b.email, "bob@example.org");
    EXPECT_STREQ(b.im, "xmpp:bob/home");
}

TEST(XmlRead, AttributesTakeTheTypeThatCameBeforeThem) {
    // The reader takes attributes from left to right and starts with phone 3. A spddial or PREF
    // placed before the type therefore lands on phone 3, while the number itself goes where the
    // type finally points. DEFTEL=2 gives the default phone's index directly, whatever the type
    // is.
    struct Case {
        const char *element;
        int phone;                      // where the number went, -1 nowhere
        int speedDialPhone, speedDial;  // -1: no speed dial
        int defaultPhone;
        bool told;
    } cases[] = {
        {"<TEL type=\"cell\" spddial=2>1</TEL>", 2, 2, 2, 0, false},
        {"<TEL type=\"cell\" spddial=99>1</TEL>", 2, 2, 99, 0, false},
        {"<TEL type=\"cell\" spddial=1>1</TEL>", 2, -1, 0, 0, true},
        {"<TEL type=\"cell\" spddial=100>1</TEL>", 2, -1, 0, 0, true},
        {"<TEL type=\"cell\" spddial=x>1</TEL>", 2, -1, 0, 0, false},  // no number: none
        {"<TEL spddial=7 type=\"cell\">1</TEL>", 2, 3, 7, 0, false},
        {"<TEL PREF=1 type=\"home\">1</TEL>", 1, -1, 0, 3, false},
        {"<TEL type=\"other\">1</TEL>", 3, -1, 0, 0, false},
        {"<TEL type=\"pager\">1</TEL>", 3, -1, 0, 0, false},
        {"<TEL>1</TEL>", 3, -1, 0, 0, false},
        {"<TEL type=\"work\" DEFTEL=2>1</TEL>", 0, -1, 0, 2, false},
    };
    for (const Case &c : cases) {
        std::string text =
            std::string("<addContact><N Given=\"A\"/>") + c.element + "</addContact>";
        Read r = xml(text);
        ASSERT_EQ(r.contacts.size(), 1u) << c.element;
        const PerdirRecord &rec = r.contacts[0];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(std::string(rec.phone[k]), k == c.phone ? "1" : "") << c.element << " " << k;
            // A speedDialPhone of -1 equals no k, so the row then expects 0 on all four phones.
            // The accepted XML range runs from 2 to 99; 1 and 100 are told, and a value without a
            // number is passed over silently.
            EXPECT_EQ(rec.spddial[k], k == c.speedDialPhone ? c.speedDial : 0) << c.element;
        }
        EXPECT_EQ(rec.defaultPhone, c.defaultPhone) << c.element;
        EXPECT_EQ(r.told("spddial"), c.told) << c.element;
    }
}

TEST(XmlRead, OnlyAHomeAddressIsKept) {
    // In the second contact the street comes before type="home" and is lost, because the address
    // is not yet known to be a home address at that point. The city after the type is kept.
    Read r =
        xml("<addContact><N Given=\"A\"/><ADR type=\"work\" Street=\"Office\" Locality=\"City\"/>"
            "</addContact>\n"
            "<addContact><N Given=\"B\"/><ADR Street=\"Before its type\" type=\"home\" "
            "Locality=\"After\"/></addContact>\n");
    ASSERT_EQ(r.contacts.size(), 2u);
    EXPECT_STREQ(r.contacts[0].street, "");
    EXPECT_STREQ(r.contacts[0].city, "");
    EXPECT_STREQ(r.contacts[1].street, "");
    EXPECT_STREQ(r.contacts[1].city, "After");
}

TEST(XmlRead, WhatCannotBeReadIsToldAndTheRestRead) {
    // A declaration, a comment, elements of another program's: ignored, each
    // name told once. The contact around them is read all the same.
    Read unknown =
        xml("<?xml version=\"1.0\"?>\n"
            "<addContact><X-Note>one</X-Note><N Given=\"A\" X-Rank=\"1\"/><X-Note>two</X-Note>"
            "</addContact>\n");
    ASSERT_EQ(unknown.contacts.size(), 1u);
    EXPECT_STREQ(unknown.contacts[0].firstName, "A");
    EXPECT_TRUE(unknown.told("1: element \"?xml\" is not known"));
    EXPECT_TRUE(unknown.told("2: element \"X-Note\" is not known"));
    EXPECT_TRUE(unknown.told("2: attribute \"X-Rank\" is not known"));
    // The exact count guards against repeats: telling the second X-Note as well would raise it.
    EXPECT_EQ(unknown.problems.size(), 4u) << testing::PrintToString(unknown.problems);

    // Cut off inside the second contact: the first is read, the second told.
    std::string two = std::string(kAnn) + kAnn;
    Read cut = xml(two.substr(0, two.size() - 30));
    EXPECT_EQ(cut.contacts.size(), 1u);
    EXPECT_TRUE(cut.told("12: the file ends inside a contact"));

    // One line far longer than any line buffer, and a text longer than a
    // token may be.
    std::string line = "<addContact><N Given=\"Long\"/><X-Pad>" + std::string(6000, 'p') +
                       "</X-Pad><NICKNAME>" + std::string(600, 'n') +
                       "</NICKNAME><TEL type=\"cell\">5551234</TEL></addContact>";
    Read longer = xml(line);
    ASSERT_EQ(longer.contacts.size(), 1u);
    EXPECT_STREQ(longer.contacts[0].phone[2], "5551234");
    // The 600 letters are cut to the 63 that the nickname field holds beside its NUL, and the
    // phone after them is still read, so an overlong text costs no more than its own tail.
    EXPECT_EQ(std::string(longer.contacts[0].nickname), std::string(63, 'n'));
    EXPECT_TRUE(longer.told("1: a text of more than 511 characters"));
}

TEST(XmlRead, TagsSpanLinesAndTabsSeparateAsBlanks) {
    // Line ends and tabs stand inside the N tag as well as between elements, and the tabs around
    // the nickname are trimmed as blanks are.
    Read r =
        xml("<addContact>\r\n\t<N\tFamily=\"Lee\"\r\n\t\tGiven=\"Ann\"\r\n\t/>\r\n"
            "\t<NICKNAME>\tAnnie\t</NICKNAME>\r\n</addContact>\r\n");
    ASSERT_EQ(r.contacts.size(), 1u);
    EXPECT_STREQ(r.contacts[0].firstName, "Ann");
    EXPECT_STREQ(r.contacts[0].lastName, "Lee");
    EXPECT_STREQ(r.contacts[0].nickname, "Annie");
    EXPECT_EQ(r.problems, std::vector<std::string>());
}

// --- the comma-separated reader ---------------------------------------------------

TEST(CsvRead, FieldsFollowTheQuotingRules) {
    // A quote opens a quoted field only at its beginning, so Jo"hn keeps its quote. Text between
    // the closing quote and the next comma is dropped, line breaks inside quotes stay byte for
    // byte, and a spare \r at the end of a row does not become part of the last field.
    struct Case {
        std::string row;
        const char *first, *nickname;
    } cases[] = {
        {"Ann, Lee", "Ann", "Lee"},
        {"  Ann  ,Lee  ", "Ann", "Lee  "},  // the line's last field keeps its blanks
        {"\"Ann, Jr\", x", "Ann, Jr", "x"},
        {"\"say \"\"Jr\"\"\", x", "say \"Jr\"", "x"},
        {"\"Ann\" junk, x", "Ann", "x"},
        {"Jo\"hn, x", "Jo\"hn", "x"},
        {"\"two\r\nlines\", x", "two\r\nlines", "x"},
        {"\"one\nbreak\", x", "one\nbreak", "x"},
        {"\"\n\nblank lines\", x", "\n\nblank lines", "x"},
        {"Ann,\r", "Ann", ""},
    };
    for (const Case &c : cases) {
        Read r = csv("First Name,Nickname\r\n" + c.row + "\r\n");
        ASSERT_EQ(r.contacts.size(), 1u) << testing::PrintToString(c.row);
        EXPECT_EQ(std::string(r.contacts[0].firstName), c.first) << testing::PrintToString(c.row);
        EXPECT_EQ(std::string(r.contacts[0].nickname), c.nickname) << testing::PrintToString(c.row);
    }
}

TEST(CsvRead, HeaderNamesAreKnownByTheirBeginningLetterCaseIgnored) {
    Read r = csv("\"First Name\", \"Last Name\", \"Home Phone\"\nJohn, Smith, 555\n");
    ASSERT_EQ(r.contacts.size(), 1u);
    EXPECT_STREQ(r.contacts[0].firstName, "John");
    EXPECT_STREQ(r.contacts[0].lastName, "Smith");
    EXPECT_STREQ(r.contacts[0].phone[1], "555");

    // "HOME PHONE 2" counts as Home Phone because it begins with that name. The unknown columns
    // are gathered into one problem on the header's line, not told again for each row.
    Read other = csv("first name,HOME PHONE 2,Birthday,Anniversary\nJo,556,1.1.,2.2.\n");
    ASSERT_EQ(other.contacts.size(), 1u);
    EXPECT_STREQ(other.contacts[0].phone[1], "556");
    EXPECT_TRUE(
        other.told("1: columns not known, their fields are ignored: \"Birthday\" "
                   "\"Anniversary\""));

    Read shorter = csv("Age,,First Name\n3,x,Jo\n");  // names shorter than any of the table's
    ASSERT_EQ(shorter.contacts.size(), 1u);
    EXPECT_STREQ(shorter.contacts[0].firstName, "Jo");

    Read none = csv("Birthday,Anniversary\n1.1.,2.2.\n");
    EXPECT_TRUE(none.told("1: the header names no column the directory keeps"));
}

TEST(CsvRead, KeyedLinesEachHoldAContact) {
    // There is no header here, as each field names itself. A name of two words is split into first
    // and last name, while a single word such as Cher becomes the last name. Letter case is
    // ignored, both "-" and "_" occur in the keys, and the blank line at the end adds no contact.
    Read r = csv("Name:Ann Lee, O-Num:100\nname:Cher, h-num:200, C_Num:300, eMail:c@x\n\n");
    ASSERT_EQ(r.contacts.size(), 2u);
    EXPECT_STREQ(r.contacts[0].firstName, "Ann");
    EXPECT_STREQ(r.contacts[0].lastName, "Lee");
    EXPECT_STREQ(r.contacts[0].phone[0], "100");
    EXPECT_STREQ(r.contacts[1].firstName, "");
    EXPECT_STREQ(r.contacts[1].lastName, "Cher");
    EXPECT_STREQ(r.contacts[1].phone[1], "200");
    EXPECT_STREQ(r.contacts[1].phone[2], "300");
    EXPECT_STREQ(r.contacts[1].email, "c@x");
}

TEST(CsvRead, PhonesAndAddressesOfARow) {
    Read r =
        csv("First Name,Mobile Phone,Business Phone,Primary Phone,Other Phone,Business Fax,"
            "Home Street,Business Street,Home City,Business City\n"
            "A,300,100,300,900,,Home St,Office St,Hometown,Office Town\n"
            "B,300,100,100,900,800,,Office St,,Office Town\n");
    ASSERT_EQ(r.contacts.size(), 2u);
    const PerdirRecord &a = r.contacts[0];
    // Primary Phone holds a number, and the default is the phone with the same number: 300 is the
    // mobile one, index 2.
    EXPECT_EQ(a.defaultPhone, 2) << "Primary Phone names the mobile number";
    EXPECT_STREQ(a.phone[3], "900") << "Other Phone stands in for an empty Business Fax";
    EXPECT_STREQ(a.street, "Home St") << "the first address field fixes the row's group";
    EXPECT_STREQ(a.city, "Hometown");
    const PerdirRecord &b = r.contacts[1];
    EXPECT_EQ(b.defaultPhone, 0);
    // Other Phone comes first in the header and holds 900, but a Business Fax that is filled in
    // takes the place over.
    EXPECT_STREQ(b.phone[3], "800");
    // The home columns are empty in this row, so the first filled address field is a business one
    // and sets the group. Fields of the two addresses are not mixed.
    EXPECT_STREQ(b.street, "Office St");
    EXPECT_STREQ(b.city, "Office Town");
}

TEST(CsvRead, SpeedDialsAreWholeNumbersUpTo127) {
    // Just digits with blanks around them count, so "+5" is refused as "-1" is. The 20-digit value
    // is too large for 64 bits and must be refused, not wrapped round into the range.
    struct Case {
        const char *field;
        int taken;  // -1: left out and told
    } cases[] = {{"5", 5},
                 {" 7 ", 7},
                 {"127", 127},
                 {"0", 0},
                 {"128", -1},
                 {"300", -1},
                 {"44x", -1},
                 {"x44", -1},
                 {"-1", -1},
                 {"+5", -1},
                 {"99999999999999999999", -1}};
    for (const Case &c : cases) {
        Read r = csv(std::string("First Name,Home Phone,Home Speed Dial\nA,555,") + c.field + "\n");
        ASSERT_EQ(r.contacts.size(), 1u) << c.field;
        // A refused value leaves 0, no speed dial, and the contact is read all the same.
        EXPECT_EQ(r.contacts[0].spddial[1], c.taken < 0 ? 0 : c.taken) << c.field;
        EXPECT_EQ(r.told("Home Speed Dial \"" + std::string(c.field) + "\" is no speed dial"),
                  c.taken < 0)
            << c.field;
    }
}

TEST(CsvRead, RowsOfTheWrongShapeAreReadAsFarAsTheyGo) {
    // "A,1" and 300 more fields make 302, beyond the 256 a row may have.
    std::string many = "A,1";
    for (int i = 0; i < 300; ++i) many += ",x";
    Read r =
        csv("First Name,Home Phone,Nickname\n"
            "A,1,n,extra\n"  // too many
            "B\n"            // too few
            "\n"             // blank: no row at all
            "C," +
            std::string(5000, '9') + ",n\n"  // far longer than a line buffer
            + many +
            "\n"
            "D,4,\"open quote\n"
            "E,5,n\n");
    // The fourth contact is the row with too many fields, read as far as the limit. The row of D
    // is missing because its quote never closes, and it takes the row of E with it as part of the
    // quoted text.
    ASSERT_EQ(r.contacts.size(), 4u) << testing::PrintToString(r.problems);
    EXPECT_STREQ(r.contacts[0].firstName, "A");
    EXPECT_STREQ(r.contacts[1].firstName, "B");
    EXPECT_STREQ(r.contacts[2].firstName, "C");
    // The 5000 digits are cut to the 31 that a phone field holds beside its NUL, and the nickname
    // behind them still finds its column.
    EXPECT_EQ(std::string(r.contacts[2].phone[1]), std::string(31, '9'));
    EXPECT_STREQ(r.contacts[2].nickname, "n") << "one line, however long";
    EXPECT_TRUE(r.told("2: a row of 4 fields under a header of 3"));
    EXPECT_TRUE(r.told("3: a row of 1 fields under a header of 3"));
    EXPECT_TRUE(r.told("5: a field of more than 255 characters"));
    EXPECT_TRUE(r.told("6: more than 256 fields"));
    EXPECT_TRUE(r.told("8: the file ends inside a quoted field begun on line 7"));
    EXPECT_EQ(r.problems.size(), 5u) << testing::PrintToString(r.problems);
}

TEST(CsvRead, ColumnsOfOneFileNeverReachTheNext) {
    Read first = csv("First Name,Last Name,Nickname\nA,B,C\n");
    ASSERT_EQ(first.contacts.size(), 1u);
    // E and F have no column in this header. A column table left over from the first file would
    // put them into the last name and the nickname.
    Read second = csv("First Name\nD,E,F\n");
    ASSERT_EQ(second.contacts.size(), 1u);
    EXPECT_STREQ(second.contacts[0].firstName, "D");
    EXPECT_STREQ(second.contacts[0].lastName, "");
    EXPECT_STREQ(second.contacts[0].nickname, "");
}

}  // namespace
