// The NU_ shim on real sockets over loopback: the old stack's widths cut
// before each call, select in hundredths of a second, descriptor sets that
// stay inside their 1024 bits, the blocking flag; the TOS byte a sender set
// on a real UDP datagram, with the socket option off again afterwards; and
// the network-utility block's accessors on a block this test creates.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "lib4619/common/unique_fd.h"
#include "lib4619/netutil/netutil_block.h"
#include "lib4619/netutil/nu_socket.h"
#include "lib4619/netutil/received_tos.h"
#include "lib4619/store/shstruct.h"
#include "testbed/lib/testbed.h"

using l4619::UniqueFd;
using testbed::Syslog;

namespace {

// A UDP socket bound to an ephemeral port of 127.0.0.1.
struct Udp {
    // The constructor body binds this descriptor, so it has to be open before that body runs; the
    // member initialiser sees to that.
    UniqueFd fd{socket(AF_INET, SOCK_DGRAM, 0)};
    sockaddr_in addr{};
    // The port in addr is still 0 at bind, which lets the kernel pick a free one. getsockname then
    // writes the chosen port back into addr, so addr is ready to use as a destination.
    Udp() {
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        getsockname(fd.get(), reinterpret_cast<sockaddr *>(&addr), &len);
    }
    uint16_t port() const { return ntohs(addr.sin_port); }
};

// Sends one datagram from a short-lived socket that carries the given TOS byte. The ASSERT macros
// return from this helper only, so the calling test goes on after a failure here.
void send_with_tos(const Udp &to, int tos, const std::string &payload) {
    UniqueFd s(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_EQ(setsockopt(s.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos), 0);
    ASSERT_EQ(sendto(s.get(), payload.data(), payload.size(), 0,
                     reinterpret_cast<const sockaddr *>(&to.addr), sizeof to.addr),
              static_cast<ssize_t>(payload.size()));
}

int recvtos_option(int fd) {
    // Starts at -1 so that a failed getsockopt cannot be taken for an option that is off, which
    // reads as 0.
    int on = -1;
    socklen_t len = sizeof on;
    EXPECT_EQ(getsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, &len), 0);
    return on;
}

// A connected TCP pair over loopback, through NU_Socket and NU_Connect.
struct TcpPair {
    UniqueFd listener, client, server;
    // One thread plays both ends: once listen has run, the kernel completes the handshake into the
    // backlog, so NU_Connect returns before accept is called. Connecting before listen would be
    // refused.
    TcpPair() {
        listener.reset(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener.get(), reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(listener.get(), reinterpret_cast<sockaddr *>(&a), &len);
        EXPECT_EQ(listen(listener.get(), 1), 0);
        client.reset(NU_Socket(AF_INET, NU_TYPE_STREAM, 0));
        // NuAddress is filled in host byte order here, unlike the sockaddr_in above: the port goes
        // through ntohs and the address is not passed through htonl.
        NuAddress peer{AF_INET, ntohs(a.sin_port), INADDR_LOOPBACK};
        EXPECT_EQ(NU_Connect(client.get(), &peer), 0) << strerror(errno);
        server.reset(accept(listener.get(), nullptr, nullptr));
    }
};

class NetUtil : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so outside the sandbox no sockets
    // are opened and no shared block is touched.
    void SetUp() override { ASSERT_TRUE(testbed::in_sandbox()); }
};

}  // namespace

TEST_F(NetUtil, SocketTypesMapToTheSystemsTypes) {
    struct Case {
        int nu_type, system_type;
    } cases[] = {{NU_TYPE_STREAM, SOCK_STREAM},
                 {NU_TYPE_DGRAM, SOCK_DGRAM},
                 {NU_TYPE_SEQPACKET, SOCK_SEQPACKET},
                 {SOCK_DGRAM | SOCK_CLOEXEC, SOCK_DGRAM}};  // any other value as it is
    for (auto c : cases) {
        // AF_INET offers sequenced packets only through SCTP, which a kernel may lack, so that
        // case opens a Unix socket instead.
        UniqueFd fd(NU_Socket(c.nu_type == NU_TYPE_SEQPACKET ? AF_UNIX : AF_INET, c.nu_type, 0));
        ASSERT_TRUE(fd) << c.nu_type << ": " << strerror(errno);
        int type = -1;
        socklen_t len = sizeof type;
        // SO_TYPE reports the bare type without creation flags, which is why the SOCK_DGRAM |
        // SOCK_CLOEXEC case expects plain SOCK_DGRAM.
        getsockopt(fd.get(), SOL_SOCKET, SO_TYPE, &type, &len);
        EXPECT_EQ(type, c.system_type) << c.nu_type;
    }
    // A raw socket must name its protocol, so this type cannot go through the table, which passes
    // 0.
    UniqueFd raw(NU_Socket(AF_INET, NU_TYPE_RAW, IPPROTO_UDP));
    EXPECT_TRUE(raw) << "raw sockets need root, which the sandbox has: " << strerror(errno);
    // Nothing here connects descriptor 0 or 12, so the answer 1 does not stand for an established
    // connection; the negative number is the one that gets 0.
    EXPECT_EQ(NU_Is_Connected(0), 1);
    EXPECT_EQ(NU_Is_Connected(12), 1);
    EXPECT_EQ(NU_Is_Connected(-1), 0);
}

