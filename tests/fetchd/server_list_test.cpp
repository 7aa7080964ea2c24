// The server list as TC_SERVER reports it: every source of the wireless
// network record in its order, the load server once a TC_REQUEST asked for
// it, names through the real resolver and the LAN's DNS server, and the
// slots the list does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testbed/lib/network.h"
#include "tests/fetchd/fetchd_test.h"
#include "tests/lib4619/config/standin.h"

namespace {

using namespace fetchdtest;

// Checks the two-slot server list from outside the daemon. Each test writes a network record or
// sets up name resolution, keeps one daemon running, and reads the list back through slot(), one
// request per slot. Records are rewritten while the daemon runs, so the tests also show that a
// later request sees the new settings.
class ServerListTest : public FetchdTest {
  protected:
    // Slot index as the daemon reports it: {status, address}.
    std::pair<int, std::string> slot(int index) {
        Requester r;
        EXPECT_TRUE(r.send(server_request(index)));
        auto reply = r.reply();
        // -1 is none of the statuses expected here (0, 17, 22, 23), so a missing reply cannot pass
        // for an answer. The checks are EXPECT because ASSERT needs a function returning void.
        if (!reply) return {-1, "no reply"};
        EXPECT_EQ(reply->bytes.size(), kRequestSize);
        return {reply->i32(at::status), reply->text(at::serverAddr, 16)};
    }
    // Keeps the addresses only; a test that cares about the status has to call slot() itself.
    std::vector<std::string> both() { return {slot(0).second, slot(1).second}; }
};

struct ListCase {
    std::string what;
    NetRecord record;
    std::vector<std::string> list;
};

TEST_F(ServerListTest, EachSourceInItsOrder) {
    constexpr uint32_t kFixedTftp = 0x10000;
    const std::string none = "0.0.0.0";
    std::vector<ListCase> cases = {
        {"TFTP server 1 alone", {.tftp1 = "192.0.2.5"}, {"192.0.2.5", none}},
        {"TFTP servers 1 and 2 before all else",
         {.further1 = "192.0.2.7",
          .other = "192.0.2.8",
          .tftp1 = "192.0.2.5",
          .tftp2 = "192.0.2.6",
          .name1 = "192.0.2.9"},
         {"192.0.2.5", "192.0.2.6"}},
        {"TFTP server 2 without 1 counts for nothing",
         {.further1 = "192.0.2.7", .tftp2 = "192.0.2.6"},
         {"192.0.2.7", none}},
        {"fixed TFTP servers, none set: the list stays empty",
         {.statusBits = kFixedTftp,
          .further1 = "192.0.2.7",
          .other = "192.0.2.8",
          .name1 = "192.0.2.9"},
         {none, none}},
        {"fixed TFTP servers that are set",
         {.statusBits = kFixedTftp, .tftp1 = "192.0.2.5"},
         {"192.0.2.5", none}},
        {"both further servers",
         {.further1 = "192.0.2.7", .further2 = "192.0.2.17"},
         {"192.0.2.7", "192.0.2.17"}},
        {"the second further server alone is not taken",
         {.further2 = "192.0.2.17", .other = "192.0.2.8"},
         {"192.0.2.8", none}},
        {"first server name, dotted, before the one more address",
         {.other = "192.0.2.8", .name1 = "192.0.2.9", .name2 = "192.0.2.10"},
         {"192.0.2.9", none}},
        {"the one more address before the second name",
         {.other = "192.0.2.8", .name2 = "192.0.2.10"},
         {"192.0.2.8", none}},
        {"second server name, dotted", {.name2 = "192.0.2.10"}, {"192.0.2.10", none}},
        {"nothing configured", {}, {none, none}},
    };
    Daemon fetchd;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_record(c.record);
        EXPECT_EQ(both(), c.list);
        // An empty slot is still a valid one: status 0 is expected even where the address is
        // 0.0.0.0.
        EXPECT_EQ(slot(0).first, 0);
    }
}

