// Loading the call lists from their files when the block is created: the
// exact bytes of a new file, which files are taken as they stand, the
// upgrade of an older minor version, and what is kept of a damaged file.
// The files are written here from the format alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_state.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/calls/calls_fixture.h"
#include "tests/lib4619/gui/logged.h"

using namespace calls_test;
using testbed::Syslog;

namespace {

// For numbers of up to four characters the line has a fixed length: 6 for the label, 16 for the
// fields, 3 commas and the newline, 26 bytes in all.
std::string version_line(int major, int minor, int head, int free_slot) {
    char buf[64];
    snprintf(buf, sizeof buf, "vers: %4d,%4d,%4d,%4d\n", major, minor, head, free_slot);
    return buf;
}

// The defaults describe a free slot; a call has to set the line, the values and in_use itself.
struct Line {
    int slot = 0, line = -1;
    std::string phone;  // fields 4 and 20
    int duration = 0, next = -1, v400 = -1, v404 = -1, in_use = 0;
    std::string name;
};

// The widths are minimums, so the line keeps its length only while the values fit. The twenty
// fields take 315 characters, and 19 commas and the newline bring the line to 335 bytes. Nothing
// is escaped, so names given here must not contain a comma or a backslash.
std::string entry_line(const Line &l) {
    char buf[512];
    snprintf(
        buf, sizeof buf,
        "%4d,%4d,%32s,%32s,%39s,%2d,%2d,%2d,%2d,%32s,%39s,%32s,%39s,%4d,%4d,%4d,%4d,%4d,%2d,%32s\n",
        l.slot, l.line, l.in_use ? "5001" : "", l.phone.c_str(), l.name.c_str(), 0, 0, 0, 0, "", "",
        "", "", l.duration, 0, l.next, l.v400, l.v404, l.in_use, l.phone.c_str());
    return buf;
}

Line free_line(int slot, int next) {
    Line l;
    l.slot = slot;
    l.next = next;
    return l;
}

// A whole, sound file: the calls of chain (newest first) in use, every other
// slot free and chained in slot order.
struct Fixture {
    // The members stay open to change: a test alters a version, a link or a line and then calls
    // text(), which writes out whatever they hold at that moment.
    int major = 6, minor = 1;
    std::vector<int> chain;
    std::vector<Line> lines;
    int head = -1, free_slot = -1;

    explicit Fixture(std::vector<int> slots) : chain(std::move(slots)) {
        // The lines get their final number here, because link below points into them and a later
        // resize could leave it dangling.
        lines.resize(99);
        std::vector<bool> used(99);
        for (size_t i = 0; i < chain.size(); ++i) {
            Line &l = lines[chain[i]];
            l.slot = chain[i];
            l.line = 1;
            l.phone = "555" + std::to_string(1000 + chain[i]);
            l.name = "Caller " + std::to_string(chain[i]);
            l.duration = 10 + chain[i];
            l.v400 = l.v404 = 0;
            l.in_use = 1;
            l.next = i + 1 < chain.size() ? chain[i + 1] : -1;
            used[chain[i]] = true;
        }
        // link is the place that waits for the next free slot number: free_slot first, then the
        // next field of the last free line. For {7, 3, 40} the free chain is 0, 1, 2, 4, 5, 6, 8
        // and so on, passing over 40 and ending with -1 at slot 98.
        int *link = &free_slot;
        for (int s = 0; s < 99; ++s) {
            if (used[s]) continue;
            lines[s] = free_line(s, -1);
            *link = s;
            link = &lines[s].next;
        }
        head = chain.empty() ? -1 : chain[0];
    }
    std::string text() const {
        std::string out = version_line(major, minor, head, free_slot);
        for (const Line &l : lines) out += entry_line(l);
        return out;
    }
};

std::string empty_file() {
    return Fixture({}).text();
}

// A lambda passed as a plain function pointer cannot capture, so phones() hands its vector over
// through this variable and sets it back to null afterwards.
std::vector<std::string> *sink = nullptr;

std::vector<std::string> phones(unsigned list) {
    std::vector<std::string> out;
    sink = &out;
    SIG3GUI_iterateCidList(
        [](int, int, const CidEntry *e, int) {
            sink->emplace_back(e->phone);
            return 1;
        },
        0, list, 0);
    sink = nullptr;
    return out;
}

// The old block has to go first, because the files are read when the block is created. A test
// writes its file before calling this.
void load() {
    remove_block();
    ASSERT_EQ(initGZELPVarStruct(), 1);
}

class CallLogLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        remove_block();
        // The files outlive a test, so they are removed before the next one starts.
        remove_logs();
    }
    void TearDown() override { remove_block(); }
};

}  // namespace

