// Launching a MIDlet suite against the stand-ins it meets on the handset:
// the configuration manager's store for the services entries, the VM for the
// state table and the commands, the GUI for the message to the user.
#include <gtest/gtest.h>
#include <syslog.h>

#include <memory>
#include <string>
#include <vector>

#include "lib4619/java/midlet_state.h"
#include "testbed/lib/gui_standin.h"
#include "tests/lib4619/config/standin.h"
#include "tests/lib4619/gui/logged.h"
#include "tests/lib4619/java/jvm_fixture.h"
#include "tests/lib4619/java/services_fixture.h"

namespace {

using jvmtest::padded;
using jvmtest::vm;
using suitetest::Suite;
using testbed::GuiStandin;
using Texts = std::vector<std::string>;

GuiStandin &gui() {
    static auto g = std::make_unique<GuiStandin>(
        GuiStandin::Options{{{6297, "Please close before launching another"},
                             {6298, "%s is currently open"},
                             {6299, "Launch Error"}},
                            {},
                            {}});
    return *g;
}

class MidletLaunch : public jvmtest::BridgeTest {
  protected:
    void SetUp() override {
        cfgtest::standin().clear();
        cfgtest::standin().load(cfgtest::handset_fixture());
        gui();
        BridgeTest::SetUp();
        // The state table lives in the VM, which outlives a test, so rows set by an earlier test
        // have to go first.
        vm().command("clear");
        messages_ = gui().mark();
    }
    // Phrase 6298 is the one a test overrides. TearDown also runs when a fatal assertion has ended
    // the test early, so no translation is carried into the next test.
    void TearDown() override { gui().localize({{6298, ""}}); }
    // The three -1 values mean that the row holds no resources. The name goes last because it may
    // contain blanks.
    void row(int index, int state, int id, const std::string &name) {
        vm().command("row " + std::to_string(index) + " " + std::to_string(state) + " " +
                     std::to_string(id) + " -1 -1 -1 " + name);
    }
    // The title and text of each message shown to the user since the test began.
    std::vector<std::pair<std::string, std::string>> shown() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto &m : gui().since(messages_, "XMLMSG")) {
            std::string file = m.at("file");
            // A missing opening tag gives "?", so a malformed message fails the comparison instead
            // of throwing. With the closing tag missing, the length becomes huge and substr
            // returns the rest of the file.
            auto between = [&](const std::string &open, const std::string &close) {
                size_t a = file.find(open);
                if (a == std::string::npos) return std::string("?");
                a += open.size();
                return file.substr(a, file.find(close, a) - a);
            };
            // The opening pattern for the text includes the blank and the two newlines, so a
            // message laid out differently yields "?".
            out.emplace_back(between("<Title>", "</Title>"), between("<Text> \n\n", "</Text>"));
        }
        return out;
    }
    // Journal position from which shown() reads. A test may move it forward to see the message of
    // a single request.
    size_t messages_ = 0;
};

// Both entries carry a version, so a launch of suite 5 needs no installation first.
const std::vector<Suite> kConfigured = {
    {1, "chess", "9", "1.0", "Chess"},
    {1, "clock", "5", "2.1", "Clock"},
};

TEST_F(MidletLaunch, ARunningSuiteIsOnlyResumed) {
    suitetest::write_services(kConfigured, 2);
    // State 2 is an active MIDlet and 3 a paused one; both are resumed, not launched.
    // all_commands() moves its mark on, so each pass sees its own command, while log_ stays put
    // and counts both passes below.
    for (int state : {2, 3}) {
        row(0, state, 5, "Clock");
        row(1, 2, 9, "Chess");  // another MIDlet open changes nothing for a running one
        EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), 0) << state;
        EXPECT_EQ(all_commands(), Texts{padded("resumeWID|5|")}) << state;
    }
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(logged_count(log_, "JwcGuiRequestDisplayMidlet(5)", LOG_DEBUG), 2u);
}

TEST_F(MidletLaunch, AnotherOpenMidletIsToBeClosedFirst) {
    suitetest::write_services({{1, "chess", "9", "1.0", "Chess"},
                               {1, "clock", "5", "2.1", "Clock"},
                               {0, "directory", "9", "", "Not a suite"},
                               {1, "chess2", "9", "1.1", "Chess Pro"}},
                              4);
    row(0, 2, 1, "System Application Suite");
    row(1, 3, 9, "Chess");
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), -2);
    // The open check leaves the suite id of the open row in this global. Row 0 is open too, but
    // the system suite does not count.
    EXPECT_EQ(openedMidletSuiteID, 9);
    // shown() looks at the journal once without waiting, so the message must have arrived before
    // it is called.
    ASSERT_TRUE(gui().wait_for(messages_, "XMLMSG"));
    using Shown = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(shown(),
              (Shown{{"Launch Error",
                      "Chess Pro is currently open\n\nPlease close before launching another"}}))
        << "the last MIDlet suite entry of the open suite names it";
    EXPECT_EQ(all_commands(), Texts{});
    EXPECT_EQ(logged_count(
                  log_, "Cannot launch <5> midlet when another midlet <Chess Pro> is already open",
                  LOG_ERR),
              1u);
    // Suite 5 is in no row, and the look-up answers -1 for that.
    EXPECT_EQ(logged_count(log_, "RequestDisplayMIDlet state = <-1>", LOG_DEBUG), 1u);
}

