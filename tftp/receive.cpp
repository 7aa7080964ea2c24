// The receive loop: lock-step DATA and ACK with the server's transfer ID, the
// time-out and its retransmissions, and the ends a transfer can have.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <syslog.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tftp/tftp_exit.h"
#include "tftp/transfer.h"

namespace tftp {

namespace {

using Clock = std::chrono::steady_clock;

// No accepted block takes the file past the limit, so the 16-bit block
// counter never wraps: the last block a transfer can accept is 16385.
static_assert(kMaxFileSize / kBlockSize + 1 < 65536);

// A progress line every 1024 blocks (512 KiB).
constexpr unsigned kProgressBlocks = 1024;

// Why the loop ends, or that it goes on.
enum class Step { next, done };

class Receiver {
  public:
    Receiver(Transfer &t, LocalFile &file, const char *prog) : t_(t), file_(file), prog_(prog) {}
    int run();

  private:
    void restart_timer() { deadline_ = Clock::now() + std::chrono::seconds(kTimeoutSeconds); }
    // One datagram into packet_ within the time left: its length, 0 with
    // timed_out set, or -1 with errno.
    ssize_t receive(sockaddr_in &from, bool &timed_out);
    bool from_server(const sockaddr_in &from);
    Step on_data(size_t length);
    Step on_error(size_t length);
    // Statuses 14, 15 and 16: the file goes, the server is told.
    Step give_up(int status, const char *message);
    Step finish(int status) {
        status_ = status;
        return Step::done;
    }

    Transfer &t_;
    LocalFile &file_;
    const char *prog_;
    Clock::time_point deadline_;
    std::chrono::milliseconds armed_{0};  // the socket's receive time-out; 0: none set
    int status_ = TFTP_EXIT_OK;
    // One byte more than the largest DATA packet: MSG_TRUNC reports the
    // datagram's real length, so a longer one is seen as such.
    uint8_t packet_[kMaxDataPacket + 1];
};

// The wait is the receive itself, with the socket's receive time-out set to
// the time left: in lock-step that is the full 4 seconds each time, so the
// time-out is set again only after a packet that was ignored, and a block
// costs one system call fewer than a readiness wait before the receive.
ssize_t Receiver::receive(sockaddr_in &from, bool &timed_out) {
    timed_out = false;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    syslog(LOG_DEBUG, "waiting on select(toval.tv_sec=%ld)",
           static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(left).count()));
    // A zero receive time-out would mean none at all.
    if (left.count() == 0) {
        timed_out = true;
        syslog(LOG_DEBUG, "select()=>%d", 0);
        return 0;
    }
    if (left != armed_) {
        timeval tv{static_cast<time_t>(left.count() / 1000),
                   static_cast<suseconds_t>(left.count() % 1000 * 1000)};
        if (setsockopt(t_.sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0)
            armed_ = left;
        else
            syslog(LOG_WARNING, "setsockopt(SO_RCVTIMEO) failed: %m");
    }
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(t_.sock.get(), packet_, sizeof packet_, MSG_TRUNC,
                         reinterpret_cast<sockaddr *>(&from), &fromLen);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        timed_out = true;
        n = 0;
    }
    int err = errno;
    syslog(LOG_DEBUG, "select()=>%d", n < 0 ? -1 : timed_out ? 0 : 1);
    errno = err;
    return n;
}

int Receiver::run() {
    restart_timer();
    for (;;) {
        sockaddr_in from{};
        bool timed_out = false;
        ssize_t n = receive(from, timed_out);
        if (timed_out) {
            if (tftpTmrExp(t_) == 0) {
                restart_timer();
                continue;
            }
            file_.remove(prog_, true);
            return TFTP_EXIT_TIMEOUT;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            syslog(LOG_ERR, "recvfrom() failed: %m \n");
            return TFTP_EXIT_SYSTEM;
        }
        syslog(LOG_DEBUG, "revfrom()=>got %d bytes", static_cast<int>(n));
        if (!from_server(from)) continue;

        size_t length = static_cast<size_t>(n);
        if (length < 2) continue;  // no opcode: nothing to act on
        Step step = Step::next;
        switch (read_u16(packet_)) {
            case kData:
                step = on_data(length);
                break;
            case kError:
                step = on_error(length);
                break;
            default:
                break;
        }
        if (step == Step::done) return status_;
    }
}

bool ignored(const sockaddr_in &from) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    syslog(LOG_INFO, "Ignoring a packet from %s:%d, not the server", text, ntohs(from.sin_port));
    return false;
}

