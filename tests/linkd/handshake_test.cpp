// The up/down handshake with init, driven by the class-256 events as the
// handset's processes (and the daemon itself) publish them: every state of
// the table with every event, and what is refused while init brings the
// network services down.
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include "lib4619/events/events.h"
#include "tests/linkd/linkd_world.h"

using testbed::InitJournal;

namespace linkdtest {
namespace {

const std::vector<int> kDown{1, 1}, kUp{2, 1}, kDone{5, 1};

class Handshake : public LinkdTest {
  protected:
    void SetUp() override {
        LinkdTest::SetUp();
        cfg().set("status 44 i32 -1");  // no interface comes up by itself
    }
    // Publishes the event and waits until the daemon has taken it.
    void event(const std::vector<int> &words) {
        const char *line = words == kDown ? "network down on wireless interface"
                           : words == kUp ? "network up on wireless interface"
                                          : "init brought down all the network dependent services";
        size_t before = logged(line).size();
        publish(256, words);
        ASSERT_TRUE(testbed::wait_until([&] { return logged(line).size() > before; }));
    }
    // Events are taken one after the other: once a later one has been, the
    // daemon is done with every earlier one, and after a moment init's
    // journal holds whatever it was told of them.
    void settle(size_t told) {
        const char *marker = "User changed usb settings...however usb is not up ";
        size_t before = logged(marker).size();
        publish(64, {13});
        ASSERT_TRUE(testbed::wait_until([&] { return logged(marker).size() > before; }));
        InitJournal::wait_for_commands(init_mark_, told, 2000ms);
        usleep(50 * 1000);
    }
};

TEST_F(Handshake, EveryStateAndEventTellsInitAsTheTableSays) {
    struct Case {
        const char *state_and_event;
        std::vector<std::vector<int>> events;  // the first ones lead to the state
        std::vector<std::string> told;         // init's network commands, in order
    } cases[] = {
        {"idle, down: ignored", {kDown}, {}},
        {"idle, up: told up", {kUp}, {"up"}},
        {"idle, done: stays idle", {kDone, kUp}, {"up"}},
        {"up, down: told down", {kUp, kDown}, {"up", "down"}},
        {"up, up: told up again", {kUp, kUp}, {"up", "up"}},
        {"up, done: stays up", {kUp, kDone, kDown}, {"up", "down"}},
        {"bringing down, down: ignored", {kUp, kDown, kDown}, {"up", "down"}},
        {"bringing down, up: held", {kUp, kDown, kUp}, {"up", "down"}},
        {"bringing down, done: idle", {kUp, kDown, kDone, kUp}, {"up", "down", "up"}},
        {"held, down: ignored", {kUp, kDown, kUp, kDown}, {"up", "down"}},
        {"held, up: still held", {kUp, kDown, kUp, kUp}, {"up", "down"}},
        {"held, done: the held up is told once",
         {kUp, kDown, kUp, kUp, kDone},
         {"up", "down", "up"}},
        {"down, up, down, done", {kUp, kDown, kUp, kDown, kDone}, {"up", "down", "up"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state_and_event);
        init_mark_ = InitJournal::mark();
        log_mark_ = testbed::Syslog::mark();
        start();
        for (const auto &e : c.events) event(e);
        settle(c.told.size());
        EXPECT_EQ(init_network_story(), c.told);
        size_t downs = 0;
        for (const auto &t : c.told) downs += t == "down";
        EXPECT_EQ(InitJournal::signals_since(init_mark_, SIGUSR1, daemon().pid()).size(), downs)
            << "every down is followed by SIGUSR1 to init";
        stop_daemon();
    }
}

TEST_F(Handshake, TheSecondDownIsIgnoredAndSaysSo) {
    start();
    event(kDown);
    auto ignored = logged("network is already down. ignoring ..");
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored[0].level(), LOG_DEBUG);
    EXPECT_EQ(logged("network down on wireless interface")[0].level(), LOG_CRIT);
}

TEST_F(Handshake, UpGivesTheRecordsAddressToTheRadioButAHeldUpDoesNot) {
    testbed::write_file("/etc/dhcpc/tiwlan0.cfg", [] {
        std::string rec(364, '\0');
        rec[8] = static_cast<char>(192), rec[9] = 0, rec[10] = 2, rec[11] = 33;
        return rec;
    }());
    start();
    event(kUp);
    event(kDown);
    event(kUp);
    event(kDone);
    settle(3);
    std::vector<std::string> addresses;
    for (const auto &c : wlan_calls())
        if (c.rfind("wlanAPI_set_ipv4address", 0) == 0) addresses.push_back(c);
    ASSERT_EQ(addresses.size(), 1u) << "only the event-driven up reads the record";
    EXPECT_NE(addresses[0].find("192.0.2.33"), std::string::npos) << addresses[0];
    EXPECT_FALSE(logged("waiting for init to bring down network services..").empty());
    EXPECT_FALSE(logged("network up pending.. bringing up network services up").empty());
}

TEST_F(Handshake, ResetsAndDuplicateChecksAreRefusedWhileInitBringsTheServicesDown) {
    start();
    event(kUp);
    event(kDown);
    publish(64, {12});
    publish(256, {4, 1});
    ASSERT_TRUE(wait_log("ignoring duplicate ip check"));
    auto reset = logged("network reset already in progress..ignoring another reset request..");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].level(), LOG_CRIT);
    EXPECT_EQ(logged("init is in the process of bringing down the network services. ignoring "
                     "duplicate ip check")
                  .size(),
              1u);
    EXPECT_TRUE(logged("processing network reset.").empty());
    EXPECT_TRUE(logged("ZELP Requested a network status check").empty());
}

TEST_F(Handshake, InitsOwnAnswerEndsTheBringingDown) {
    InitJournal::answer_network_down(true);
    start();
    event(kUp);
    publish(256, kDown);
    ASSERT_TRUE(InitJournal::wait_for_published(init_mark_, 1));
    ASSERT_TRUE(wait_log("init brought down all the network dependent services"));
    InitJournal::answer_network_down(false);
    event(kUp);
    settle(3);
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "down", "up"}));
}

TEST_F(Handshake, AUsbUpEventChangesNothing) {
    start();
    publish(256, {2, 2});
    event(kDown);
    settle(0);
    EXPECT_TRUE(init_commands().empty());
    EXPECT_FALSE(logged("network is already down. ignoring ..").empty());
}

TEST_F(Handshake, AnEventTooShortForWhatItsClassCarriesIsIgnored) {
    start();
    publish(256, {});  // only the flag word follows the header
    event(kUp);
    settle(1);
    EXPECT_EQ(logged("networkEventCallback(): class 256 event with 1 words ignored\n").size(), 1u);
    EXPECT_EQ(logged("networkEventCallback(): class 256 event with 1 words ignored\n")[0].level(),
              LOG_ERR);
    EXPECT_EQ(init_network_story(), std::vector<std::string>{"up"}) << "the next event is served";
}

}  // namespace
}  // namespace linkdtest
