// The command channel to the Java VM against the VM stand-in: the bytes of
// each connection, the pause before it, and what happens when no VM listens.
#include <gtest/gtest.h>
#include <syslog.h>
#include <time.h>

#include <string>

#include "lib4619/java/jvm_commands.h"
#include "testbed/lib/jvm_standin.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

namespace {

using testbed::JvmJournal;
using testbed::Syslog;

double monotonic_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A command as the VM receives it: the text, then zero bytes up to 256.
std::string padded(const std::string &text) {
    return text + std::string(256 - text.size(), '\0');
}

TEST(JvmChannel, ACommandIsOneConnectionOfTheWholeBufferAfterThePause) {
    testbed::JvmStandin vm;
    size_t mark = JvmJournal::mark();
    size_t log = Syslog::mark();
    double before = monotonic_seconds();
    EXPECT_EQ(JwcNotifyConfigChange(), 0);
    ASSERT_TRUE(JvmJournal::wait_for(mark, "command"));

    auto commands = JvmJournal::since(mark, "command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].bytes(), padded("config|"));
    EXPECT_GE(commands[0].accepted() - before, 0.050) << "the pause comes before the connection";
    EXPECT_EQ(logged_count(log, "JwcGuiSendCmdToJVM(config|):256", LOG_DEBUG), 1u);
    EXPECT_EQ(logged_count(log, "LOGINFO - LIBJWC - JwcGuiSendCmdToJVM(config|):sent 256 bytes",
                           LOG_INFO),
              1u);

    // The caller's length is what goes out, NULs and all.
    mark = JvmJournal::mark();
    EXPECT_EQ(JwcGuiSendCmdToJVM("ab\0cd", 5), 0);
    ASSERT_TRUE(JvmJournal::wait_for(mark, "command"));
    EXPECT_EQ(JvmJournal::since(mark, "command")[0].bytes(), std::string("ab\0cd", 5));
}

TEST(JvmChannel, AVmThatDoesNotListenLosesTheCommandOnce) {
    size_t log = Syslog::mark();
    double before = monotonic_seconds();
    EXPECT_EQ(JwcNotifyConfigChange(), -1);
    EXPECT_GE(monotonic_seconds() - before, 0.050) << "the pause is taken all the same";
    EXPECT_EQ(logged_count(log, "JwcGuiSendCmdToJVM():connect():Connection refused", LOG_ERR), 1u)
        << "one attempt, no retry";
    EXPECT_EQ(logged_count(log, "JwcGuiSendCmdToJVM(config|):256", LOG_DEBUG), 1u);
}

}  // namespace
