// The whole road of a file fetch, with the real daemons on the handset's
// real network: the LAN's dnsmasq hands out the TFTP server (options 66 and
// 150) and answers for server names; linkd, started as init starts it, runs
// its DHCP client on tiwlan0, which leaves the lease's record in
// /etc/dhcpc; fetchd builds its server list from that record, has the
// security daemon's stand-in classify the server, runs /sbin/tftp against
// the LAN's tftpd-hpa and has a signed file verified; a process asks for
// files by name through the requester routine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fetchd/requester/fetch_request.h"
#include "testbed/common/inetd_wire.h"
#include "testbed/lib/network.h"
#include "testbed/lib/placed_program.h"
#include "testbed/lib/secd_standin.h"
#include "tests/fetchd/fetchd_test.h"
#include "tests/linkd/linkd_world.h"

namespace {

using namespace std::chrono_literals;
namespace rec = testbed::inetd::record;
using linkdtest::dotted;
using linkdtest::word_at;

constexpr int kSecure = 9, kNonSecure = 10;

class RoadTest : public linkdtest::LinkdTest {
  protected:
    bool fake_links() const override { return false; }
    void SetUp() override {
        LinkdTest::SetUp();
        cfg().set("syslog 4 u16 7");   // fetchd and tftp (module 1): everything
        cfg().set("status 44 i32 0");  // profile 0: DHCP
        tftp_ = std::make_unique<testbed::PlacedProgram>("/sbin/tftp", TFTP_BUILT_PROGRAM);
        mkdir("/var/run", 0755);
        mkdir("/usr/tmp", 01777);
        mkdir(kDir, 0755);
        secd_ = std::make_unique<testbed::SecdStandin>();
        secd_mark_ = testbed::SecdJournal::mark();
    }
    void TearDown() override {
        fetchd_.reset();
        LinkdTest::TearDown();
        lan_.reset();
    }

    // The LAN, the lease through linkd, then fetchd: the order of the
    // handset's start, with the network up before the first request.
    void boot(const testbed::DhcpOptions &options) {
        lan_ = std::make_unique<testbed::Lan>(options);
        lan_->tftp_put("handset.cnf.xml", kPlain);
        lan_->tftp_put("handset.cnf.xml.sgn", kSigned);
        if (options.tftp_server_name == kServerName) lan_->dns_add("files", testbed::kLan.server);
        start();
        ASSERT_TRUE(wait_log("Network is up. inform init", 20000ms));
        record_ = testbed::read_file("/etc/dhcpc/tiwlan0.cfg");
        ASSERT_EQ(record_.size(), rec::kSize);
        leased_ = dotted(word_at(record_, rec::kAddress));
        fetchd_ = std::make_unique<fetchdtest::Daemon>();
    }

    // A process asks for remote and waits: {result, status}, and the file.
    struct Got {
        int result, status;
        std::string content;
    };
    Got fetch(const std::string &remote, int secure) {
        std::string dst = std::string(kDir) + "/" + remote;
        unlink(dst.c_str());
        int status = -7;
        int result = GetFileUsingTFTP(remote.c_str(), dst.c_str(), 1, secure, 0, &status);
        return {result, status, testbed::read_file(dst)};
    }
    // What the LAN's tftpd-hpa was asked for by the handset.
    std::vector<std::string> served_names() {
        std::vector<std::string> out;
        const std::string rrq = "RRQ from " + leased_ + " filename ";
        for (const auto &e : lan_->tftpd_log())
            if (e.text.rfind(rrq, 0) == 0)
                out.push_back(e.text.substr(rrq.size(), e.text.find('\n') - rrq.size()));
        return out;
    }
    // The requests the security daemon's stand-in took in this test, by type.
    std::vector<testbed::SecdRecord> secd_requests(int type) {
        std::vector<testbed::SecdRecord> out;
        for (auto &r : testbed::SecdJournal::since(secd_mark_, "request"))
            if (r.word(0) == type) out.push_back(r);
        return out;
    }
    void trust(int classification) {
        secd_->command(std::string("server ") + testbed::kLan.server + " " +
                       std::to_string(classification));
    }

