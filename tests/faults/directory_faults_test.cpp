// A full file system under the personal directory's record file while an
// exchange file is imported. The import itself needs no room: the contacts
// go into the block, and only the flush that follows writes them. A flush
// that finds no room keeps every contact it could not write marked, writes
// what fits in place (a changed contact's line), never leaves a temporary
// file, and what stands in the file loads as the contacts it held; the
// indexes agree with the records throughout. With room again the next
// flush writes the rest, and a restart loads what the directory held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "lib4619/directory/directory_io.h"
#include "testbed/lib/testbed.h"
#include "tests/faults/small_fs.h"
#include "tests/lib4619/directory/dir_fixture.h"
#include "tests/lib4619/directory/line_format.h"

using namespace dir_test;
using faults::SmallFs;
using testbed::Syslog;

namespace {

constexpr char kFiles[] = "/tmp/exchange";

std::string import_file(const std::string &name, const std::string &content) {
    mkdir(kFiles, 0755);
    std::string path = std::string(kFiles) + "/" + name;
    testbed::write_file(path, content);
    return path;
}

// Every contact by uid: its names, its first phone and its item id.
std::map<std::string, std::string> by_uid() {
    std::map<std::string, std::string> all;
    for (int pos = 0;; ++pos) {
        PerdirRecord r;
        if (!perdir_get_sorted_item(pos, 0, &r)) return all;
        all[r.uid] = std::string(r.firstName) + " " + r.lastName + " " + r.phone[0] + " #" +
                     std::to_string(r.itemId);
    }
}

std::string vcard(const std::string &uid, const std::string &first, const std::string &phone) {
    return "<updateContact>\n<vCard uid=\"" + uid + "\">\n<N Family=\"Lee\"\n   Given=\"" + first +
           "\"/>\n<TEL type=\"work\">" + phone + "</TEL>\n</vCard>\n</updateContact>\n";
}

class FullDirectoryFs : public testing::Test {
  protected:
    void SetUp() override {
        fresh_block();
        load();
        for (int n = 0; n < 5; ++n) {
            PerdirRecord r = record({"Old" + std::to_string(n),
                                     "Lee",
                                     "",
                                     "",
                                     {"555010" + std::to_string(n)},
                                     "U-" + std::to_string(n)});
            ASSERT_NE(perdir_add_entry(&r), 0u);
        }
        ASSERT_EQ(perdir_flush_to_flash(), 0);
        ASSERT_EQ(raw()->markedCount, 0);
        written_ = testbed::read_file(kRecordFile);
        ASSERT_EQ(written_.size(), 11u + 5 * 1622);
    }
    void TearDown() override { remove_files(); }

    // The file holds, for each of the first n slots, the line of the
    // contact the block holds there.
    void expect_lines_of_the_block(unsigned n) {
        std::string file = testbed::read_file(kRecordFile);
        ASSERT_GE(file.size(), 11 + n * 1622);
        EXPECT_EQ(file.substr(0, 11), kVersion03);
        for (unsigned slot = 0; slot < n; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            EXPECT_EQ(file.substr(11 + slot * 1622, 1622),
                      line_of(raw()->slots[slot], PERDIR_FLAG_MODIFIED));
        }
    }

    // With room, the next flush writes every contact, and a restart loads
    // what the directory held.
    void expect_all_written(const std::map<std::string, std::string> &held) {
        EXPECT_EQ(perdir_flush_to_flash(), 0);
        EXPECT_EQ(raw()->markedCount, 0);
        expect_lines_of_the_block(static_cast<unsigned>(held.size()));
        restart();
        load();
        EXPECT_EQ(by_uid(), held);
        EXPECT_EQ(check_indexes(raw()), "");
    }

    std::string written_;
};

TEST_F(FullDirectoryFs, AMergeKeepsItsNewContactsMarkedUntilThereIsRoom) {
    SmallFs etc("/etc", "64k");
    testbed::write_file(kRecordFile, written_);
    etc.fill();
    // One contact changed, three new ones.
    std::string xml = vcard("U-2", "Old2", "5559999");
    for (int n = 0; n < 3; ++n)
        xml += vcard("N-" + std::to_string(n), "New" + std::to_string(n), "5552000");
    ASSERT_EQ(
        perdir_import_from_file(import_file("merge.xml", xml).c_str(), PERDIR_IMPORT_MERGE, 0), 4);
    const auto imported = by_uid();
    ASSERT_EQ(imported.size(), 8u);
    EXPECT_NE(imported.at("U-2").find("5559999"), std::string::npos);

    size_t mark = Syslog::mark();
    EXPECT_EQ(perdir_flush_to_flash(), 0);
    EXPECT_TRUE(Syslog::wait_for(mark, "directory: cannot write line 5 of /etc/perdir_list.rec"));
    EXPECT_EQ(raw()->markedCount, 3) << "the new contacts wait to be written";
    EXPECT_EQ(by_uid(), imported);
    EXPECT_EQ(check_indexes(raw()), "");
    // The changed contact was rewritten in place; a new line that found no
    // room is at most a cut end, which a load skips.
    expect_lines_of_the_block(5);
    EXPECT_LT(testbed::read_file(kRecordFile).size(), 11u + 6 * 1622);
    EXPECT_EQ(etc.listing(), "perdir_list.rec\n");

    etc.free_up();
    expect_all_written(imported);
}

TEST_F(FullDirectoryFs, AReplacingImportIsWrittenWholeOnceThereIsRoom) {
    SmallFs etc("/etc", "64k");
    testbed::write_file(kRecordFile, written_);
    etc.fill();
    // Mode 1 empties the file at once; eight contacts need more room than
    // the five gave back.
    std::string csv = "UUID,First Name,Last Name,Home Phone\n";
    for (int n = 0; n < 8; ++n)
        csv += "C-" + std::to_string(n) + ",Csv" + std::to_string(n) + ",Lee,555300" +
               std::to_string(n) + "\n";
    ASSERT_EQ(
        perdir_import_from_file(import_file("all.csv", csv).c_str(), PERDIR_IMPORT_REPLACE_ALL, 0),
        8);
    const auto imported = by_uid();
    ASSERT_EQ(imported.size(), 8u);

    size_t mark = Syslog::mark();
    EXPECT_EQ(perdir_flush_to_flash(), 0);
    EXPECT_TRUE(Syslog::wait_for(mark, "directory: cannot write /etc/perdir_list.rec"));
    EXPECT_EQ(raw()->markedCount, 8);
    EXPECT_EQ(by_uid(), imported);
    EXPECT_EQ(check_indexes(raw()), "");
    EXPECT_EQ(testbed::read_file(kRecordFile), "") << "emptied by the import, nothing half-written";
    EXPECT_EQ(etc.listing(), "perdir_list.rec\n") << "a temporary file was left";

    etc.free_up();
    expect_all_written(imported);
}

}  // namespace
