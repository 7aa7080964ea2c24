// The known-answer test vector file: reading it whole (and each way that
// fails), and splitting it into fipsTestData: tags in any case, the fields
// that share a tag, trailing line ends, unknown and malformed lines.
#include "lib4619/fips/fips_test_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

using testbed::Syslog;

namespace {

using Fields = std::map<std::string, std::string>;

// The fields that are set, by name.
Fields fields() {
    // Pointers to members let one loop read these char * fields of the global fipsTestData. A
    // field without a row here stays invisible to the tests that compare the whole map.
    const std::pair<const char *, char * FipsTestData::*> names[] = {
        {"library", &FipsTestData::library},     {"test", &FipsTestData::test},
        {"testType", &FipsTestData::testType},   {"key", &FipsTestData::key},
        {"key1", &FipsTestData::key1},           {"key2", &FipsTestData::key2},
        {"key3", &FipsTestData::key3},           {"iv", &FipsTestData::iv},
        {"plaintext", &FipsTestData::plaintext}, {"ciphertext", &FipsTestData::ciphertext},
        {"message", &FipsTestData::message},     {"xseed", &FipsTestData::xseed},
    };
    Fields out;
    // A field counts as set when its pointer is not null. "KEY=" therefore appears in the map as
    // an empty string, while a tag that never came is absent.
    for (auto [name, field] : names)
        if (fipsTestData.*field) out[name] = fipsTestData.*field;
    return out;
}

// Lines logged at LOG_ERR since mark.
std::vector<std::string> errors(size_t mark) {
    Syslog::sync();
    std::vector<std::string> out;
    // Lines at other levels are dropped, so an empty result means only that nothing was logged at
    // LOG_ERR.
    for (const auto &e : Syslog::since(mark))
        if (e.level() == LOG_ERR) out.push_back(e.text);
    return out;
}

struct Parsed {
    Fields fields;
    std::vector<std::string> logged;
};

// Takes the text by value because the parser needs a buffer it can write to and the fields point
// into that buffer. fields() copies them into strings before the buffer dies at the return.
// Afterwards fipsTestData still holds the old pointers, so it must not be read again until another
// parse has reset it.
Parsed parse(std::string text) {
    // Marked before the parse, so that errors() sees the lines of this parse and not those of
    // earlier cases.
    size_t mark = Syslog::mark();
    EXPECT_EQ(parseFIPSTestFile(text.data()), 0);
    return {fields(), errors(mark)};
}

}  // namespace

TEST(FipsTestFile, Parsing) {
    struct Case {
        const char *what;
        std::string text;
        Fields fields;
        std::vector<std::string> logged;
    } cases[] = {
        {"a later SEED line overwrites KEY; line ends cut",
         "key=00ff\r\nIv=1234\nSeed=aa",
         {{"key", "aa"}, {"iv", "1234"}},
         {}},
        {"every tag, in mixed case",
         "Library=ssl\nTEST=AES\ntest-type=KAT\nKEY1=k1\nkey2=k2\nKey3=k3\nPLAINTEXT=p\n"
         "ciphertext=c\nMsg=m\nXSEED=xs\n",
         {{"library", "ssl"},
          {"test", "AES"},
          {"testType", "KAT"},
          {"key1", "k1"},
          {"key2", "k2"},
          {"key3", "k3"},
          {"plaintext", "p"},
          {"ciphertext", "c"},
          {"message", "m"},
          {"xseed", "xs"}},
         {}},
        {"MESSAGE and MSG share a field, XKey and KEY another",
         "MSG=first\nMESSAGE=second\nXKey=x\n",
         {{"message", "second"}, {"key", "x"}},
         {}},
        {"an unknown tag is logged and skipped",
         "Foo=1\nIV=22\n",
         {{"iv", "22"}},
         {"Invalid input tag (Foo)\n"}},
        {"EXPECTEDRESULT is known and kept nowhere", "ExpectedResult=PASS\n", {}, {}},
        {"the value runs to the end of the line, '=' and all",
         "MSG=a=b=c\r\n",
         {{"message", "a=b=c"}},
         {}},
        {"one trailing tab is cut, one only",
         "IV=12\t\t\nKEY=9\r\r\n",
         {{"iv", "12\t"}, {"key", "9\r"}},
         {}},
        {"a line without '=' is skipped alone",
         "IV=1\ngarbage\nKEY=2\n",
         {{"iv", "1"}, {"key", "2"}},
         {"Invalid input tag (garbage)\n"}},
        {"an empty value is empty, not the next line",
         "KEY=\nIV=3\n",
         {{"key", ""}, {"iv", "3"}},
         {}},
        {"blank lines are passed over", "\n\r\nIV=4\n\n", {{"iv", "4"}}, {}},
        {"a known tag at the end with no value sets nothing", "IV=5\nKEY", {{"iv", "5"}}, {}},
        {"an empty tag", "=7\nTEST=t\n", {{"test", "t"}}, {"Invalid input tag ()\n"}},
        {"nothing at all", "", {}, {}},
    };
    // The cases share one global fipsTestData and run one after another. Comparing the whole map,
    // not single fields, also shows that nothing of the previous case is left over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = parse(c.text);
        EXPECT_EQ(p.fields, c.fields);
        EXPECT_EQ(p.logged, c.logged);
    }
    // Every parse starts from nothing.
    parse("IV=1\n");
    EXPECT_EQ(parse("KEY=2\n").fields, (Fields{{"key", "2"}}));
    // Null text is not an error, and it still clears the fields: the key set by the parse just
    // above must be gone.
    EXPECT_EQ(parseFIPSTestFile(nullptr), 0);
    EXPECT_TRUE(fields().empty());
}

