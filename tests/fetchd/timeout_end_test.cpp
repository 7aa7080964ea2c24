// A request whose only usable server times out (24 s): it ends with 11,
// the other server is never tried, every mark is cleared and the GUI's
// status log says "TFTP Timeout".
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/fetchd/peers.h"

namespace {

using namespace fetchdtest;

class TimeoutTest : public FetchdTest {};

TEST_F(TimeoutTest, TheLastServerTimesOut) {
    secd().command("reset");
    trust(kSecure, kNotFound);
    gui();
    unlink("/var/tmp/StatusMsg");
    write_record({.tftp1 = kServerA, .tftp2 = kServerB});
    server_a().script("e.bin.sgn", {"silent"});
    server_b().script("e.bin.sgn", {"serve 100"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("e.bin", dir_ + "/e.bin", 1, 1)));
    auto reply = r.reply(60000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), 11);
    EXPECT_TRUE(sessions(server_b(), "e.bin.sgn").empty());
    EXPECT_NE(testbed::read_file("/var/tmp/StatusMsg").find("TFTP Timeout"), std::string::npos);

    // No mark is left: the next request asks slot 0 again.
    server_a().script("e2.bin", {"serve 100"});
    trust(kNonSecure, kNonSecure);
    ASSERT_TRUE(r.send(file_request("e2.bin", dir_ + "/e2.bin")));
    reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), 0);
    EXPECT_EQ(sessions(server_a(), "e2.bin").size(), 1u);
}

}  // namespace
