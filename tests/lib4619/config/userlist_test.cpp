// The recent-user list "/etc/userlist" against the configuration manager
// stand-in's store: what is recorded and in which order, what a read gives
// and clears, and what survives a damaged file.
#include "lib4619/config/userlist.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/config/store.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;
using testbed::read_file;
using testbed::write_file;

// The path is absolute and shared by every test here, so the fixture removes the file on both
// sides of a test and two runs at once on one system would disturb each other.
constexpr const char kList[] = "/etc/userlist";

// Zero stands for a path that cannot be read, so a first write compared with an initial inode of 0
// counts as a change.
ino_t inode_of(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

// What else stands in /etc beside the list: a temporary file left behind.
std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    // The deleter closes the directory on each way out of the function and is not run for a null
    // pointer.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/etc"), closedir);
    // A directory that cannot be opened gives one entry, so a check for an empty result fails
    // instead of passing by accident.
    if (!dir) return {"(no /etc)"};
    while (dirent *e = readdir(dir.get())) {
        std::string name = e->d_name;
        // The dot belongs to the match: "userlist.tmp" is reported, while the list "userlist"
        // itself is not.
        if (name.rfind("userlist.", 0) == 0) out.push_back(name);
    }
    return out;
}

// Builds the exact file content for a list of entries, a newline after each: {"@a", "@b"} becomes
// "@a\n@b\n".
std::string lines(const std::vector<std::string> &entries) {
    std::string out;
    for (const auto &e : entries) out += e + "\n";
    return out;
}

class UserList : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A list left behind by an earlier run would add entries to the first comparison. The
        // result is not checked, since usually there is no file to remove.
        unlink(kList);
        // Prompted credentials on: profile 0 (mode 4) takes its user name
        // from the prompted field.
        standin().set("misc 116 i32 1");
    }
    void TearDown() override { unlink(kList); }

    // The user name typed at the prompt, the rest of its field zeroed.
    static void typed(const std::string &user) {
        // Clearing comes first, so that "c" typed after "u15" cannot keep part of the longer name.
        standin().set("prompt-user 0 fill 0 64");
        standin().set("prompt-user 0 text \"" + user + "\"");
    }
    // getUserList into a buffer of exactly the size it asks for.
    static std::pair<int, std::string> list(const char *prefix = "") {
        // An allocation of exactly this size lets the sanitizer report a write beyond it.
        auto out = std::make_unique<char[]>(USER_LIST_TEXT_SIZE);
        // The filler is not zero, so the returned text ends correctly only if getUserList writes
        // the NUL itself.
        memset(out.get(), 0x5a, USER_LIST_TEXT_SIZE);
        int n = getUserList(out.get(), prefix);
        return {n, std::string(out.get())};
    }
};

