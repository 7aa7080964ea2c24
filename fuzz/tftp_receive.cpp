// Fuzz target: the datagrams `tftp` receives after its read request, from
// the server and from another host, as its receive loop takes them. Whatever
// they hold, the exit status, the file and the packets sent back are those
// of the protocol: an in-sequence DATA block is acknowledged and written, a
// short one ends the transfer with the file whole; a DATA packet of under 4
// or over 516 bytes, or the server's ERROR, ends it with the file removed;
// anything else is ignored. Until the server's first answer only its address
// counts; after it, only its transfer ID.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "tftp/tftp_exit.h"
#include "tftp/transfer.h"

namespace {

constexpr char kLocal[] = "/tmp/fetched";
int server = -1;    // the server's transfer ID, 127.0.0.1
int stranger = -1;  // another host, 127.0.0.2

int udp_socket_at(const char *address) {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address, &at.sin_addr);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) return -1;
    return s;
}

uint16_t u16(const std::string &p, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) << 8 |
                                 static_cast<uint8_t>(p[at + 1]));
}

// What the transfer must come to, from the packets the server sent.
struct Expected {
    int status = -1;  // -1: still going when the packets ran out
    std::string file;
    std::vector<uint16_t> acks;
    bool error_sent = false;

    void take(const std::string &p) {
        if (status >= 0 || p.size() < 2) return;
        if (u16(p, 0) == tftp::kError) {
            unsigned code = p.size() < 4 ? 0 : u16(p, 2);
            status =
                TFTP_EXIT_SERVER_ERROR + static_cast<int>(code <= TFTP_LAST_ERROR_CODE ? code : 0);
            return;
        }
        if (u16(p, 0) != tftp::kData) return;
        if (p.size() < tftp::kHeaderSize) return give_up(TFTP_EXIT_SHORT_DATA);
        if (p.size() > tftp::kMaxDataPacket) return give_up(TFTP_EXIT_LONG_DATA);
        if (u16(p, 2) != expected) return;
        acks.push_back(expected);
        file.append(p, tftp::kHeaderSize, std::string::npos);
        if (p.size() < tftp::kMaxDataPacket) status = TFTP_EXIT_OK;
        ++expected;
    }
    void give_up(int s) {
        status = s;
        error_sent = true;
    }
    uint16_t expected = 1;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/tmp"});
    server = udp_socket_at("127.0.0.1");
    stranger = udp_socket_at("127.0.0.2");
    return server < 0 || stranger < 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    unlink(kLocal);
    tftp::Transfer t;
    t.sock.reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    t.server.sin_family = AF_INET;
    t.server.sin_port = htons(69);
    t.server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tftp::LocalFile file;
    if (!t.sock || file.open(kLocal) != 0) return 0;
    tftp::send_request(t, "file.bin");
    sockaddr_in me{};
    socklen_t me_len = sizeof me;
    getsockname(t.sock.get(), reinterpret_cast<sockaddr *>(&me), &me_len);

    // Everything the hosts send is queued before the loop reads, so nothing
    // waits for a time-out; an ERROR at the end ends a transfer still open.
    Expected want;
    bool answered = false;
    for (int n = in.ConsumeIntegralInRange(0, 48); n > 0 && in.remaining_bytes() > 0; --n) {
        const bool from_stranger = in.ConsumeIntegralInRange(0, 7) == 0;
        std::string p = in.ConsumeRandomLengthString(tftp::kMaxDataPacket + 64);
        sendto(from_stranger ? stranger : server, p.data(), p.size(), 0,
               reinterpret_cast<sockaddr *>(&me), sizeof me);
        if (from_stranger) continue;  // ignored, then refused by the connected socket
        answered = true;
        want.take(p);
    }
    const char kEnd[] = "\0\5\0\0end";
    sendto(server, kEnd, sizeof kEnd, 0, reinterpret_cast<sockaddr *>(&me), sizeof me);
    want.take(std::string(kEnd, sizeof kEnd));
    (void)answered;

    const int status = tftp::receive_file(t, file, "tftp");
    FUZZ_PROMISE(status == want.status);
    FUZZ_PROMISE(fuzz::read_file(kLocal) ==
                 (status == TFTP_EXIT_OK ? want.file : std::string("(none)")));

    // What came back to the server: an ACK for each block taken, in order,
    // and ERROR code 0 when the program gave up.
    std::vector<uint16_t> acks;
    bool error_sent = false;
    uint8_t back[600];
    for (ssize_t n; (n = recv(server, back, sizeof back, MSG_DONTWAIT)) >= 0;) {
        std::string p(reinterpret_cast<char *>(back), static_cast<size_t>(n));
        FUZZ_PROMISE(p.size() >= 4);
        if (u16(p, 0) == tftp::kAck) {
            FUZZ_PROMISE(p.size() == 4);
            acks.push_back(u16(p, 2));
        } else {
            FUZZ_PROMISE(u16(p, 0) == tftp::kError && u16(p, 2) == 0 && !error_sent);
            error_sent = true;
        }
    }
    FUZZ_PROMISE(acks == want.acks && error_sent == want.error_sent);
    uint8_t drop[600];
    while (recv(stranger, drop, sizeof drop, MSG_DONTWAIT) >= 0) {
    }
    return 0;
}
