// The exchange files through the exported operations on the handset's
// block: the exact bytes of both exports, export and import back, each
// import mode, files that cannot be read, damaged files, name matching, the
// uids of new contacts and the display-phone reset. After every import the
// checker walks the records and every index.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib4619/directory/directory_io.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/directory/dir_fixture.h"

using namespace dir_test;
using testbed::Syslog;

namespace {

// Drives export and import of the contact directory end to end and judges the outcome by file
// bytes, returned counts, log lines and the contacts read back. The fixture sets up a new block
// and removes both export files, so a test adds its contacts before it exports. Data then goes out
// to one of two fixed paths, or comes in from a file that import_file writes under kFiles. by_uid
// turns the directory into a map to compare before and after, and carried reduces a contact to
// what the files hold. Several table-driven tests rebuild the block inside their loop to keep
// cases apart.
constexpr char kXmlPath[] = "/var/log/perdir_xml.txt";
constexpr char kCsvPath[] = "/var/log/perdir_rec.csv";
// Kept apart from the export paths. SetUp does not clear this folder, so a file from an earlier
// run can still be there, which matters for the pipe made below.
constexpr char kFiles[] = "/tmp/exchange";

// A file to import, written under kFiles.
std::string import_file(const std::string &name, std::string_view content) {
    // The result is ignored on purpose: from the second call on the folder exists and mkdir fails
    // with EEXIST, which is as good as success here.
    mkdir(kFiles, 0755);
    std::string path = std::string(kFiles) + "/" + name;
    testbed::write_file(path, content);
    return path;
}

// Every contact by uid, as the directory hands it out.
std::map<std::string, PerdirRecord> by_uid() {
    std::map<std::string, PerdirRecord> all;
    // Walks the sorted order from position 0 and stops at the first position the lookup returns
    // zero for, so no count is needed beforehand.
    for (int pos = 0;; ++pos) {
        PerdirRecord r;
        if (!perdir_get_sorted_item(pos, 0, &r)) return all;
        // A second contact with the same uid overwrites the first, so the map's size counts
        // distinct uids rather than contacts. The test of new uids relies on this: one shared uid
        // makes the map smaller than 200.
        all[r.uid] = r;
    }
}

// What an exchange file carries of a contact.
std::string carried(const PerdirRecord &c) {
    // Builds one string so that a mismatch prints the whole contact. PrintToString adds quotes and
    // escapes, which keeps neighbouring fields apart and makes blanks and line breaks visible. The
    // item id and display phone are left out because the files do not hold them.
    std::string s;
    for (const char *f : {c.uid, c.firstName, c.lastName, c.nickname, c.jobTitle, c.company,
                          c.street, c.city, c.state, c.postalCode, c.country, c.email, c.im,
                          c.phone[0], c.phone[1], c.phone[2], c.phone[3]})
        s += testing::PrintToString(std::string(f)) + " ";
    for (int k = 0; k < 4; ++k) s += std::to_string(c.spddial[k]) + " ";
    return s + "default " + std::to_string(c.defaultPhone);
}

// The fixed uid gives the byte-for-byte tests a known value; a generated one would differ from run
// to run.
PerdirRecord ann_lee() {
    PerdirRecord r = record({"Ann", "Lee", "", "", {"5550100"}, "4619-00A0F8000001-65000000-0001"});
    return r;
}

// Zoë: every text the files must escape or quote, a default phone that is
// not the first, an address, no speed dial.
PerdirRecord zoe() {
    // The list gives first name, last name, nickname, company, phones, uid, email, street and city
    // in that order. The remaining texts have no place in it here and are set one by one below.
    PerdirRecord r = record({"Zo\xC3\xAB",
                             "O'Brien & <Sons>",
                             "Big \"Z\"",
                             "AT&T",
                             {"", "<555> 0102", "5550103"},
                             "U-2",
                             "zoe@example.org",
                             "1 Main St",
                             "Town"});
    set_text(r.jobTitle, "Boss");
    set_text(r.state, "ST");
    set_text(r.postalCode, "12345");
    set_text(r.country, "Land");
    set_text(r.im, "zoe/im");
    // An index into phone[], where 0 is work, 1 home, 2 cell and 3 fax. Index 1 holds "<555>
    // 0102", and phone[0] is empty, so an export that took the first phone as the default would be
    // noticed.
    r.defaultPhone = 1;
    return r;
}

// Takes the record by value, so the directory gets a pointer to a copy and the caller's record
// stays as it was. The tests read a returned 0 as a refusal.
uint32_t add_record(PerdirRecord r) {
    return perdir_add_entry(&r);
}

// Ann Lee with speed dial 5 on her work phone, and Zoë.
void small_directory() {
    // The contact must exist before its speed dial, which refers to it by item id. In the call
    // below, 5 is the dial number and 0 the index of the work phone. The helper returns void
    // because the ASSERT macros need that.
    uint32_t ann = add_record(ann_lee());
    ASSERT_NE(ann, 0u);
    ASSERT_EQ(spddial_add_entry(5, ann, 0), 1);
    ASSERT_NE(add_record(zoe()), 0u);
}

// A row of the comma-separated file from its 32 columns.
std::string row(const std::vector<std::string> &columns) {
    // A miscounted row would shift the columns after the gap and give a confusing byte mismatch;
    // this names the cause. It is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(columns.size(), 32u);
    std::string s;
    for (size_t i = 0; i < columns.size(); ++i) s += (i ? ", " : "") + columns[i];
    return s + "\r\n";
}

class Exchange : public testing::Test {
  protected:
    // Both old exports are removed so that a later check for an export file speaks of this test's
    // own calls and not of an earlier one's.
    void SetUp() override {
        fresh_block();
        unlink(kXmlPath);
        unlink(kCsvPath);
    }
};

TEST_F(Exchange, TheXmlExportIsTheseBytes) {
    small_directory();
    // The filler shows whether the export really sets the path, since an untouched buffer would
    // still read "junk".
    char path[PERDIR_EXPORT_PATH_SIZE] = "junk";
    perdir_export_to_file(path, PERDIR_EXPORT_XML);
    EXPECT_STREQ(path, kXmlPath);
    // Pins down what a reader of the format depends on: empty fields produce no element, PREF=1
    // stands on the default phone, and the numeric attributes have no quotes. Text outside ASCII
    // goes out byte by byte, so the two bytes C3 AB of the ë become &#195;&#171;. The apostrophe
    // stays plain.
    EXPECT_EQ(testbed::read_file(kXmlPath),
              "<updateContact>\n"
              "<vCard uid=\"4619-00A0F8000001-65000000-0001\">\n"
              "<N Family=\"Lee\"\n"
              "   Given=\"Ann\"/>\n"
              "<TEL type=\"work\" spddial=5 PREF=1>5550100</TEL>\n"
              "</vCard>\n"
              "</updateContact>\n"
              "<updateContact>\n"
              "<vCard uid=\"U-2\">\n"
              "<N Family=\"O'Brien &amp; &lt;Sons&gt;\"\n"
              "   Given=\"Zo&#195;&#171;\"/>\n"
              "<NICKNAME>Big &quot;Z&quot;</NICKNAME>\n"
              "<ORG Orgname=\"AT&amp;T\"/>\n"
              "<TITLE>Boss</TITLE>\n"
              "<TEL type=\"home\" PREF=1>&lt;555&gt; 0102</TEL>\n"
              "<TEL type=\"cell\">5550103</TEL>\n"
              "<ADR type=\"home\" Street=\"1 Main St\"\n"
              " Locality=\"Town\"\n"
              " Pcode=\"12345\" Region=\"ST\"\n"
              " Country=\"Land\"/>\n"
              "<EMAIL type=\"internet\">zoe@example.org</EMAIL>\n"
              "<IMPP>zoe/im</IMPP>\n"
              "</vCard>\n"
              "</updateContact>\n");
    struct stat st;
    ASSERT_EQ(stat(kXmlPath, &st), 0);
    // The mask strips the file type bits and leaves the permissions: the owner may write, everyone
    // may read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Exchange, TheCsvExportIsTheseBytes) {
    small_directory();
    char path[PERDIR_EXPORT_PATH_SIZE];
    perdir_export_to_file(path, PERDIR_EXPORT_CSV);
    EXPECT_STREQ(path, kCsvPath);
    std::string header =
        "\"UUID\", \"Title\", \"First Name\", \"Middle Name\", \"Last Name\", \"Suffix\", "
        "\"Nickname\", \"Company\", \"Job Title\", \"Business Street\", \"Business City\", "
        "\"Business State\", \"Business Postal Code\", \"Business Country\", \"Home Street\", "
        "\"Home City\", \"Home State\", \"Home Postal Code\", \"Home Country\", \"Home Phone\", "
        "\"Home Speed Dial\", \"Business Phone\", \"Business Speed Dial\", \"Mobile Phone\", "
        "\"Mobile Speed Dial\", \"Business Fax\", \"Fax Speed Dial\", \"Other Phone\", "
        "\"Other Speed Dial\", \"Primary Phone\", \"E-mail Address\", \"IM Address\"\r\n";
    std::string e;  // an empty column
    // Empty texts are written without quotes, while the speed dial of an empty phone is written as
    // 0; Other Speed Dial stays empty. Column 22 is Business Phone and column 23 its speed dial 5.
    // Primary Phone, column 30, repeats the number of the default phone instead of giving its
    // index.
    std::string ann = row({"\"4619-00A0F8000001-65000000-0001\"",
                           e,
                           "\"Ann\"",
                           e,
                           "\"Lee\"",
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           e,
                           "0",
                           "\"5550100\"",
                           "5",
                           e,
                           "0",
                           e,
                           "0",
                           e,
                           e,
                           "\"5550100\"",
                           e,
                           e});
    // Differs from the XML in three ways: a quote inside a text is doubled, so Big "Z" becomes
    // "Big ""Z""", UTF-8 bytes go out unchanged, and the address fills the Business columns
    // although the XML calls the same address home.
    std::string zoe = row({"\"U-2\"",
                           e,
                           "\"Zo\xC3\xAB\"",
                           e,
                           "\"O'Brien & <Sons>\"",
                           e,
                           "\"Big \"\"Z\"\"\"",
                           "\"AT&T\"",
                           "\"Boss\"",
                           "\"1 Main St\"",
                           "\"Town\"",
                           "\"ST\"",
                           "\"12345\"",
                           "\"Land\"",
                           e,
                           e,
                           e,
                           e,
                           e,
                           "\"<555> 0102\"",
                           "0",
                           e,
                           "0",
                           "\"5550103\"",
                           "0",
                           e,
                           "0",
                           e,
                           e,
                           "\"<555> 0102\"",
                           "\"zoe@example.org\"",
                           "\"zoe/im\""});
    EXPECT_EQ(testbed::read_file(kCsvPath), header + ann + zoe);
}

TEST_F(Exchange, AnExportOfNoKnownTypeOrWithoutABlockWritesNothing) {
    small_directory();
    char path[PERDIR_EXPORT_PATH_SIZE] = "junk";
    // 3 is neither export type. The path must come back empty, so a caller can tell from it that
    // there is no file to fetch.
    perdir_export_to_file(path, 3);
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(testbed::file_exists(kXmlPath));
    EXPECT_FALSE(testbed::file_exists(kCsvPath));
    // The path buffer is optional: with a null pointer the file is still written. This file also
    // serves the import at the end of the test.
    perdir_export_to_file(nullptr, PERDIR_EXPORT_CSV);
    EXPECT_TRUE(testbed::file_exists(kCsvPath));

    remove_block();
    strcpy(path, "junk");
    perdir_export_to_file(path, PERDIR_EXPORT_XML);
    EXPECT_STREQ(path, "") << "nothing written, no path";
    EXPECT_FALSE(testbed::file_exists(kXmlPath));
    // The CSV file written above is still there and readable, so the 0 comes from the removed
    // block and not from a missing file.
    EXPECT_EQ(perdir_import_from_file(kCsvPath, 3, 1), 0);
}

// /var/log is written by other processes too: a link planted at the
// export's path or beside it must not carry the export into another file.
TEST_F(Exchange, AnExportFollowsNoLinkPlantedInItsFolder) {
    small_directory();
    for (int type : {PERDIR_EXPORT_XML, PERDIR_EXPORT_CSV}) {
        const std::string file = type == PERDIR_EXPORT_XML ? kXmlPath : kCsvPath;
        // Plants the link once at the export path itself and once at that path with ".new" added,
        // which makes four rounds over the two types.
        for (const std::string &link : {file, file + ".new"}) {
            SCOPED_TRACE(link);
            std::string victim = import_file("victim", "keep");
            // The mode differs from the 0644 an export has, so a chmod that went through the link
            // would show as well as a write would.
            chmod(victim.c_str(), 0600);
            // symlink fails if its name is taken, so both names are cleared first. When the link
            // is the export path itself, the second unlink finds nothing and does no harm.
            unlink(file.c_str());
            unlink(link.c_str());
            ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
            char path[PERDIR_EXPORT_PATH_SIZE] = "junk";
            perdir_export_to_file(path, type);
            // Refusing to export would also keep the victim unharmed; the test asks for more,
            // namely that the export still succeeds at its usual path.
            EXPECT_EQ(path, file);
            EXPECT_EQ(testbed::read_file(victim), "keep");
            struct stat st;
            ASSERT_EQ(stat(victim.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the linked file keeps its mode";
            // lstat looks at the entry itself. stat would follow a link that was still there and
            // report the victim, which is a regular file too.
            ASSERT_EQ(lstat(file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the export is a file of its own";
            EXPECT_NE(testbed::read_file(file).find("Ann"), std::string::npos);
            unlink(link.c_str());
        }
    }
}

// A directory whose every field the files carry, exported, emptied and
// imported again.
TEST_F(Exchange, ExportedContactsComeBackAsTheyWere) {
    for (int type : {PERDIR_EXPORT_XML, PERDIR_EXPORT_CSV}) {
        SCOPED_TRACE(type == PERDIR_EXPORT_XML ? "XML" : "CSV");
        fresh_block();
        small_directory();
        // The texts are picked to collide with the formats: commas, quotes and a line break for
        // the CSV, and "Co;&#65;" for the XML, which must come back as typed and not as "Co;A".
        // The city is UTF-8 with three bytes to a character.
        PerdirRecord full = record({"Quinn",
                                    "Ng, \"Jr\"",
                                    "two\nlines",
                                    "Co;&#65;",
                                    {"1", "2", "3", "4"},
                                    "U-3",
                                    "q@x",
                                    "Flat 2/3, \"The Mews\"",
                                    "\xE6\x97\xA5\xE6\x9C\xAC"});
        // A closing tag inside the text would end the TITLE element early if the writer left the
        // angle brackets unescaped.
        set_text(full.jobTitle, "Chief </TITLE> Officer");
        full.defaultPhone = 3;
        uint32_t quinn = add_record(full);
        ASSERT_NE(quinn, 0u);
        // Gives the dials 20 to 23 to phones 0 to 3, so a speed dial that came back on the wrong
        // phone would be seen.
        for (unsigned k = 0; k < 4; ++k) ASSERT_EQ(spddial_add_entry(20 + k, quinn, k), 1);
        ASSERT_NE(add({"", "", "", "Only A Company", {"", "", "", "5559999"}, "U-4"}), 0u);
        // Blanks around a text are part of it, even in an element's text.
        ASSERT_NE(add({"", "", "  ", "", {" 555 1 "}, "U-5", " x@y "}), 0u);
        std::map<std::string, PerdirRecord> before = by_uid();

        char path[PERDIR_EXPORT_PATH_SIZE];
        perdir_export_to_file(path, type);
        ASSERT_STRNE(path, "");
        ASSERT_EQ(gDir_delete_all(), 0);
        // The five are Ann, Zoë, Quinn, the contact with only a company and the one with blanks
        // around its texts. The directory was emptied first, so none of them can be a leftover
        // that merely looks imported.
        EXPECT_EQ(perdir_import_from_file(path, 3, 1), 5);
        std::map<std::string, PerdirRecord> after = by_uid();
        ASSERT_EQ(after.size(), before.size());
        for (const auto &[uid, c] : before) EXPECT_EQ(carried(after[uid]), carried(c)) << uid;
        EXPECT_EQ(check_indexes(raw()), "");
    }
}

TEST_F(Exchange, ItsOwnExportReadBackChangesNoContact) {
    small_directory();
    perdir_export();
    std::map<std::string, PerdirRecord> before = by_uid();
    // Clears the marks set by adding the contacts, so the count after the import comes from the
    // import alone.
    write_out();
    EXPECT_EQ(raw()->markedCount, 0);

    EXPECT_EQ(perdir_import(), 2) << "both merged into themselves";
    std::map<std::string, PerdirRecord> after = by_uid();
    ASSERT_EQ(after.size(), 2u);
    for (const auto &[uid, c] : before) {
        EXPECT_EQ(carried(after[uid]), carried(c)) << uid;
        // An unchanged item id shows that the contact was merged in place; deleting and adding it
        // again could give the same texts under another id.
        EXPECT_EQ(after[uid].itemId, c.itemId) << uid;
    }
    // A speed dial in a merged record counts as a change: Ann is marked
    // again. Zoë's address parts do too.
    EXPECT_EQ(raw()->markedCount, 2);
    EXPECT_EQ(check_indexes(raw()), "");
}

TEST_F(Exchange, EachModeOnADirectoryThatHoldsContacts) {
    // Ann's entry has no phone and no speed dial, and Bob is missing from the file. What becomes
    // of these after the import tells the modes apart: a merge keeps the phone, a replacement
    // drops it, and mode 1 loses Bob too.
    const std::string xml =
        "<updateContact><vCard uid=\"U-ANN\"><NICKNAME>Annie</NICKNAME>"
        "<N Given=\"Ann\" Family=\"Lee\"/></vCard></updateContact>\n"
        "<addContact><vCard uid=\"U-CY\"><N Given=\"Cy\"/></vCard></addContact>\n";
    const std::string csv = "UUID,First Name,Last Name,Nickname\nU-ANN,Ann,Lee,Annie\nU-CY,Cy,,\n";
    struct Case {
        int mode;
        bool bobKept, annPhoneKept;
        int annSameId;  // -1: item ids start again after everything was deleted
    } cases[] = {
        {1, false, false, -1},  // everything deleted first
        {2, true, false, 0},    // Ann replaced: a new contact of the same uid
        {3, true, true, 1},     // Ann merged
        {0, true, true, 1},     // any other mode merges
    };
    for (const char *file : {"modes.xml", "modes.csv"}) {
        std::string path = import_file(file, std::string(file) == "modes.xml" ? xml : csv);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(file) + " mode " + std::to_string(c.mode));
            fresh_block();
            uint32_t ann = add({"Ann", "Lee", "", "", {"5550100"}, "U-ANN"});
            ASSERT_EQ(spddial_add_entry(5, ann, 0), 1);
            uint32_t bob = add({"Bob", "", "", "", {}, "U-BOB"});
            // The count covers contacts that were added, replaced or merged alike, so it is 2 in
            // every mode.
            EXPECT_EQ(perdir_import_from_file(path.c_str(), c.mode, 1), 2);

            std::map<std::string, PerdirRecord> now = by_uid();
            EXPECT_EQ(now.count("U-BOB"), c.bobKept ? 1u : 0u);
            // The guard matters for the size check below: operator[] would insert an empty U-BOB
            // into the map when he is gone, and 2 contacts would then count as 3.
            if (c.bobKept) {
                EXPECT_EQ(now["U-BOB"].itemId, bob);
            }
            ASSERT_EQ(now.count("U-CY"), 1u);
            ASSERT_EQ(now.count("U-ANN"), 1u);
            const PerdirRecord &a = now["U-ANN"];
            EXPECT_STREQ(a.nickname, "Annie");
            if (c.annSameId >= 0) {
                EXPECT_EQ(a.itemId == ann, c.annSameId == 1);
            }
            EXPECT_EQ(std::string(a.phone[0]), c.annPhoneKept ? "5550100" : "");
            // The speed dial belongs to the phone, so it must go when Ann's number goes and stay
            // when the number stays.
            EXPECT_EQ(spddial_get_entry(5, nullptr, nullptr), c.annPhoneKept ? 1 : 0);
            EXPECT_EQ(now.size(), c.bobKept ? 3u : 2u);
            EXPECT_EQ(check_indexes(raw()), "");
        }
    }
}

TEST_F(Exchange, ModeOneDeletesOnlyOnceTheFileHasBeenRead) {
    // 5 MiB of blanks, so the file is refused for its size before its content can matter.
    std::string big(5u << 20, ' ');
    // The line is drawn between reading nothing and failing to read. An empty file was read, so
    // mode 1 empties the directory; a path that cannot be read must leave both contacts in place.
    struct Case {
        const char *what;
        std::string path;
        size_t left;  // contacts left
    } cases[] = {
        {"an empty file", import_file("empty.xml", ""), 0},
        {"an empty comma-separated file", import_file("empty.CSV", ""), 0},
        {"no file", "/tmp/exchange/missing.xml", 2},
        {"a folder", kFiles, 2},
        {"a file larger than any directory's", import_file("big.xml", big), 2},
        {"a pipe no one writes to", kFiles + std::string("/pipe.xml"), 2},
    };
    // mkfifo fails on an existing name, and a pipe from an earlier run may still be there. Opening
    // a pipe for reading normally blocks until a writer comes, so the import has to notice what it
    // is and return.
    unlink(cases[5].path.c_str());
    ASSERT_EQ(mkfifo(cases[5].path.c_str(), 0600), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_block();
        add({"Ann"});
        add({"Bob"});
        // Taken before the import, so the wait below cannot be satisfied by a line that an earlier
        // case logged.
        size_t mark = Syslog::mark();
        EXPECT_EQ(perdir_import_from_file(c.path.c_str(), 1, 1), 0);
        EXPECT_EQ(static_cast<size_t>(perdir_get_count_sorted_item(0)), c.left);
        if (c.left) {
            EXPECT_TRUE(Syslog::wait_for(mark, c.path)) << "the reason is logged";
        }
        EXPECT_EQ(check_indexes(raw()), "");
    }
    // The last case left its two contacts in the directory. A call without a usable path must not
    // delete them either, although mode 1 is asked for.
    EXPECT_EQ(perdir_import_from_file(nullptr, 1, 1), 0);
    EXPECT_EQ(perdir_import_from_file("", 1, 1), 0);
    EXPECT_EQ(perdir_get_count_sorted_item(0), 2);
}

TEST_F(Exchange, ReplacingAFullDirectoryNeedsNoSpareSlots) {
    for (int n = 0; n < 200; ++n) {
        char uid[16], name[16];
        snprintf(uid, sizeof uid, "U-%03d", n);
        snprintf(name, sizeof name, "Name %03d", n);
        // The number is different for each contact and is not in the CSV file, so a merge would
        // leave it behind and the check for an empty phone would report the uid.
        ASSERT_NE(add({"Old", name, "", "", {std::to_string(5550000 + n)}, uid}), 0u);
    }
    write_out();  // nothing waits to be written: every slot beyond the 200 is free
    std::string csv = "UUID,First Name,Last Name\n";
    for (int n = 0; n < 200; ++n) {
        char line[64];
        snprintf(line, sizeof line, "U-%03d,New,Name %03d\n", n, n);
        csv += line;
    }
    // Mode 2 has to give a slot back before it needs the next one. A replacement that added the
    // 200 new contacts first would need 400 slots at once.
    EXPECT_EQ(perdir_import_from_file(import_file("all.csv", csv).c_str(), 2, 1), 200);
    std::map<std::string, PerdirRecord> now = by_uid();
    ASSERT_EQ(now.size(), 200u);
    for (const auto &[uid, c] : now) {
        EXPECT_STREQ(c.firstName, "New") << uid;
        EXPECT_STREQ(c.phone[0], "") << uid << ": replaced, not merged";
    }
    EXPECT_EQ(check_indexes(raw()), "");

    // A replacement the directory would refuse keeps the contact it names.
    std::string nameless = "UUID,Home Phone\nU-007,5551234\n";
    // The row has a uid and a phone but no name. The refusal must therefore be known before the
    // old contact is deleted, or U-007 would be lost for nothing.
    EXPECT_EQ(perdir_import_from_file(import_file("nameless.csv", nameless).c_str(), 2, 1), 0);
    EXPECT_STREQ(by_uid()["U-007"].lastName, "Name 007");
}

TEST_F(Exchange, NameMatchingFindsTheContactByItsNames) {
    // No uid is given and the letter case differs from the stored "Ann Lee", so the names are the
    // one thing that can connect the two.
    const std::string xml =
        "<addContact><N Given=\"ann\" Family=\"LEE\"/><TEL type=\"home\">200</TEL></addContact>";
    std::string path = import_file("names.xml", xml);
    struct Case {
        int mode, nameMatch;
        size_t contacts;
        const char *work;  // Ann's work phone afterwards
    } cases[] = {{3, 2, 1, "100"}, {2, 2, 1, ""}, {3, 1, 2, "100"}};
    // With nameMatch 2 the entry finds Ann: mode 3 adds the home phone beside her work phone, and
    // mode 2 replaces her but keeps her uid. With nameMatch 1 the same entry becomes a second
    // contact and Ann stays as she was.
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " nameMatch " +
                     std::to_string(c.nameMatch));
        fresh_block();
        add({"Ann", "Lee", "", "", {"100"}, "U-ANN"});
        EXPECT_EQ(perdir_import_from_file(path.c_str(), c.mode, c.nameMatch), 1);
        std::map<std::string, PerdirRecord> now = by_uid();
        EXPECT_EQ(now.size(), c.contacts);
        ASSERT_EQ(now.count("U-ANN"), 1u);
        EXPECT_STREQ(now["U-ANN"].phone[0], c.work);
        EXPECT_STREQ(now["U-ANN"].phone[1], c.nameMatch == 2 ? "200" : "");
        EXPECT_EQ(check_indexes(raw()), "");
    }
}

TEST_F(Exchange, DamagedFilesImportWhatTheyCanAndTellTheRest) {
    std::string garbage;
    // Repeatable noise: the low byte of 7919 is 239, which is odd, so the sequence 0, 239, 222 and
    // so on passes through all 256 byte values before it repeats, 16 times in 4096 bytes.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    // The count and the logged message are checked together, so nothing is dropped silently. In
    // the utf8.csv row the literal is split because the A after \xFF would otherwise be read as
    // another hex digit.
    struct Case {
        const char *file;
        std::string content;
        int imported;
        const char *told;
    } cases[] = {
        {"cut.xml", "<addContact><N Given=\"Ann\"/></addContact>\n<addContact><N Given=\"Cy\"", 1,
         "line 2: the file ends inside a contact"},
        {"unknown.xml", "<addContact><X-Y>z</X-Y><N Given=\"Ann\"/></addContact>\n", 1,
         "line 1: element \"X-Y\" is not known"},
        {"long.xml",
         "<addContact><N Given=\"Ann\"/><X-Pad>" + std::string(6000, 'x') +
             "</X-Pad><TEL type=\"work\">1</TEL></addContact>\n",
         1, "line 1: a text of more than 511 characters"},
        {"utf8.xml", "<addContact><N Given=\"Ann\xC3\"/></addContact>\n", 1,
         "line 1: a contact's text is not valid UTF-8: repaired"},
        {"nameless.xml", "<addContact><TEL>1</TEL></addContact>\n", 0,
         "line 1: a contact without a name"},
        {"garbage.xml", garbage, 0, "0 contacts imported"},
        {"shape.csv", "First Name,Home Phone\nAnn,1,x\nCy\n", 2,
         "line 2: a row of 3 fields under a header of 2"},
        {"speed.csv", "First Name,Home Phone,Home Speed Dial\nAnn,1,five\n", 1,
         "line 2: Home Speed Dial \"five\" is no speed dial"},
        {"long.csv", "First Name,Nickname,Home Phone\nAnn," + std::string(6000, 'n') + ",1\n", 1,
         "line 2: a field of more than 255 characters"},
        {"cut.csv", "First Name,Nickname\nAnn,x\nCy,\"open", 1,
         "line 3: the file ends inside a quoted field"},
        {"utf8.csv",
         "First Name\n\xFF"
         "Ann\n",
         1, "line 2: a contact's text is not valid UTF-8"},
        {"garbage.csv", garbage, 0, "0 contacts imported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        fresh_block();
        uint32_t bob = add({"Bob", "", "", "", {"5550200"}, "U-BOB"});
        std::string path = import_file(c.file, c.content);
        size_t mark = Syslog::mark();
        EXPECT_EQ(perdir_import_from_file(path.c_str(), 3, 1), c.imported);
        EXPECT_TRUE(Syslog::wait_for(mark, c.told));
        EXPECT_EQ(perdir_get_count_sorted_item(0), 1 + c.imported);
        // Bob is in none of the files, so he must survive whatever the damaged input does.
        EXPECT_STREQ(get(bob).phone[0], "5550200");
        if (c.imported) {
            PerdirRecord a;
            // A repaired name may carry a question mark in place of the broken byte, so either
            // spelling counts as found.
            EXPECT_NE(perdir_get_info_by_name("Ann", nullptr, nullptr, nullptr, &a) ||
                          perdir_get_info_by_name("Ann?", nullptr, nullptr, nullptr, &a),
                      0u);
        }
        EXPECT_EQ(check_indexes(raw()), "");
    }
}

TEST_F(Exchange, NewContactsGetUidsOfTheirOwn) {
    std::string csv = "First Name,Last Name\n";
    for (int n = 0; n < 200; ++n) csv += "A," + std::to_string(n) + "\n";
    // The random part keeps four hex digits: 200 uids made in one second
    // share one about a quarter of the time, and only drawing again for a
    // uid already taken keeps them apart. Enough rounds that a directory
    // taking the first draw would almost surely show two contacts as one.
    std::string file = import_file("uidless.csv", csv);
    // 200 uids form 19900 pairs over 65536 values, about 0.3 expected matches, so a round without
    // redrawing stays clean with a chance near 0.74. Over 25 rounds that falls to about 1 in 2000.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // Mode 1 empties the directory first, so each round begins without the uids of the round
        // before.
        ASSERT_EQ(perdir_import_from_file(file.c_str(), 1, 1), 200);
        ASSERT_EQ(by_uid().size(), 200u) << "200 distinct uids";
    }

    // The random part: four hex digits of a generator seeded once per
    // process, so uids made within one second differ.
    auto random_part = [] {
        char uid[32];
        get_uuid_str(uid, sizeof uid);
        // In 4619-00A0F8000001-65000000-0001 the parts before the last take 4, 12 and 8 characters
        // plus three hyphens, 27 in all. The four digits after them bring the uid to 31, which
        // with its NUL fills the 32 bytes.
        return std::string(uid).substr(27);
    };
    std::set<std::string> parts;
    for (int n = 0; n < 1000; ++n) parts.insert(random_part());
    // 1000 draws from 65536 values should give about 992 distinct ones, so 950 leaves room for
    // chance but not for a poor generator.
    EXPECT_GT(parts.size(), 950u);

    // A forked process draws its own.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // The child inherits the parent's generator state. Without a fresh seed it would draw the same
    // eight parts that the parent draws after the fork, and the comparison below would find them
    // equal.
    testbed::Child child = testbed::Child::fork([&] {
        std::string drawn;
        for (int n = 0; n < 8; ++n) drawn += random_part();
        return write(pipefd[1], drawn.data(), drawn.size()) == 32 ? 0 : 1;
    });
    // Waiting before reading cannot deadlock, because the child's 32 bytes fit into the pipe's
    // buffer.
    EXPECT_EQ(child.wait(), 0);
    std::string mine;
    for (int n = 0; n < 8; ++n) mine += random_part();
    char theirs[32];
    ASSERT_EQ(read(pipefd[0], theirs, sizeof theirs), 32);
    // theirs holds 32 characters without a NUL, so its length must be given.
    EXPECT_NE(mine, std::string(theirs, 32));
    close(pipefd[0]);
    close(pipefd[1]);
}

TEST_F(Exchange, TheDisplayPhonesGoBackToTheDefaultPhones) {
    uint32_t ann = add({"Ann", "", "", "", {"100", "", "300"}});
    uint32_t bob = add({"Bob", "", "", "", {"", "200", "", "400"}});
    // Bob's default is index 1 so that going back to the default can be told from simply setting
    // the display phone to 0.
    ASSERT_EQ(perdir_update_default_phone_item(bob, 1), 1);
    ASSERT_EQ(perdir_update_display_phone_item(ann, 2), 1);
    ASSERT_EQ(perdir_update_display_phone_item(bob, 3), 1);
    EXPECT_EQ(get(ann).displayPhone, 2);
    EXPECT_EQ(perdir_initDisplayPhoneNumbers(), 0);
    EXPECT_EQ(get(ann).displayPhone, 0);
    EXPECT_EQ(get(bob).displayPhone, 1);

    PerdirRecord r = record({"Cy"});
    // A null first argument adds nothing and gives 0, even while the block is there.
    EXPECT_EQ(perdir_import_new_rec(nullptr, &r, 3), 0u);
    remove_block();
    EXPECT_LT(perdir_initDisplayPhoneNumbers(), 0);
}

}  // namespace