TEST_F(UserList, TheMostRecentComesFirstAndTheSixteenthFallsOutOfAFullList) {
    std::vector<std::string> expected;
    ino_t inode = 0;
    // Two rounds more than the list holds: "@user-0" drops out at i = 16 and "@user-1" at i = 17,
    // leaving "@user-17" down to "@user-2".
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        std::string user = "user-" + std::to_string(i);
        typed(user);
        ASSERT_EQ(setUserList("@"), 1);
        expected.insert(expected.begin(), "@" + user);
        if (expected.size() > 16) expected.pop_back();
        ASSERT_EQ(read_file(kList), lines(expected));
        // Replaced whole, never rewritten in place, and nothing left beside.
        EXPECT_NE(inode_of(kList), inode);
        // A new file made while the old one still exists cannot share its inode, so a changed
        // number shows a replacement.
        inode = inode_of(kList);
        EXPECT_TRUE(leftovers().empty());
    }
    struct stat st {};
    ASSERT_EQ(stat(kList, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    std::string text;
    // The read joins the entries without any separator, unlike the file, which has a newline after
    // each.
    for (const auto &e : expected) text += e;
    EXPECT_EQ(list("ignored"), std::make_pair(16, text)) << "the entries carry their own prefix";
}

TEST_F(UserList, AUserAlreadyListedMovesToTheFrontAndIsNeverListedTwice) {
    write_file(kList, lines({"@a", "@b", "@c", "@d"}));
    // Taken before the call, because equal content alone would not tell an untouched file from one
    // replaced by the same text.
    ino_t inode = inode_of(kList);
    typed("a");
    ASSERT_EQ(setUserList("@"), 1);
    EXPECT_EQ(read_file(kList), lines({"@a", "@b", "@c", "@d"}));
    EXPECT_EQ(inode_of(kList), inode) << "first already: the file is not touched";

    typed("c");
    ASSERT_EQ(setUserList("@"), 1);
    // The entry is taken out of its old place and put in front, and the others keep their order.
    EXPECT_EQ(read_file(kList), lines({"@c", "@a", "@b", "@d"}));

    // The same name under another prefix is another entry.
    typed("c");
    ASSERT_EQ(setUserList("#"), 1);
    EXPECT_EQ(read_file(kList), lines({"#c", "@c", "@a", "@b", "@d"}));

    // In a full list the oldest entry moves up and nothing falls out.
    std::vector<std::string> full;
    for (int i = 0; i < 16; ++i) full.push_back("@u" + std::to_string(i));
    write_file(kList, lines(full));
    typed("u15");
    ASSERT_EQ(setUserList("@"), 1);
    // The copy in front plus the removal of the last element, the old "@u15", keeps the count at
    // 16.
    full.insert(full.begin(), "@u15");
    full.pop_back();
    EXPECT_EQ(read_file(kList), lines(full));
}

// The limit covers prefix and name together: "@" with 62 characters makes 63 and is recorded, "@"
// with 63 makes 64 and is refused.
TEST_F(UserList, AnEntryLongerThan63CharactersIsNotRecorded) {
    struct Case {
        const char *what;
        std::string prefix;
        std::string user;  // empty: a prompted field of 64 characters, no NUL
        bool recorded;
    };
    const Case cases[] = {
        {"63 characters", "", std::string(63, 'a'), true},
        {"62 and a prefix", "@", std::string(62, 'b'), true},
        {"63 and a prefix", "@", std::string(63, 'c'), false},
        {"a field without its NUL", "", "", false},
        {"a prefix of 70", std::string(70, '>'), "d", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kList, "@old\n");
        // Starting the log afresh keeps the refusal of one case out of the next one's count.
        restart_log();
        if (c.user.empty())
            standin().set("prompt-user 0 fill 0x75 64");
        else
            typed(c.user);
        EXPECT_EQ(setUserList(c.prefix.c_str()), c.recorded ? 1 : 0);
        // Byte 0x75 is 'u', so this is the same 64-character name that the raw fill above puts in
        // the field.
        std::string user = c.user.empty() ? std::string(64, 'u') : c.user;
        EXPECT_EQ(read_file(kList), c.recorded ? c.prefix + user + "\n@old\n" : "@old\n");
        auto refused = logged("does not fit in /etc/userlist");
        EXPECT_EQ(refused.size(), c.recorded ? 0u : 1u);
        for (const auto &e : refused) EXPECT_EQ(e.level(), LOG_ERR);
    }
}

TEST_F(UserList, WithoutAUserNameNothingIsRecorded) {
    typed("");
    EXPECT_EQ(setUserList("@"), 0);
    EXPECT_FALSE(testbed::file_exists(kList));
    // Prompted credentials off: profile 0's own user name, which the read
    // with the prompted fields does not give.
    standin().set("misc 116 i32 0");
    EXPECT_EQ(setUserList("@"), 0);
    EXPECT_FALSE(testbed::file_exists(kList));
}

TEST_F(UserList, ReadingTheListClearsThePromptedCredentials) {
    typed("erin");
    standin().set("prompt-password 0 text \"erins-secret\"");
    WlanProfile p{};
    // Reading the profile first proves that the credentials were there, so that the empty strings
    // at the end can be put down to the list read.
    ASSERT_EQ(getWlanProfileNew(&p, nullptr, 0), 1);
    ASSERT_STREQ(p.userName, "erin");
    ASSERT_EQ(setUserList("@"), 1);

    EXPECT_EQ(list(), std::make_pair(1, std::string("@erin")));
    // The whole 64-byte field must be zero; a NUL in the first byte alone would leave the rest of
    // the secret in the store.
    auto zeros = std::vector<uint8_t>(64, 0);
    EXPECT_EQ(standin().region("prompt-user"), zeros);
    EXPECT_EQ(standin().region("prompt-password"), zeros);
    ASSERT_EQ(getWlanProfileNew(&p, nullptr, 0), 1);
    EXPECT_STREQ(p.userName, "");
    EXPECT_STREQ(p.password, "");
}

TEST_F(UserList, WithoutAFileProfileZerosStoredUserNameIsTheOneEntry) {
    // Profile 0 holds "alice" itself while prompted credentials are off.
    standin().set("misc 116 i32 0");
    EXPECT_EQ(list("#"), std::make_pair(1, std::string("#alice")));
    // 59 characters and the 5 of "alice" make 64, one more than an entry may have, so the count is
    // 0 and the text empty.
    EXPECT_EQ(list(std::string(59, '#').c_str()), std::make_pair(0, std::string()))
        << "59 and alice's 5 do not fit in an entry";
    EXPECT_EQ(getUserList(nullptr, "#"), 0);
    // With them on the stored profile has no user name: nothing to offer.
    standin().set("wlan[0] 88 fill 0 64");
    EXPECT_EQ(list("#"), std::make_pair(0, std::string()));
    EXPECT_FALSE(testbed::file_exists(kList)) << "a read never writes the list";
}

TEST_F(UserList, ADamagedFileKeepsWhatReadsWell) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "@" + std::to_string(i) + "\n";
    struct Case {
        const char *what;
        std::string file;
        int count;
        std::string text;
        std::vector<std::string> skipped;  // the log lines
    };
    // The case with a NUL passes its length, 11, because a string built from the bare literal
    // would end at the NUL.
    const Case cases[] = {
        {"no newline at the end", "@a\n@bob", 2, "@a@bob", {}},
        {"an empty line",
         "@a\n\n@b\n",
         2,
         "@a@b",
         {"Skipping line 2 of /etc/userlist: not a user list entry\n"}},
        {"a line of 64 characters",
         "@a\n" + std::string(64, 'x') + "\n@b\n",
         2,
         "@a@b",
         {"Skipping line 2 of /etc/userlist: not a user list entry\n"}},
        {"a NUL in a line",
         std::string("@a\n@b\0c\n@c\n", 11),
         2,
         "@a@c",
         {"Skipping line 2 of /etc/userlist: not a user list entry\n"}},
        {"an entry twice",
         "@a\n@b\n@a\n@c\n",
         3,
         "@a@b@c",
         {"Skipping line 3 of /etc/userlist: a repeated entry\n"}},
        {"twenty lines", twenty, 16, "@0@1@2@3@4@5@6@7@8@9@10@11@12@13@14@15", {}},
        {"one long line without an end",
         std::string(5000, 'y'),
         0,
         "",
         {"Skipping line 1 of /etc/userlist: not a user list entry\n"}},
        {"an empty file", "", 0, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kList, c.file);
        restart_log();
        EXPECT_EQ(list(), std::make_pair(c.count, c.text));
        std::vector<std::string> skipped;
        for (const auto &e : logged("Skipping line")) skipped.push_back(e.text);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(read_file(kList), c.file) << "a read never writes the list";
    }

    // The next entry rewrites the list with what read well.
    write_file(kList, std::string("@a\n\n@b\0c\n@a\n@d", 14));
    typed("z");
    ASSERT_EQ(setUserList("@"), 1);
    // The empty line, the line with the NUL and the second "@a" are gone, while "@d" is kept
    // although it had no newline.
    EXPECT_EQ(read_file(kList), lines({"@z", "@a", "@d"}));
}

TEST_F(UserList, SixteenEntriesOf63CharactersFillTheTextExactly) {
    std::vector<std::string> full;
    for (int i = 0; i < 16; ++i) full.push_back(std::string(63, static_cast<char>('a' + i)));
    write_file(kList, lines(full));
    auto [n, text] = list();
    EXPECT_EQ(n, 16);
    // 16 times 63 is 1008 characters, to which the buffer has to add one byte for the NUL.
    EXPECT_EQ(text.size(), 16u * 63u);
    EXPECT_EQ(text.substr(0, 64), std::string(63, 'a') + 'b');
}

TEST_F(UserList, AListThatCannotBeWrittenIsLoggedAndTheCallStillSucceeds) {
    // A directory in the list's place makes the write fail even for root, whom permission bits
    // would not stop.
    ASSERT_EQ(mkdir(kList, 0755), 0);
    typed("gina");
    EXPECT_EQ(setUserList("@"), 1);
    auto lines = logged("Unable to write /etc/userlist: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level(), LOG_ERR);
    EXPECT_TRUE(leftovers().empty());
    // The fixture's unlink does not remove a directory, so it has to go here or the next test
    // would find it.
    EXPECT_EQ(rmdir(kList), 0);
}

}  // namespace
