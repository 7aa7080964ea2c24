// The daemon's life: start-up in its order (pid file, socket, SIGCONT to
// init), the statuses it ends with when start-up fails, its signals, and
// the exit notice to the requester of the last request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "testbed/lib/init_peer.h"
#include "tests/fetchd/fetchd_test.h"
#include "tests/lib4619/config/standin.h"

namespace {

using namespace fetchdtest;

class StartupTest : public FetchdTest {};

size_t index_of(const std::vector<std::string> &lines, const std::string &prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
}

TEST_F(StartupTest, ComesUpInOrderAndTellsInit) {
    size_t init_mark = testbed::InitJournal::mark();
    unlink(kPidFile);
    Daemon fetchd;
    EXPECT_EQ(testbed::read_file(kPidFile), std::to_string(fetchd.pid()));

    struct stat st {};
    ASSERT_EQ(stat(kSocket, &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_TRUE(testbed::file_exists("/tmp/secClnt_tftpcl"));

    ASSERT_TRUE(testbed::wait_until([&] {
        return !testbed::InitJournal::signals_since(init_mark, SIGCONT, fetchd.pid()).empty();
    }));
    auto lines = daemon_lines(fetchd.pid());
    size_t pid_line = index_of(lines, "pid = " + std::to_string(fetchd.pid()) + " \n");
    size_t up_line = index_of(lines, "successfully came up. Informing init to continue");
    EXPECT_LT(pid_line, up_line);
    EXPECT_LT(up_line, lines.size());
    EXPECT_EQ(logged("Setting my trace level to 7\n").size(), 1u);
}

TEST_F(StartupTest, StartUpFailuresAndTheirStatuses) {
    // The socket path is a folder with something in it: neither removed
    // nor bound over.
    unlink(kSocket);
    ASSERT_EQ(mkdir(kSocket, 0755), 0);
    testbed::write_file(std::string(kSocket) + "/x", "");
    auto bound = testbed::Child::spawn({daemon_program()});
    EXPECT_EQ(bound.wait(), EADDRINUSE);
    unlink((std::string(kSocket) + "/x").c_str());
    rmdir(kSocket);

    // No descriptor left for the request socket: the logging socket and the
    // signal pipe take the last ones.
    auto no_socket = testbed::Child::fork([] {
        std::string options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (options + ":detect_leaks=0").c_str(), 1);
        close_range(3, ~0u, 0);
        rlimit six{6, 6};
        setrlimit(RLIMIT_NOFILE, &six);
        std::string program = daemon_program();
        execl(program.c_str(), program.c_str(), nullptr);
        return 127;
    });
    EXPECT_EQ(no_socket.wait(), 2);

    // No pid file folder: the daemon says so and goes on.
    ASSERT_EQ(rename("/var/run", "/var/run.away"), 0);
    {
        Daemon without_pid_file;
        EXPECT_TRUE(without_pid_file.running());
    }
    rename("/var/run.away", "/var/run");
}

TEST_F(StartupTest, ExitNoticeOnSigtermWhenTheLastRequestWaited) {
    write_record({});
    struct Case {
        std::string what;
        int wantReply;  // -1: no request at all
        bool notice;
    };
    for (const Case &c : {Case{"no request yet", -1, false}, Case{"last request waited", 1, true},
                          Case{"last request did not wait", 0, false}}) {
        SCOPED_TRACE(c.what);
        Daemon fetchd;
        Requester r;
        if (c.wantReply >= 0) {
            ASSERT_TRUE(r.send(file_request("a.cfg", dir_ + "/a.cfg", c.wantReply)));
            if (c.wantReply) {
                ASSERT_TRUE(r.reply());
            }
            ASSERT_TRUE(testbed::Syslog::wait_for(log_mark_, "TFTP servers not found in CTL"));
        }
        fetchd.signal(SIGTERM);
        EXPECT_EQ(fetchd.wait(), 0);
        auto notice = r.reply(c.notice ? 5000ms : 300ms);
        ASSERT_EQ(notice.has_value(), c.notice);
        if (notice) {
            Record expected;
            expected.i32(at::status, 100);
            EXPECT_EQ(notice->bytes, expected.bytes);
        }
        EXPECT_EQ(logged("SIGTERM received...fetchd is exiting 5 \n").size(), 1u);
        log_mark_ = testbed::Syslog::mark();
    }
}

TEST_F(StartupTest, SighupSigusr2AndSigipcfgLeaveTheDaemonServing) {
    write_record({.tftp1 = "192.0.2.5"});
    Daemon fetchd;
    Requester r;
    fetchd.signal(SIGUSR2);
    fetchd.signal(28);
    ASSERT_TRUE(testbed::Syslog::wait_for(log_mark_, "SIGIPCFG received... \n"));

    // Level 3 of module 1: LOG_ERR and above only.
    cfgtest::standin().set("syslog 4 u16 3");
    fetchd.signal(SIGHUP);
    ASSERT_TRUE(r.send(server_request(5)));  // logs at LOG_ERR, LOG_INFO and LOG_NOTICE
    ASSERT_TRUE(r.reply());
    EXPECT_TRUE(fetchd.running());
    testbed::Syslog::sync();
    auto lines = daemon_lines(fetchd.pid());
    EXPECT_EQ(index_of(lines, "request server 5 ---> 0.0.0.0 \n"), lines.size());
    EXPECT_LT(index_of(lines, "request server 5: the list has slots 0 and 1 only \n"),
              lines.size());
    // The mask is set before the line, so the new level hides it.
    EXPECT_EQ(logged("Setting my trace level to 3\n").size(), 0u);
}

// Without its network record the daemon cannot build a list: it answers
// from the list it had and ends 15 seconds later.
TEST_F(StartupTest, NoNetworkRecordEndsTheDaemon) {
    write_record({.tftp1 = "192.0.2.5"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(server_request(0)));
    ASSERT_TRUE(r.reply());
    remove_record();
    ASSERT_TRUE(r.send(server_request(0)));
    auto reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text(at::serverAddr, 16), "192.0.2.5");
    EXPECT_EQ(fetchd.wait(20000ms), 128 + SIGALRM);
}

}  // namespace