// Until the server has answered, only its own address may: the first
// datagram from it fixes the transfer ID and connects the socket, after
// which the kernel drops whatever comes from elsewhere. What another host
// (or another port of the server's) sent before that still waits in the
// socket's queue, behind the first answer: it is told by its sender.
bool Receiver::from_server(const sockaddr_in &from) {
    const bool server_host =
        from.sin_family == AF_INET && from.sin_addr.s_addr == t_.server.sin_addr.s_addr;
    if (t_.adopted) return (server_host && from.sin_port == t_.server.sin_port) || ignored(from);
    if (!server_host) return ignored(from);
    t_.server.sin_port = from.sin_port;
    t_.adopted = true;
    if (connect(t_.sock.get(), reinterpret_cast<const sockaddr *>(&t_.server), sizeof t_.server) <
        0)
        syslog(LOG_ERR, "connect() failed: %m");
    return true;
}

Step Receiver::on_data(size_t length) {
    // The length first: the block number is read only from a whole header.
    if (length < kHeaderSize) {
        syslog(LOG_INFO, "Error --> no checksum \n");
        fprintf(stderr, "Error --> no checksum \n");
        return give_up(TFTP_EXIT_SHORT_DATA, "Checksum err");
    }
    if (length > kMaxDataPacket) {
        syslog(LOG_INFO, "Error --> packet too long \n");
        fprintf(stderr, "Error --> packet too long \n");
        return give_up(TFTP_EXIT_LONG_DATA, "Data block exceeds 512");
    }
    uint16_t block = read_u16(packet_ + 2);
    syslog(LOG_INFO, "Received Data Block Number=%d", block);
    if (block != t_.expected) {
        // A duplicate or a stray block: no ACK, and the timer runs on, so
        // the last ACK goes again when it expires.
        ++t_.outOfSequence;
        syslog(LOG_INFO, "Out of sequence message recieved: Expecting %d got %d\n", t_.expected,
               block);
        fprintf(stderr, "Error --> out of sequence packet - nextBlk = %d, blkNum = %d \n",
                t_.expected, block);
        return Step::next;
    }
    tftpSendAck(t_, block);
    restart_timer();
    size_t data = length - kHeaderSize;
    if (!file_.write_block(packet_ + kHeaderSize, data, block, prog_))
        return give_up(TFTP_EXIT_WRITE, "Write Error");
    if (block % kProgressBlocks == 0) {
        int received = static_cast<int>(block * kBlockSize);
        syslog(LOG_INFO, "%d bytes received \n", received);
        printf("%s: %d bytes received \n", prog_, received);
    }
    if (length == kMaxDataPacket) {
        ++t_.expected;
        t_.bytes += static_cast<int>(kBlockSize);
        return Step::next;
    }
    t_.sock.reset();
    t_.bytes += static_cast<int>(data);
    syslog(LOG_INFO, "Finished --> rcvd %d bytes \n", t_.bytes);
    return finish(TFTP_EXIT_OK);
}

Step Receiver::on_error(size_t length) {
    size_t kept = length < sizeof packet_ ? length : sizeof packet_;
    ErrorPacket e = read_error(packet_, kept);
    t_.sock.reset();
    file_.remove(prog_, true);
    syslog(LOG_DEBUG, "Error --> %s \n", e.message.c_str());
    fprintf(stderr, "Error --> %s \n", e.message.c_str());
    // Exit statuses stop at 255 and 9 up are the program's own: a code
    // beyond the defined ones is reported as code 0, "not defined".
    unsigned code = e.code <= TFTP_LAST_ERROR_CODE ? e.code : 0;
    return finish(TFTP_EXIT_SERVER_ERROR + static_cast<int>(code));
}

Step Receiver::give_up(int status, const char *message) {
    file_.remove(prog_, false);
    tftpSenErr(t_, 0, message);
    return finish(status);
}

}  // namespace

int receive_file(Transfer &t, LocalFile &file, const char *prog) {
    Receiver r(t, file, prog);
    return r.run();
}

}  // namespace tftp