    static constexpr char kDir[] = "/tmp/road";
    static constexpr char kPlain[] = "<config>plain</config>\n";
    static constexpr char kSigned[] = "<config>signed</config>\n";
    static constexpr char kServerName[] = "files.lan.test";

    std::unique_ptr<testbed::PlacedProgram> tftp_;
    std::unique_ptr<testbed::SecdStandin> secd_;
    std::unique_ptr<testbed::Lan> lan_;
    std::unique_ptr<fetchdtest::Daemon> fetchd_;
    std::string record_, leased_;
    size_t secd_mark_ = 0;
};

// The LAN's defaults: the server as TFTP server by address (option 150)
// and, as text, by option 66.
TEST_F(RoadTest, TheLeasesServerServesPlainAndSignedFiles) {
    ASSERT_NO_FATAL_FAILURE(boot(testbed::dhcp_defaults(testbed::kLan)));
    EXPECT_EQ(dotted(word_at(record_, rec::kTftpServer1)), testbed::kLan.server);
    EXPECT_EQ(std::string(record_.data() + rec::kServerName1), testbed::kLan.server);

    trust(kNonSecure);
    Got plain = fetch("handset.cnf.xml", 0);
    EXPECT_EQ(plain.result, 0);
    EXPECT_EQ(plain.status, FETCH_OK);
    EXPECT_EQ(plain.content, kPlain);

    // A trusted server: the signed file is asked for, and verified where it
    // was stored against the name it was fetched under.
    trust(kSecure);
    Got signed_file = fetch("handset.cnf.xml", 1);
    EXPECT_EQ(signed_file.result, 0);
    EXPECT_EQ(signed_file.status, FETCH_OK);
    EXPECT_EQ(signed_file.content, kSigned);
    auto verified = secd_requests(5);
    ASSERT_EQ(verified.size(), 1u);
    std::string b = verified[0].bytes();
    EXPECT_EQ(b.substr(16, b.find('\0', 16) - 16), std::string(kDir) + "/handset.cnf.xml");
    EXPECT_EQ(b.substr(144, b.find('\0', 144) - 144), "handset.cnf.xml.sgn");

    // The server's "file not found" reaches the process, which logs its text.
    size_t mark = testbed::Syslog::mark();
    Got missing = fetch("missing.cnf.xml", 0);
    EXPECT_EQ(missing.result, 0);
    EXPECT_EQ(missing.status, FETCH_FILE_NOT_FOUND);
    EXPECT_TRUE(
        testbed::Syslog::wait_for(mark, "downloading missing.cnf.xml failed: File not found[2]"));

    EXPECT_EQ(served_names(), (std::vector<std::string>{"handset.cnf.xml", "handset.cnf.xml.sgn",
                                                        "missing.cnf.xml"}));
    // Every look-up was of the lease's server, by its address.
    for (const auto &r : secd_requests(4))
        EXPECT_EQ(r.bytes().substr(20, strlen(testbed::kLan.server) + 1),
                  std::string(testbed::kLan.server) + '\0');
    EXPECT_EQ(secd_requests(4).size(), 3u);
}

// Option 66 as a name, no option 150: fetchd resolves the name through the
// DNS server the lease named.
TEST_F(RoadTest, AServerNamedInTheLease) {
    testbed::DhcpOptions options = testbed::dhcp_defaults(testbed::kLan);
    options.tftp_server_name = kServerName;
    options.tftp_servers.clear();
    ASSERT_NO_FATAL_FAILURE(boot(options));
    EXPECT_EQ(word_at(record_, rec::kTftpServer1), 0u);
    EXPECT_EQ(std::string(record_.data() + rec::kServerName1), kServerName);

    trust(kNonSecure);
    Got plain = fetch("handset.cnf.xml", 0);
    EXPECT_EQ(plain.status, FETCH_OK);
    EXPECT_EQ(plain.content, kPlain);
    EXPECT_EQ(served_names(), std::vector<std::string>{"handset.cnf.xml"});

    // The name unknown to the DNS server: no server is left to ask.
    lan_->dns_remove("files");
    Got lost = fetch("handset.cnf.xml", 0);
    EXPECT_EQ(lost.status, FETCH_NOT_IN_CTL);
    EXPECT_EQ(served_names().size(), 1u);
}

// The profile names an alternate TFTP server while the lease offers
// another: once the configuration manager announces the profile, linkd
// stores the lease's record again with the profile's server, fixed, and
// fetchd takes that one.
TEST_F(RoadTest, TheProfilesAlternateServerOverTheLeases) {
    testbed::DhcpOptions options = testbed::dhcp_defaults(testbed::kLan);
    options.tftp_server_name = "192.0.2.5";
    options.tftp_servers = {"192.0.2.5"};  // nobody there
    ASSERT_NO_FATAL_FAILURE(boot(options));
    trust(kNonSecure);
    EXPECT_EQ(dotted(word_at(record_, rec::kTftpServer1)), "192.0.2.5");
    fetchdtest::Requester r;
    ASSERT_TRUE(r.send(fetchdtest::server_request(0)));
    auto before = r.reply();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->text(fetchdtest::at::serverAddr, 16), "192.0.2.5");

