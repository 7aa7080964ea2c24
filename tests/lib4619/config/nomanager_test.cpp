// Without a configuration manager: no store and nothing listening at
// /var/cfgmgr.sd. Requests fail with 0 and leave nothing behind, readers of
// the store give their failure results, status setters announce nothing and
// syslog_init leaves the mask as it was.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "lib4619/config/requests.h"
#include "lib4619/config/status.h"
#include "lib4619/config/trace_level.h"
#include "lib4619/java/midlet_suites.h"
#include "testbed/lib/midlet_installer.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/wlan_stub.h"
#include "tests/lib4619/config/announcements.h"

namespace {

using testbed::Syslog;

// Counts the entries after the mark whose whole text and level both match. The equality test drops
// lines that merely contain the text, so a trailing newline or an added suffix makes an entry
// count as different. Syncing first lets lines already logged arrive before they are counted.
size_t logged_exactly(size_t mark, const std::string &text, int level) {
    Syslog::sync();
    size_t n = 0;
    for (const auto &e : Syslog::matching(mark, text)) n += e.text == text && e.level() == level;
    return n;
}

// The library binds its own socket under a path built from the process id before it connects, so a
// failed connect has to remove that path again.
TEST(NoManager, RequestsFailAndLeaveNoClientSocketBehind) {
    const std::string client = "/var/libcfg." + std::to_string(getpid()) + ".sd";
    size_t mark = Syslog::mark();
    EXPECT_EQ(importPhoneConfig("/tmp/in.cfg", "x"), 0);
    EXPECT_EQ(exportPhoneConfig("/tmp/out.cfg", "x"), 0);
    EXPECT_EQ(importXMLPhoneConfig("/tmp/in.xml"), 0);
    EXPECT_EQ(exportXMLPhoneConfig("/tmp/out.xml"), 0);
    EXPECT_EQ(setNetworkConfigDefaults(), 0);
    EXPECT_EQ(setUserConfigDefaults(), 0);
    // Six calls, six lines: a failed connect is not remembered, and each request runs into the
    // error itself.
    EXPECT_EQ(logged_exactly(mark, "libcfg Unable to connect to cfgmgr: No such file or directory",
                             LOG_ERR),
              6u)
        << "every request tries again";
    EXPECT_FALSE(testbed::file_exists(client));
}

TEST(NoManager, StoreReadersGiveTheirFailureResults) {
    // Set up before any call, so that a suite removal started by one of them would show in runs().
    testbed::MidletInstaller installer;
    size_t mark = Syslog::mark();
    EXPECT_EQ(getFipsMode(), 0);
    EXPECT_EQ(getSuiteID(0), -1) << "no settings, no entry in use";
    EXPECT_EQ(updateServiceID(0, "5"), -1);
    EXPECT_EQ(UnInstallAllMidletSuites(), -1);
    // One line for all the calls since the mark. setFactoryDefaults comes after this count, so
    // whatever it logs does not matter here.
    EXPECT_EQ(logged_exactly(mark, "Error reading Services settings", LOG_ERR), 1u);
    EXPECT_EQ(setFactoryDefaults(), 0) << "no suites to remove, no manager to ask";
    EXPECT_TRUE(installer.runs().empty());
}

TEST(NoManager, StatusSettersFailAnnounceNothingButStillTellTheWirelessLibrary) {
    // The event manager is running, so an empty list of announcements means that none was sent,
    // not that there was nobody to take it.
    testbed::Evmgr evmgr;
    testbed::WlanStub wlan;
    size_t events = testbed::EvmgrJournal::mark();
    StatusInfo s{};
    const int details[4] = {1, 2, 3, 4};
    EXPECT_EQ(setCallStateStatus(1), 0);
    EXPECT_EQ(setVADStatus(1), 0);
    EXPECT_EQ(setUIActiveStatus(1), 0);
    EXPECT_EQ(setRTPOutStatus(1), 0);
    EXPECT_EQ(setSignalStrengthStatus(5), 0);
    EXPECT_EQ(setSelectedProfileStatus(2, details, 4), 0);
    EXPECT_EQ(setTftpStatus(&s), 0);
    EXPECT_EQ(setLoadServerStatus(&s), 0);
    EXPECT_EQ(setAPNameStatus("ap"), 0);
    EXPECT_EQ(setCertGenerationStatus(1), 0);
    EXPECT_EQ(setLEDStatusInfo(0, 1, 1), 0);
    EXPECT_EQ(announcements::until_fence(events), std::vector<announcements::Event>{});
    // Only the call state, VAD and UI setters reach the wireless library, in the order they were
    // called, and they do so even though each returned 0.
    EXPECT_EQ(wlan.texts(getpid()), (std::vector<std::string>{"wlanAPI_update_call_status_callActive 1",
                                                             "wlanAPI_update_call_status_vad 1",
                                                             "wlanAPI_set_user_interface 1"}));
}

TEST(NoManager, SyslogInitLeavesTheMaskButStillSubscribes) {
    testbed::Evmgr evmgr;
    size_t mark = Syslog::mark();
    // The log mask belongs to the process, so a forked child changes it and the test's own mask
    // stays. Exit code 1 means syslog_init failed, 2 that the mask moved.
    auto child = testbed::Child::fork([] {
        setlogmask(LOG_UPTO(LOG_WARNING));
        if (syslog_init(9) != 0) return 1;
        // setlogmask(0) returns the current mask without changing it.
        return setlogmask(0) == LOG_UPTO(LOG_WARNING) ? 0 : 2;
    });
    EXPECT_EQ(child.wait(), 0);
    Syslog::sync();
    EXPECT_TRUE(Syslog::matching(mark, "Setting my trace level").empty());
}

}  // namespace
