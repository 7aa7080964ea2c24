// Every command to the Java VM as the VM stand-in receives it, the GUI
// notices that go with some of them, and the commands refused before they
// could be sent.
#include "lib4619/java/jvm_commands.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/lib4619/gui/logged.h"
#include "tests/lib4619/java/jvm_fixture.h"

namespace {

using announcements::Event;
using jvmtest::gui_notice;
using jvmtest::padded;

using JvmCommands = jvmtest::BridgeTest;
using Texts = std::vector<std::string>;

// The expected text of a case is added to want as its sender runs, so the single comparison after
// the loop checks content, number and order of the commands together. A sender that connected
// twice, or not at all, would fail there.
TEST_F(JvmCommands, EachCommandIsItsFieldsEachFollowedByTheDelimiter) {
    struct Case {
        const char *text;
        std::function<int()> send;
    };
    // The query string must pass through as it is, neither escaped nor refused. The ?, = and & are
    // ordinary characters to the command format; '|' is the one a field may not hold.
    const std::string url = "http://192.0.2.30/apps/chess.jad?lang=en&x=1";
    // The second argument of JwcUpdateCallStateInfo does not reach the VM: (7, 99, 5, 0) gives
    // callState|7|5|0|. Suite ids passed as strings are not parsed as numbers, so " 05x" goes out
    // with its blank, its zero and its letter.
    const Case cases[] = {
        {"callState|7|5|0|", [] { return JwcUpdateCallStateInfo(7, 99, 5, 0); }},
        {"callState|-3|1|-1|", [] { return JwcUpdateCallStateInfo(-3, 0, 1, -1); }},
        {"settings|net=1 wlan=2|", [] { return jwcGuiDisplayMidletSettings("net=1 wlan=2"); }},
        {"destroyWID|5|", [] { return jwcGuiDestroyWithSuiteID("5"); }},
        {"resumeWID| 05x|", [] { return jwcGuiResumeWithSuiteID(" 05x"); }},
        {"pauseWID|5|", [] { return jwcGuiPauseWithSuiteID("5"); }},
        {"pauseWID|-12|", [] { return jwcGuiPauseWithSuiteIDintParam(-12); }},
        {"uninstall|17|", [] { return JwcGuiRequestUnInstallMidlet("17"); }},
        {"settings||", [] { return jwcGuiDisplayMidletSettings(""); }},
        // The index is a number and nothing follows it.
        {"installAndLaunch|http://192.0.2.30/apps/chess.jad?lang=en&x=1|3",
         [&] { return JwcGuiRequestInstallAndDisplayMidlet(url.c_str(), 3); }},
        {"minimize|", [] { return JwcGuiMinimizeMidlet(); }},
    };
    Texts want;
    for (const Case &c : cases) {
        EXPECT_EQ(c.send(), 0) << c.text;
        want.push_back(padded(c.text));
    }
    EXPECT_EQ(all_commands(), want);
    // The resume by a string id is among these cases and stays silent, while
    // jwcGuiResumeWithSuiteIDintParam does tell the GUI. Swapping one for the other therefore
    // changes what the GUI learns, though the command to the VM is the same.
    EXPECT_TRUE(events().empty()) << "none of these tells the GUI";

    // The log gives the state by name while the command carries its number: state 5 is sent as 5
    // and logged as SK_UI_CONNECTED.
    EXPECT_EQ(logged_count(
                  log_, "JwcUpdateCallStateInfo( call-ref=7, call-state=SK_UI_CONNECTED, errId=0",
                  LOG_DEBUG),
              1u);
    EXPECT_EQ(logged_count(log_, "LIBJWC - jwcGuiDisplayMidletSettings", LOG_DEBUG), 2u)
        << "the destroy and pause senders log under the settings sender's name";
    EXPECT_EQ(logged_count(log_, "LIBJWC - jwcGuiResumeWithSuiteID", LOG_DEBUG), 1u);
    EXPECT_EQ(logged_count(log_, "LIBJWC - jwcGuiPauseWithSuiteID(int)", LOG_DEBUG), 1u);
    EXPECT_EQ(logged_count(log_, "JwcGuiRequestInstallAndDisplayMidlet(url=" + url + ", index=3)",
                           LOG_DEBUG),
              1u);
}

TEST_F(JvmCommands, CallStatesOneToEightGoWithTheirNamesAndNoOthers) {
    // The order matters, because state n is looked up as names[n - 1]: state 1 is SK_UI_DIALTONE
    // and state 8 is SK_UI_END.
    const char *names[] = {"SK_UI_DIALTONE",  "SK_UI_RINGOUT",        "SK_UI_RINGIN", "SK_UI_BUSY",
                           "SK_UI_CONNECTED", "SK_UI_VOICE_TX_READY", "SK_UI_HOLD",   "SK_UI_END"};
    Texts want;
    for (int state = 1; state <= 8; ++state) {
        EXPECT_EQ(JwcUpdateCallStateInfo(2, 0, state, 4), 0);
        want.push_back(padded("callState|2|" + std::to_string(state) + "|4|"));
        EXPECT_EQ(logged_count(log_,
                               std::string("JwcUpdateCallStateInfo( call-ref=2, call-state=") +
                                   names[state - 1] + ", errId=4",
                               LOG_DEBUG),
                  1u);
    }
    // These are the values just outside both ends of 1 to 8, and a negative one. The return value
    // is 0 as for a command that was sent, so a caller can tell a refusal from the log alone.
    for (int state : {0, 9, -1}) {
        EXPECT_EQ(JwcUpdateCallStateInfo(2, 0, state, 4), 0) << "refused, but not a failure";
        EXPECT_EQ(logged_count(
                      log_, "JwcUpdateCallStateInfo():Invalid call state=" + std::to_string(state),
                      LOG_ERR),
                  1u);
    }
    // want holds the eight valid states and nothing more, so this also shows that the three
    // refused ones never reached the VM.
    EXPECT_EQ(all_commands(), want);
}

// Commands and notices are collected in two separate lists, so this test fixes the order within
// each list but not between them. That a notice precedes its command is checked for pause, resume
// and destroy by JvmCommandOrder, which plays both receivers itself.
TEST_F(JvmCommands, TheScreenCommandsTellTheGuiFirst) {
    EXPECT_EQ(JwcGuiPauseMidlet(), 0);
    EXPECT_EQ(JwcGuiResumeMidlet(), 0);
    EXPECT_EQ(JwcGuiMinimizeMidlet(), 0);
    EXPECT_EQ(JwcGuiDestroyMidlet(), 0);
    EXPECT_EQ(jwcGuiResumeWithSuiteIDintParam(5), 0);
    EXPECT_EQ(jwcGuiPauseWithSuiteIDintParam(5), 0);
    EXPECT_EQ(all_commands(),
              (Texts{padded("pause|"), padded("resume|"), padded("minimize|"), padded("destroy|"),
                     padded("resumeWID|5|"), padded("pauseWID|5|")}));
    EXPECT_EQ(events(),
              (std::vector<Event>{gui_notice(3), gui_notice(2), gui_notice(3), gui_notice(2)}))
        << "pause 3, resume 2, minimize none, destroy 3, resume by id 2, pause by id none";
}

// A delimiter inside a field would change how the command divides: "5|destroy" would go out as
// resumeWID|5|destroy|, with one field too many. The senders therefore refuse such a field instead
// of escaping it, and return -1. A null field is refused as well, under a message of its own.
TEST_F(JvmCommands, AFieldThatHoldsTheDelimiterRefusesTheCommand) {
    struct Case {
        const char *logged;
        std::function<int()> send;
    };
    const Case cases[] = {
        {"jwcGuiResumeWithSuiteID(): a field holds the command delimiter, not sent: 5|destroy",
         [] { return jwcGuiResumeWithSuiteID("5|destroy"); }},
        {"JwcGuiRequestInstallAndDisplayMidlet(): a field holds the command delimiter, not sent: "
         "http://192.0.2.30/a|b.jad",
         [] { return JwcGuiRequestInstallAndDisplayMidlet("http://192.0.2.30/a|b.jad", 1); }},
        {"jwcGuiDisplayMidletSettings(): a field holds the command delimiter, not sent: |",
         [] { return jwcGuiDisplayMidletSettings("|"); }},
        {"JwcGuiRequestUnInstallMidlet(): a field of the command is missing, not sent",
         [] { return JwcGuiRequestUnInstallMidlet(nullptr); }},
        {"JwcGuiRequestInstallAndDisplayMidlet(): a field of the command is missing, not sent",
         [] { return JwcGuiRequestInstallAndDisplayMidlet(nullptr, 1); }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.send(), -1) << c.logged;
        // The expected text starts with the name of the sender that was called, so a refusal
        // logged under another sender's name would not be counted.
        EXPECT_EQ(logged_count(log_, c.logged, LOG_ERR), 1u);
    }
    EXPECT_EQ(all_commands(), Texts{}) << "nothing half-made reaches the VM";
}

TEST_F(JvmCommands, ACommandFillsAtMost255CharactersAndIsNeverCut) {
    // "installAndLaunch|" and "|7" are 19 characters around the URL.
    std::string longest = "http://192.0.2.30/" + std::string(255 - 19 - 18, 'a');
    // The host part has 18 characters and 218 letters follow, so longest has 236 and the command
    // 17 + 236 + 2 = 255. One more makes 256, which would leave no room for the closing NUL in the
    // 256-byte buffer. The index counts too: with a two-digit index the longest URL would be 235
    // characters.
    std::string too_long = longest + "b";
    EXPECT_EQ(JwcGuiRequestInstallAndDisplayMidlet(longest.c_str(), 7), 0);
    EXPECT_EQ(JwcGuiRequestInstallAndDisplayMidlet(too_long.c_str(), 7), -1);
    // The limit belongs to the whole command and holds for other senders as well. A text far
    // beyond it is refused in the same way as one that is a single character too long.
    EXPECT_EQ(jwcGuiDisplayMidletSettings(std::string(1000, 's').c_str()), -1);

    std::string sent = "installAndLaunch|" + longest + "|7";
    ASSERT_EQ(sent.size(), 255u);
    // One command arrives from three calls. A shortened URL or settings text would show up here as
    // a second entry.
    EXPECT_EQ(all_commands(), Texts{padded(sent)}) << "the last byte stays NUL";
    EXPECT_EQ(logged_count(log_,
                           "JwcGuiRequestInstallAndDisplayMidlet(): the command is longer than 255 "
                           "characters, not sent",
                           LOG_ERR),
              1u);
    EXPECT_EQ(logged_count(log_,
                           "jwcGuiDisplayMidletSettings(): the command is longer than 255 "
                           "characters, not sent",
                           LOG_ERR),
              1u);
}

// With the VM stopped, the result shows where each sender puts its notice. JwcGuiPauseMidlet has
// published notice 3 before its connection fails, so the GUI hears of a pause that the VM never
// received, and the -1 is the caller's sign of it.
TEST_F(JvmCommands, ANoticeGoesOutEvenWhenTheCommandCannot) {
    jvmtest::vm().stop();
    EXPECT_EQ(JwcGuiPauseMidlet(), -1);
    EXPECT_EQ(jwcGuiResumeWithSuiteIDintParam(5), -1);
    EXPECT_EQ(events(), (std::vector<Event>{gui_notice(3)}))
        << "the resume by id tells the GUI only after it was sent";
}

// This needs no VM, so it does without the fixture and takes its own log mark before the first
// call.
TEST(JvmJavaService, ActiveWhileItsMarkerFileIsReadable) {
    const char *marker = "/var/tmp/fwupdate.aomok";
    // A marker left behind by an earlier run would make the first answer 1.
    unlink(marker);
    size_t log = testbed::Syslog::mark();
    EXPECT_EQ(JwcIsJavaActive(), 0);
    EXPECT_EQ(logged_count(log,
                           "MIDlet Service is not active. Installation of java package might have "
                           "been unsuccessful",
                           LOG_INFO),
              1u);
    testbed::write_file(marker, "");
    EXPECT_EQ(JwcIsJavaActive(), 1);
    unlink(marker);
}

}  // namespace
