// What the daemon takes from a command's bytes and a pid file's text before
// it acts on them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linkd/inetd_decode.h"

namespace {

using linkd::ReceivedCmd;

ReceivedCmd command(const std::string &body) {
    return linkd::receivedCommand(7, body.data(), body.size());
}

std::string tftp_body(size_t length, char fill) {
    std::string b(length, fill);
    b.replace(0, 4, std::string("\x03\0\0\0", 4));
    return b;
}

TEST(CommandTexts, EndAtTheirNulTheirFieldOrTheMessage) {
    // A whole command of 'A's: every field runs to its own end.
    auto r = linkd::tftpRequest(command(tftp_body(508, 'A')));
    EXPECT_EQ(r.requesterId, std::string(8, 'A'));
    EXPECT_EQ(r.text16, std::string(8, 'A'));
    EXPECT_EQ(r.server, std::string(64, 'A'));
    EXPECT_EQ(r.remoteFile, std::string(255, 'A'));
    EXPECT_EQ(r.localPath, std::string(161, 'A'));

    // A message that ends inside the server field: the rest is empty.
    r = linkd::tftpRequest(command(tftp_body(4 + 24 + 10, 'B')));
    EXPECT_EQ(r.server, std::string(10, 'B'));
    EXPECT_EQ(r.remoteFile, "");
    EXPECT_EQ(r.localPath, "");

    // A NUL ends a field early; the next field starts at its own offset.
    std::string body = tftp_body(508, 'C');
    body[4 + 24 + 3] = '\0';
    r = linkd::tftpRequest(command(body));
    EXPECT_EQ(r.server, "CCC");
    EXPECT_EQ(r.remoteFile, std::string(255, 'C'));

    auto p =
        linkd::pingRequest(command(std::string("\x15\0\0\0"
                                               "12345678-x",
                                               14)));
    EXPECT_EQ(p.requesterId, "1234");
    EXPECT_EQ(p.target, "5678-x");
}

TEST(CommandTexts, AMessageLongerThanACommandIsCut) {
    std::string big(2000, 'D');
    ReceivedCmd cmd = linkd::receivedCommand(9, big.data(), big.size());
    EXPECT_EQ(cmd.length, 508u);
    EXPECT_EQ(cmd.msg.mtype, 9);
    EXPECT_EQ(linkd::tftpRequest(cmd).localPath, std::string(161, 'D'));
}

TEST(CommandTexts, AnOptionIsATextThatBeginsWithADash) {
    EXPECT_TRUE(linkd::readAsOption("-s"));
    EXPECT_TRUE(linkd::readAsOption("-"));
    EXPECT_FALSE(linkd::readAsOption(""));
    EXPECT_FALSE(linkd::readAsOption("a-b"));
}

TEST(PidFiles, TheNumberAtTheStartCounts) {
    struct Case {
        const char *text;
        pid_t pid;
    } cases[] = {{"123\n", 123},
                 {"  42", 42},
                 {"\t7\n", 7},
                 {"-5\n", -5},
                 {"+3", 3},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"-", 0},
                 {"99999999999\n", 0},
                 {"2147483647", 2147483647}};
    for (const auto &c : cases)
        EXPECT_EQ(linkd::pidFromText(c.text, strlen(c.text)), c.pid) << '"' << c.text << '"';
    EXPECT_EQ(linkd::pidFromText("4567", 2), 45) << "never past the bytes read";
}

}  // namespace
