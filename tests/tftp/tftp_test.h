// What the transfer program's tests share: running "/sbin/tftp" (the built
// program, put where linkd and fetchd start it) with its output captured,
// the scripted TFTP peer on 127.0.0.1, the configuration store with module
// 1's trace level at LOG_DEBUG, and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"
#include "testbed/lib/tftp_peer.h"

namespace tftptest {

using namespace std::chrono_literals;

inline constexpr const char *kTftp = "/sbin/tftp";
inline constexpr const char *kPeerAddress = "127.0.0.1";

struct Outcome {
    int status = -1;  // exit status, 128 + signal, or -1 when it did not end in time
    std::string out;  // standard output
    std::string err;  // standard error
};

// One run of /sbin/tftp; killed when it goes unfinished.
class Tftp {
  public:
    // args follow argv[0]; in_child runs in the child just before the exec.
    explicit Tftp(const std::vector<std::string> &args, const std::function<void()> &in_child = {});
    Outcome finish(testbed::Duration timeout = 40000ms);
    pid_t pid() const { return child_.pid(); }

  private:
    testbed::Child child_;
    std::string out_, err_;
};

Outcome run_tftp(const std::vector<std::string> &args, const std::function<void()> &in_child = {},
                 testbed::Duration timeout = 40000ms);

// The peer every test of the binary shares.
testbed::TftpPeer &peer();

// The bytes a served file of size bytes holds.
std::string served(size_t size);

// An empty folder of its own for the running test.
std::string scratch_dir();

// A test against the store's handset image with module 1 at LOG_DEBUG.
class TftpTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // Lines since the test began whose text contains needle.
    std::vector<testbed::LogEntry> logged(const std::string &needle);
    // Every line since the test began from process pid, sync markers left out.
    std::vector<testbed::LogEntry> lines_of(pid_t pid);

    std::string dir_;
    size_t log_mark_ = 0;
};

}  // namespace tftptest
