/*
 * Plays a script against one TFTP client over UDP and journals the exchange. The constructor opens
 * the main socket, then run hands the script's lines in order to perform, which sends through send
 * and waits through next, directly or by way of await_ack. Datagrams are read only in next, so
 * what arrives while a line is not waiting stays queued in its socket until a later wait. The
 * socket list has no lock: after construction it is used by the thread in run.
 */
#include "testbed/peers/tftp/session.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "testbed/common/journal_text.h"
#include "testbed/common/tftp_content.h"
#include "testbed/peers/tftp/journal.h"

namespace tftppeer {

namespace {

using testbed::text::hex;

// A full TFTP block; a DATA packet with less payload than this ends the transfer.
constexpr size_t kBlock = 512;
constexpr auto kAckWait = std::chrono::milliseconds(10000);

// High byte first, as TFTP sends numbers: 258 becomes bytes 1 and 2. Bits above the low 16 are
// dropped.
std::string u16(unsigned v) {
    return {static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)};
}

// The caller must have checked that b holds at + 2 bytes. Going through uint8_t keeps a byte of
// 0x80 or more from being sign-extended.
unsigned read_u16(const std::string &b, size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(b[at]) << 8 |
                                 static_cast<uint8_t>(b[at + 1]));
}

std::string data_packet(unsigned block, const std::string &payload) {
    return u16(3) + u16(block) + payload;
}

// The next word as a number, or fallback when the line has none.
template <typename T>
T optional_number(std::istream &in, T fallback) {
    // A failed read leaves the stream failed, so the line's later words are not read either.
    T value;
    return in >> value ? value : fallback;
}

}  // namespace

// Port 0 lets the kernel pick a free port. Any failure ends the whole process, and with it the
// other sessions.
int open_socket(in_addr addr, uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = addr;
    a.sin_port = htons(port);
    if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on) < 0 ||
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) {
        perror("tftp-peer: socket");
        exit(1);
    }
    return fd;
}

bool receive(int fd, Datagram &d) {
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    char buf[65536];
    char control[64];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_name = &d.from;
    msg.msg_namelen = sizeof d.from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, 0);
    if (n < 0) return false;
    d.bytes.assign(buf, static_cast<size_t>(n));
    // Stays -1 when no TOS control message came; received_line then prints 0xff.
    d.tos = -1;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
            d.tos = *reinterpret_cast<const unsigned char *>(CMSG_DATA(c));
    return true;
}

std::string received_line(int session, const std::string &sock, const Datagram &d) {
    char tos[8];
    snprintf(tos, sizeof tos, "0x%02x", d.tos & 0xff);
    return "recv session=" + std::to_string(session) + " sock=" + sock +
           " from=" + endpoint(d.from) + " t=" + now_text() + " tos=" + tos +
           " len=" + std::to_string(d.bytes.size()) + " bytes=" + hex(d.bytes);
}

Session::Session(int id, sockaddr_in client, in_addr local, std::vector<std::string> script)
    : id_(id), client_(client), local_(local), script_(std::move(script)) {
    // Opened here rather than in run, so that port() is valid before the session's thread starts.
    int fd = open_socket(local_, 0);
    sockets_.emplace_back("main", fd);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    port_ = ntohs(bound.sin_port);
}

// Opens a socket at its first use and keeps it, so a name stands for the same port throughout the
// script and next listens on it from then on. Gives -1 for a name that is neither "other" nor an
// IPv4 address.
int Session::socket_for(const std::string &name) {
    for (const auto &[n, fd] : sockets_)
        if (n == name) return fd;
    in_addr addr = local_;
    if (name != "other" && inet_aton(name.c_str(), &addr) == 0) return -1;
    int fd = open_socket(addr, 0);
    sockets_.emplace_back(name, fd);
    return fd;
}

void Session::send(const std::string &sock, const std::string &bytes, const std::string &what) {
    int fd = socket_for(sock);
    ssize_t n = fd < 0 ? -1
                       : sendto(fd, bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr *>(&client_), sizeof client_);
    // serve passes an empty text, so its packets get no "sent" line.
    if (!what.empty())
        journal("sent session=" + std::to_string(id_) + " sock=" + sock + " t=" + now_text() + " " +
                what + (n < 0 ? " failed=" + std::string(strerror(errno)) : ""));
}

