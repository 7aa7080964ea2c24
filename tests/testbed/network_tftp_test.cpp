// The LAN's TFTP server (tftpd-hpa), fetched from over tiwlan0 with the
// tftp-hpa client.
#include <gtest/gtest.h>

#include <string>

#include "testbed/lib/network.h"

namespace {

constexpr char kHandset[] = "192.0.2.100";

// tftp-hpa reports a server's error on its output and still exits with 0,
// leaving an empty local file: the output is what tells.
testbed::CommandResult fetch(const std::string &remote, const std::string &local) {
    return testbed::run_command(
        {"tftp", "-m", "binary", testbed::kLan.server, "-c", "get", remote, local});
}

class LanTftp : public testing::Test {
  protected:
    void SetUp() override { lan.assign(kHandset); }
    testbed::Lan lan;
};

TEST_F(LanTftp, FileArrivesIntactOverTiwlan0) {
    // Every byte value, over many blocks and not a multiple of 512.
    std::string content;
    for (int i = 0; i < 70001; ++i) content += static_cast<char>((i * 7 + i / 256) & 0xff);
    EXPECT_EQ(lan.tftp_put("firmware/image.bin", content), "/srv/tftp/firmware/image.bin");

    auto r = fetch("firmware/image.bin", "/tmp/image.bin");
    ASSERT_TRUE(r.ok()) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_EQ(testbed::read_file("/tmp/image.bin"), content);

    // The request came from the handset's address on tiwlan0.
    bool seen = testbed::wait_until([&] {
        for (const auto &e : lan.tftpd_log())
            if (e.text.find("RRQ from 192.0.2.100 filename firmware/image.bin") == 0) return true;
        return false;
    });
    EXPECT_TRUE(seen);
}

TEST_F(LanTftp, MissingFileIsNotFound) {
    auto r = fetch("missing.cfg", "/tmp/missing.cfg");
    EXPECT_NE(r.output.find("Error code 1: File not found"), std::string::npos) << r.output;
}

TEST_F(LanTftp, DeniedFilesAreAnAccessViolation) {
    lan.tftp_put("secret.cfg", "not for you\n", testbed::Lan::Access::denied);
    for (const char *name : {testbed::kTftpDeniedFile, "secret.cfg"}) {
        auto r = fetch(name, "/tmp/denied");
        EXPECT_NE(r.output.find("Error code 2: "), std::string::npos) << name << ": " << r.output;
        EXPECT_EQ(testbed::read_file("/tmp/denied"), "") << name;
    }
}

TEST_F(LanTftp, ServerAnswersOnlyOnItsLink) {
    // The TFTP server is the LAN's: without the handset's address on
    // tiwlan0 there is no route to it at all.
    testbed::run_command({"ip", "addr", "flush", "dev", "tiwlan0"});
    lan.tftp_put("a.txt", "a");
    auto r = fetch("a.txt", "/tmp/a.txt");
    EXPECT_NE(r.output.find("Network is unreachable"), std::string::npos) << r.output;
}

}  // namespace
