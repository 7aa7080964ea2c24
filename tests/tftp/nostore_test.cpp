// tftp on a handset whose configuration store does not exist (no
// configuration manager has run in this sandbox): no TOS byte, the syslog
// mask as it was, and the transfer itself unchanged.
#include <gtest/gtest.h>

#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;

TEST(NoStoreTest, TransferRunsWithoutTosAndWithEveryLogLine) {
    size_t mark = testbed::Syslog::mark();
    peer().script("nostore", {"serve 600"});
    std::string local = "/tmp/nostore";
    Tftp t({"-s", kPeerAddress, "nostore", local});
    pid_t pid = t.pid();
    Outcome o = t.finish();
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testbed::read_file(local), served(600));

    auto session = peer().session_for("nostore");
    ASSERT_TRUE(session);
    peer().wait_for("script-end", *session);
    for (const auto &p : peer().received(*session)) EXPECT_EQ(p.tos, 0);

    testbed::Syslog::sync();
    bool tos = false, debug = false;
    for (const auto &e : testbed::Syslog::since(mark)) {
        if (e.pid != pid) continue;
        tos |= e.text == "sockTos = 0x0 \n";
        debug |= e.text == "Sending ack for block number=2";
    }
    EXPECT_TRUE(tos);
    EXPECT_TRUE(debug);
}

}  // namespace