TEST_F(CallLogLoad, AMissingFileIsCreatedEmpty) {
    std::string expected = version_line(6, 1, -1, 0);
    // The free chain of an empty list runs through the slots in order, and slot 98 ends it.
    for (int s = 0; s < 99; ++s) expected += entry_line(free_line(s, s == 98 ? -1 : s + 1));
    ASSERT_EQ(expected.size(), kFileSize);
    load();
    for (const char *path : kLogs) EXPECT_EQ(file(path), expected) << path;
    // Slot 0 of the empty form, field by field.
    auto blank = [](size_t n) { return std::string(n, ' '); };
    // Spelled out as a literal, so a mistake in the helpers above cannot hide in both the file and
    // the expectation. The first slot has next 1 and -1 for its line and for the two values after
    // the link.
    EXPECT_EQ(file(kLogs[0]).substr(0, kVersionLen + kLineLen),
              "vers:    6,   1,  -1,   0\n"
              "   0,  -1," +
                  blank(32) + "," + blank(32) + "," + blank(39) + ", 0, 0, 0, 0," + blank(32) +
                  "," + blank(39) + "," + blank(32) + "," + blank(39) +
                  ",   0,   0,   1,  -1,  -1, 0," + blank(32) + "\n");
}

TEST_F(CallLogLoad, AWholeFileIsTakenAsItStands) {
    Fixture f({7, 3, 40});
    testbed::write_file(kLogs[0], f.text());
    testbed::write_file(kLogs[3], Fixture({}).text());
    size_t logs = Syslog::mark();
    load();
    EXPECT_EQ(phones(0), (std::vector<std::string>{"5551007", "5551003", "5551040"}));
    EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 3) << "the entries, not the lines read";
    EXPECT_EQ(SIG3GUI_getCountFromCidList(3), 0);
    EXPECT_EQ(file(kLogs[0]), f.text()) << "left unchanged";
    CidEntry e;
    ASSERT_EQ(SIG3GUI_getCidFromCidList(0, &e, 3), 1);
    EXPECT_EQ(e.duration, 13);
    EXPECT_STREQ(e.s_phone, "5551003");
    // Slot 7 is the newest and gets counter 0, slot 3 gets counter 1: 1 * 16 + 0 for list 0.
    EXPECT_EQ(e.transId, 16) << "ids given at load, in chain order";
    // A file that is accepted leaves no CID message, and this can be judged only once the log has
    // caught up.
    Syslog::sync();
    for (const auto &entry : Syslog::since(logs))
        EXPECT_EQ(entry.text.find("CID::"), std::string::npos) << entry.text;

    // A full list counts 99.
    std::vector<int> all;
    // The chain runs from 98 down to 0, so the file has head 98 and -1 for the free slot.
    for (int s = 98; s >= 0; --s) all.push_back(s);
    testbed::write_file(kLogs[1], Fixture(all).text());
    load();
    EXPECT_EQ(SIG3GUI_getCountFromCidList(1), 99);
}

