// The configuration-file reader over in-memory files.
#include "linkd/util/config_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A file holding content, read from its start. With at, it takes that
// descriptor number (the next file of a reader often reuses the last one's).
int file_with(const std::string &content, int at = -1) {
    int fd = memfd_create("config", 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    lseek(fd, 0, SEEK_SET);
    if (at >= 0 && fd != at) {
        EXPECT_EQ(dup2(fd, at), at);
        close(fd);
        fd = at;
    }
    return fd;
}

// Every line readConfigLine gives for content, up to its NULL.
std::vector<std::string> lines_of(const std::string &content) {
    int fd = file_with(content);
    std::vector<std::string> lines;
    while (const char *line = readConfigLine(fd)) lines.push_back(line);
    close(fd);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ConfigReader, LinesThatCount) {
    struct Case {
        const char *what;
        std::string content;
        Lines lines;
    } cases[] = {
        {"short and comment lines", "a\n#ssh x\nab\n \n\n  x\n# \n", {"ab", "  x"}},
        {"last line without newline", "one\ntwo", {"one", "two"}},
        {"carriage return stays", "ab\r\n", {"ab\r"}},
        {"byte 0xFF ends the file", "one\n\xfftwo\nthree\n", {"one"}},
        {"byte 0xFF inside a line",
         "ab\xff"
         "cd\n",
         {"ab"}},
        {"130 characters: 120 and 10",
         std::string(120, 'a') + std::string(10, 'b') + "\n",
         {std::string(120, 'a'), std::string(10, 'b')}},
        {"a piece is judged alone",
         std::string(120, 'a') + "b\n" + std::string(120, 'c') + "#c\n",
         {std::string(120, 'a'), std::string(120, 'c')}},
        {"empty file", "", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(lines_of(c.content), c.lines) << c.what;
}

TEST(ConfigReader, LinesAcrossBufferRefills) {
    std::string content;
    Lines want;
    for (int i = 0; i < 60; ++i) {
        std::string line = "line " + std::to_string(i) + std::string(i % 13, '.');
        content += line + "\n";
        want.push_back(line);
    }
    ASSERT_GT(content.size(), 3 * 128u);
    EXPECT_EQ(lines_of(content), want);
}

TEST(ConfigReader, BytesAsRead) {
    int fd = file_with(std::string("\x00\x7f\xfe\xff", 4));
    for (int want : {0x00, 0x7f, 0xfe, 0xff, 0xff, 0xff}) EXPECT_EQ(readConfigByte(fd), want);
    close(fd);
}

TEST(ConfigReader, ReadErrorEndsTheFile) {
    int fd = open("/", O_RDONLY | O_DIRECTORY);  // read() fails: EISDIR
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readConfigByte(fd), 255);
    EXPECT_EQ(readConfigLine(fd), nullptr);
    close(fd);
}

// The bytes after a 0xFF are still in the buffer when the file ends there;
// the next file, on the same descriptor number, must not see them.
TEST(ConfigReader, NextFileStartsWithAnEmptyBuffer) {
    int fd = file_with("first\n\xffstale line\n");
    int number = fd;
    EXPECT_STREQ(readConfigLine(fd), "first");
    EXPECT_EQ(readConfigLine(fd), nullptr);
    close(fd);
    fd = file_with("second\n", number);
    EXPECT_STREQ(readConfigLine(fd), "second");
    EXPECT_EQ(readConfigLine(fd), nullptr);
    close(fd);
}

// Callers stop where they like: after a file's last line without asking for
// the NULL, half-way through, at a line a 0xFF cut short. Whatever the reader
// still holds then is not the next file's, though the next file usually gets
// the same descriptor number.
TEST(ConfigReader, EveryFileStartsAfresh) {
    struct Case {
        const char *what;
        std::string first;
        Lines taken;    // what the caller reads of the first file before it stops
        bool reopened;  // the next file is the first one opened again
        std::string next;
        Lines next_lines;
    } cases[] = {
        {"last line without newline taken",
         "first line\nlast line",
         {"first line", "last line"},
         false,
         "second\n",
         {"second"}},
        {"stopped half-way",
         "first\nmore of it\n",
         {"first"},
         false,
         "second\nthird",
         {"second", "third"}},
        {"stopped at a line a 0xFF ended",
         "ab\xff"
         "cd\n",
         {"ab"},
         false,
         "second\n",
         {"second"}},
        {"the same file opened again",
         "one\ntwo\nthree\n",
         {"one"},
         true,
         "",
         {"one", "two", "three"}},
    };
    for (const auto &c : cases) {
        int fd = file_with(c.first);
        int number = fd;
        for (const auto &want : c.taken) {
            const char *line = readConfigLine(fd);
            ASSERT_NE(line, nullptr) << c.what;
            EXPECT_EQ(line, want) << c.what;
        }
        if (c.reopened) {
            // A new open of the same file, at its start, on the same number.
            int keep = dup(fd);
            int again = open(("/proc/self/fd/" + std::to_string(keep)).c_str(), O_RDONLY);
            ASSERT_GE(again, 0) << c.what;
            ASSERT_EQ(dup2(again, number), number);
            close(again);
            close(keep);
        } else {
            close(fd);
            fd = file_with(c.next, number);
        }
        Lines got;
        while (const char *line = readConfigLine(fd)) got.push_back(line);
        EXPECT_EQ(got, c.next_lines) << c.what;
        close(fd);
    }
}

TEST(ConfigReader, ResetDropsAFileLeftUnfinished) {
    int fd = file_with("first\nmore of it\n");
    int number = fd;
    EXPECT_STREQ(readConfigLine(fd), "first");
    close(fd);
    resetConfigReader();
    fd = file_with("second\n", number);
    EXPECT_STREQ(readConfigLine(fd), "second");
    close(fd);
}

Lines tokens(std::string line, int size = CONFIG_FIELD_VECTOR) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    std::vector<char *> vec(size + 4, reinterpret_cast<char *>(&text));
    int n = tokenizeLine(vec.data(), text.data(), size);
    Lines out;
    for (int i = 0; i < n; ++i) out.push_back(vec[i]);
    EXPECT_EQ(vec[n], nullptr) << "the fields end with a null pointer";
    for (size_t i = n + 1; i < vec.size(); ++i)
        EXPECT_EQ(vec[i], reinterpret_cast<char *>(&text)) << "written past the fields: " << i;
    return out;
}

TEST(Tokenizer, SplitsAtBlanksAndCutsAtHash) {
    struct Case {
        std::string line;
        Lines fields;
    } cases[] = {
        {"ssh stream tcp nowait root /usr/sbin/sshd",
         {"ssh", "stream", "tcp", "nowait", "root", "/usr/sbin/sshd"}},
        {" \t dhcp\tnowait\r\n", {"dhcp", "nowait"}},
        {"vqn disable # and a comment", {"vqn", "disable"}},
        {"vqn dis#able", {"vqn", "dis"}},
        {"   # nothing but a comment", {}},
        {"", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(tokens(c.line), c.fields) << c.line;
}

TEST(Tokenizer, KeepsToTheCallersVector) {
    EXPECT_EQ(tokens("1 2 3 4 5 6", 4), (Lines{"1", "2", "3"}));
    EXPECT_EQ(tokens("1 2 3", 1), Lines{});
    char *vec[2] = {nullptr, nullptr};
    char line[] = "a b";
    EXPECT_EQ(tokenizeLine(vec, line, 0), 0) << "no room even for the null";
    std::string full;
    for (int i = 0; i < CONFIG_LINE_FIELDS; ++i) full += "x ";
    full.pop_back();
    ASSERT_LE(full.size(), static_cast<size_t>(CONFIG_LINE_MAX));
    EXPECT_EQ(tokens(full).size(), static_cast<size_t>(CONFIG_LINE_FIELDS))
        << "the fullest line fits the field vector";
}

}  // namespace