TEST(FipsTestFile, TheFieldsPointIntoTheCallersText) {
    std::string text = "KEY=00ff\nIV=1234\n";
    ASSERT_EQ(parseFIPSTestFile(text.data()), 0);
    // Both sides are char *, so this compares addresses, not characters. "KEY=" takes 4 bytes, so
    // the first value starts at 4. The first line is 9 bytes with its newline and "IV=" takes 3
    // more, which puts the second value at 12.
    EXPECT_EQ(fipsTestData.key, text.data() + 4);
    EXPECT_EQ(fipsTestData.iv, text.data() + 12);
}

TEST(FipsTestFile, StripInput) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"ab\r", "ab"}, {"ab\t", "ab"}, {"ab\n", "ab"},
                 {"ab ", "ab "}, {"ab", "ab"},   {"\r", ""}};
    for (const auto &c : cases) {
        std::string s = c.in;
        // The length leaves out the terminating NUL, so the last character is the one at size - 1.
        // A carriage return, tab or newline there is cut, while a space stays.
        stripInput(s.data(), static_cast<int>(s.size()));
        // Read through c_str() because the cut happens inside the buffer: s.size() does not
        // change, only the place of the first NUL.
        EXPECT_EQ(std::string(s.c_str()), c.out);
    }
}

TEST(FipsTestFile, Reading) {
    // The test writes to fixed paths under /var/tmp, so it stops here unless it runs in the
    // sandbox.
    ASSERT_TRUE(testbed::in_sandbox());
    const std::string path = "/var/tmp/fips-kat.txt";
    const std::string content = "LIBRARY=ssl\r\nTEST=SHA1\r\nMSG=616263\r\n";
    testbed::write_file(path, content);
    // Starts as a junk address rather than null, so that the checks below show the function itself
    // set the pointer.
    char *text = reinterpret_cast<char *>(1);
    // On success the result is the number of bytes read, here 13 + 11 + 12 = 36, and the NUL
    // checked below sits at index 36, after the content.
    ASSERT_EQ(readFIPSTestFile(path.c_str(), &text), static_cast<int>(content.size()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), content);
    EXPECT_EQ(text[content.size()], '\0');
    // Parsing cuts the lines in place, so the comparison with content has to come before it.
    parseFIPSTestFile(text);
    EXPECT_EQ(fields(), (Fields{{"library", "ssl"}, {"test", "SHA1"}, {"message", "616263"}}));
    // The caller owns the buffer and gives it back with free(). The fields point into it, so they
    // are compared before this.
    free(text);

    // The message tells which step failed: a missing file fails at stat, an unreadable one at
    // open, an empty file or a directory at read.
    struct Failure {
        std::string path;
        std::string logged;
    } failures[] = {
        {"/var/tmp/no-such-file", "readFIPSTestFile: File (/var/tmp/no-such-file) Stat Error!\n"},
        {"/var/tmp/empty-kat", "readFIPSTestFile: File (/var/tmp/empty-kat) Read Error!\n"},
        {"/var/tmp", "readFIPSTestFile: File (/var/tmp) Read Error!\n"},
        {"/var/tmp/unreadable-kat",
         "readFIPSTestFile: File (/var/tmp/unreadable-kat) Open Error!\n"},
    };
    testbed::write_file("/var/tmp/empty-kat", "");
    testbed::write_file("/var/tmp/unreadable-kat", "KEY=1\n", 0000);
    // Mode 0000 does not stop root, so this asks whether the open failure can be provoked in this
    // process at all.
    bool root_reads_anything = access("/var/tmp/unreadable-kat", R_OK) == 0;
    for (const auto &f : failures) {
        if (root_reads_anything && f.path == "/var/tmp/unreadable-kat") {
            // As root the mode does not keep it closed: a child of another
            // user tries instead.
            int rc = testbed::Child::fork([&] {
                         // The user id is changed in the child only, so the test process keeps its
                         // rights. Exit status 99 means that the change was refused.
                         if (setuid(65534) != 0) return 99;
                         char *t = reinterpret_cast<char *>(1);
                         // The child reports through its exit status: 0 if the call gave -1 and a
                         // null pointer, 1 otherwise. The logged message is not compared on this
                         // path.
                         return readFIPSTestFile(f.path.c_str(), &t) == -1 && t == nullptr ? 0 : 1;
                     }).wait();
            // If the user could not be changed, the case is passed over without a failure.
            if (rc != 99) {
                EXPECT_EQ(rc, 0) << f.path;
            }
            continue;
        }
        SCOPED_TRACE(f.path);
        size_t mark = Syslog::mark();
        // Junk again, so that the null expected below must come from the failing call.
        text = reinterpret_cast<char *>(1);
        EXPECT_EQ(readFIPSTestFile(f.path.c_str(), &text), -1);
        EXPECT_EQ(text, nullptr);
        // The whole list is compared, so a second error line would fail the test too.
        EXPECT_EQ(errors(mark), std::vector<std::string>{f.logged});
    }
    EXPECT_EQ(readFIPSTestFile(nullptr, &text), -1);
}
