// The request protocol on "/var/tmp/fetchdSock": which datagrams get a
// reply and how long it is, what is ignored, requests whose names do not
// fit their fields, and requesters that cannot take their reply.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fetchd/fetchd_test.h"

namespace {

using namespace fetchdtest;

class ProtocolTest : public FetchdTest {};

// With nothing configured the list is empty: every TC_REQUEST ends at once
// with 18, before any server is asked.
TEST_F(ProtocolTest, ReplyOnlyWhenWantedAndAsLongAsTheRequest) {
    write_record({});
    Daemon fetchd;
    struct Case {
        std::string what;
        std::string datagram;
        bool reply;
    };
    Record wanted = file_request("a.cfg", dir_ + "/a.cfg", 1);
    Record any_word = file_request("a.cfg", dir_ + "/a.cfg", 7);
    std::vector<Case> cases = {
        {"wantReply 0", file_request("a.cfg", dir_ + "/a.cfg", 0).bytes, false},
        {"wantReply 1", wanted.bytes, true},
        {"any nonzero wantReply", any_word.bytes, true},
        {"a 100-byte datagram", wanted.bytes.substr(0, 100), true},
        {"a 12-byte datagram", wanted.bytes.substr(0, 12), true},
        {"a datagram longer than the record", wanted.bytes + std::string(100, 'x'), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Requester r;
        ASSERT_TRUE(r.send(c.datagram));
        // A TC_SERVER after it shows the request was served either way.
        ASSERT_TRUE(r.send(server_request(0)));
        auto first = r.reply();
        ASSERT_TRUE(first);
        if (!c.reply) {
            EXPECT_EQ(first->i32(at::type), 2);
            continue;
        }
        size_t length = std::min(c.datagram.size(), kRequestSize);
        ASSERT_EQ(first->bytes.size(), length);
        EXPECT_EQ(first->bytes.substr(0, 8), c.datagram.substr(0, 8));
        if (length > at::status) {
            EXPECT_EQ(first->i32(at::status), 18);
        }
        EXPECT_EQ(first->bytes.substr(12), c.datagram.substr(12, length - 12));
        auto second = r.reply();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->i32(at::type), 2);
    }
    EXPECT_FALSE(logged("TFTP servers not found in CTL list - file not requested \n").empty());
}

TEST_F(ProtocolTest, UnknownTypesAreIgnored) {
    write_record({.tftp1 = "192.0.2.5"});
    Daemon fetchd;
    Requester r;
    for (int type : {0, 3, -1, 1000}) {
        Record junk = server_request(0);
        junk.i32(at::type, type);
        ASSERT_TRUE(r.send(junk));
    }
    ASSERT_TRUE(r.send(Record{}.bytes.substr(0, 4)));
    ASSERT_TRUE(r.send(std::string()));
    ASSERT_TRUE(r.send(server_request(0)));
    auto reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::type), 2);
    EXPECT_EQ(reply->text(at::serverAddr, 16), "192.0.2.5");
    EXPECT_FALSE(r.receive(300ms));
    EXPECT_TRUE(fetchd.running());
}

TEST_F(ProtocolTest, TcServerRepliesOnlyWhenItsOwnRequestWantsOne) {
    write_record({.tftp1 = "192.0.2.5"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(server_request(0, 0)));
    ASSERT_TRUE(r.send(server_request(0, 1)));
    auto reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::wantReply), 1);
    EXPECT_FALSE(r.receive(300ms));
    EXPECT_FALSE(logged("request server 0 ---> 192.0.2.5 \n").empty());
    EXPECT_EQ(logged("request server 0 from " + r.path() + " \n").size(), 2u);
}

// A name field without its NUL is never read past: the request is refused
// with 9 and a logged line. So is a remote name with no room for the
// suffix a secure server would give it.
TEST_F(ProtocolTest, NamesThatDoNotFitTheirFields) {
    write_record({.tftp1 = kServerA});
    Daemon fetchd;
    struct Case {
        std::string what;
        Record request;
        std::string line;
    };
    Record no_src_nul = file_request(std::string(255, 'a'), dir_ + "/x");
    Record no_dst_nul = file_request("a.cfg", "");
    no_dst_nul.text(at::dstFile, std::string(257, 'b'));
    std::vector<Case> cases = {
        {"srcFile fills its field", no_src_nul,
         "tftp request with an unterminated srcFile: file not requested \n"},
        {"dstFile fills its field", no_dst_nul,
         "tftp request with an unterminated dstFile: file not requested \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Requester r;
        ASSERT_TRUE(r.send(c.request));
        auto reply = r.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->i32(at::status), 9);
        EXPECT_EQ(reply->bytes.substr(at::srcFile), c.request.bytes.substr(at::srcFile));
        EXPECT_EQ(logged(c.line).size(), 1u);
    }
    // The line that tells of a request shows the field, and nothing after it.
    auto received = logged("tftp request rcv'd from ");
    ASSERT_GE(received.size(), 2u);
    EXPECT_NE(received[1].text.find("dstFile = " + std::string(257, 'b') + " \n"),
              std::string::npos);
    EXPECT_TRUE(sessions(server_a(), std::string(255, 'a')).empty());
}

// A reply the requester cannot take costs only that reply.
TEST_F(ProtocolTest, RequestersThatCannotTakeTheirReply) {
    write_record({});
    Daemon fetchd;
    // Held, the daemon cannot answer before the requesters are as described.
    fetchd.hold();
    {
        // Gone: its socket closed before the reply.
        auto gone = std::make_unique<Requester>();
        ASSERT_TRUE(gone->send(file_request("a.cfg", dir_ + "/a.cfg")));
        gone.reset();
    }
    // Full: nobody reads its socket.
    Requester full;
    int filler = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    memcpy(to.sun_path, full.path().c_str(), full.path().size());
    std::string chunk(4096, 'x');
    while (sendto(filler, chunk.data(), chunk.size(), MSG_DONTWAIT,
                  reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0) {
    }
    close(filler);
    ASSERT_TRUE(full.send(file_request("a.cfg", dir_ + "/a.cfg")));
    ASSERT_TRUE(full.send(server_request(0)));

    Requester next;
    ASSERT_TRUE(next.send(server_request(0)));
    fetchd.resume();
    ASSERT_TRUE(next.reply());
    EXPECT_TRUE(fetchd.running());
    auto failed = logged("TC_REQUEST - sendto() failed : ");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].text, "TC_REQUEST - sendto() failed : Resource temporarily unavailable \n");
    EXPECT_EQ(logged("TC_SERVER - sendto() failed : Resource temporarily unavailable \n").size(),
              1u);
}

}  // namespace