TEST_F(ServerListTest, LoadServerOnlyAfterARequestAskedForIt) {
    cfgtest::standin().set(std::string("status 76 ip ") + kServerB);
    write_record({.tftp1 = kServerA});
    // Both servers offer the file, so the sessions show which server was chosen, not which one had
    // it.
    server_a().script("a.cfg", {"serve 100"});
    server_b().script("a.cfg", {"serve 100"});
    Daemon fetchd;
    EXPECT_EQ(both(), (std::vector<std::string>{kServerA, "0.0.0.0"}));

    Requester r;
    // The final 1 asks for the load server; the second request differs only in passing 0.
    ASSERT_TRUE(r.send(file_request("a.cfg", dir_ + "/a.cfg", 1, 0, 1)));
    ASSERT_TRUE(r.reply(30000ms));
    EXPECT_EQ(
        logged(std::string("trying to use load server ") + kServerB + "  for this request").size(),
        1u);
    EXPECT_EQ(sessions(server_b(), "a.cfg").size(), 1u);
    // The load server replaces the whole list: kServerA does not move to slot 1.
    EXPECT_EQ(both(), (std::vector<std::string>{kServerB, "0.0.0.0"}));

    ASSERT_TRUE(r.send(file_request("a.cfg", dir_ + "/a.cfg", 1, 0, 0)));
    ASSERT_TRUE(r.reply(30000ms));
    EXPECT_EQ(sessions(server_a(), "a.cfg").size(), 1u);
    EXPECT_EQ(both(), (std::vector<std::string>{kServerA, "0.0.0.0"}));
}

TEST_F(ServerListTest, ASlotTheListDoesNotHave) {
    write_record({.tftp1 = "192.0.2.5", .tftp2 = "192.0.2.6"});
    Daemon fetchd;
    // The first index past the end, a negative one and a very large one; each must be refused and
    // logged, hence three lines.
    for (int index : {2, -1, 1 << 30}) {
        SCOPED_TRACE(index);
        auto [status, addr] = slot(index);
        EXPECT_EQ(status, 17);
        EXPECT_EQ(addr, "0.0.0.0");
    }
    EXPECT_EQ(logged("the list has slots 0 and 1 only").size(), 3u);
}

TEST_F(ServerListTest, ServerNamesThroughTheLansDns) {
    testbed::Lan lan;
    lan.assign("192.0.2.100");
    lan.dns_add("tftp1", "192.0.2.1");
    Daemon fetchd;
    struct NameCase {
        std::string what;
        std::vector<std::string> dns;
        NetRecord record;
        int status;
        std::string slot0;
    };
    std::vector<NameCase> cases = {
        {"a name the server knows", {"192.0.2.1"}, {.name1 = "tftp1.lan.test"}, 0, "192.0.2.1"},
        {"the second name", {"192.0.2.1"}, {.name2 = "tftp1.lan.test"}, 0, "192.0.2.1"},
        {"a name unknown to the server",
         {"192.0.2.1"},
         {.name1 = "nosuch.lan.test"},
         22,
         "0.0.0.0"},
        // The first name decides: its failure does not fall through to the
        // one more address.
        {"an unknown first name before the one more address",
         {"192.0.2.1"},
         {.other = "192.0.2.8", .name1 = "nosuch.lan.test"},
         22,
         "0.0.0.0"},
        {"a DNS server that never answers",
         {"192.0.2.2"},
         {.name1 = "tftp1.lan.test"},
         23,
         "0.0.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so each case has its own DNS servers, and must exist
        // before slot() makes the running daemon resolve the name.
        testbed::Resolver resolver(c.dns);
        write_record(c.record);
        // For the silent DNS server the daemon must give up within the default wait of reply(), or
        // slot() returns -1 instead of 23.
        auto [status, addr] = slot(0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(addr, c.slot0);
    }
    // Looked up after the loop, so these show that each message was logged in some case, not in
    // which one or how often.
    EXPECT_FALSE(logged("couldn't resolve the server's DNS name \n").empty());
    EXPECT_FALSE(logged("couldn't find a DNS server \n").empty());
    EXPECT_FALSE(logged("resolve --- error, h_errno = 1 \n").empty());
}

}  // namespace
