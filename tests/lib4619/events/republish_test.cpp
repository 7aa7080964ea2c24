// A change notice reaches every subscriber as the class-64 event the
// configuration manager broadcasts: setter -> configuration manager stand-in
// (republishing) -> event manager stand-in -> this process's callback.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "lib4619/config/store.h"
#include "lib4619/events/events.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"

using namespace eventtest;
using testbed::CfgMgrStandin;
using testbed::Evmgr;

namespace {

// A client of the configuration manager that writes frames as given.
class CfgClient {
  public:
    // A failed connect is only recorded here; the caller asks connected().
    CfgClient() {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // One byte is held back, and addr starts zeroed, so the path stays terminated.
        strncpy(addr.sun_path, "/var/cfgmgr.sd", sizeof addr.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~CfgClient() { close(fd_); }
    bool connected() const { return connected_; }
    // Builds the frame as type, payload length in bytes, then the payload words, and sends it in
    // one write. For type 1 with {5, 0, 9, 0} that is 1, 16, 5, 0, 9, 0, or 24 bytes. A short
    // write counts as failure.
    bool send(int32_t type, const std::vector<int32_t> &payload) {
        std::vector<int32_t> frame{type, static_cast<int32_t>(4 * payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        size_t size = 4 * frame.size();
        return write(fd_, frame.data(), size) == static_cast<ssize_t>(size);
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// One per binary: the store it creates lives as long as the sandbox.
CfgMgrStandin &cfgmgr() {
    // Built on the first call and shared by the tests after it, so journal lines pile up across
    // tests and each test has to count from its own mark.
    static std::unique_ptr<CfgMgrStandin> standin = [] {
        CfgMgrStandin::Options o;
        o.fixtures.push_back(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
        o.republish = true;
        return std::make_unique<CfgMgrStandin>(o);
    }();
    return *standin;
}

std::vector<std::vector<std::string>> republished_since(size_t mark) {
    auto lines = cfgmgr().journal("republish");
    // The mark is a number of lines counted earlier. With nothing added since, the result is
    // empty, and begin() + mark is never taken past the end.
    if (mark >= lines.size()) return {};
    return {lines.begin() + static_cast<long>(mark), lines.end()};
}

using Republish = SubscriberTest;

}  // namespace

TEST_F(Republish, ASettersNoticeBecomesAClass64Event) {
    Evmgr evmgr;
    size_t mark = cfgmgr().journal("republish").size();
    // Taken before subscribing, so that wait_connect also finds a connection made before the wait
    // starts.
    size_t connects = testbed::EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_CONFIG, first_callback), 0);
    evmgr.wait_connect(connects, getpid());

    SyslogSettings s;
    ASSERT_EQ(getSyslogSettings(&s), 1);
    // Steps to the next level and wraps from 7 to 0, so the value written differs from the stored
    // one and stays within 0 to 7.
    s.traceLevel[0] = static_cast<uint16_t>((s.traceLevel[0] + 1) % 8);
    ASSERT_EQ(setSyslogSettings(&s), 1);
    ASSERT_TRUE(first_seen.wait_for(1));
    auto seen = first_seen.events();
    EXPECT_EQ(seen[0].type, 64);
    EXPECT_EQ(seen[0].words, (std::vector<int32_t>{7, 0})) << "syslog settings, the flag 0";
    auto lines = republished_since(mark);
    ASSERT_EQ(lines.size(), 1u);
    // The journal line gives the pid of the process that called the setter, the event type, its
    // words and the outcome.
    EXPECT_EQ(lines[0], (std::vector<std::string>{std::to_string(getpid()), "64", "7,0", "sent"}));
}

TEST_F(Republish, EveryNoticeAndNothingElseIsPublished) {
    Evmgr evmgr;
    cfgmgr();
    size_t connects = testbed::EvmgrJournal::mark();
    ASSERT_EQ(subscribeToEventManager(EVMGR_CLASS_CONFIG, first_callback), 0);
    evmgr.wait_connect(connects, getpid());
    CfgClient client;
    ASSERT_TRUE(client.connected());
    struct Case {
        const char *what;
        int32_t type;
        std::vector<int32_t> payload;
        std::vector<int32_t> words;  // empty: no event
    };
    // In the type 1 rows the second payload word decides whether the third is passed on: {2, 1, 3,
    // 0} becomes {2, 3, 0}, while {5, 0, 9, 0} becomes {5, 0} and the 9 is left out.
    std::vector<Case> cases = {
        {"a notice with its argument", 1, {2, 1, 3, 0}, {2, 3, 0}},
        {"a notice without one", 1, {5, 0, 9, 0}, {5, 0}},
        {"the network settings notice", 2, {11, 0, 0, 0}, {11, 0}},
        {"a request is no notice", 5, {1}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        first_seen.clear();
        ASSERT_TRUE(client.send(c.type, c.payload));
        // A notice after it shows by its event that everything before is done.
        ASSERT_TRUE(client.send(1, {39, 0, 0, 0}));
        // The marker notice 39 gives one event by itself; a case that publishes gives a second one
        // ahead of it.
        ASSERT_TRUE(first_seen.wait_for(c.words.empty() ? 1 : 2));
        auto seen = first_seen.events();
        std::vector<std::vector<int32_t>> got;
        for (const auto &e : seen) got.push_back(e.words);
        std::vector<std::vector<int32_t>> want;
        if (!c.words.empty()) want.push_back(c.words);
        // The marker is last in the expected list, so an event wrongly made from the request would
        // show up in front of it and fail the comparison.
        want.push_back({39, 0});
        EXPECT_EQ(got, want);
    }

    // Switched off, notices stay with the configuration manager.
    cfgmgr().command("republish off");
    first_seen.clear();
    // Notice 8 goes out while republishing is off and 9 after it is on again. The first event seen
    // must be 9, so 8 was dropped, not kept for later delivery.
    ASSERT_TRUE(client.send(1, {8, 0, 0, 0}));
    cfgmgr().command("republish on");
    ASSERT_TRUE(client.send(1, {9, 0, 0, 0}));
    ASSERT_TRUE(first_seen.wait_for(1));
    EXPECT_EQ(first_seen.events()[0].words, (std::vector<int32_t>{9, 0}));
}

TEST_F(Republish, WithoutAnEventManagerTheFailureIsJournaled) {
    size_t mark = cfgmgr().journal("republish").size();
    {
        Evmgr gone;  // leaves its FIFO behind, with no reader
    }
    CfgClient client;
    ASSERT_TRUE(client.send(1, {7, 0, 0, 0}));
    std::vector<std::vector<std::string>> lines;
    // The notice is handled in its own time, so the journal is polled. Each poll refills lines,
    // and the last result is what the check below reads.
    ASSERT_TRUE(testbed::wait_until([&] { return !(lines = republished_since(mark)).empty(); }));
    // This is the text of ENXIO, which a non-blocking open for writing gives on a FIFO that nobody
    // has open for reading.
    EXPECT_EQ(lines[0].back(), "failed:No such device or address");
}