TEST_F(NetUtil, SendAndReceiveCutLengthsAndFlagsTo16Bits) {
    TcpPair tcp;
    ASSERT_TRUE(tcp.server);
    // 65536 + 5 is a length of 5 to the old stack.
    std::string payload(70000, 'p');
    // 65541 is 0x10005, whose low 16 bits are 5. The payload is longer than the uncut length, so
    // even a send that did not cut would read inside the string.
    EXPECT_EQ(NU_Send(tcp.client.get(), payload.data(), 65536 + 5, 0), 5);
    // At most 5 bytes are queued when the cut works, so a receive with too large a size would
    // still stay within these 64.
    char buf[64] = {};
    // 0x10000 | MSG_DONTWAIT: only MSG_DONTWAIT survives the cut; with a
    // size of 65536 + 3 only 3 bytes are read.
    EXPECT_EQ(NU_Recv(tcp.server.get(), buf, 65536 + 3, 0x10000 | MSG_DONTWAIT), 3);
    EXPECT_EQ(std::string(buf, 3), "ppp");
    // Three of the five bytes are gone, so the remaining two come back although the buffer has
    // room for more. This also empties the queue for the EAGAIN check that follows.
    EXPECT_EQ(NU_Recv(tcp.server.get(), buf, sizeof buf, MSG_DONTWAIT), 2);
    errno = 0;
    EXPECT_EQ(NU_Recv(tcp.server.get(), buf, sizeof buf, 0x10000 | MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN) << "the flag reached recv: it did not block";

    // Port 9 on loopback is expected to have no listener, so the connection is refused at once
    // instead of timing out.
    NuAddress nowhere{AF_INET, 9, INADDR_LOOPBACK};
    UniqueFd refused(NU_Socket(AF_INET, NU_TYPE_STREAM, 0));
    EXPECT_EQ(NU_Connect(refused.get(), &nowhere), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    // Held as a plain int because the test closes it itself. Nothing is opened between the two
    // closes, so the number is not reused and the second one must fail.
    int fd = NU_Socket(AF_INET, NU_TYPE_DGRAM, 0);
    EXPECT_EQ(NU_Close_Socket(fd), 0);
    EXPECT_EQ(NU_Close_Socket(fd), -1);
}

TEST_F(NetUtil, SelectWaitsInHundredthsAndReportsReadyDescriptors) {
    Udp a;
    NuFdSet set;
    NU_FD_Init(&set);
    NU_FD_Set(a.fd.get(), &set);
    auto start = std::chrono::steady_clock::now();
    // As with select, the first argument is the highest descriptor plus one. 25 hundredths are 250
    // ms, and the check below allows 10 ms of slack.
    EXPECT_EQ(NU_Select(a.fd.get() + 1, &set, nullptr, nullptr, 25), NU_NO_DATA);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(240)) << "25 hundredths";
    EXPECT_EQ(NU_FD_Check(a.fd.get(), &set), 0) << "nothing was ready";

    send_with_tos(a, 0, "x");
    // The timed-out call left the set empty, so it has to be filled again before the next wait.
    NU_FD_Init(&set);
    NU_FD_Set(a.fd.get(), &set);
    // Success is 0 here, not the number of ready descriptors that select itself returns;
    // NU_FD_Check tells which one is ready.
    EXPECT_EQ(NU_Select(a.fd.get() + 1, &set, nullptr, nullptr, 100), 0);
    // The datagram is never read, and the set keeps this bit, so the next call finds the
    // descriptor ready even with a time of 0.
    EXPECT_EQ(NU_FD_Check(a.fd.get(), &set), 1);

    // A count beyond the set's 1024 descriptors is cut to them, not passed on.
    EXPECT_EQ(NU_Select(40000, &set, nullptr, nullptr, 0), 0);
    EXPECT_EQ(NU_Select(a.fd.get() + 1, &set, nullptr, nullptr, -1), -1) << "a negative time";
}

TEST_F(NetUtil, DescriptorSetsHoldExactly1024Descriptors) {
    // The guard words sit directly around the set, so a bit written just outside its 32 words
    // changes a value the test can check.
    struct Guarded {
        uint32_t before[4];
        NuFdSet set;
        uint32_t after[4];
    } g;
    // Everything starts as 0xA5, so the zero words checked below can only come from NU_FD_Init.
    memset(&g, 0xA5, sizeof g);
    NU_FD_Init(&g.set);
    for (uint32_t w : g.set.words) EXPECT_EQ(w, 0u);
    for (int fd : {0, 31, 32, 1023}) NU_FD_Set(fd, &g.set);
    // Descriptor fd is bit fd % 32 of word fd / 32: 0 and 31 share word 0, 32 is bit 0 of word 1,
    // and 1023 is bit 31 of word 31.
    EXPECT_EQ(g.set.words[0], 0x80000001u);
    EXPECT_EQ(g.set.words[1], 0x1u);
    EXPECT_EQ(g.set.words[31], 0x80000000u);
    // Unchecked, 1024 would land in after[0] and 1056 in after[1], while -33 / 32 gives word -1,
    // which is before[3]. 70000 would fall far beyond the guards.
    for (int fd : {-1, -33, 1024, 1056, 70000}) {
        NU_FD_Set(fd, &g.set);
        EXPECT_EQ(NU_FD_Check(fd, &g.set), 0) << fd;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.before[i], 0xA5A5A5A5u) << "written before the set";
        EXPECT_EQ(g.after[i], 0xA5A5A5A5u) << "written after the set";
    }
    EXPECT_EQ(NU_FD_Check(1023, &g.set), 1);
    // Word 0 has other bits set, so this fails if the check looks at the whole word instead of the
    // single bit.
    EXPECT_EQ(NU_FD_Check(2, &g.set), 0);
}

