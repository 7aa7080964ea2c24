// The requester routine that programs compile in: the datagram it sends,
// what it makes of each reply, its log lines, its socket path, and calls
// from two threads. First against a socket of the test's own in the
// daemon's place, then against the daemon.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fetchd/requester/fetch_request.h"
#include "tests/fetchd/fetchd_test.h"

namespace {

using namespace fetchdtest;

// A socket bound at the daemon's path, standing in for it.
class FakeDaemon {
  public:
    // A path left by an earlier socket would make bind() fail with the address in use, so it is
    // removed first. The destructor removes it again, leaving it free for a test that starts the
    // real daemon.
    FakeDaemon() {
        unlink(kSocket);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, kSocket, sizeof kSocket);
        if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind the daemon's path");
    }
    ~FakeDaemon() {
        close(fd_);
        unlink(kSocket);
    }
    // The next request and its sender's path; empty when none came.
    std::string receive(std::string &from, testbed::Duration timeout = 5000ms) {
        // poll() bounds the wait, so a request that never comes gives an empty string instead of a
        // hang. Tests use this both ways: empty is a failure where a request is due and the
        // expected result where none may be sent.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return "";
        std::string buf(1024, '\0');
        sockaddr_un addr{};
        socklen_t len = sizeof addr;
        ssize_t n =
            recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&addr), &len);
        if (n < 0) return "";
        // Kept for answer(), which has no address argument. A timed-out call returns before this
        // point and leaves the earlier sender in place.
        from_ = addr;
        from_len_ = len;
        from = addr.sun_path;
        buf.resize(static_cast<size_t>(n));
        return buf;
    }
    // Goes to the sender of the latest datagram received, so each request must be answered before
    // the next one is taken. The sender's socket must still be bound.
    void answer(const Record &r) {
        sendto(fd_, r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr *>(&from_),
               from_len_);
    }

  private:
    int fd_ = -1;
    sockaddr_un from_{};
    socklen_t from_len_ = 0;
};

class RequesterTest : public FetchdTest {};

// A call in a child of its own: {result, *status} as its exit status.
struct Outcome {
    int result, status;
};
// The call gets a process of its own because the requester's socket path is made from its pid, and
// because the test must stay free to play the daemon while the call blocks.
testbed::Child call_in_child(std::function<int(int *)> call) {
    return testbed::Child::fork([call] {
        // A starting value that no reply here carries. Every negative status is packed as 127, so
        // an untouched -7 and a stored -1 both come out of decode() as -1.
        int status = -7;
        int result = call(&status);
        // Two small numbers in one byte: result 0 or -1, status -1..23 or big.
        return (result == 0 ? 0 : 128) | (status < 0 ? 127 : (status > 100 ? 126 : status));
    });
}
// Undoes the packing: exit 3 is {0, 3}, exit 255 is {-1, -1}, and exit 126 is {0, 999}, where 999
// stands for any status above 100.
Outcome decode(int exit) {
    int status = exit & 127;
    return {exit & 128 ? -1 : 0, status == 127 ? -1 : (status == 126 ? 999 : status)};
}

TEST_F(RequesterTest, TheDatagramItSends) {
    FakeDaemon daemon;
    auto child = call_in_child([](int *st) {
        return GetFileUsingTFTPWithPriority("a.cfg", "/tmp/a.cfg", 1, 2, 1, 7, st);
    });
    std::string from;
    Record got;
    got.bytes = daemon.receive(from);
    ASSERT_EQ(got.bytes.size(), kRequestSize);
    EXPECT_EQ(from, "/usr/tmp/" + std::to_string(child.pid()));
    EXPECT_EQ(got.i32(at::type), 1);
    EXPECT_EQ(got.i32(at::wantReply), 1);
    EXPECT_EQ(got.i32(at::status), 0);
    EXPECT_EQ(got.i32(at::useLoadServer), 1);
    EXPECT_EQ(got.i32(at::secure), 2);
    EXPECT_EQ(got.i32(at::priority), 7);
    EXPECT_EQ(got.text(at::serverAddr, 16), "");
    // The whole field is compared, padding included: 5 + 250 = 255 bytes here and 10 + 247 = 257
    // below. Stray bytes after a name would fail the test.
    EXPECT_EQ(got.bytes.substr(at::srcFile, 255), "a.cfg" + std::string(250, '\0'));
    EXPECT_EQ(got.bytes.substr(at::dstFile, 257), "/tmp/a.cfg" + std::string(247, '\0'));
    // The reply is the request sent back with its status set. The child is blocked until it
    // arrives, so answer() has to come before wait().
    Record reply = got;
    reply.i32(at::status, 0);
    daemon.answer(reply);
    auto o = decode(child.wait());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(testbed::file_exists(from));
    EXPECT_EQ(logged("GetFileUsingTFTPWithPriority(file=a.cfg)").size(), 1u);
}

