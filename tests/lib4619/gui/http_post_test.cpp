// The HTTP POST bridge end to end: this process posts through the library,
// the GUI stand-in reads "/var/tmp/POSTMSG" and answers on "/var/tmp/RESPMSG"
// as its script says.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <cstring>
#include <string>
#include <vector>

#include "lib4619/gui/messaging.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

using testbed::GuiStandin;
using testbed::Syslog;

namespace {

// The reply buffer's size as these tests expect it. A text reply fills at most 116213 bytes and
// its NUL, while a file reply may fill all 116214 and gets no NUL.
constexpr size_t kReplyLen = 116214;
constexpr const char *kReplyFifo = "/var/tmp/RESPMSG";

struct Post {
    int result;
    std::vector<char> reply;  // kReplyLen bytes, 'Z' wherever nothing was written
};

Post post(const std::string &body, const char *text1 = "first", const char *text2 = "second") {
    // The 16 bytes past kReplyLen are a guard: a 'Z' still at index kReplyLen shows that the
    // library stopped at the end of its buffer.
    Post p{0, std::vector<char>(kReplyLen + 16, 'Z')};
    // Copies, because data() must give writable characters and a string literal is not writable.
    std::string t1 = text1, t2 = text2;
    p.result = GUI_Handle_HTTP_Post(body.c_str(), t1.data(), t2.data(), p.reply.data());
    return p;
}

// strnlen stops at the end of the buffer, so a reply without a NUL comes back with its trailing
// 'Z' bytes and fails the comparison instead of being read past the end.
std::string reply_text(const Post &p) {
    return std::string(p.reply.data(), strnlen(p.reply.data(), p.reply.size()));
}

// The guard bytes are checked too, so a stray write past kReplyLen also counts as a touch.
bool untouched(const Post &p) {
    for (char c : p.reply)
        if (c != 'Z') return false;
    return true;
}

// Only the text is escaped, so the tabs added here remain the separators between the fields of the
// script line.
std::string reply_line(const std::string &result, const std::string &text) {
    return "reply\t" + result + "\t" + GuiStandin::escape(text);
}

}  // namespace

TEST(HttpPost, TheBodyDecidesTheKindAndTheTextSent) {
    // "XML=" and "Change?" match in either case and are stripped from the text sent. "Screenshot"
    // must match exactly, case and length, and is sent whole.
    struct Case {
        const char *body;
        int kind;  // -1: none of the kinds
        const char *sent;
    } cases[] = {
        {"XML=<a/>", 0, "<a/>"},
        {"xml=abc", 0, "abc"},
        {"XmL=", 0, ""},
        {"Screenshot", 1, "Screenshot"},
        {"screenshot", -1, ""},
        {"Screenshot2", -1, ""},
        {"Change?a=b&c", 2, "a=b&c"},
        {"CHANGE?x", 2, "x"},
        {"Change", -1, ""},
        {"", -1, ""},
        {"XML", -1, ""},
        {" XML=x", -1, ""},
    };
    std::vector<std::string> script;
    // One answer for each of the twelve bodies. Only six are used up, as a rejected body posts
    // nothing.
    for (size_t i = 0; i < std::size(cases); ++i) script.push_back(reply_line("5", "done"));
    GuiStandin gui({{}, {}, script});
    for (const auto &c : cases) {
        size_t mark = gui.mark();
        Post p = post(c.body);
        // A body of no kind gives 6, which differs from both the scripted 5 and the 7 of a missing
        // reply, so each result shows where it came from.
        if (c.kind < 0) {
            EXPECT_EQ(p.result, 6) << c.body;
            EXPECT_TRUE(untouched(p)) << c.body;
            continue;
        }
        EXPECT_EQ(p.result, 5) << c.body << ": the GUI's result word";
        auto requests = gui.since(mark, "POSTMSG");
        ASSERT_EQ(requests.size(), 1u) << c.body;
        EXPECT_EQ(requests[0].type(), c.kind) << c.body;
        EXPECT_EQ(requests[0].at("text"), c.sent) << c.body;
        if (c.kind == 0) {
            EXPECT_EQ(reply_text(p), "done") << "kind 0 copies the reply whatever the result";
        } else {
            EXPECT_TRUE(untouched(p)) << c.body << ": no file is read on a failure";
        }
    }
    EXPECT_EQ(gui.since(0, "POSTMSG").size(), 6u) << "nothing posted for the other bodies";
}

TEST(HttpPost, TheTwoTextsWaitInTheBlockCutTo31) {
    // The GUI's empty text with result 0 is still a reply, so the post returns 0 and not 7.
    GuiStandin gui({{}, {}, {reply_line("0", "")}});
    size_t mark = gui.mark();
    std::string long_text(40, 'L');
    Post p = post("XML=x", long_text.c_str(), "second");
    EXPECT_EQ(p.result, 0);
    auto requests = gui.since(mark, "POSTMSG");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at("text1"), std::string(31, 'L'));
    EXPECT_EQ(requests[0].at("text2"), "second");
    // Type 0, one word, then "x" padded to four bytes: the two texts are not in the frame. The
    // length 12 is given because the literal would otherwise end at its first NUL.
    EXPECT_EQ(requests[0].frame(), std::string("\0\0\0\0\1\0\0\0x\0\0\0", 12));
}