    cfg().set("netprofile[0] 4 i32 1");  // static TFTP servers on a DHCP profile
    cfg().set(std::string("netprofile[0] 40 ip ") + testbed::kLan.server);
    publish(64, {3});
    ASSERT_TRUE(wait_log("network is up. informing init...", 15000ms));
    std::string stored = testbed::read_file("/etc/dhcpc/tiwlan0.cfg");
    ASSERT_EQ(stored.size(), rec::kSize);
    EXPECT_EQ(dotted(word_at(stored, rec::kTftpServer1)), testbed::kLan.server);
    EXPECT_EQ(word_at(stored, rec::kStatus) & 0x10000u, 0x10000u) << "DHCP_FIXED_TFTP";
    EXPECT_EQ(stored.substr(rec::kAddress, 4), record_.substr(rec::kAddress, 4))
        << "the lease's address stays";

    Got plain = fetch("handset.cnf.xml", 0);
    EXPECT_EQ(plain.status, FETCH_OK);
    EXPECT_EQ(plain.content, kPlain);
    EXPECT_EQ(served_names(), std::vector<std::string>{"handset.cnf.xml"});
}

// A new trace level for fetchd's module: linkd finds fetchd through its
// pid file and sends it SIGHUP; fetchd takes the level on.
TEST_F(RoadTest, LinkdTellsFetchdOfItsNewTraceLevel) {
    cfg().set("syslog 4 u16 6");  // fetchd's module: up to LOG_INFO
    ASSERT_NO_FATAL_FAILURE(boot(testbed::dhcp_defaults(testbed::kLan)));
    auto fetchd_lines = [&](size_t mark, const std::string &needle) {
        testbed::Syslog::sync();
        size_t n = 0;
        for (const auto &e : testbed::Syslog::matching(mark, needle)) n += e.pid == fetchd_->pid();
        return n;
    };
    trust(kNonSecure);
    size_t mark = testbed::Syslog::mark();
    EXPECT_EQ(fetch("handset.cnf.xml", 0).status, FETCH_OK);
    EXPECT_EQ(fetchd_lines(mark, "tftp request rcv'd from"), 1u);
    EXPECT_EQ(fetchd_lines(mark, "start tftp request, server 1"), 0u) << "a LOG_DEBUG line";

    mark = testbed::Syslog::mark();
    cfg().set("syslog 4 u16 7");
    publish(64, {7});
    ASSERT_TRUE(wait_log("syslog level changed for tftpd... sending sighup to tftpd"));
    EXPECT_FALSE(logged("sending SIGHUP to pid=" + std::to_string(fetchd_->pid())).empty());
    ASSERT_TRUE(testbed::Syslog::wait_for(mark, "Setting my trace level to 7\n"));
    EXPECT_EQ(fetchd_lines(mark, "Setting my trace level to 7\n"), 1u);
    EXPECT_EQ(fetch("handset.cnf.xml", 0).status, FETCH_OK);
    EXPECT_EQ(fetchd_lines(mark, "start tftp request, server 1"), 1u);
}

}  // namespace
