// What tftp takes from the configuration store: the TOS byte of its socket
// (the DSCP value for phone configuration) and the trace level of module 1,
// applied before its own line about it.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "tests/lib4619/config/standin.h"
#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;

class SettingsTest : public TftpTest {};

TEST_F(SettingsTest, TosByteComesFromThePhoneConfigurationDscp) {
    cfgtest::standin().set("zelp 980 i32 184");
    peer().script("tos", {"serve 600"});
    Outcome o = run_tftp({"-s", kPeerAddress, "tos", dir_ + "/tos"});
    ASSERT_EQ(o.status, 0) << o.err;
    auto session = peer().session_for("tos");
    ASSERT_TRUE(session);
    peer().wait_for("script-end", *session);
    auto packets = peer().received(*session);
    ASSERT_EQ(packets.size(), 3u);  // RRQ, ACK 1, ACK 2
    for (const auto &p : packets) EXPECT_EQ(p.tos, 0xb8);
    auto lines = logged("sockTos = 0xb8 \n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level(), LOG_INFO);
}

TEST_F(SettingsTest, TraceLevelOfModuleOneFiltersTheLog) {
    struct Case {
        int level;
        bool info, debug;
    };
    // A write to /dev/full: an error line (LOG_ERR), a block received
    // (LOG_INFO), an ACK sent (LOG_DEBUG).
    for (const Case &c : {Case{3, false, false}, Case{6, true, false}, Case{7, true, true}}) {
        SCOPED_TRACE(c.level);
        cfgtest::standin().set("syslog 4 u16 " + std::to_string(c.level));
        std::string remote = "level" + std::to_string(c.level);
        peer().script(remote, {"data 1 100"});
        log_mark_ = testbed::Syslog::mark();
        Tftp t({"-s", kPeerAddress, remote, "/dev/full"});
        pid_t pid = t.pid();
        ASSERT_EQ(t.finish().status, 15);
        bool error = false, info = false, debug = false, applied = false;
        for (const auto &e : lines_of(pid)) {
            error |= e.text == "write(): failed: No space left on device";
            info |= e.text == "Received Data Block Number=1";
            debug |= e.text == "Sending ack for block number=1";
            // The mask is set first: the line shows only at LOG_DEBUG.
            applied |= e.text == "Setting my trace level to " + std::to_string(c.level) + "\n";
        }
        EXPECT_TRUE(error);
        EXPECT_EQ(info, c.info);
        EXPECT_EQ(debug, c.debug);
        EXPECT_EQ(applied, c.debug);
    }
}

}  // namespace
