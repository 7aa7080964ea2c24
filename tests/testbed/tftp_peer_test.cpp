// The scripted TFTP peer's sessions: a request repeated from one client
// socket stays in its session, and a new socket that the kernel gave the
// port of one that has closed is a new client with a session of its own.
#include "testbed/common/journal_text.h"
#include "testbed/lib/tftp_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A client socket on 127.0.0.1, on port (0: any).
class Client {
  public:
    // Does not throw on failure: a missing socket or a port already in use leaves bound_ false,
    // which the test must check before it uses the client.
    explicit Client(uint16_t port = 0) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    bool bound() const { return bound_; }
    // Asks the kernel, because a client made with port 0 does not know which port it was given.
    uint16_t port() const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        return ntohs(addr.sin_port);
    }
    // True means that the whole datagram was handed to the kernel, not that the peer has read it.
    bool request(const std::string &file) const {
        std::string rrq = testbed::tftp_rrq(file);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(69);
        return sendto(fd_, rrq.data(), rrq.size(), 0, reinterpret_cast<sockaddr *>(&to),
                      sizeof to) == static_cast<ssize_t>(rrq.size());
    }

  private:
    int fd_;
    bool bound_ = false;
};

// The journal holds file names in hex, so the name is converted before comparing. Each comparison
// adds 0 or 1 to the count.
size_t sessions_of(const testbed::TftpPeer &peer, const std::string &file) {
    size_t n = 0;
    for (const auto &r : peer.records("session")) n += r.get("file") == testbed::text::hex(file);
    return n;
}

TEST(TftpPeerSessions, APortUsedAgainByANewSocketIsANewClient) {
    testbed::TftpPeer peer;
    peer.script("again.bin", {"wait 100"});
    uint16_t port = 0;
    {
        Client first;
        ASSERT_TRUE(first.bound());
        port = first.port();
        ASSERT_TRUE(first.request("again.bin"));
        ASSERT_TRUE(first.request("again.bin")) << "a retransmission";
        auto session = peer.session_for("again.bin");
        ASSERT_TRUE(session);
        // Both requests must have arrived before the sessions are counted. If the second were
        // still on its way, a count of 1 would say nothing about how the peer treats a repeat.
        ASSERT_TRUE(testbed::wait_until([&] { return peer.received(*session).size() == 2; }));
        EXPECT_EQ(sessions_of(peer, "again.bin"), 1u) << "the repeated request is the same session";
    }
    // The first client closed its socket at the end of the block, which frees the port for this
    // bind. To the peer, the address and port now look exactly like the old client's.
    Client second(port);
    ASSERT_TRUE(second.bound()) << "port " << port << " is taken";
    ASSERT_TRUE(second.request("again.bin"));
    // Sessions are counted over the peer's whole life: the first client's one and this client's
    // make 2. It stays at 1 if the request is added to the old session.
    EXPECT_TRUE(testbed::wait_until([&] { return sessions_of(peer, "again.bin") == 2; }))
        << "the new socket on the old port was taken for the old client";
}

}  // namespace