TEST(HttpPost, RepliesComeAsTextOrAsAFileThatIsThenRemoved) {
    // Longer than kReplyLen, as is large_file below, so one text reply and one file reply each
    // have to be cut.
    std::string big(130000, 'b');
    std::string content = "BM" + std::string(3000, '\x01');
    std::string large_file(200000, 'f');
    mkdir("/var/tmp/replies", 0755);
    // The answers are used in order, one for each post below, so adding or moving a post means
    // changing this list too.
    GuiStandin gui({{},
                    {},
                    {
                        reply_line("0", "<reply/>"),
                        reply_line("0", big),
                        "file\t0\t/var/tmp/shot.bmp\t" + GuiStandin::escape(content),
                        "file\t0\t/var/tmp/replies/change.txt\tsaved",
                        "file\t0\t/var/tmp/large\t" + GuiStandin::escape(large_file),
                    }});
    Post p = post("XML=<q/>");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(reply_text(p), "<reply/>");

    p = post("XML=<q/>");
    EXPECT_EQ(p.result, 0);
    // This equality also proves the NUL at index 116213, since strnlen would otherwise have
    // counted further.
    EXPECT_EQ(reply_text(p), std::string(kReplyLen - 1, 'b')) << "cut to the buffer with its NUL";
    EXPECT_EQ(p.reply[kReplyLen], 'Z');

    p = post("Screenshot");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(std::string(p.reply.data(), content.size()), content);
    EXPECT_EQ(p.reply[content.size()], 'Z') << "no terminator is added";
    EXPECT_FALSE(testbed::file_exists("/var/tmp/shot.bmp"));

    p = post("Change?x=1");
    EXPECT_EQ(std::string(p.reply.data(), 5), "saved");
    EXPECT_FALSE(testbed::file_exists("/var/tmp/replies/change.txt"));

    p = post("Screenshot");
    // A cut file uses the last byte of the buffer as well, where the cut text above gave it up for
    // the NUL.
    EXPECT_EQ(std::string(p.reply.data(), kReplyLen), large_file.substr(0, kReplyLen));
    EXPECT_EQ(p.reply[kReplyLen], 'Z');

    for (const auto &r : gui.since(0, "reply")) EXPECT_EQ(r.at("mode"), "0660") << "RESPMSG";
    EXPECT_EQ(gui.since(0, "reply").size(), 5u);
    EXPECT_FALSE(testbed::file_exists(kReplyFifo));
}

TEST(HttpPost, AReplyFileIsTakenOnlyFromUnderVarTmp) {
    // Most of the refused paths lead to something that exists, so it is the form of the path or
    // the kind of file that gets them refused, not a failed open.
    mkdir("/var/tmp/real", 0755);
    testbed::write_file("/var/tmp/real/target", "secret");
    testbed::write_file("/var/tmp/secret", "secret");
    symlink("/var/tmp/real/target", "/var/tmp/link");
    symlink("/var/tmp/real", "/var/tmp/linkdir");
    mkfifo("/var/tmp/afifo", 0600);
    testbed::write_file("/tmp/outside", "secret");
    const char *refused[] = {
        "/tmp/outside",             // not under /var/tmp/
        "var/tmp/secret",           // relative
        "/var/tmp/real/../secret",  // ".."
        "/var/tmp/link",            // a symbolic link
        "/var/tmp/linkdir/target",  // through a symbolic link
        "/var/tmp/real",            // a directory
        "/var/tmp/real/",           // no file name
        "/var/tmp/afifo",           // not a regular file
        "/var/tmp/missing",
    };
    std::vector<std::string> script;
    for (const char *path : refused) script.push_back(reply_line("0", path));
    GuiStandin gui({{}, {}, script});
    for (const char *path : refused) {
        size_t mark = Syslog::mark();
        // Kind 1, because a kind 0 post would copy the path itself as the reply.
        Post p = post("Screenshot");
        EXPECT_EQ(p.result, 7) << path << ": the GUI's success gave the caller nothing";
        EXPECT_TRUE(untouched(p)) << path;
        EXPECT_TRUE(Syslog::wait_for(
            mark, std::string("HTTP POST: reply file \"") + path + "\" not taken\n"))
            << path;
    }
    for (const char *kept : {"/tmp/outside", "/var/tmp/secret", "/var/tmp/real/target",
                             "/var/tmp/link", "/var/tmp/afifo"})
        EXPECT_TRUE(testbed::file_exists(kept)) << kept << " must not be removed";
}