// This variant takes no priority argument: the nice value the child gives itself must turn up in
// the record. Setting it in the child leaves the test process's own priority alone.
TEST_F(RequesterTest, OwnPriorityAndNoWait) {
    FakeDaemon daemon;
    auto child = call_in_child([](int *st) {
        setpriority(PRIO_PROCESS, 0, 5);
        return GetFileUsingTFTP("b.cfg", "/tmp/b.cfg", 0, 0, 0, st);
    });
    std::string from;
    Record got;
    got.bytes = daemon.receive(from);
    ASSERT_EQ(got.bytes.size(), kRequestSize);
    EXPECT_EQ(got.i32(at::wantReply), 0);
    EXPECT_EQ(got.i32(at::priority), 5);
    // Returns as soon as it sent, its socket gone, *status untouched by a reply.
    auto o = decode(child.wait());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, -1);
    EXPECT_FALSE(testbed::file_exists(from));
}

TEST_F(RequesterTest, EachReplyStatus) {
    struct Case {
        int reply;
        int result, status;
        std::string line;  // the routine's line at its level, "" for none
        int level;
    };
    // 256 + 13 shows that the status is not cut to a byte: 269 is packed as 126 and decoded as
    // 999, while a cut one would come out as 13. Status 100 is the one reply that makes the call
    // itself fail.
    std::vector<Case> cases = {
        {0, 0, 0, "", 0},
        {3, 0, 3, "downloading c.cfg failed: Access violation[3]", LOG_ERR},
        {23, 0, 23,
         "downloading c.cfg failed: DNS Server Name is provided: Either failed to resolve the "
         "name or the Server is down[23]",
         LOG_ERR},
        {24, 0, 24, "", 0},
        {256 + 13, 0, 999, "", 0},
        {100, -1, -1, "GetFileUsingTFTPWithPriority(): tftpd exited, closing the channel",
         LOG_CRIT},
    };
    FakeDaemon daemon;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        size_t mark = testbed::Syslog::mark();
        auto child = call_in_child([](int *st) {
            return GetFileUsingTFTPWithPriority("c.cfg", "/tmp/c", 1, 0, 0, 0, st);
        });
        std::string from;
        Record got;
        got.bytes = daemon.receive(from);
        ASSERT_FALSE(got.bytes.empty());
        got.i32(at::status, c.reply);
        daemon.answer(got);
        pid_t pid = child.pid();
        auto o = decode(child.wait());
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.status, c.status);
        testbed::Syslog::sync();
        std::vector<testbed::LogEntry> lines;
        // Filtered by pid because other processes may log too. Debug lines are left out, so the
        // count below covers just what the routine says about the outcome.
        for (auto &e : testbed::Syslog::since(mark))
            if (e.pid == pid && e.level() != LOG_DEBUG) lines.push_back(e);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.line);
            EXPECT_EQ(lines[0].level(), c.level);
        }
    }
}

// With nothing bound at the daemon's path the call must fail at once even though it wants a reply,
// and still remove its own socket.
TEST_F(RequesterTest, NoDaemon) {
    unlink(kSocket);
    auto child = call_in_child(
        [](int *st) { return GetFileUsingTFTPWithPriority("d.cfg", "/tmp/d", 1, 0, 0, 0, st); });
    std::string own_path = "/usr/tmp/" + std::to_string(child.pid());
    auto o = decode(child.wait());
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.status, -1);
    EXPECT_FALSE(testbed::file_exists(own_path));
}

