// tftp against Debian's tftpd-hpa (in.tftpd), the LAN's server, across the
// veth link behind tiwlan0.
#include <gtest/gtest.h>

#include <string>

#include "testbed/lib/network.h"
#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;

constexpr char kHandset[] = "192.0.2.100";

class TftpdTest : public TftpTest {
  protected:
    void SetUp() override {
        TftpTest::SetUp();
        lan_.assign(kHandset);
    }
    Outcome fetch(const std::string &remote, const std::string &local) {
        return run_tftp({"-s", testbed::kLan.server, remote, local});
    }
    testbed::Lan lan_;
};

TEST_F(TftpdTest, FileArrivesIntact) {
    // Every byte value, over many blocks and not a multiple of 512; and one
    // that is, ending with the empty block.
    for (size_t size : {70001u, 8192u}) {
        SCOPED_TRACE(size);
        std::string content;
        for (size_t i = 0; i < size; ++i) content += static_cast<char>((i * 7 + i / 256) & 0xff);
        lan_.tftp_put("firmware/image.bin", content);
        // The folder as destination takes the last part of the remote name.
        Outcome o = fetch("firmware/image.bin", dir_);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(testbed::read_file(dir_ + "/image.bin"), content);
    }
    bool seen = testbed::wait_until([&] {
        for (const auto &e : lan_.tftpd_log())
            if (e.text.find("RRQ from 192.0.2.100 filename firmware/image.bin") == 0) return true;
        return false;
    });
    EXPECT_TRUE(seen) << "the request did not come over tiwlan0";
}

TEST_F(TftpdTest, ServerErrorsAreTheirCodePlusOne) {
    lan_.tftp_put("secret.cfg", "not for you\n", testbed::Lan::Access::denied);
    struct Case {
        std::string remote;
        int status;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"missing.cfg", 2, "Error --> File not found \n"},
        {testbed::kTftpDeniedFile, 3, "Error --> File must have global read permissions \n"},
        {"secret.cfg", 3, "Error --> File must have global read permissions \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remote);
        std::string local = dir_ + "/" + c.remote;
        Outcome o = fetch(c.remote, local);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.printed), std::string::npos) << o.err;
        EXPECT_FALSE(testbed::file_exists(local));
    }
}

}  // namespace
