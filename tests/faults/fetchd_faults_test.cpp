// The fetch daemon in the middle of a fetch when one of its peers goes or
// its disk fills: the security daemon killed while the file comes, the
// transfer program killed, no room left under the fetched file. Each time
// the requester hears what happened, what a transfer leaves is never taken
// for a whole file (it writes over the file in place and removes it when it
// fails; one killed leaves the start it wrote), and the daemon serves the
// next request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "testbed/lib/gui_standin.h"
#include "testbed/lib/secd_standin.h"
#include "tests/faults/small_fs.h"
#include "tests/fetchd/fetchd_test.h"

namespace {

using namespace fetchdtest;
using faults::SmallFs;

constexpr int kSecure = 9, kNonSecure = 10;
constexpr int kVerifyBase = 256;
constexpr int kLocalFailure = 1;  // the client's answer when the daemon cannot be reached
constexpr int kKilled = 12, kWriteFailed = 15;

// Block 1, then a pause long enough to do something to a peer, then the rest.
const std::vector<std::string> kSlowServe = {"data 1 512", "await-ack 1", "wait 1500",
                                             "serve 2000 2"};

class FetchdFaults : public FetchdTest {
  protected:
    void SetUp() override {
        FetchdTest::SetUp();
        secd_.emplace();
        trust(kNonSecure);
        static testbed::GuiStandin gui(
            {.phrases = {{713, "TFTP Not Authorized: %s"}, {419, "TFTP Timeout"}}});
        write_record({.tftp1 = kServerA});
    }
    void trust(int how) {
        secd_->command(std::string("server ") + kServerA + " " + std::to_string(how));
    }
    // The transfer program's pid once its session with the server began.
    pid_t transfer_started(const std::string &file) {
        if (!testbed::wait_until([&] { return !sessions(server_a(), file).empty(); })) return 0;
        pid_t tftp = 0;
        for (const auto &e : logged("process priority=")) tftp = e.pid;
        return tftp;
    }
    // The daemon still serves: a plain file fetched whole.
    void expect_served(Daemon &fetchd, Requester &r) {
        server_a().script("next.bin", {"serve 700"});
        ASSERT_TRUE(r.send(file_request("next.bin", dir_ + "/next.bin")));
        auto reply = r.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->i32(at::status), 0);
        EXPECT_EQ(testbed::read_file(dir_ + "/next.bin"), served(700));
        EXPECT_TRUE(fetchd.running());
    }
    std::optional<testbed::SecdStandin> secd_;
};

TEST_F(FetchdFaults, SecurityDaemonKilledWhileTheSignedFileComes) {
    trust(kSecure);
    server_a().script("f.bin.sgn", kSlowServe);
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("f.bin", dir_ + "/f.bin", 1, 1)));
    ASSERT_GT(transfer_started("f.bin.sgn"), 0);
    secd_->stop();

    // The file came, but nobody could say it is genuine: the requester
    // hears that the verification failed, not that all went well.
    auto reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), kVerifyBase + kLocalFailure);
    EXPECT_EQ(reply->text(at::srcFile, 255), "f.bin.sgn");

    // A security daemon that comes back verifies the next one.
    secd_.emplace();
    trust(kSecure);
    server_a().script("g.bin.sgn", {"serve 900"});
    ASSERT_TRUE(r.send(file_request("g.bin", dir_ + "/g.bin", 1, 1)));
    reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), 0);
    EXPECT_EQ(testbed::read_file(dir_ + "/g.bin"), served(900));
    expect_served(fetchd, r);
}

TEST_F(FetchdFaults, TransferProgramKilledLeavesNoHalfFile) {
    const std::string local = dir_ + "/kept.cnf";
    server_a().script("kept.cnf", kSlowServe);
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("kept.cnf", local)));
    pid_t tftp = transfer_started("kept.cnf");
    ASSERT_GT(tftp, 0);
    ASSERT_EQ(kill(tftp, SIGKILL), 0);

    auto reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), kKilled) << "the requester knows the file is not whole";
    // A program killed cannot remove what it wrote: what stays is the
    // start of the file, never anything else.
    std::string left = testbed::read_file(local);
    EXPECT_EQ(left, served(2000).substr(0, left.size()));
    EXPECT_LT(left.size(), 2000u);
    expect_served(fetchd, r);
}

TEST_F(FetchdFaults, NoRoomUnderTheFetchedFile) {
    SmallFs small("/var/tmp/fetched-full", "64k");
    const std::string local = "/var/tmp/fetched-full/big.cnf";
    testbed::write_file(local, "the configuration before");
    small.fill();
    server_a().script("big.cnf", {"serve 200000"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("big.cnf", local)));
    auto reply = r.reply(20000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), kWriteFailed);
    EXPECT_EQ(small.listing(), "") << "no part of the fetch stays";

    // With room again the same request is served.
    small.free_up();
    server_a().script("big.cnf", {"serve 20000"});
    ASSERT_TRUE(r.send(file_request("big.cnf", local)));
    reply = r.reply(20000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), 0);
    EXPECT_EQ(testbed::read_file(local), served(20000));
    expect_served(fetchd, r);
}

}  // namespace
