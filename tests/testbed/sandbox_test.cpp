// The simulated handset itself: the world every integration test relies on.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "testbed/lib/testbed.h"

using testbed::Syslog;

TEST(Sandbox, InitStandinIsProcessOne) {
    std::string comm = testbed::read_file("/proc/1/comm");
    // The kernel ends the name with a newline and cuts it at 15 characters; "init-standin" has 12
    // and comes through whole.
    EXPECT_EQ(comm, "init-standin\n");
    utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_STREQ(u.nodename, "handset");
}

TEST(Sandbox, DevHasTheHandsetNodes) {
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(stat("/dev/console", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the console is a plain file a test can read";
    ASSERT_EQ(stat("/dev/mtdblock/0", &st), 0);
    ASSERT_EQ(stat("/dev/log", &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST(Sandbox, SyslogSinkRecordsPriorityTextAndSender) {
    // Taken before anything is logged: since(mark) leaves out what earlier tests sent, so the two
    // lines below come first.
    size_t mark = Syslog::mark();
    openlog("sandboxtest", LOG_PID, LOG_USER);
    syslog(LOG_ERR, "first line\n");
    syslog(LOG_DEBUG, "tab\there \\ and %d", 42);
    closelog();
    // syslog() returns when a message is sent, not when it is recorded, so sync has to come before
    // the entries are read.
    Syslog::sync();
    auto entries = Syslog::since(mark);
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "first line\n");
    // The priority holds facility and severity together: LOG_USER is 8 and LOG_ERR 3, which makes
    // 11. level() gives the severity alone.
    EXPECT_EQ(entries[0].priority, LOG_USER | LOG_ERR);
    EXPECT_EQ(entries[0].pid, getpid());
    EXPECT_EQ(entries[0].tag, "sandboxtest[" + std::to_string(getpid()) + "]");
    EXPECT_EQ(entries[1].text, "tab\there \\ and 42");
    EXPECT_EQ(entries[1].level(), LOG_DEBUG);
}

TEST(Sandbox, SystemVKeysStartUnused) {
    // The handset's configuration store key: nobody outside can have made it here.
    key_t key = ftok("/tmp", 'y');
    // Without IPC_CREAT shmget only finds a segment that exists, so a negative result means that
    // the key is unused.
    EXPECT_LT(shmget(key, 0, 0), 0);
}

TEST(Sandbox, WritesStayInside) {
    testbed::write_file("/etc/sandbox-probe", "x");
    EXPECT_TRUE(testbed::file_exists("/etc/sandbox-probe"));
    EXPECT_TRUE(testbed::file_exists("/var/tmp"));
    EXPECT_FALSE(testbed::file_exists("/var/tmp/evmgrque"));
}

TEST(Sandbox, RebootOnlyJournalsAndThePreservedLogsHaveTheirFolder) {
    // Whatever a test makes the handset do, the machine is never rebooted.
    char target[4096] = {};
    // readlink adds no terminating zero. The array starts as zeros and its last byte is held back,
    // so target is always a proper string.
    ASSERT_GT(readlink("/sbin/reboot", target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), testbed::program("program-recorder"));
    struct stat st;
    ASSERT_EQ(stat("/etc/preserve", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Sandbox, ChildProcessesReportTheirStatus) {
    auto ok = testbed::Child::fork([] { return 7; });
    EXPECT_EQ(ok.wait(), 7);
    auto sleeper = testbed::Child::spawn({"/bin/sleep", "30"});
    EXPECT_TRUE(sleeper.running());
    sleeper.signal(SIGTERM);
    // A child ended by a signal is reported as 128 plus its number, as a shell does: 143 for
    // SIGTERM, which is 15. An exit of its own gives the plain status, like the 7 above.
    EXPECT_EQ(sleeper.wait(), 128 + SIGTERM);
}
