// The trust-list update through the fetch daemon: a handset process asks
// for its trust list, fetchd fetches it from the LAN's tftpd-hpa under the
// name made from the radio's MAC address, and the security daemon's
// stand-in is asked to install it. What the process gets back from each
// answer of the daemon, and from each outcome of the fetch.
#include <gtest/gtest.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "testbed/lib/network.h"
#include "tests/fetchd/peers.h"

namespace {

using namespace fetchdtest;

// The LAN's handset end carries this MAC address.
constexpr char kRemote[] = "CTLHXP020000461901.tlv";
constexpr char kLocal[] = "/usr/tmp/CTLFile.tlv";

class CtlUpdateTest : public FetchdTest {
  protected:
    void SetUp() override {
        FetchdTest::SetUp();
        lan_.assign("192.0.2.100");
        write_record({.tftp1 = testbed::kLan.server});
        secd().command("reset");
        gui();
        // Any name but fetchd's own: the client socket is the name's.
        setProgName("ctlupd");
    }
    void TearDown() override { closeSecClient(); }

    // The last error: {code, sub-code, description}.
    static std::tuple<int, int, std::string> last_error() {
        const SecErr *e = secErr_getLast();
        return {e->code, e->subCode, e->desc};
    }
    // How often tftpd-hpa was asked for the trust list by the handset.
    size_t asked() const {
        size_t n = 0;
        for (const auto &e : lan_.tftpd_log())
            n += e.text.find(std::string("RRQ from 192.0.2.100 filename ") + kRemote) == 0;
        return n;
    }
    testbed::Lan lan_;
};

struct Case {
    std::string what;
    bool onServer;                    // tftpd-hpa has the list
    int trust;                        // how the stand-in classifies the LAN's server
    std::vector<std::string> answer;  // the stand-in's rules for CTL_UPDATE
    int result, fetchReport;          // secReq_CTLupdate's result and *out
    std::tuple<int, int, std::string> error;
    int fetched;  // the fetch status the requester routine got
};

TEST_F(CtlUpdateTest, TheListComesThroughFetchdAndTheDaemonIsAskedAfter) {
    const std::string list = "trust list of this handset\n";
    const std::vector<Case> cases = {
        {"the first list installed", true, kNonSecure, {"type 2 result 6"}, 6, 0, {0, 0, ""}, 0},
        {"fetched and unchanged", true, kSecure, {}, 7, 0, {0, 0, ""}, 0},
        {"not on the server: the daemon says its TFTP step failed",
         false,
         kNonSecure,
         {"type 2 result 5", "type 2 error 9 1 CTL file not found"},
         5,
         2,
         {9, 1, "CTL file not found"},
         2},
        {"the server is not in the trust list",
         true,
         kNotFound,
         {"type 2 result 4", "type 2 error 9 0 no CTL file"},
         4,
         18,
         {9, 0, "no CTL file"},
         18},
        {"the daemon fails the request",
         true,
         kNonSecure,
         {"type 2 status 1", "type 2 error 7 2 bad signature"},
         1,
         0,
         {7, 2, "bad signature"},
         0},
    };
    Daemon fetchd;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        secd().command("reset");
        secd().command(std::string("server ") + testbed::kLan.server + " " +
                       std::to_string(c.trust));
        for (const auto &rule : c.answer) secd().command(rule);
        unlink((std::string(testbed::kTftpRoot) + "/" + kRemote).c_str());
        if (c.onServer) lan_.tftp_put(kRemote, list);
        size_t before = asked();
        size_t secd_mark = testbed::SecdJournal::mark();
        size_t log_mark = testbed::Syslog::mark();

        int out = 77;
        EXPECT_EQ(secReq_CTLupdate(&out), c.result);
        EXPECT_EQ(out, c.fetchReport);
        EXPECT_EQ(last_error(), c.error);

        // tftpd-hpa was asked for this handset's list (unless fetchd had no
        // server it may ask), and what it served is where the daemon takes it.
        EXPECT_EQ(asked() - before, c.trust == kNotFound ? 0u : 1u);
        EXPECT_EQ(testbed::read_file(kLocal), c.fetched == 0 ? list : "");
        testbed::Syslog::sync();
        EXPECT_EQ(testbed::Syslog::matching(log_mark, "secReq_CTLupdate tftp file download st=" +
                                                          std::to_string(c.fetched))
                      .size(),
                  1u);

        // fetchd classified its server first; then the update came, from
        // this process's own client socket, without a time-out.
        auto requests = testbed::SecdJournal::since(secd_mark, "request");
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].word(0), 4);
        EXPECT_EQ(requests[0].from(), "/tmp/secClnt_tftpcl");
        EXPECT_EQ(requests[1].bytes().size(), 16u);
        EXPECT_EQ(requests[1].word(0), 2);
        EXPECT_EQ(requests[1].word(12), 0);
        EXPECT_EQ(requests[1].from(), "/tmp/secClnt_ctlupd");

        auto warned = testbed::Syslog::matching(
            log_mark, "TFTP operation failed during CTL Update, tftperr=");
        if (std::get<0>(c.error) == SEC_ERR_TFTP) {
            ASSERT_EQ(warned.size(), 2u);
            EXPECT_EQ(warned[0].text, "TFTP operation failed during CTL Update, tftperr=" +
                                          std::to_string(std::get<1>(c.error)));
            EXPECT_EQ(warned[1].text, "TFTP operation failed during CTL Update, tftperr=" +
                                          std::to_string(c.fetched));
        } else {
            EXPECT_TRUE(warned.empty());
        }
    }
    EXPECT_EQ(logged(std::string("srcFile = ") + kRemote + ", dstFile = " + kLocal + " \n").size(),
              cases.size());
    EXPECT_EQ(logged(std::string("downloading ") + kRemote + " failed: File not found[2]").size(),
              1u);

    // Without the fetch daemon the fetch gives no status; the daemon is
    // asked all the same and says its TFTP step failed.
    fetchd.signal(SIGTERM);
    ASSERT_EQ(fetchd.wait(), 0);
    secd().command("reset");
    secd().command("type 2 result 5");
    secd().command("type 2 error 9 1 CTL file not found");
    int out = 77;
    EXPECT_EQ(secReq_CTLupdate(&out), 5);
    EXPECT_EQ(out, -1);
}

}  // namespace
