// The registration exchange: events that come before the acknowledgement are
// logged and dropped with the back-off between attempts; a failed exchange
// leaves no connection and no thread.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "lib4619/events/events.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"

using namespace eventtest;
using testbed::Evmgr;
using testbed::EvmgrJournal;
using testbed::Syslog;

namespace {

// Returns, in log order, what this process itself logged at exactly this level after the mark log,
// keeping texts that begin with prefix (rfind at position 0 matches nowhere else). The sync has to
// come before the read.
std::vector<std::string> texts_of(size_t log, const std::string &prefix, int level) {
    Syslog::sync();
    std::vector<std::string> out;
    for (const auto &e : Syslog::since(log))
        if (e.pid == getpid() && e.level() == level && e.text.rfind(prefix, 0) == 0)
            out.push_back(e.text);
    return out;
}

}  // namespace

TEST(Registration, AcknowledgedAfterOtherEventsWithTheBackOff) {
    first_seen.clear();
    Evmgr evmgr;
    // Two events are lined up ahead of the acknowledgement. Each one uses up an attempt, which is
    // why three registrations are expected in the journal below.
    evmgr.reg_event(256, {4, 1, 0});
    evmgr.reg_event(8, {2, 0});
    size_t mark = EvmgrJournal::mark();
    size_t log = Syslog::mark();
    size_t threads = thread_count();

    ASSERT_EQ(subscribeToEventManagerWithAck(EVMGR_CLASS_NETWORK | EVMGR_CLASS_DEVICE_STATE,
                                             first_callback),
              0);
    auto registers = EvmgrJournal::since(mark, "register");
    ASSERT_EQ(registers.size(), 3u);
    // Times are in seconds. The first gap must lie in 1.0 to 1.8 and the second in 2.0 to 2.8: the
    // wait grows from one second to two, with 0.8 of slack for a slow machine.
    auto at = [&](size_t i) { return std::stod(registers[i].get("t")); };
    EXPECT_GE(at(1) - at(0), 1.0);
    EXPECT_LT(at(1) - at(0), 1.8);
    EXPECT_GE(at(2) - at(1), 2.0);
    EXPECT_LT(at(2) - at(1), 2.8);
    // The whole list is compared, so order counts and an extra "recv" line fails. The brackets
    // hold type and word count: type 256 with {4, 1, 0} is logged as [256:3].
    EXPECT_EQ(
        texts_of(log, "recv", LOG_INFO),
        (std::vector<std::string>{"recv event[256:3]\n", "recv event[8:2]\n", "recv_reg_ack\n"}));
    EXPECT_EQ(thread_count(), threads + 1);

    // The events before the acknowledgement went to nobody; what follows
    // reaches the callback.
    evmgr.inject("all", 8, {3, 0});
    ASSERT_TRUE(first_seen.wait_for(1));
    auto seen = first_seen.events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].words, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(unsubscribeFromEventManager(EVMGR_CLASS_MASK), 0);
    EXPECT_TRUE(wait_threads(threads));
}

TEST(Registration, AFailedExchangeLeavesNoConnectionAndNoThread) {
    std::string bad_header(8, '\0');
    // A header is the type followed by the payload length. The length -5 can belong to no frame,
    // and it is the number expected in the printed error.
    int32_t bad[2] = {64, -5};
    memcpy(bad_header.data(), bad, sizeof bad);
    struct Case {
        const char *what;
        std::function<void(Evmgr &)> setup;  // null: no event manager at all
        // Each pair is the start of an error message and how often it must be logged. When the
        // event manager hangs up, one registration reaches the journal while the send error is
        // logged ten times.
        std::vector<std::pair<std::string, size_t>> logs;
        std::string printed;
        size_t registers;
    };
    std::vector<Case> cases = {
        {"no event manager", nullptr, {{"can't connect to with Ack/var/tmp/evmgrsoc\n", 1}}, "", 0},
        {"it hangs up on the registration",
         [](Evmgr &e) { e.reg_mode("drop"); },
         {{"Evmgr_Reg_Msg Send err: Broken pipe\n", 10}},
         "read data error: Success 0\n",
         1},
        {"its answer cannot be a frame",
         [&](Evmgr &e) { e.reg_raw(bad_header); },
         {},
         "read_que_agrc_error:-5\n",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Evmgr> evmgr;
        unlink("/var/tmp/evmgrsoc");
        if (c.setup) c.setup(evmgr.emplace());
        StdoutCapture out;
        size_t mark = EvmgrJournal::mark();
        size_t log = Syslog::mark();
        size_t threads = thread_count();

        EXPECT_EQ(subscribeToEventManagerWithAck(EVMGR_CLASS_NETWORK, first_callback), -1);
        EXPECT_EQ(thread_count(), threads);
        EXPECT_EQ(socket_now(), -1);
        EXPECT_EQ(flags_now(), 0u);
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(EvmgrJournal::since(mark, "register").size(), c.registers);
        for (const auto &[text, times] : c.logs)
            EXPECT_EQ(texts_of(log, text, LOG_ERR).size(), times) << text;
        // With the socket file unlinked, the connect itself fails, and its errno is the return
        // value.
        if (!c.setup) {
            EXPECT_EQ(connectsockwack(), ENOENT);
        }
    }
}