// Names longer than their fields are refused, not sent cut.
TEST_F(RequesterTest, NamesLongerThanTheirFields) {
    FakeDaemon daemon;
    struct Case {
        std::string src, dst;
        bool sent;
    };
    // The limits, counting the NUL: 254 + 1 fills the 255-byte srcFile and 256 + 1 the 257-byte
    // dstFile. The other two cases are one character over, each in one field.
    for (const Case &c :
         {Case{std::string(254, 's'), std::string(256, 'd'), true},
          Case{std::string(255, 's'), "/tmp/x", false}, Case{"x", std::string(257, 'd'), false}}) {
        // The sums 510, 261 and 258 differ, so the trace tells the cases apart.
        SCOPED_TRACE(c.src.size() + c.dst.size());
        auto child = call_in_child([&c](int *st) {
            return GetFileUsingTFTPWithPriority(c.src.c_str(), c.dst.c_str(), 0, 0, 0, 0, st);
        });
        // The child can be waited for first because it asks for no reply. Its datagram stays
        // queued in the daemon's socket after it has exited, and a refused call needs only a short
        // look.
        auto o = decode(child.wait());
        EXPECT_EQ(o.result, c.sent ? 0 : -1);
        std::string from;
        Record got;
        got.bytes = daemon.receive(from, c.sent ? 5000ms : 200ms);
        EXPECT_EQ(got.bytes.empty(), !c.sent);
        if (c.sent) {
            EXPECT_EQ(got.text(at::srcFile, 255), c.src);
            EXPECT_EQ(got.text(at::dstFile, 257), c.dst);
        }
    }
    EXPECT_EQ(logged("GetFileUsingTFTPWithPriority(): file name does not fit the request").size(),
              2u);
}

// Both threads would bind the same path: the second waits for the first's
// reply before it sends.
TEST_F(RequesterTest, TwoThreadsTakeTurns) {
    FakeDaemon daemon;
    // One child with two threads, so both share a pid and therefore a socket path. It exits with 0
    // only if each call stored the status 4 from its reply.
    auto child = testbed::Child::fork([] {
        int s1 = -7, s2 = -7;
        std::thread t1([&] { GetFileUsingTFTPWithPriority("one", "/tmp/one", 1, 0, 0, 0, &s1); });
        std::thread t2([&] { GetFileUsingTFTPWithPriority("two", "/tmp/two", 1, 0, 0, 0, &s2); });
        t1.join();
        t2.join();
        return s1 == 4 && s2 == 4 ? 0 : 1;
    });
    std::string from;
    Record first;
    first.bytes = daemon.receive(from);
    ASSERT_FALSE(first.bytes.empty());
    std::string from2;
    // Half a second of silence while the first request is unanswered shows the second thread being
    // held back.
    EXPECT_TRUE(daemon.receive(from2, 500ms).empty());
    first.i32(at::status, 4);
    daemon.answer(first);
    Record second;
    second.bytes = daemon.receive(from2);
    ASSERT_FALSE(second.bytes.empty());
    // Either thread may win, so the names are only required to differ.
    EXPECT_NE(first.text(at::srcFile, 255), second.text(at::srcFile, 255));
    EXPECT_EQ(from, from2);
    second.i32(at::status, 4);
    daemon.answer(second);
    EXPECT_EQ(child.wait(), 0);
}

// An empty record leaves the daemon no server to ask, so it answers 18 without any transfer. The
// two log checks cover both ends: the requester's text for 18, and the daemon's line naming the
// requester's socket path.
TEST_F(RequesterTest, AgainstTheDaemon) {
    write_record({});
    Daemon fetchd;
    auto child = call_in_child(
        [](int *st) { return GetFileUsingTFTPWithPriority("e.cfg", "/tmp/e", 1, 0, 0, 0, st); });
    std::string pidtext = std::to_string(child.pid());
    auto o = decode(child.wait());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, 18);
    EXPECT_EQ(logged("downloading e.cfg failed: None of our TFTP servers were found in the CTL "
                     "list[18]")
                  .size(),
              1u);
    EXPECT_EQ(logged("tftp request rcv'd from /usr/tmp/" + pidtext + ", srcFile = e.cfg").size(),
              1u);
}

}  // namespace
