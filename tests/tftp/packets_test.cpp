// What tftp sends, byte for byte, as the scripted peer received it: the read
// request, each ACK with the block as received and to the server's transfer
// port, the ERROR packets of the error path, the silence after a duplicate
// block until the time-out re-sends the last ACK; and what it ignores.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;
using testbed::tftp_ack;
using testbed::tftp_error;
using testbed::tftp_rrq;
using testbed::TftpPacket;

class PacketsTest : public TftpTest {
  protected:
    // Runs a transfer of remote (scripted) into local; returns its outcome
    // and, in packets, what the peer's session received.
    Outcome fetch(const std::string &remote, const std::vector<std::string> &script,
                  const std::string &local, std::vector<TftpPacket> &packets) {
        peer().script(remote, script);
        Outcome o = run_tftp({"-s", kPeerAddress, remote, local});
        auto session = peer().session_for(remote);
        EXPECT_TRUE(session) << "no request for " << remote;
        if (session) {
            // Whatever tftp sent last has arrived by the time it exited;
            // the script's end makes sure the peer has journaled it.
            peer().wait_for("script-end", *session);
            packets = peer().received(*session);
            port_ = peer().session_port(*session);
        }
        return o;
    }
    // The packets that went to one socket of the peer.
    static std::vector<std::string> bytes_on(const std::vector<TftpPacket> &packets,
                                             const std::string &sock) {
        std::vector<std::string> out;
        for (const auto &p : packets)
            if (p.sock == sock) out.push_back(p.bytes);
        return out;
    }
    int port_ = 0;
};

TEST_F(PacketsTest, RequestThenEachAckToTheTransferPort) {
    std::vector<TftpPacket> packets;
    // 274 blocks: block numbers past 255 need both bytes of the field.
    Outcome o = fetch("dir/request.bin", {"serve 140000"}, dir_ + "/x", packets);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testbed::read_file(dir_ + "/x"), served(140000));

    ASSERT_EQ(packets.size(), 275u);
    EXPECT_EQ(packets[0].sock, "listen");
    EXPECT_EQ(packets[0].bytes, std::string("\0\1dir/request.bin\0octet\0", 24));
    // The server answered from a port of its own: every ACK went there.
    EXPECT_NE(port_, 69);
    std::vector<std::string> acks;
    for (uint16_t block = 1; block <= 274; ++block) acks.push_back(tftp_ack(block));
    EXPECT_EQ(bytes_on(packets, "main"), acks);
    // All from one socket, each carrying the TOS byte of the store (46).
    for (const auto &p : packets) {
        EXPECT_EQ(p.from, packets[0].from);
        EXPECT_EQ(p.tos, 46);
    }
    EXPECT_NE(o.out.find("TFTP Address=127.0.0.1\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Requesting dir/request.bin from 127.0.0.1 \n"), std::string::npos);
}

struct ErrorPathCase {
    std::string what;
    std::vector<std::string> script;
    std::string local;  // "" for a file in the test's folder
    int status;
    std::vector<std::string> sent;  // after the read request
    std::string err;                // a line on standard error
};

