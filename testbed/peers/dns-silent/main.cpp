// A DNS server that never answers: it takes every query on UDP port 53 of
// one address, writes a line about it, and stays silent, so the client's
// look-up runs into its time-out (rather than being refused at once, as by
// an address where nothing listens).
//
//   dns-silent ADDRESS LOG
//
// LOG gets "listening ADDRESS:53" once the socket is bound, then per query
// "query from ADDRESS:PORT id=ID type=TYPE name=NAME" (name "?" when the
// question cannot be read).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The question's name and type, read strictly within the datagram.
bool question(const uint8_t *msg, size_t len, std::string &name, unsigned &type) {
    size_t at = 12;  // the header
    if (len < at) return false;
    name.clear();
    for (;;) {
        if (at >= len) return false;
        size_t label = msg[at++];
        if (label == 0) break;
        if (label > 63 || at + label > len || name.size() + label > 253) return false;
        if (!name.empty()) name += '.';
        for (size_t i = 0; i < label; ++i) {
            char c = static_cast<char>(msg[at + i]);
            name += (c > ' ' && c < 0x7f) ? c : '?';
        }
        at += label;
    }
    if (at + 2 > len) return false;
    type = (msg[at] << 8) | msg[at + 1];
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: dns-silent ADDRESS LOG\n");
        return 2;
    }
    FILE *log = fopen(argv[2], "a");
    if (!log) {
        perror(argv[2]);
        return 1;
    }
    setvbuf(log, nullptr, _IOLBF, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    if (inet_pton(AF_INET, argv[1], &addr.sin_addr) != 1) {
        fprintf(stderr, "dns-silent: not an address: %s\n", argv[1]);
        return 2;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        perror("dns-silent: bind");
        return 1;
    }
    fprintf(log, "listening %s:53\n", argv[1]);
    for (;;) {
        uint8_t msg[1500];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n =
            recvfrom(fd, msg, sizeof msg, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
        if (n < 0) continue;
        char peer[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &from.sin_addr, peer, sizeof peer);
        std::string name;
        unsigned type = 0;
        bool ok = question(msg, static_cast<size_t>(n), name, type);
        unsigned id = n >= 2 ? (msg[0] << 8) | msg[1] : 0;
        fprintf(log, "query from %s:%u id=%u type=%u name=%s\n", peer, ntohs(from.sin_port), id,
                type, ok ? name.c_str() : "?");
    }
}
