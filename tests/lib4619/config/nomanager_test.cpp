// Without a configuration manager: no store and nothing listening at
// /var/cfgmgr.sd. Requests fail with 0, readers of the store give their
// failure results, and nothing is left behind.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "lib4619/config/requests.h"
#include "lib4619/java/midlet_suites.h"
#include "testbed/lib/midlet_installer.h"
#include "testbed/lib/testbed.h"

namespace {

using testbed::Syslog;

size_t logged_exactly(size_t mark, const std::string &text, int level) {
    Syslog::sync();
    size_t n = 0;
    for (const auto &e : Syslog::matching(mark, text)) n += e.text == text && e.level() == level;
    return n;
}

TEST(NoManager, RequestsFailAndLeaveNoClientSocketBehind) {
    const std::string client = "/var/libcfg." + std::to_string(getpid()) + ".sd";
    size_t mark = Syslog::mark();
    EXPECT_EQ(importPhoneConfig("/tmp/in.cfg", "x"), 0);
    EXPECT_EQ(exportPhoneConfig("/tmp/out.cfg", "x"), 0);
    EXPECT_EQ(importXMLPhoneConfig("/tmp/in.xml"), 0);
    EXPECT_EQ(exportXMLPhoneConfig("/tmp/out.xml"), 0);
    EXPECT_EQ(setNetworkConfigDefaults(), 0);
    EXPECT_EQ(setUserConfigDefaults(), 0);
    EXPECT_EQ(logged_exactly(mark, "libcfg Unable to connect to cfgmgr: No such file or directory",
                             LOG_ERR),
              6u)
        << "every request tries again";
    EXPECT_FALSE(testbed::file_exists(client));
}

TEST(NoManager, StoreReadersGiveTheirFailureResults) {
    testbed::MidletInstaller installer;
    size_t mark = Syslog::mark();
    EXPECT_EQ(getFipsMode(), 0);
    EXPECT_EQ(getSuiteID(0), -1) << "no settings, no entry in use";
    EXPECT_EQ(updateServiceID(0, "5"), -1);
    EXPECT_EQ(UnInstallAllMidletSuites(), -1);
    EXPECT_EQ(logged_exactly(mark, "Error reading Services settings", LOG_ERR), 1u);
    EXPECT_EQ(setFactoryDefaults(), 0) << "no suites to remove, no manager to ask";
    EXPECT_TRUE(installer.runs().empty());
}

}  // namespace