std::optional<Session::Received> Session::next(Clock::time_point deadline) {
    for (;;) {
        std::vector<pollfd> fds;
        for (const auto &s : sockets_) fds.push_back({s.second, POLLIN, 0});
        int wait = -1;
        if (deadline != Clock::time_point::max()) {
            // Rounded up: with 0.4 ms left, rounding down would poll with 0 and report a time-out
            // before the deadline. Once the deadline has passed, the wait of 0 still picks up a
            // datagram already queued.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int ready = poll(fds.data(), fds.size(), wait);
        if (ready == 0) return std::nullopt;
        if (ready < 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // The index fits both lists because fds was built from sockets_ in this call and
            // nothing is added in between. Only one datagram is returned; others stay queued for
            // the next call.
            Received r{sockets_[i].first, {}};
            if (!receive(fds[i].fd, r.d)) continue;
            journal(received_line(id_, r.sock, r.d));
            return r;
        }
    }
}

// Datagrams that are neither the ACK nor an ERROR, such as an older ACK, are skipped without
// extending the deadline. Block numbers are compared in 16 bits, so block 65536 is acknowledged as
// 0.
bool Session::await_ack(unsigned block, std::chrono::milliseconds within, std::string &why) {
    auto deadline = Clock::now() + within;
    for (;;) {
        auto r = next(deadline);
        if (!r) {
            why = "timeout";
            return false;
        }
        const std::string &b = r->d.bytes;
        if (b.size() >= 4 && read_u16(b, 0) == 4 && read_u16(b, 2) == (block & 0xffff)) return true;
        if (b.size() >= 2 && read_u16(b, 0) == 5) {
            why = "error";
            return false;
        }
    }
}

void Session::serve(size_t size, unsigned first) {
    if (first == 0) first = 1;
    const std::string sid = std::to_string(id_);
    for (unsigned block = first;; ++block) {
        size_t offset = (block - 1) * kBlock;
        // Not >=, because a size that is a multiple of 512 needs an empty last block: 1024 bytes
        // go out as 512, 512 and 0, while 1000 go out as 512 and 488. A first block beyond the end
        // sends and journals nothing.
        if (offset > size) break;
        size_t len = size - offset < kBlock ? size - offset : kBlock;
        send("main", data_packet(block & 0xffff, testbed::tftp::content(offset, len)), "");
        std::string why;
        if (!await_ack(block, kAckWait, why)) {
            journal("serve-stopped session=" + sid + " block=" + std::to_string(block) +
                    " reason=" + why);
            return;
        }
        if (len < kBlock) {
            // The count starts at first, but bytes is the size of the whole file.
            journal("served session=" + sid + " blocks=" + std::to_string(block - first + 1) +
                    " bytes=" + std::to_string(size));
            return;
        }
    }
}

void Session::perform(const std::string &line) {
    std::istringstream in(line);
    std::string verb;
    if (!(in >> verb) || verb[0] == '#' || verb == "silent") return;
    // Reads the rest of the line, so a verb must take its own arguments before calling this.
    auto via = [&] {
        std::string word, sock = "main";
        while (in >> word)
            if (word == "via") in >> sock;
        return sock;
    };
    if (verb == "data") {
        unsigned block = optional_number<unsigned>(in, 1);
        size_t size = optional_number<size_t>(in, 0);
        std::string sock = "main", word;
        int fill = -1;
        while (in >> word) {
            if (word == "via") in >> sock;
            if (word == "fill") in >> fill;
        }
        // Block 3 starts at byte 1024 of the content, whatever SIZE the script gives.
        std::string payload = fill < 0 ? testbed::tftp::content((block - 1) * kBlock, size)
                                       : std::string(size, static_cast<char>(fill));
        // The length includes the four header bytes, opcode and block number.
        std::string what = "kind=data block=" + std::to_string(block) +
                           " len=" + std::to_string(payload.size() + 4);
        return send(sock, data_packet(block & 0xffff, payload), what);
    }
    if (verb == "raw") {
        std::string text;
        in >> text;
        std::string bytes = testbed::text::unhex(text);
        return send(via(), bytes, "kind=raw bytes=" + hex(bytes));
    }
    if (verb == "error") {
        unsigned code = optional_number<unsigned>(in, 0);
        std::string message;
        // Takes the rest of the line, spaces included, which is why this verb has no "via".
        std::getline(in >> std::ws, message);
        // The zero that ends the message is added as a char; a "\0" literal would append nothing.
        std::string bytes = u16(5) + u16(code) + testbed::text::unescape(message) + '\0';
        return send("main", bytes, "kind=error bytes=" + hex(bytes));
    }
    if (verb == "serve") {
        // Read in a statement of its own, since the order in which function arguments are
        // evaluated is not fixed.
        size_t size = optional_number<size_t>(in, 0);
        return serve(size, optional_number<unsigned>(in, 1));
    }
    if (verb == "await-ack") {
        unsigned block = optional_number<unsigned>(in, 0);
        long ms = optional_number<long>(in, 10000);
        std::string why;
        // A missing ACK is only journaled; the script goes on with its next line.
        if (!await_ack(block, std::chrono::milliseconds(ms), why))
            journal("no-ack session=" + std::to_string(id_) + " block=" + std::to_string(block) +
                    " reason=" + why);
        return;
    }
    if (verb == "wait") {
        long ms = optional_number<long>(in, 0);
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (next(deadline)) {
        }
        return;
    }
    journal("bad-script session=" + std::to_string(id_) + " line=" + hex(line));
}

void Session::run() {
    for (const auto &line : script_) perform(line);
    journal("script-end session=" + std::to_string(id_));
    // With no deadline, next returns only with a datagram, so this loop does not end and the
    // sockets stay open.
    while (next(Clock::time_point::max())) {
    }
}

}  // namespace tftppeer