TEST_F(CallLogLoad, AnOlderMinorVersionIsRewrittenInTheCurrentForm) {
    Fixture f({7, 3, 40});
    f.minor = 0;
    testbed::write_file(kLogs[2], f.text());
    size_t logs = Syslog::mark();
    load();
    EXPECT_EQ(phones(2), (std::vector<std::string>{"5551007", "5551003", "5551040"}));
    // The fixture is turned into the expected file by changing the minor version alone; the entry
    // lines must come back byte for byte.
    f.minor = 1;
    EXPECT_EQ(file(kLogs[2]), f.text()) << "the version line is all that changes";
    EXPECT_TRUE(logged(logs, "CID::/etc/recvedcalls.log upgraded from version 6.0\n", LOG_INFO));
}

// These files are given up whole, even where the entry lines themselves are good, as with major 5.
// Head and free slot differ in a sound file: an empty list has -1 and 0, a full one has a head and
// -1.
TEST_F(CallLogLoad, FilesOfNoKnownFormAreRecreatedEmpty) {
    struct Case {
        const char *what;
        std::function<std::string(Fixture &)> text;
    } cases[] = {
        {"major 5",
         [](Fixture &f) {
             f.major = 5;
             return f.text();
         }},
        {"head equal to free",
         [](Fixture &f) {
             f.free_slot = f.head;
             return f.text();
         }},
        {"no version line", [](Fixture &f) { return f.text().substr(kVersionLen); }},
        {"an empty file", [](Fixture &) { return std::string(); }},
        {"binary bytes",
         [](Fixture &) {
             // The length is that of a good file, so the size alone cannot be what gets it
             // refused.
             std::string bytes(kFileSize, '\0');
             for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
             return bytes;
         }},
    };
    for (const auto &c : cases) {
        Fixture f({7, 3, 40});
        testbed::write_file(kLogs[0], c.text(f));
        size_t logs = Syslog::mark();
        load();
        EXPECT_TRUE(phones(0).empty()) << c.what;
        EXPECT_EQ(SIG3GUI_getCountFromCidList(0), 0) << c.what;
        EXPECT_EQ(file(kLogs[0]), empty_file()) << c.what;
        EXPECT_TRUE(Syslog::wait_for(logs, "CID::/etc/missedcalls.log not accepted")) << c.what;
    }
}

