// The status log "/var/tmp/StatusMsg": fixed 105-byte records, newest first,
// at most 30, changed by many processes and threads at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/gui/messaging.h"
#include "lib4619/gui/phrases.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/builtin_phrases.h"

using testbed::GuiStandin;

namespace {

constexpr const char *kLog = "/var/tmp/StatusMsg";
constexpr size_t kRecord = 105;

std::vector<std::string> records() {
    std::string content = testbed::read_file(kLog);
    std::vector<std::string> out;
    for (size_t pos = 0; pos < content.size(); pos += kRecord)
        out.push_back(content.substr(pos, kRecord));
    return out;
}

// A record's text: up to its first NUL; the rest of the record must be zeros.
std::string text_of(const std::string &record) {
    size_t nul = record.find('\0');
    std::string text = record.substr(0, nul);
    if (nul != std::string::npos) {
        EXPECT_EQ(record.find_first_not_of('\0', nul), std::string::npos) << "bytes after the NUL";
    }
    return text;
}

std::string clock_prefix_removed(const std::string &text) {
    size_t blank = text.find(' ');
    EXPECT_NE(blank, std::string::npos) << text;
    EXPECT_GT(blank, 0u);
    for (size_t i = 0; i < blank; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(text[i])));
    return text.substr(blank + 1);
}

unsigned mode_of(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

class StatusLog : public ::testing::Test {
  protected:
    void SetUp() override { unlink(kLog); }
};

}  // namespace

TEST_F(StatusLog, NothingToAddTouchesNothing) {
    EXPECT_EQ(GUI_AddStatusMessage(0, nullptr), 0);
    EXPECT_FALSE(testbed::file_exists(kLog));
}

TEST_F(StatusLog, NewestFirstAndTheThirtyFirstPushesTheOldestOut) {
    for (int i = 1; i <= 31; ++i) {
        std::string text = "status " + std::to_string(i);
        ASSERT_EQ(GUI_AddStatusMessage(0, text.data()), 0);
    }
    auto got = records();
    ASSERT_EQ(testbed::read_file(kLog).size(), 3150u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(clock_prefix_removed(text_of(got[i])), "status " + std::to_string(31 - i)) << i;
    EXPECT_EQ(mode_of(kLog), 0600u);
}

TEST_F(StatusLog, ALongTextIsCutToTheRecord) {
    std::string text(200, 't');
    ASSERT_EQ(GUI_AddStatusMessage(0, text.data()), 0);
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), kRecord);
    // "%d %s" with the text taken to 95 characters, then cut to 105 bytes:
    // with today's 10-digit clock the record is full and has no NUL.
    std::string seconds = got[0].substr(0, got[0].find(' '));
    std::string want = seconds + " " + std::string(95, 't');
    EXPECT_EQ(got[0], want.substr(0, kRecord));
    if (seconds.size() == 10) {
        EXPECT_EQ(got[0].find('\0'), std::string::npos);
    }
}

TEST_F(StatusLog, APhraseIdTakesThePhrasesText) {
    GuiStandin gui({builtin_phrases(), {{425, "Falsche Load-ID"}}});
    char ignored[] = "ignored";
    ASSERT_EQ(GUI_AddStatusMessage(429, ignored), 0);
    ASSERT_EQ(GUI_AddStatusMessage(425, nullptr), 0);
    ASSERT_EQ(GUI_AddStatusMessage(200, ignored), 0);  // not in the dictionary: empty text
    auto got = records();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(clock_prefix_removed(text_of(got[0])), "");
    EXPECT_EQ(clock_prefix_removed(text_of(got[1])), "Falsche Load-ID");
    EXPECT_EQ(clock_prefix_removed(text_of(got[2])), "Duplicate IP");
}

TEST_F(StatusLog, ManyProcessesAndThreadsAtOnceLoseAndTearNothing) {
    // Each writer (process p, thread t) adds its records in order; every
    // record says who wrote it and which it was.
    auto write_all = [](int processes, int threads, int each, int first) {
        std::vector<testbed::Child> children;
        for (int p = 0; p < processes; ++p) {
            children.push_back(testbed::Child::fork([=] {
                std::vector<std::thread> workers;
                for (int t = 0; t < threads; ++t)
                    workers.emplace_back([=] {
                        for (int n = first; n < first + each; ++n) {
                            char text[64];
                            snprintf(text, sizeof text, "p%dt%dn%d", p, t, n);
                            if (GUI_AddStatusMessage(0, text) != 0) _exit(3);
                        }
                    });
                for (auto &w : workers) w.join();
                return 0;
            }));
        }
        for (auto &c : children) EXPECT_EQ(c.wait(testbed::Duration(30000)), 0);
    };
    const std::regex record_text(R"(\d+ p(\d)t(\d)n(\d+))");
    auto check = [&](size_t want_records) {
        EXPECT_EQ(testbed::read_file(kLog).size(), 3150u);
        EXPECT_EQ(mode_of(kLog), 0600u);
        std::map<std::string, int> last_n;  // per writer: n must fall down the file
        std::set<std::string> seen;
        for (const auto &r : records()) {
            std::string text = text_of(r);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(text, m, record_text)) << "torn record: " << text;
            EXPECT_TRUE(seen.insert(text.substr(text.find(' ') + 1)).second) << "twice: " << text;
            std::string writer = m[1].str() + "/" + m[2].str();
            int n = std::stoi(m[3].str());
            if (last_n.count(writer)) {
                EXPECT_LT(n, last_n[writer]) << "not newest first: " << text;
            }
            last_n[writer] = n;
        }
        EXPECT_EQ(seen.size(), want_records);
    };
    // Exactly 30 records: every one of them must be there.
    write_all(3, 2, 5, 0);
    check(30);
    // Then many more: the file stays at 30 whole records.
    write_all(4, 4, 10, 100);
    check(30);
}
