// What the fetch daemon's tests share: the daemon started as init starts
// it, requests and replies as bytes at the offsets of the request record,
// the wireless network record written as the DHCP client leaves it, the
// transfer program at "/sbin/tftp", and a pair of scripted TFTP servers.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"
#include "testbed/lib/tftp_peer.h"

namespace fetchdtest {

using namespace std::chrono_literals;

inline constexpr const char kSocket[] = "/var/tmp/fetchdSock";
inline constexpr const char kPidFile[] = "/var/run/tftpd.pid";
inline constexpr const char kTftp[] = "/sbin/tftp";
inline constexpr size_t kRequestSize = 552;

// Offsets of the request record, written here from the protocol rather
// than taken from the daemon's header.
namespace at {
inline constexpr size_t type = 0, wantReply = 4, status = 8, useLoadServer = 12, serverIndex = 12,
                        secure = 16, priority = 20, serverAddr = 24, srcFile = 40, dstFile = 295;
}  // namespace at

// A request record as bytes.
struct Record {
    std::string bytes = std::string(kRequestSize, '\0');
    Record &i32(size_t offset, int32_t value);
    Record &text(size_t offset, const std::string &value);  // no NUL added past the value
    int32_t i32(size_t offset) const;
    std::string text(size_t offset, size_t width) const;  // up to the NUL or the width
};

Record file_request(const std::string &src, const std::string &dst, int wantReply = 1,
                    int secure = 0, int useLoadServer = 0, int priority = 0);
Record server_request(int index, int wantReply = 1);

// A requester's socket of its own, bound at a path of its own.
class Requester {
  public:
    Requester();
    ~Requester();
    Requester(const Requester &) = delete;
    Requester &operator=(const Requester &) = delete;

    const std::string &path() const { return path_; }
    bool send(const std::string &bytes) const;
    bool send(const Record &r) const { return send(r.bytes); }
    // The next datagram, or nothing within timeout.
    std::optional<std::string> receive(testbed::Duration timeout = 10000ms) const;
    std::optional<Record> reply(testbed::Duration timeout = 10000ms) const;

  private:
    std::string path_;
    int fd_ = -1;
};

// The daemon, running while the object lives (killed at the end when still
// running).
class Daemon {
  public:
    Daemon();  // starts it and waits until it told init that it is up
    pid_t pid() const { return child_.pid(); }
    bool running() { return child_.running(); }
    void signal(int sig) { child_.signal(sig); }
    int wait(testbed::Duration timeout = 10000ms) { return child_.wait(timeout); }
    // Stops it (SIGSTOP) and returns once the kernel shows it stopped: what
    // is sent to it meanwhile waits in its socket until resume().
    void hold();
    void resume() { child_.signal(SIGCONT); }

  private:
    testbed::Child child_;
};
std::string daemon_program();

// The wireless interface's network record, "/etc/dhcpc/tiwlan0.cfg",
// as the fields the server list is built from.
struct NetRecord {
    uint32_t statusBits = 0;
    std::string further1, further2, other, tftp1, tftp2;  // dotted addresses, "" for 0
    std::string name1, name2;
};
void write_record(const NetRecord &r);
void remove_record();

// The pair of scripted TFTP servers, 127.0.0.2 and 127.0.0.3.
inline constexpr const char kServerA[] = "127.0.0.2";
inline constexpr const char kServerB[] = "127.0.0.3";
testbed::TftpPeer &server_a();
testbed::TftpPeer &server_b();
// Sessions of the peer for file so far.
std::vector<testbed::TftpPeerRecord> sessions(const testbed::TftpPeer &peer,
                                              const std::string &file);

// The test's scratch folder; the transfer program at /sbin/tftp; the store
// with module 1 at LOG_DEBUG.
class FetchdTest : public ::testing::Test {
  protected:
    void SetUp() override;
    std::vector<testbed::LogEntry> logged(const std::string &needle);
    // The daemon's lines since the test began, in order.
    std::vector<std::string> daemon_lines(pid_t pid);
    std::string dir_;
    size_t log_mark_ = 0;
};

// The bytes the scripted servers serve for a file of size bytes.
std::string served(size_t size);

}  // namespace fetchdtest
