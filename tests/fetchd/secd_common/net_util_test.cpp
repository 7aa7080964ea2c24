// The socket helpers on real descriptors, with their error lines, and the
// address helpers against the sandbox's own /etc/hosts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fetchd/secd_common/sec_net_util.h"
#include "fetchd/secd_common/sec_trace.h"
#include "testbed/lib/testbed.h"

namespace {

// Runs the socket helpers on a real datagram socket and the address helpers on names added to the
// hosts file. Each helper's result is compared together with the exact line it prints, which
// stdout_of catches while the call runs. The socket fixture opens a new descriptor for each test
// and puts the short line format back afterwards, because the format is state that outlives a
// test. The hosts entries are written once, before the first address test, and both address tests
// read them.
std::string stdout_of(const std::function<void()> &fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

class SocketHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        setProgName("tftpcl");
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        close(fd_);
        setTraceLongFormat(0);
    }
    int fd_ = -1;
};

TEST_F(SocketHelpers, SwitchBetweenBlockingAndNonBlocking) {
    EXPECT_EQ(isBlocking(fd_), 1);
    EXPECT_EQ(setNonBlocking(fd_), 0);
    EXPECT_EQ(isBlocking(fd_), 0);
    // Reads the flag straight from the kernel, so the helpers are not checked only against each
    // other.
    EXPECT_TRUE(fcntl(fd_, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(setNonBlocking(fd_), 0);  // again: no change
    EXPECT_EQ(setBlocking(fd_), 0);
    EXPECT_EQ(isBlocking(fd_), 1);
    EXPECT_FALSE(fcntl(fd_, F_GETFL) & O_NONBLOCK);
}

TEST_F(SocketHelpers, BadDescriptorsAreErrorLinesUnderTheHelpersName) {
    struct Case {
        std::function<int()> call;
        int result;
        std::string line;
    };
    // A descriptor nothing holds (capturing the output opens low ones).
    const int closed = 1000;
    // Makes sure the number really is unused; if it were open, the F_GETFL cases below would
    // succeed and print nothing.
    ASSERT_EQ(fcntl(closed, F_GETFD), -1);
    const std::vector<Case> cases = {
        {[] { return isBlocking(-1); }, 0, "tftpcl:EROR:isBlocking: invalid sock -1\n"},
        {[] { return setBlocking(-5); }, 1, "tftpcl:EROR:setBlocking: invalid sock -5\n"},
        {[] { return setNonBlocking(-2); }, 1, "tftpcl:EROR:setNonBlocking: invalid sock -2\n"},
        {[=] { return isBlocking(closed); }, 0,
         "tftpcl:EROR:isBlocking: fcntl() F_GETFL failed on sock " + std::to_string(closed) + "\n"},
        {[=] { return setNonBlocking(closed); }, 1,
         "tftpcl:EROR:setNonBlocking: fcntl() F_GETFL failed on sock " + std::to_string(closed) +
             "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // No case expects -1, so a call that never ran cannot pass.
        int result = -1;
        EXPECT_EQ(stdout_of([&] { result = c.call(); }), c.line);
        EXPECT_EQ(result, c.result);
    }
    // The long format names the layer's source file.
    setTraceLongFormat(1);
    std::string out = stdout_of([] { isBlocking(-1); });
    // Searching back from position 0 is a prefix test. The source line number after the bracket is
    // left out of the comparison, so it may change freely.
    EXPECT_EQ(out.rfind("tftpcl:EROR:secd_common/sec_net_util.c[", 0), 0u) << out;
    EXPECT_NE(out.find("]:isBlocking: invalid sock -1\n"), std::string::npos) << out;
}

class AddressHelpers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The sandbox's /etc is copy-on-write: these names exist only here.
        std::string hosts = testbed::read_file("/etc/hosts");
        // The names cover a leading digit, no letter at all, a plain name and one of 88
        // characters, longer than the 63 that come back.
        hosts +=
            "192.0.2.77 9-lives.example\n"
            "192.0.2.78 1234\n"
            "192.0.2.79 phone.example\n"
            "192.0.2.80 " +
            std::string(80, 'n') + ".example\n";
        testbed::write_file("/etc/hosts", hosts);
    }
};

TEST_F(AddressHelpers, NameToDottedText) {
    EXPECT_STREQ(hostToAddrText("phone.example"), "192.0.2.79");
    EXPECT_STREQ(hostToAddrText("192.0.2.5"), "192.0.2.5");
    EXPECT_STREQ(hostToAddrText("no-such-host.invalid"), "");
    EXPECT_STREQ(hostToAddrText(nullptr), "");
}

TEST_F(AddressHelpers, DottedTextToNameFromItsFirstLetter) {
    EXPECT_STREQ(addrToHostName("192.0.2.79"), "phone.example");
    // The text before the first letter is dropped: "9-lives.example" loses "9-".
    EXPECT_STREQ(addrToHostName("192.0.2.77"), "lives.example");
    // A name without any letter gives no name at all.
    EXPECT_STREQ(addrToHostName("192.0.2.78"), "");
    EXPECT_EQ(std::string(addrToHostName("192.0.2.80")), std::string(63, 'n'));
    EXPECT_STREQ(addrToHostName("192.0.2.99"), "");
    EXPECT_STREQ(addrToHostName("phone.example"), "");
    EXPECT_STREQ(addrToHostName(nullptr), "");
}

}  // namespace
