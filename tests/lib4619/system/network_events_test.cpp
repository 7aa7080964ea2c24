// The events that steer the network daemon, as the event manager stand-in
// reads them off its FIFO.
#include <gtest/gtest.h>
#include <syslog.h>

#include "lib4619/system/network_services.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/config/announcements.h"
#include "tests/lib4619/gui/logged.h"

namespace {

using announcements::Event;
using testbed::Syslog;

// Publishes the status check and the network reset, first with an event manager present and then
// without one. The Evmgr object must exist before the calls, and the journal is marked before
// them, so that until_fence() returns just these events, in the order sent.
TEST(NetworkEvents, StatusCheckAndResetGoOutAsTheNetworkDaemonReadsThem) {
    testbed::Evmgr evmgr;
    size_t events = testbed::EvmgrJournal::mark();
    size_t mark = Syslog::mark();

    EXPECT_EQ(checkNetworkStatus(), 0);
    EXPECT_EQ(sendResetNetwork(), 0);
    EXPECT_EQ(announcements::until_fence(events),
              (std::vector<Event>{{256, {4, 1, 0}}, {64, {12, 0}}}));
    EXPECT_EQ(logged_count(mark, "requesting network reset.", LOG_ERR), 1u);
}

// Without the peer both calls return -1, yet the reset is still logged: the line does not depend
// on the event being delivered.
TEST(NetworkEvents, WithoutAnEventManagerThePublishResultComesBack) {
    size_t mark = Syslog::mark();
    EXPECT_EQ(checkNetworkStatus(), -1);
    EXPECT_EQ(sendResetNetwork(), -1);
    EXPECT_EQ(logged_count(mark, "requesting network reset.", LOG_ERR), 1u);
}

}  // namespace