TEST_F(MidletLaunch, TheMessageFollowsTheTranslationWhenItAsksForTheName) {
    suitetest::write_services(kConfigured, 2);
    row(0, 2, 9, "Chess");
    struct Case {
        const char *translation;
        const char *first_line;
    };
    // The phrase is a format whose one argument is the suite's name. Surplus conversions would use
    // arguments that were never passed, and "offen" has none at all, so both fall back to the
    // English text.
    const Case cases[] = {
        {"%s ist noch offen", "Chess ist noch offen"},
        // A translation whose conversions are not the English text's is not
        // used as a format: the English one is.
        {"%s%s%s%s%n", "Chess is currently open"},
        {"offen", "Chess is currently open"},
    };
    for (const Case &c : cases) {
        gui().localize({{6298, c.translation}});
        size_t mark = gui().mark();
        EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), -2);
        ASSERT_TRUE(gui().wait_for(mark, "XMLMSG"));
        // The row stays open, so every pass is refused and shows a message of its own. Moving the
        // mark keeps those of earlier passes out of shown().
        messages_ = mark;
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].second,
                  std::string(c.first_line) + "\n\nPlease close before launching another")
            << c.translation;
    }
}

TEST_F(MidletLaunch, TheSystemSuiteOpenDoesNotStopALaunch) {
    suitetest::write_services(kConfigured, 2);
    row(0, 2, 1, "System Application Suite");
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), 0);
    EXPECT_EQ(all_commands(), Texts{padded("launch|5|")});
    EXPECT_TRUE(shown().empty());
}

TEST_F(MidletLaunch, EachEntryOfTheSuiteIsInstalledUntilOneCanBeLaunched) {
    std::vector<Suite> services = {
        {1, "clock", "5", "", "Clock"},           // never installed
        {0, "directory", "5", "1.0", "Other"},    // not a MIDlet suite
        {1, "clock05", "05", "1.0", "Clock 05"},  // another id text
        {1, "clock2", "5", "2.0", "Clock 2"},
        {1, "clock3", "5", "", "Clock 3"},  // after the launch: never reached
    };
    suitetest::write_services(services, 5);
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), 0);
    // Entry 0 has no version and is installed, 1 has the wrong category, 2 differs as text
    // although "05" is also the number 5, and 3 has a version and is launched, which ends the
    // walk. The last field of installAndLaunch is the entry's index.
    EXPECT_EQ(all_commands(),
              (Texts{padded("installAndLaunch|" + suitetest::url_of(services[0]) + "|0"),
                     padded("launch|5|")}));

    // Without a version anywhere every entry of the suite is installed, and
    // nothing launched.
    services[3].version = "";
    suitetest::write_services(services, 5);
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), 0);
    EXPECT_EQ(all_commands(),
              (Texts{padded("installAndLaunch|" + suitetest::url_of(services[0]) + "|0"),
                     padded("installAndLaunch|" + suitetest::url_of(services[3]) + "|3"),
                     padded("installAndLaunch|" + suitetest::url_of(services[4]) + "|4")}));

    // The result is 0 even when no command is sent, so it does not tell whether anything was
    // launched.
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("7"), 0) << "a suite no entry names";
    EXPECT_EQ(all_commands(), Texts{});
}

TEST_F(MidletLaunch, AnEntryOnlyPartlyInUseOrWithAHostileUrlSendsNothingOfIt) {
    // The first entry has no version, so its URL would go into an installAndLaunch command, where
    // "|" separates the fields. Refusing it does not end the walk: the second entry is still
    // launched.
    suitetest::write_services({{1, "a|destroy", "5", "", "Bad"}, {1, "clock", "5", "1.0", "Clock"}},
                              2);
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), 0);
    EXPECT_EQ(all_commands(), Texts{padded("launch|5|")})
        << "the URL with the delimiter is refused";
    EXPECT_EQ(logged_count(log_,
                           "JwcGuiRequestInstallAndDisplayMidlet(): a field holds the command "
                           "delimiter, not sent: http://192.0.2.30/a|destroy.jad",
                           LOG_ERR),
              1u);

    // Both entries are written in full, but the count of 0 keeps the walk from reading them.
    suitetest::write_services(
        {{1, "clock", "5", "1.0", "Clock"}, {1, "clock", "5", "1.0", "Clock"}}, 0);
    EXPECT_EQ(JwcGuiRequestDisplayMidlet("5"), 0) << "no entry in use";
    EXPECT_EQ(all_commands(), Texts{});
}

}  // namespace
