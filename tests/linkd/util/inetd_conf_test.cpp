// The daemon's reading of "/etc/inetd/inetd.conf": which lines set what, with
// which log lines. Each case runs in a fresh process, as a daemon starting.
#include "linkd/util/inetd_conf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

using testbed::Syslog;

namespace {

const std::string kConf = "/etc/inetd/inetd.conf";
// The values are read in a forked child, whose memory the test cannot see, so they come back as
// text through this file.
const std::string kValues = "/tmp/inetd-values";

// Puts every value on one line, so a single comparison also catches a value that should not have
// changed. An unset path or address leaves nothing after its sign, as in "ssh=0:".
std::string describe(const InetdConfValues &v) {
    return "ssh=" + std::to_string(v.sshEnabled) + ":" + v.sshServer +
           " telnet=" + std::to_string(v.telnetEnabled) + ":" + v.telnetServer +
           " nowait=" + std::to_string(v.dhcpNowait) + " mac=" + v.phoneMac +
           " vqn=" + std::to_string(v.vqnDisable);
}

struct Reading {
    std::vector<testbed::LogEntry> log;  // what the reading process logged
    std::string values;                  // what it held afterwards
};

// Runs one fresh process that reads each content in turn as inetd.conf
// ("(none)" removes the file instead) and reports.
Reading read_in_fresh_process(const std::vector<std::string> &contents) {
    // The result is ignored because the directory may exist from an earlier case.
    mkdir("/etc/inetd", 0755);
    // Without this, a child that fails before writing would leave the previous case's values to be
    // read as its own.
    unlink(kValues.c_str());
    size_t mark = Syslog::mark();
    // The contents are read one after another in the same child, so what one reading sets is still
    // there for the next. A failure is told by the exit status, since the child's own test
    // assertions would not reach the parent.
    auto child = testbed::Child::fork([&] {
        for (const auto &content : contents) {
            if (content == "(none)")
                unlink(kConf.c_str());
            else
                testbed::write_file(kConf, content);
            // Stops at the first failed reading, before the values file is written. A missing file
            // is not such a failure: it must return 0 too.
            if (readInetdConf() != 0) return 1;
        }
        testbed::write_file(kValues, describe(*inetdConfValues()));
        return 0;
    });
    pid_t pid = child.pid();
    EXPECT_EQ(child.wait(), 0);
    // Sync before collecting, so that the child's last lines are not missed.
    Syslog::sync();
    Reading r;
    // Other processes may log after the mark as well; only the child's entries count.
    for (auto &e : Syslog::since(mark))
        if (e.pid == pid) r.log.push_back(e);
    r.values = testbed::read_file(kValues);
    return r;
}

std::vector<std::string> texts(const Reading &r) {
    std::vector<std::string> out;
    for (const auto &e : r.log) out.push_back(e.text);
    return out;
}

// What describe() gives when no line has set anything.
const std::string kNothing = "ssh=0: telnet=0: nowait=0 mac= vqn=0";

TEST(InetdConf, KeywordsSetValuesAndLog) {
    auto r = read_in_fresh_process({
        "# services\n"
        "ssh stream tcp nowait root /usr/sbin/sshd -i\n"
        "telnet stream tcp nowait root /usr/sbin/telnetd\n"
        "dhcp nowait\n"
        "phone-mac 00a0f8123456\n"
        "vqn disable\n",
    });
    // The log lines follow the order of the lines in the file, and the leading comment line logs
    // nothing.
    EXPECT_EQ(texts(r), (std::vector<std::string>{
                            "ssh service found \n",
                            "telnet service found \n",
                            "DHCP nowait flag set \n",
                            "Phone Macaddress=00a0f8123456\n",
                            "VQN disable flag is set \n",
                        }));
    ASSERT_EQ(r.log.size(), 5u);
    for (int i : {0, 1, 2, 3}) EXPECT_EQ(r.log[i].level(), LOG_INFO) << i;
    EXPECT_EQ(r.log[4].level(), LOG_DEBUG);
    // The server is the sixth field alone: the "-i" after sshd is not part of it.
    EXPECT_EQ(r.values,
              "ssh=1:/usr/sbin/sshd telnet=1:/usr/sbin/telnetd nowait=1 mac=00a0f8123456 vqn=1");
}

TEST(InetdConf, LinesThatSetNothing) {
    // In the ssh row "root" is the fifth field, so the path that would be the sixth is missing.
    // The row with a tab before its hash is not dropped as a comment line by its first character,
    // but the hash leaves it no fields.
    struct Case {
        const char *what;
        std::string content;
    } cases[] = {
        {"short and comment lines", "d\n#dhcp nowait\n \t# vqn disable\n#\n"},
        {"dhcp wait", "dhcp wait\n"},
        {"keywords are whole and case-sensitive", "DHCP nowait\ndhcpd nowait\nvqn disabled\n"},
        {"ssh and telnet need six fields", "ssh stream tcp nowait root\ntelnet a b c\n"},
        {"keyword without its value", "phone-mac\nvqn\ndhcp\n"},
        {"unknown keywords", "ftp stream tcp nowait root /usr/sbin/ftpd\n"},
    };
    for (const auto &c : cases) {
        auto r = read_in_fresh_process({c.content});
        // The message is evaluated only when the check fails, that is, when the log has an entry,
        // so front() is never called on an empty log.
        EXPECT_TRUE(r.log.empty()) << c.what << ": " << r.log.front().text;
        EXPECT_EQ(r.values, kNothing) << c.what;
    }
}

TEST(InetdConf, DhcpNowaitWithMoreFields) {
    // The second field decides and further ones are ignored, whereas "disabled" for "disable"
    // above does not match.
    auto r = read_in_fresh_process({"dhcp nowait x\n"});
    EXPECT_EQ(texts(r), std::vector<std::string>{"DHCP nowait flag set \n"});
}

TEST(InetdConf, LastLineWithoutNewlineCounts) {
    auto r = read_in_fresh_process({"# the last line has no newline\nvqn disable"});
    EXPECT_EQ(texts(r), std::vector<std::string>{"VQN disable flag is set \n"});
}

TEST(InetdConf, ByteFFEndsTheFile) {
    // The hex escape ends at "v", which is no hex digit, so the byte is 0xFF and the keyword after
    // it stays whole.
    auto r = read_in_fresh_process({"dhcp nowait\n\xffvqn disable\n"});
    EXPECT_EQ(r.values, "ssh=0: telnet=0: nowait=1 mac= vqn=0");
}

// The reader cuts a long line into pieces of 120: the first piece keeps its
// keyword, and the rest is judged as a line of its own.
TEST(InetdConf, LongLinesComeInPieces) {
    // The keyword and its blank take 10 characters, so the first piece holds 110 of the letters,
    // of which the value keeps 12. The last 10 letters form a second piece with no known keyword.
    std::string mac_line = "phone-mac " + std::string(120, 'A');  // 130 characters
    // The hash and 119 dashes fill the first piece exactly, so "vqn disable" opens the second one
    // and takes effect although it stands in a comment.
    std::string comment = "#" + std::string(119, '-') + "vqn disable";
    auto r = read_in_fresh_process({mac_line + "\n" + comment + "\n"});
    EXPECT_EQ(texts(r), (std::vector<std::string>{"Phone Macaddress=AAAAAAAAAAAA\n",
                                                  "VQN disable flag is set \n"}));
}

TEST(InetdConf, SecondReadingReplacesPathsAndKeepsFlags) {
    auto r = read_in_fresh_process({
        "ssh stream tcp nowait root /usr/sbin/sshd\n"
        "dhcp nowait\n"
        "phone-mac 001122334455\n"
        "vqn disable\n",
        "ssh stream tcp nowait root /sbin/secure-shell\n"
        "phone-mac 00aabbccddee\n",
        "telnet stream tcp nowait root /usr/sbin/telnetd\n",
    });
    // Nothing is cleared between readings: the ssh path and the address come from the second file,
    // and the two flags survive from the first although later files do not name them.
    EXPECT_EQ(r.values,
              "ssh=1:/sbin/secure-shell telnet=1:/usr/sbin/telnetd nowait=1 mac=00aabbccddee "
              "vqn=1");
}

// A file that ends at a byte 0xFF leaves the rest of its last buffer unread;
// the next reading must start on the new file, not on those bytes.
TEST(InetdConf, NextReadingStartsOnTheNewFile) {
    auto r = read_in_fresh_process({
        "dhcp nowait\n\xffvqn disable\nphone-mac 001122334455\n",
        "telnet stream tcp nowait root /usr/sbin/telnetd\n",
    });
    // The nowait flag was set before the 0xFF and stays; the empty address and vqn=0 show that the
    // bytes behind it were not read.
    EXPECT_EQ(r.values, "ssh=0: telnet=1:/usr/sbin/telnetd nowait=1 mac= vqn=0");
}

TEST(InetdConf, MissingFileIsLoggedAndSetsNothing) {
    auto r = read_in_fresh_process({"(none)"});
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].text, "/etc/inetd/inetd.conf does not exist \n");
    EXPECT_EQ(r.log[0].level(), LOG_DEBUG);
    EXPECT_EQ(r.values, kNothing);
}

TEST(TosFile, InitialTextAtTheDescriptorsPosition) {
    mkdir("/etc/inetd", 0755);
    const char *path = "/etc/inetd/tos.conf";
    testbed::write_file(path, "xy");
    int fd = open(path, O_RDWR);
    ASSERT_GE(fd, 0);
    // A new descriptor starts at 0, where the text would overwrite "xy". Moved to 2, it must land
    // behind those two characters, which also shows that the function neither rewinds nor
    // truncates.
    lseek(fd, 2, SEEK_SET);
    size_t mark = Syslog::mark();
    EXPECT_EQ(initTosFile(fd), 0);
    close(fd);
    EXPECT_EQ(testbed::read_file(path), "xytos 0\n");
    Syslog::sync();
    auto lines = Syslog::matching(mark, "init TOS");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "init TOS \n");
    EXPECT_EQ(lines[0].level(), LOG_DEBUG);
}

}  // namespace