TEST_F(CallLogLoad, WhatReadsWellInADamagedFileIsKept) {
    // text comes in by value, so the caller's copy stays whole. The new line should be kLineLen
    // long, or the lines after it shift.
    auto replace_line = [](std::string text, int slot, const std::string &line) {
        return text.replace(line_at(slot), kLineLen, line);
    };
    struct Case {
        const char *what;
        std::function<std::string(Fixture &)> text;
        std::vector<std::string> kept;
        // Most cases use this chain; a case can bring its own when it needs a call in a certain
        // slot.
        std::vector<int> chain = {7, 3, 40};
    } cases[] = {
        {"98 entry lines",
         [](Fixture &f) { return f.text().substr(0, kFileSize - kLineLen); },
         {"5551007", "5551003", "5551040"}},
        {"an entry line cut short",
         [&](Fixture &f) {
             // 200 characters, a newline and blanks up to kLineLen keep the later lines at their
             // offsets. Slot 3 is lost and slot 40 with it, since only slot 3 linked to it.
             return replace_line(
                 f.text(), 3,
                 entry_line(f.lines[3]).substr(0, 200) + "\n" + std::string(kLineLen - 201, ' '));
         },
         {"5551007"}},
        {"an entry line run into the next",
         [&](Fixture &f) {
             std::string t = f.text();
             // Slots 3 and 4 now share one line. Slot 3 does not count as read, so the chain ends
             // at 7.
             t[line_at(3) + kLineLen - 1] = ' ';  // its newline lost
             return t;
         },
         {"5551007"}},
        {"the newest line run into the next, whose piece names an entry's slot",
         [&](Fixture &f) {
             std::string t = f.text();
             // The newest call is lost with its line, and the chain is found again at slot 3. Slot
             // 0 is in use here, and its own line has to win over the leftover piece of the joined
             // one.
             t[line_at(7) + kLineLen - 1] = ' ';
             return t;
         },
         {"5551003", "5551000"},
         {7, 3, 0}},
        {"a line longer than the read buffer",
         [&](Fixture &f) {
             std::string t = f.text();
             // The extra line stands between slots 59 and 60, behind the lines of the three calls.
             // The mended file has the normal size again, so the extra line is gone from it.
             return t.insert(line_at(60), std::string(700, 'x') + "\n");
         },
         {"5551007", "5551003", "5551040"}},
        {"the version line written before the new entry's line",
         [](Fixture &f) {
             // The add took free slot 0 and the version line says so, but
             // slot 0's line is still the free one.
             f.head = 0;
             // The head now names a line that is marked free, so the three calls have to be found
             // without it.
             f.free_slot = 1;
             return f.text();
         },
         {"5551007", "5551003", "5551040"}},
        {"the new entry's line written before the version line",
         [](Fixture &f) {
             Line &l = f.lines[0];
             l.in_use = 1;
             l.line = 1;
             l.phone = "5559999";
             // The header still names slot 7 as head and slot 0 as free. The chain from slot 0 is
             // the longer one, so the new call is kept in front of the others.
             l.next = 7;
             return f.text();
         },
         {"5559999", "5551007", "5551003", "5551040"}},
        {"a chain that loops",
         [](Fixture &f) {
             // The oldest call leads back to the newest; the walk must end at slot 40 and show no
             // call twice.
             f.lines[40].next = 7;
             return f.text();
         },
         {"5551007", "5551003", "5551040"}},
    };
    for (const auto &c : cases) {
        Fixture f(c.chain);
        testbed::write_file(kLogs[0], c.text(f));
        size_t logs = Syslog::mark();
        load();
        EXPECT_EQ(phones(0), c.kept) << c.what;
        EXPECT_EQ(SIG3GUI_getCountFromCidList(0), static_cast<int>(c.kept.size())) << c.what;
        EXPECT_TRUE(Syslog::wait_for(logs, "CID::/etc/missedcalls.log damaged")) << c.what;
        // Rewritten whole: the next load takes it as it stands.
        std::string mended = file(kLogs[0]);
        EXPECT_EQ(mended.size(), kFileSize) << c.what;
        // The second load must find nothing to mend, so the calls and the bytes of the file both
        // stay the same.
        load();
        EXPECT_EQ(phones(0), c.kept) << c.what;
        EXPECT_EQ(file(kLogs[0]), mended) << c.what;
    }
}

TEST_F(CallLogLoad, IntegerFieldsAsTheyAreRead) {
    Fixture f({5});
    // With the padding of its field this is written as two blanks and -5, so the sign need not be
    // the first character of the field.
    f.lines[5].duration = -5;
    f.lines[5].v400 = -999;
    testbed::write_file(kLogs[0], f.text());
    load();
    CidEntry e;
    ASSERT_EQ(SIG3GUI_getCidFromCidList(0, &e, 5), 1);
    EXPECT_EQ(e.duration, -1) << "a field that begins with '-' reads as -1";
    EXPECT_EQ(e.cpValue400, -1);
}

TEST_F(CallLogLoad, AnUnreadableFileIsLeftAlone) {
    // A directory can be found under that name but not read as a file. Unlike a damaged file, it
    // must not be replaced by a new one; the list just starts empty.
    ASSERT_EQ(mkdir(kLogs[0], 0755), 0);
    size_t logs = Syslog::mark();
    load();
    EXPECT_TRUE(phones(0).empty());
    struct stat st;
    ASSERT_EQ(stat(kLogs[0], &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(Syslog::wait_for(logs, "CID::cannot read /etc/missedcalls.log: "));
    // The directory is taken away here so that the next test can have a plain file under this
    // name.
    rmdir(kLogs[0]);
}
