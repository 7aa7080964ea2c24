// One transfer the peer serves: a socket of its own (the server's transfer
// ID) and the script chosen by the requested file's name, run on a thread of
// its own. After the script the session stays, journaling whatever still
// arrives (the client's last ACK, an ERROR it sends, retransmissions).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tftppeer {

// A received datagram with its sender and the TOS byte it carried.
struct Datagram {
    std::string bytes;
    sockaddr_in from{};
    int tos = -1;
};

// A UDP socket bound to addr:port that reports each datagram's TOS byte.
int open_socket(in_addr addr, uint16_t port);
// One datagram; false when the receive failed.
bool receive(int fd, Datagram &d);
// "recv session=N sock=S from=A:P t=T tos=0xNN len=L bytes=HEX"
std::string received_line(int session, const std::string &sock, const Datagram &d);

class Session {
  public:
    Session(int id, sockaddr_in client, in_addr local, std::vector<std::string> script);
    // The thread's body: runs the script, then journals for ever.
    void run();
    int port() const { return port_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Received {
        std::string sock;
        Datagram d;
    };
    void perform(const std::string &line);
    int socket_for(const std::string &name);
    void send(const std::string &sock, const std::string &bytes, const std::string &what);
    std::optional<Received> next(Clock::time_point deadline);
    // Waits for ACK block; false on a time-out or when the client sends ERROR.
    bool await_ack(unsigned block, std::chrono::milliseconds within, std::string &why);
    void serve(size_t size, unsigned first);

    int id_;
    sockaddr_in client_;
    in_addr local_;
    std::vector<std::string> script_;
    std::vector<std::pair<std::string, int>> sockets_;  // "main", "other", "127.0.0.2"
    int port_ = 0;
};

}  // namespace tftppeer