TEST_F(PacketsTest, ErrorPathSendsErrorCodeZeroWithItsText) {
    const std::vector<ErrorPathCase> cases = {
        {"3-byte DATA",
         {"raw 000301"},
         "",
         14,
         {tftp_error(0, "Checksum err")},
         "Error --> no checksum \n"},
        {"517-byte DATA",
         {"data 1 513"},
         "",
         16,
         {tftp_error(0, "Data block exceeds 512")},
         "Error --> packet too long \n"},
        // The block is acknowledged before it is written.
        {"write fails",
         {"data 1 100"},
         "/dev/full",
         15,
         {tftp_ack(1), tftp_error(0, "Write Error")},
         "/sbin/tftp: write failed : No space left on device \n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        std::string local = c.local.empty() ? dir_ + "/e" + std::to_string(i) : c.local;
        std::vector<TftpPacket> packets;
        Outcome o = fetch("errpath" + std::to_string(i), c.script, local, packets);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(bytes_on(packets, "main"), c.sent);
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    EXPECT_EQ(tftp_error(0, "Checksum err").size(), 17u);
}

TEST_F(PacketsTest, DuplicateBlockIsNotAcknowledgedUntilTheTimeOut) {
    std::vector<TftpPacket> packets;
    Outcome o =
        fetch("dup.bin",
              {"data 1 512", "await-ack 1", "data 1 512", "wait 5000", "data 2 10", "await-ack 2"},
              dir_ + "/x", packets);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testbed::read_file(dir_ + "/x"), served(522));

    std::vector<TftpPacket> acks;
    for (const auto &p : packets)
        if (p.sock == "main") acks.push_back(p);
    ASSERT_EQ(acks.size(), 3u);
    EXPECT_EQ(acks[0].bytes, tftp_ack(1));
    // The second ACK 1 is the time-out's retransmission, not an answer to
    // the duplicate, which came right after the first.
    EXPECT_EQ(acks[1].bytes, tftp_ack(1));
    EXPECT_GT(acks[1].t - acks[0].t, 3.5);
    EXPECT_EQ(acks[2].bytes, tftp_ack(2));
    EXPECT_NE(o.err.find("Error --> out of sequence packet - nextBlk = 2, blkNum = 1 \n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("Timeout --> retransmit the last packet \n"), std::string::npos);
    EXPECT_EQ(logged("Out of sequence message recieved: Expecting 2 got 1\n").size(), 1u);
}

TEST_F(PacketsTest, OthersThanTheServersTransferIdAreIgnored) {
    // After the first answer fixes the transfer ID, blocks from another port
    // and from another host never reach tftp; before it, an answer from a
    // host other than the server is not taken as the server's.
    std::vector<TftpPacket> packets;
    Outcome o = fetch("strays.bin",
                      {"data 1 100 via 127.0.0.2 fill 0", "wait 300", "data 1 512", "await-ack 1",
                       "data 2 512 via other fill 0", "data 2 512 via 127.0.0.2 fill 0", "wait 300",
                       "data 2 512", "await-ack 2", "data 3 0", "await-ack 3"},
                      dir_ + "/x", packets);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testbed::read_file(dir_ + "/x"), served(1024));
    EXPECT_EQ(bytes_on(packets, "main"),
              (std::vector<std::string>{tftp_ack(1), tftp_ack(2), tftp_ack(3)}));
    EXPECT_TRUE(bytes_on(packets, "other").empty());
    EXPECT_TRUE(bytes_on(packets, "127.0.0.2").empty());
    EXPECT_EQ(logged("Ignoring a packet from 127.0.0.2:").size(), 1u);
}

TEST_F(PacketsTest, AStrayQueuedBehindTheFirstAnswerIsIgnoredToo) {
    // tftp is stopped while the server's first block and another host's
    // block 2 both arrive: the socket is connected only once the first has
    // been read, so the stray waits in its queue, already past the kernel.
    const std::string remote = "queued-stray.bin";
    peer().script(remote, {"wait 400", "data 1 512", "data 2 512 via 127.0.0.2 fill 0",
                           "await-ack 1", "data 2 512", "await-ack 2", "data 3 0", "await-ack 3"});
    Tftp t({"-s", kPeerAddress, remote, dir_ + "/x"});
    auto session = peer().session_for(remote);
    ASSERT_TRUE(session);
    ASSERT_EQ(kill(t.pid(), SIGSTOP), 0);
    auto both_sent = [&] {
        int sent = 0;
        for (const auto &r : peer().records("sent"))
            if (r.get("session") == std::to_string(*session)) ++sent;
        return sent >= 2;
    };
    EXPECT_TRUE(testbed::wait_until(both_sent, 5000ms));
    ASSERT_EQ(kill(t.pid(), SIGCONT), 0);
    Outcome o = t.finish();
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testbed::read_file(dir_ + "/x"), served(1024));
    peer().wait_for("script-end", *session);
    EXPECT_EQ(bytes_on(peer().received(*session), "main"),
              (std::vector<std::string>{tftp_ack(1), tftp_ack(2), tftp_ack(3)}));
    EXPECT_EQ(logged("Ignoring a packet from 127.0.0.2:").size(), 1u);
}

TEST_F(PacketsTest, ServerErrorTextIsPrintedAsDataWithinThePacket) {
    struct Case {
        std::string what, script, printed;
    };
    const std::vector<Case> cases = {
        {"format directives", "error 1 %s%n%x%%", "%s%n%x%%"},
        {"no NUL", "raw 000500014142", "AB"},
        {"past the largest packet", "raw 00050001" + std::string(1200, '4') + "00",
         std::string(513, 'D')},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<TftpPacket> packets;
        Outcome o = fetch("errtext" + std::to_string(i), {c.script}, dir_ + "/x", packets);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("Error --> " + c.printed + " \n"), std::string::npos) << o.err;
        // No ERROR goes back for the server's own.
        EXPECT_TRUE(bytes_on(packets, "main").empty());
    }
}

}  // namespace
