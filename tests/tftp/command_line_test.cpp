// The command line: the usage and error texts, the "-s" forms, the priority
// as a nice increment, and linkd's longer form, whose requester id is never
// a priority and gets the result on linkd's command queue.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;

// Compared byte for byte, so the lines made of a single blank and the blanks before some newlines
// are part of what the program must print.
const std::string kUsage =
    " \n"
    "   TFTP: usage - tftp -s address srcFile dstFile \n"
    "\ttftpAddr = address of tftp server - ex: 10.1.1.1 \n"
    "\tsrcFile  = file to be retrieved - ex: hxpxxx.cnf.xml \n"
    "\tdstFile  = filename in VYU file system - ex: /bin/hxpxxx.cnf.xml \n"
    " \n";

class CommandLineTest : public TftpTest {};

TEST_F(CommandLineTest, WrongCommandLinesExitWith9) {
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    // The address line appears as soon as "-s" has been read, before the file names are checked,
    // so the last two "-s" cases have text on both outputs. With the source missing too, the
    // complaint is still about the destination. An unknown option ends the program without a word.
    const std::vector<Case> cases = {
        {{"a"}, kUsage, ""},
        {{"-x", "1", "a", "b"}, "", ""},
        {{"-s", "10.1.1.1", "a.cfg"},
         "TFTP Address=10.1.1.1\n",
         "/sbin/tftp: destination filename not specified \n"},
        {{"-s", "10.1.1.1"},
         "TFTP Address=10.1.1.1\n",
         "/sbin/tftp: destination filename not specified \n"},
        // Without "-s" the command line names no server at all.
        {{"10.1.1.1", "a.cfg", "/tmp/a.cfg"}, kUsage, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Outcome o = run_tftp(c.args);
        EXPECT_EQ(o.status, 9);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST_F(CommandLineTest, ServerInTheSameArgumentAsTheOption) {
    peer().script("joined", {"serve 600"});
    Outcome o = run_tftp({std::string("-s") + kPeerAddress, "joined", dir_ + "/joined"});
    ASSERT_EQ(o.status, 0) << o.err;
    // 600 bytes take two DATA packets, one of 512 bytes and one of 88, so the transfer goes past
    // its first block.
    EXPECT_EQ(testbed::read_file(dir_ + "/joined"), served(600));
    EXPECT_NE(o.out.find("TFTP Address=127.0.0.1\n"), std::string::npos);
}

// The nice value of a running process, field 19 of its stat line.
int nice_of(pid_t pid) {
    std::string stat = testbed::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program's name in parentheses and may itself hold blanks or
    // parentheses. Cutting after the last ")" and the blank behind it makes field 3 the first word
    // left to read.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Reads fields 3 to 19 into the same string, so the last one read, the nice value, is what
    // stays.
    for (int i = 3; i <= 19; ++i) rest >> field;
    return std::stoi(field);
}

TEST_F(CommandLineTest, PriorityIsANiceIncrementButARequesterIdIsNot) {
    struct Case {
        std::vector<std::string> after_local;
        int nice;
    };
    // What counts is the number of arguments after the local path. Up to two, the first is the
    // priority; with three it is a requester id, and the nice value stays 0 although the same "7"
    // is given.
    const std::vector<Case> cases = {
        {{"7"}, 7},
        {{}, 0},
        {{"7", "junk"}, 7},          // a sixth argument is ignored
        {{"7", "text", "text"}, 0},  // linkd's requester id 7
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(testing::PrintToString(c.after_local));
        std::string remote = "nice" + std::to_string(i);
        // A server that never answers keeps the program alive while its nice value is read from
        // /proc.
        peer().script(remote, {"silent"});
        std::vector<std::string> args{"-s", kPeerAddress, remote, dir_ + "/" + remote};
        args.insert(args.end(), c.after_local.begin(), c.after_local.end());
        Tftp t(args);
        auto session = peer().session_for(remote);
        // Once the peer has the request, the program is past its start-up and its priority can be
        // read.
        ASSERT_TRUE(session);
        EXPECT_EQ(nice_of(t.pid()), c.nice);
        t.finish(0ms);
        EXPECT_EQ(logged("process priority=" + std::to_string(c.nice)).size(), 1u);
        // Cases 0 and 2 both log priority 7, and cases 1 and 3 both log 0. Without a new mark the
        // later of each pair would find two lines where one is expected.
        log_mark_ = testbed::Syslog::mark();
    }
}

// linkd's command queue, INETD_MESSAGE_QUE: ftok("/tmp", 'e').
class RequesterTest : public CommandLineTest {
  protected:
    void SetUp() override {
        CommandLineTest::SetUp();
        // A System V queue outlives the processes that use it, so one left by an earlier run could
        // still be there with messages in it.
        remove_queue();
    }
    void TearDown() override { remove_queue(); }
    static int queue_key() { return ftok("/tmp", 'e'); }
    static void remove_queue() {
        // Without IPC_CREAT this only looks the queue up: -1 means there is none and nothing to
        // remove.
        int id = msgget(queue_key(), 0);
        if (id != -1) msgctl(id, IPC_RMID, nullptr);
    }
    static int make_queue() { return msgget(queue_key(), IPC_CREAT | 0660); }

    // Every message waiting on the queue: its type and the bytes after it.
    struct Message {
        long type;
        std::string text;
    };
    static std::vector<Message> drain(int queue) {
        std::vector<Message> out;
        // msgrcv demands a long for the type in front of the text. The size passed to it counts
        // the text alone.
        struct {
            long mtype;
            char text[1024];
        } buf;
        for (;;) {
            // Type 0 takes the oldest message of whatever type. IPC_NOWAIT turns an empty queue
            // into an error, which is how the loop ends instead of blocking.
            ssize_t n = msgrcv(queue, &buf, sizeof buf.text, 0, IPC_NOWAIT);
            if (n < 0) return out;
            out.push_back({buf.mtype, std::string(buf.text, static_cast<size_t>(n))});
        }
    }
    // The expected message text: two 32-bit words in the machine's own byte order, then zeros, 8 +
    // 500 = 508 bytes. The message type is not part of it.
    static std::string response(int32_t status) {
        std::string text(508, '\0');
        int32_t words[2] = {6, status};  // INETD_CMD_TFTPRSP
        memcpy(text.data(), words, sizeof words);
        return text;
    }
};

TEST_F(RequesterTest, RequesterGetsTheStatusAndTheExitStatusStaysTheResult) {
    // The queue has to exist before the program runs: the program does not make it, and without it
    // the result is only logged.
    int queue = make_queue();
    ASSERT_NE(queue, -1);
    struct Case {
        std::string script;
        int status;
    };
    for (const Case &c : {Case{"serve 300", 0}, Case{"error 1 File not found", 2}}) {
        SCOPED_TRACE(c.script);
        std::string remote = "rsp" + std::to_string(c.status);
        peer().script(remote, {c.script});
        // The two empty arguments turn "4242" into a requester id, which comes back as the message
        // type. The peer's error code 1 ends the program with status 2, and the message must carry
        // that same number.
        Outcome o = run_tftp({"-s", kPeerAddress, remote, dir_ + "/" + remote, "4242", "", ""});
        EXPECT_EQ(o.status, c.status) << o.err;
        auto messages = drain(queue);
        // Draining empties the queue, so each round sees just its own message, and a result sent
        // twice would show up here.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, 4242);
        EXPECT_EQ(messages[0].text, response(c.status));
    }
    // Also when the transfer never started.
    Outcome o = run_tftp({"-s", "no-such-host.invalid", "x", dir_ + "/x", "4243", "", ""});
    EXPECT_EQ(o.status, 17);
    auto messages = drain(queue);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, 4243);
    EXPECT_EQ(messages[0].text, response(17));
}

TEST_F(RequesterTest, NoResponseWithoutARequester) {
    int queue = make_queue();
    ASSERT_NE(queue, -1);
    peer().script("norsp", {"serve 10"});
    // Three ways to have no requester: the long form with id 0, a lone "5", which is a priority,
    // and nothing at all. The queue exists each time, so an empty one means that nothing was sent.
    for (std::vector<std::string> more : {std::vector<std::string>{"0", "", ""}, {"5"}, {}}) {
        SCOPED_TRACE(testing::PrintToString(more));
        std::vector<std::string> args{"-s", kPeerAddress, "norsp", dir_ + "/norsp"};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(run_tftp(args).status, 0);
        EXPECT_TRUE(drain(queue).empty());
    }
}

TEST_F(RequesterTest, MissingQueueIsLoggedAndTheStatusStays) {
    peer().script("noqueue", {"error 1 File not found"});
    // SetUp removed the queue and this test makes none. The failure to report must not replace the
    // transfer's own status, 2 for the peer's error code 1.
    Outcome o = run_tftp({"-s", kPeerAddress, "noqueue", dir_ + "/noqueue", "4242", "", ""});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(logged("No INETD_MESSAGE_QUE: status 2 not sent to requester 4242").size(), 1u);
}

}  // namespace
