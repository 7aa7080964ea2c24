// Test side of the scripted TFTP peer (testbed/peers/tftp): starting it,
// giving it a script per requested file, and reading back every packet it
// received in a session.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// A datagram the peer received.
struct TftpPacket {
    std::string sock;  // "listen" (port 69), "main" (the transfer ID), "other", an address
    std::string from;  // "127.0.0.1:40000"
    double t = 0;      // monotonic seconds
    int tos = 0;       // the IP TOS byte it carried
    std::string bytes;
    uint16_t opcode() const;
    uint16_t block() const;  // block or error code; 0 when the packet is shorter
};

// The packets tftp sends, byte for byte, to compare with what the peer got.
std::string tftp_rrq(const std::string &file);
std::string tftp_ack(uint16_t block);
std::string tftp_error(uint16_t code, const std::string &message);

// One journal line: "KIND key=value ...".
struct TftpPeerRecord {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::string get(const std::string &key) const;
};

class TftpPeer {
  public:
    // Starts the peer on port 69 of address and returns once it listens.
    explicit TftpPeer(const std::string &address = "127.0.0.1");
    TftpPeer(const TftpPeer &) = delete;
    TftpPeer &operator=(const TftpPeer &) = delete;

    const std::string &address() const { return address_; }

    // The actions (see the peer's main.cpp) for read requests of file.
    void script(const std::string &file, const std::vector<std::string> &actions);

    std::vector<TftpPeerRecord> records(const std::string &kind = "") const;
    // The session of the first read request for file; waits for it.
    std::optional<int> session_for(const std::string &file, Duration timeout = 5000ms) const;
    // Every datagram the session received, in order.
    std::vector<TftpPacket> received(int session) const;
    // Waits for a record of kind of the session (session=N or id=N).
    bool wait_for(const std::string &kind, int session, Duration timeout = 5000ms) const;
    // The session's transfer port, its "main" socket.
    int session_port(int session) const;

  private:
    std::string address_;
    std::string journal_;
    std::string scripts_;
    Child child_;
};

}  // namespace testbed
