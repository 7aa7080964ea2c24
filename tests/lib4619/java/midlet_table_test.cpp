// The MIDlet state table as the VM stand-in fills it: look-ups by suite id,
// whether a MIDlet is open, the pauses for the resources open suites hold,
// and the reset.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "lib4619/java/midlet_state.h"
#include "testbed/common/journal_text.h"
#include "tests/lib4619/gui/logged.h"
#include "tests/lib4619/java/jvm_fixture.h"

namespace {

using announcements::Event;
using jvmtest::padded;
using jvmtest::vm;
using Texts = std::vector<std::string>;

// Fills the VM's MIDlet state table through text commands and checks what the code under test
// reads from it: look-ups by suite id, the open check, the pausing of suites that hold resources,
// and the reset. States 2 (active) and 3 (paused) count as open, other states do not. The open
// check also reports through the global openedMidletSuiteID, which it leaves alone when it finds
// nothing open. The table stays in the VM between tests, so SetUp clears it after the base class
// has made sure the VM runs.
class MidletTable : public jvmtest::BridgeTest {
  protected:
    void SetUp() override {
        BridgeTest::SetUp();
        vm().command("clear");
    }
    // Row index: state, suite id, the second words of the resource pairs, name.
    void row(int index, int state, int id, const std::string &name,
             std::vector<int> resources = {-1, -1, -1}) {
        vm().command("row " + std::to_string(index) + " " + std::to_string(state) + " " +
                     std::to_string(id) + " " + std::to_string(resources[0]) + " " +
                     std::to_string(resources[1]) + " " + std::to_string(resources[2]) + " " +
                     name);
    }
    // The VM answers in hex; decoding gives the raw bytes, zeros included, so tests can compare
    // them by offset.
    std::string table() { return testbed::text::unhex(vm().command("table")); }
};

TEST_F(MidletTable, LookupsFindTheFirstRowOfASuite) {
    // Rows 0 and 2 both belong to suite 5 but differ in state, so the answer 3 shows that the
    // first row is taken.
    row(0, 3, 5, "Chess");
    row(1, 2, 7, "Clock");
    row(2, 2, 5, "Chess again");
    row(3, 9, 8, "Weather");
    EXPECT_EQ(NtvMdltMgr_GetMdltStateBySuiteID(5), 3);
    EXPECT_EQ(NtvMdltMgr_GetMdltStateBySuiteID(7), 2);
    EXPECT_EQ(NtvMdltMgr_GetMdltStateBySuiteID(8), 9) << "a state that means no MIDlet, as it is";
    EXPECT_EQ(NtvMdltMgr_GetMdltStateBySuiteID(6), -1);
    EXPECT_EQ(logged_count(log_, "getStateBySuiteID state = <3> suiteID = <5>", LOG_DEBUG), 1u);

    EXPECT_STREQ(getJWCCardFromSuiteID("7"), "javakeysactive");
    // The id text is read as a number, so a leading blank does no harm.
    EXPECT_STREQ(getJWCCardFromSuiteID(" 5"), "javakeyspaused");
    // State 9 is neither active nor paused, so it gets the same card as a suite in no row.
    EXPECT_STREQ(getJWCCardFromSuiteID("8"), "javakeys");
    EXPECT_STREQ(getJWCCardFromSuiteID("6"), "javakeys") << "in no row";
    EXPECT_STREQ(getJWCCardFromSuiteID(nullptr), "javakeys");
}

TEST_F(MidletTable, TheSystemSuiteNeverCountsAsOpen) {
    row(0, 2, 1, "System Application Suite");
    row(1, 4, 9, "Chess");
    // The global keeps what an earlier test left in it, so it needs a known value to show that it
    // is not touched.
    openedMidletSuiteID = -1;
    EXPECT_EQ(anyMIDletOpen(), 0);
    EXPECT_EQ(openedMidletSuiteID, -1);
    EXPECT_EQ(
        logged_count(log_, "anyMIDletOpen(): mdltName = <System Application Suite> mdltState = <2>",
                     LOG_DEBUG),
        1u);

    // Only the exact name is the system suite.
    row(2, 3, 12, "System Application Suite 2");
    EXPECT_EQ(anyMIDletOpen(), 1);
    EXPECT_EQ(openedMidletSuiteID, 12);
    // The scan goes on after an open row, so 13 replaces 12. The look-ups by suite id stop at the
    // first match instead.
    row(3, 2, 13, "Clock");
    EXPECT_EQ(anyMIDletOpen(), 1);
    EXPECT_EQ(openedMidletSuiteID, 13) << "the last open row wins";
}

TEST_F(MidletTable, ANameWithoutItsNulIsReadToItsEndOnly) {
    // Sets state 2 and id 4. In a row the state takes bytes 0 to 3, the name 4 to 143 and the id
    // starts at 144, so an unterminated read of the name would run into the id.
    row(0, 2, 4, "");
    // 140 name bytes without a NUL, then the suite id.
    vm().command("poke 4 " + testbed::text::hex(std::string(140, 'N')));
    EXPECT_EQ(anyMIDletOpen(), 1);
    EXPECT_EQ(openedMidletSuiteID, 4);
    EXPECT_EQ(
        logged_count(log_,
                     "anyMIDletOpen(): mdltName = <" + std::string(140, 'N') + "> mdltState = <2>",
                     LOG_DEBUG),
        1u);
}

TEST_F(MidletTable, OpenSuitesArePausedOncePerResourceTheyHold) {
    // -1 marks a resource that is not held, so Chess holds two and is paused twice. Radio's 0 is a
    // held resource and gives one pause.
    row(0, 2, 21, "Chess", {5, -1, 9});
    row(1, 3, 22, "Clock", {1, 2, 3});  // paused already
    row(2, 2, 23, "Weather");           // holds nothing
    row(3, 2, 24, "Radio", {-1, -1, 0});
    EXPECT_EQ(pauseMinimizedMidletsWithRes(), 0);
    EXPECT_EQ(all_commands(),
              (Texts{padded("pauseWID|21|"), padded("pauseWID|21|"), padded("pauseWID|24|")}));

    vm().command("clear");
    EXPECT_EQ(pauseMinimizedMidletsWithRes(), 0) << "nothing to pause: the attach's result";
    EXPECT_EQ(all_commands(), Texts{});

    row(0, 2, 21, "Chess", {5, -1, -1});
    // The row has to be set before the stop, because row() goes through vm(), which would start a
    // new VM.
    vm().stop();
    EXPECT_EQ(pauseMinimizedMidletsWithRes(), -1) << "the pause's own result";
}

TEST_F(MidletTable, AResetLeavesEveryRowInStateZeroWithItsNameAndId) {
    row(0, 2, 31, "Chess", {5, 6, 7});
    row(1, 3, 32, "Clock");
    std::string before = table();
    EXPECT_EQ(jwcReset(), 0);
    std::string after = table();
    // Fatal, because the substr calls below throw when their offset lies past the end.
    ASSERT_EQ(after.size(), 692u);
    for (int r = 0; r < 4; ++r) {
        // Each of the four rows takes 172 bytes, a 4-byte state and 168 others; row 2 starts at
        // 344. Only the state may change.
        EXPECT_EQ(after.substr(r * 172, 4), std::string(4, '\0')) << r;
        EXPECT_EQ(after.substr(r * 172 + 4, 168), before.substr(r * 172 + 4, 168)) << r;
    }
    // Four rows end at 4 * 172 = 688, and the last 4 bytes of the table must survive the reset
    // too.
    EXPECT_EQ(after.substr(688), before.substr(688));
    EXPECT_EQ(events(), (std::vector<Event>{jvmtest::gui_notice(3)}));
    EXPECT_EQ(
        logged_count(log_, "Java shutdown in progress so we reset MidletStateTable()", LOG_DEBUG),
        1u);
    EXPECT_EQ(anyMIDletOpen(), 0);
}

}  // namespace