// The GUI may run as a user of its own in the bridge's group: it can answer
// on the response FIFO, and a user outside the group cannot even open it.
TEST(HttpPost, TheGuiMayAnswerAsAnotherUserOfTheGroup) {
    constexpr uid_t kOtherUser = 65534;
    constexpr gid_t kOtherGroup = 65534;
    // Tried in a child, since a process that has given up root cannot take it back for the rest of
    // the tests.
    if (testbed::Child::fork([] { return setuid(kOtherUser) == 0 ? 0 : 1; }).wait() != 0)
        GTEST_SKIP() << "this sandbox cannot take on another user";
    // A FIFO left from before could satisfy await_fifo too early, before the bridge has made its
    // own.
    unlink(kReplyFifo);
    // Puts the outsider's attempt before the member's answer: the answer ends the post, and the
    // bridge then removes the FIFO. The pipe is made before the forks so that both children
    // inherit it.
    int order[2];
    ASSERT_EQ(pipe(order), 0);
    // Waits until the bridge's FIFO stands with mode, or gives up.
    auto await_fifo = [](mode_t mode) {
        // The mode is part of the condition, so a FIFO that exists but does not yet have its final
        // permissions is not tried.
        return testbed::wait_until([mode] {
            struct stat st;
            return lstat(kReplyFifo, &st) == 0 && S_ISFIFO(st.st_mode) &&
                   (st.st_mode & 07777) == mode;
        });
    };
    auto outsider = testbed::Child::fork([&] {
        // The user is changed last, because changing the groups needs the privilege that setuid
        // gives up.
        if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)
            return 10;
        if (!await_fifo(0660)) return 11;
        int fd = open(kReplyFifo, O_WRONLY | O_NONBLOCK);
        // Only EACCES counts as refused; another error, such as ENXIO for a missing reader, would
        // say nothing about permissions. The result is taken before the write, which may change
        // errno.
        int result = fd < 0 && errno == EACCES ? 0 : 12;
        (void)!write(order[1], "o", 1);
        return result;
    });
    auto member = testbed::Child::fork([&] {
        // There is no setgid here: the child keeps the group of the test process, and that alone
        // lets it open the 0660 FIFO.
        if (setgroups(0, nullptr) != 0 || setuid(kOtherUser) != 0) return 20;
        char c;
        if (read(order[0], &c, 1) != 1) return 21;
        int fd = open(kReplyFifo, O_WRONLY | O_NONBLOCK);
        if (fd < 0) return 22;
        // Result 0, five words: the text and its NUL, zero-padded.
        const char text[20] = "<as another user/>";
        // The text has 18 characters, 19 bytes with its NUL, padded to 20: five words of four
        // bytes, in a frame of 28 bytes.
        int32_t header[2] = {0, 5};
        char frame[8 + sizeof text];
        memcpy(frame, header, sizeof header);
        memcpy(frame + 8, text, sizeof text);
        return write(fd, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame) ? 0 : 23;
    });
    GuiStandin gui({{}, {}, {"silent"}});
    // Blocks until the reply is there, which is why both children are started first.
    Post p = post("XML=x");
    EXPECT_EQ(member.wait(), 0) << "a GUI of another user in the group could not answer";
    EXPECT_EQ(outsider.wait(), 0) << "a user outside the group could open the response FIFO";
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(reply_text(p), "<as another user/>");
    close(order[0]);
    close(order[1]);
}

TEST(HttpPost, WithoutTheGuiThereIsNoReply) {
    size_t mark = Syslog::mark();
    Post p = post("XML=x");
    EXPECT_EQ(p.result, 7);
    EXPECT_TRUE(untouched(p));
    EXPECT_FALSE(testbed::file_exists(kReplyFifo));
    // msg is the kind of the post, 0 for an "XML=" body, and ret the value returned to the caller.
    EXPECT_TRUE(logged(mark, "HTTP POST: msg=0\n", LOG_INFO));
    EXPECT_TRUE(logged(mark, "HTTP POST: ret=7\n", LOG_INFO));
}

TEST(HttpPost, AReplyCutHalfWayThroughIsNoReply) {
    // After its first 12 bytes the reply stops. Once it goes on, its rest
    // (type 99, no words) would read as a whole frame of its own.
    std::string cut = std::string("abcd") + std::string("\x63\0\0\0\0\0\0\0", 8);
    // The second field sets the pause: 200 is waited out, 1500 is not. In the second answer the 8
    // header bytes and "abcd" make up the first 12, and the 8 bytes that follow look like a header
    // of type 99 with no words.
    GuiStandin gui({{},
                    {},
                    {"split\t200\t0\t<ok/>", "split\t1500\t0\t" + GuiStandin::escape(cut)}});
    Post p = post("XML=x");
    EXPECT_EQ(p.result, 0) << "a short pause within the frame is waited out";
    EXPECT_EQ(reply_text(p), "<ok/>");

    size_t mark = Syslog::mark();
    p = post("XML=x");
    EXPECT_EQ(p.result, 7) << "the rest of the frame is not a reply";
    EXPECT_TRUE(untouched(p));
    EXPECT_TRUE(Syslog::wait_for(mark, "HTTP POST: broken reply (-8)\n"));
    EXPECT_TRUE(Syslog::wait_for(mark, "HTTP POST: ret=7\n"));
    EXPECT_FALSE(testbed::file_exists(kReplyFifo));
}
