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
        ASSERT_TRUE(testbed::wait_until([&] { return journaled(line).size() > before; }));
    }
    // Events are taken one after the other: once a later one has been, the
    // daemon is done with every earlier one, and after a moment init's
    // journal holds whatever it was told of them.
    void settle(size_t told) {
        const char *marker = "User changed usb settings...however usb is not up ";
        size_t before = logged(marker).size();
        publish(64, {13});
        ASSERT_TRUE(testbed::wait_until([&] { return journaled(marker).size() > before; }));
        InitJournal::wait_for_commands(init_mark_, told, 2000ms);
        usleep(50 * 1000);
    }
};

// The four states of the handshake. Where a row leads is checked by what
// init hears of a probe: an idle daemon ignores a down and tells an up, an up
// one tells a down, one bringing the services down holds an up, and one that
// holds an up tells it at init's {5, 1}.
enum class State { idle, up, bringingDown, held };

struct Step {
    std::vector<int> event;
    std::vector<std::string> told;  // what init hears of it
};

std::vector<Step> probe(State s) {
    switch (s) {
        case State::idle:
            return {{kDown, {}}, {kUp, {"up"}}};
        case State::up:
            return {{kDown, {"down"}}};
        case State::bringingDown:
            return {{kUp, {}}};
        case State::held:
            return {{kDone, {"up"}}};
    }
    return {};
}

// The events that lead from the start to a state.
std::vector<std::vector<int>> way_to(State s) {
    switch (s) {
        case State::idle:
            return {};
        case State::up:
            return {kUp};
        case State::bringingDown:
            return {kUp, kDown};
        case State::held:
            return {kUp, kDown, kUp};
    }
    return {};
}

std::vector<std::string> told_on_the_way(State s) {
    return s == State::idle ? std::vector<std::string>{}
           : s == State::up ? std::vector<std::string>{"up"}
                            : std::vector<std::string>{"up", "down"};
}

TEST_F(Handshake, EveryStateAndEventTellsInitAsTheTableSays) {
    struct Case {
        const char *name;
        State state;
        std::vector<int> event;
        std::vector<std::string> told;  // of the event
        State then;
    } cases[] = {
        {"idle, down: ignored", State::idle, kDown, {}, State::idle},
        {"idle, up: told up", State::idle, kUp, {"up"}, State::up},
        {"idle, done: stays idle", State::idle, kDone, {}, State::idle},
        {"up, down: told down", State::up, kDown, {"down"}, State::bringingDown},
        {"up, up: told up again", State::up, kUp, {"up"}, State::up},
        {"up, done: stays up", State::up, kDone, {}, State::up},
        {"bringing down, down: ignored", State::bringingDown, kDown, {}, State::bringingDown},
        {"bringing down, up: held", State::bringingDown, kUp, {}, State::held},
        {"bringing down, done: idle", State::bringingDown, kDone, {}, State::idle},
        {"held, down: ignored", State::held, kDown, {}, State::held},
        {"held, up: still held", State::held, kUp, {}, State::held},
        {"held, done: the held up is told once", State::held, kDone, {"up"}, State::up},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        init_mark_ = InitJournal::mark();
        log_mark_ = testbed::Syslog::mark();
        start();
        for (const auto &e : way_to(c.state)) event(e);
        event(c.event);
        std::vector<std::string> told = told_on_the_way(c.state);
        told.insert(told.end(), c.told.begin(), c.told.end());
        settle(told.size());
        EXPECT_EQ(init_network_story(), told);
        for (const auto &step : probe(c.then)) {
            event(step.event);
            told.insert(told.end(), step.told.begin(), step.told.end());
            settle(told.size());
            EXPECT_EQ(init_network_story(), told) << "not in the state the table leads to";
        }
        size_t downs = 0;
        for (const auto &t : told) downs += t == "down";
        EXPECT_EQ(InitJournal::signals_since(init_mark_, SIGUSR1, daemon().pid()).size(), downs)
            << "every down is followed by SIGUSR1 to init";
        stop_daemon();
    }
}

// Up, then {1, 1}, {2, 1}, {1, 1}, {5, 1}: the second down finds the network
// down already, the held up still goes out, and the network counts as up.
TEST_F(Handshake, ADownWhileAnUpIsHeldIsIgnoredAndTheHeldUpStillGoesOut) {
    start();
    for (const auto &e : {kUp, kDown, kUp, kDown, kDone}) event(e);
    settle(3);
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "down", "up"}));
    event(kDown);
    settle(4);
    EXPECT_EQ(init_network_story(), (std::vector<std::string>{"up", "down", "up", "down"}));
}

TEST_F(Handshake, TheSecondDownIsIgnoredAndSaysSo) {
    start();
    event(kDown);
    ASSERT_TRUE(wait_log("network is already down. ignoring .."));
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