TEST_F(NetUtil, BlockingFlag) {
    Udp a;
    int fd = a.fd.get();
    // These two calls return 1 for success and 0 for failure, unlike the 0 and -1 of the socket
    // calls. Each result is checked against the flags fcntl reports.
    EXPECT_EQ(NU_SetFlag_Nonblocking(fd), 1);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(NU_SetFlag_Nonblocking(fd), 1) << "already set";
    EXPECT_EQ(NU_SetFlag_Blocking(fd), 1);
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(NU_SetFlag_Blocking(fd), 1) << "already clear";
    EXPECT_EQ(NU_SetFlag_Nonblocking(-1), 0);
    EXPECT_EQ(NU_SetFlag_Blocking(-3), 0);
    EXPECT_EQ(NU_SetFlag_Nonblocking(9999), 0) << "not open";

    fcntl(fd, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(NU_Fcntl(fd, NU_SETFLAG), 0) << "F_SETFL with 0 clears the flags";
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    // The socket was opened without SOCK_CLOEXEC, so its descriptor flags are 0.
    EXPECT_EQ(NU_Fcntl(fd, F_GETFD), 0) << "another command goes as it is";
    EXPECT_EQ(NU_Push(), 0);
}

TEST_F(NetUtil, TosByteOfAWaitingDatagram) {
    Udp rx;
    // The whole byte is expected back, not the six DSCP bits: 0xB8 stays 0xB8 and does not become
    // 46. 0xFF covers the low two bits as well.
    for (int tos : {0xB8, 0x28, 0x00, 0xFF}) {
        send_with_tos(rx, tos, "datagram");
        EXPECT_EQ(getDSCPValue(rx.fd.get()), tos);
        EXPECT_EQ(recvtos_option(rx.fd.get()), 0) << "the option is off again";
        char buf[16];
        // 8 is the length of "datagram"; MSG_DONTWAIT turns a datagram that was consumed by
        // mistake into a failure instead of a hang.
        EXPECT_EQ(recv(rx.fd.get(), buf, sizeof buf, MSG_DONTWAIT), 8)
            << "the datagram stayed queued";
    }
    // Two queued: the first one's byte, both still there.
    send_with_tos(rx, 0x20, "first");
    send_with_tos(rx, 0x40, "second");
    // Asked twice on purpose: a call that took the datagram off the queue would answer 0x40 the
    // second time. Only the recv of "first" below moves the queue on.
    EXPECT_EQ(getDSCPValue(rx.fd.get()), 0x20);
    EXPECT_EQ(getDSCPValue(rx.fd.get()), 0x20);
    char buf[16];
    EXPECT_EQ(recv(rx.fd.get(), buf, sizeof buf, 0), 5);
    EXPECT_EQ(getDSCPValue(rx.fd.get()), 0x40);
}

TEST_F(NetUtil, TosByteWithNothingQueuedOrNoSocket) {
    Udp rx;
    // Taken before the call, so that only log lines written after this point are matched.
    size_t mark = Syslog::mark();
    // -2 means no datagram could be read, -1 further down that the option could not be set. The
    // socket is in blocking mode, so the EAGAIN logged below shows that the call itself does not
    // wait.
    EXPECT_EQ(getDSCPValue(rx.fd.get()), -2);
    EXPECT_TRUE(Syslog::wait_for(mark, "getDSCPValue : recvmsg failed err="));
    auto lines = Syslog::matching(mark, "getDSCPValue : recvmsg failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level(), LOG_ERR);
    EXPECT_EQ(lines[0].text, "getDSCPValue : recvmsg failed err=" + std::string(strerror(EAGAIN)) +
                                 "(" + std::to_string(EAGAIN) + ")\n");
    EXPECT_EQ(recvtos_option(rx.fd.get()), 0) << "turned off on the failure path too";

    // No IP socket: the option cannot be set, and the line goes to stdout.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(getDSCPValue(pipe_fds[0]), -1);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "getDSCPValue : setting IP_RECVTOS failed err=" +
                       std::string(strerror(ENOTSOCK)) + "\n");
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    // A Unix datagram socket takes no IP option either.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    // The output is captured only to keep it out of the test log; its text is not compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(getDSCPValue(pair[0]), -1);
    testing::internal::GetCapturedStdout();
    close(pair[0]);
    close(pair[1]);
}

TEST_F(NetUtil, BlockAccessors) {
    char buf[28] = {};
    // These calls depend on no block being left under the key, which is why the test removes its
    // own at the end.
    EXPECT_EQ(getGNetutilVarVal(3, 0, buf), -1) << "no block yet";
    EXPECT_EQ(setGNetutilVarIntVal(1, 0, 1), -1);
    void *address = nullptr;
    int semid = -1;
    EXPECT_EQ(getGNetutilVarPoint(&address, &semid), -1);

    testing::internal::CaptureStdout();
    ASSERT_EQ(init_shstruct(GNETUTILVAR_KEY, GNETUTILVAR_SIZE, GNETUTILVAR_KEY, 1, 0), 1);
    testing::internal::GetCapturedStdout();
    // The offsets leave no overlap: four bytes at 4, two at 8, one at 10 and a text from 12 on.
    EXPECT_EQ(setGNetutilVarIntVal(3, 4, 0x01020304), 0);
    EXPECT_EQ(setGNetutilVarIntVal(2, 8, 258), 0);
    EXPECT_EQ(setGNetutilVarIntVal(1, 10, 0x1FF), 0);
    EXPECT_EQ(setGNetutilVarVal(0, 12, "lan"), 0);
    uint32_t word = 0;
    EXPECT_EQ(getGNetutilVarVal(3, 4, &word), 0);
    EXPECT_EQ(word, 0x01020304u);
    ASSERT_EQ(getGNetutilVarPoint(&address, &semid), 0);
    auto *bytes = static_cast<unsigned char *>(address);
    // On a little-endian machine 258 is stored as 02 01 at offsets 8 and 9, and 0x1FF is cut to FF
    // at offset 10.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 8), 3), std::string("\x02\x01\xFF", 3));
    EXPECT_STREQ(reinterpret_cast<char *>(bytes + 12), "lan");
    // The pointer is given back before the next value accessor is called; between the two pointer
    // calls the test only reads memory.
    EXPECT_EQ(releaseGNetutilVarPoint(address, &semid), 0);
    // Four bytes from offset 25 would end at 29, one past the block.
    EXPECT_EQ(getGNetutilVarVal(3, 25, &word), -1) << "past the block's 28 bytes";
    testing::internal::CaptureStdout();
    // System V segments and semaphores outlive the process, so a block left here would break the
    // checks at the top on the next run.
    rm_shstruct(GNETUTILVAR_KEY, GNETUTILVAR_SIZE, GNETUTILVAR_KEY, 1, 0);
    testing::internal::GetCapturedStdout();
}
