// MIDlet suites against the configuration manager stand-in's store and the
// installer stand-in at /sbin/automidletinstall.sh: the ids in the services
// entries, the installer's command lines and results, and the removal of
// every suite.
#include "lib4619/java/midlet_suites.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib4619/config/requests.h"
#include "testbed/lib/midlet_installer.h"
#include "tests/lib4619/config/standin.h"
#include "tests/lib4619/java/services_fixture.h"

namespace {

using cfgtest::standin;
using testbed::MidletInstaller;

using suitetest::kEntries;
using suitetest::kEntrySize;
using suitetest::Suite;

class MidletSuites : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Zeroes the whole services record, so a test that writes no entries of its own finds none
        // in use.
        services({}, 0);
    }
    void services(const std::vector<Suite> &suites, int count) {
        suitetest::write_services(suites, count);
    }
    // Takes the id from the record's bytes, not through getSuiteID, which would turn it into a
    // number. For index 3 the id begins at 12 + 3 * 1308 + 1053 = 4989.
    std::string stored_id(int index) {
        auto bytes = standin().region("services");
        const char *id =
            reinterpret_cast<const char *>(bytes.data() + kEntries + index * kEntrySize + 1053);
        // The id field is the last of its entry: 1053 + 255 = 1308. The limit keeps an id without
        // a NUL from running into the next entry.
        return std::string(id, strnlen(id, 255));
    }
    // Change notices for the services settings since the test began.
    size_t services_notices() {
        size_t n = 0;
        // Type 1 with 39 as its first word is the notice for the services settings. Looking does
        // not use the frames up, so the count keeps growing through a test.
        for (const auto &f : new_frames())
            if (f.type == 1 && f.word(0) == 39) ++n;
        return n;
    }

    // Lines since the test began whose text is exactly text.
    size_t logged_exactly(const std::string &text) {
        size_t n = 0;
        // Equality matters because one line can begin with another: "suite ID=5 done" contains
        // "suite ID=5".
        for (const auto &e : logged(text)) n += e.text == text;
        return n;
    }

    MidletInstaller installer_;
};

TEST_F(MidletSuites, SuiteIdsComeFromTheEntriesInUse) {
    services({{1, "clock", "abc"}, {1, "chess", " 42abc"}, {1, "weather", "17"}, {1, "spare", "8"}},
             3);
    EXPECT_EQ(getSuiteID(2), 17);
    EXPECT_EQ(getSuiteID(1), 42) << "leading blanks, stops at the first non-digit";
    EXPECT_EQ(getSuiteID(0), 0) << "not a number";
    EXPECT_EQ(logged("SvcId = 17").size(), 1u);
    EXPECT_EQ(logged("SvcId = 17")[0].level(), LOG_DEBUG);

    // Entry 3 is stored with the id "8", but only three entries are in use, so 3 is the first
    // index out of range.
    for (int index : {3, -1}) {
        // Both passes expect exactly one refusal, so the first pass's lines must not be counted in
        // the second.
        restart_log();
        EXPECT_EQ(getSuiteID(index), -1) << index;
        auto refused = logged("Index [" + std::to_string(index) +
                              "] is out of range, ignoring service cfg update");
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].level(), LOG_INFO);
    }
}

TEST_F(MidletSuites, UpdatingAnIdWritesTheSettingsEvenWhenNothingElseChanged) {
    services({{1, "clock", ""}, {1, "chess", "3"}}, 2);
    auto before = standin().region("services");

    // A null id is stored as the empty text.
    EXPECT_EQ(updateServiceID(0, nullptr), 0);
    EXPECT_EQ(standin().region("services"), before) << "the empty id stays empty";
    EXPECT_EQ(services_notices(), 1u) << "and the settings were written all the same";
    EXPECT_EQ(logged("Updated service config for index=0, id=").size(), 1u);

    EXPECT_EQ(updateServiceID(1, "99"), 0);
    EXPECT_EQ(stored_id(1), "99");
    // The field has 255 bytes, so 300 digits are cut to 254 plus the NUL; more would spill into
    // the next entry.
    EXPECT_EQ(updateServiceID(0, std::string(300, '7').c_str()), 0);
    EXPECT_EQ(stored_id(0), std::string(254, '7')) << "at most 254 characters and the NUL";
    // One notice from the null update and one from each of the two updates after it.
    EXPECT_EQ(services_notices(), 3u);

    before = standin().region("services");
    EXPECT_EQ(updateServiceID(2, "5"), -1);
    EXPECT_EQ(standin().region("services"), before);
    EXPECT_EQ(services_notices(), 3u) << "an index not in use writes nothing";
}

TEST_F(MidletSuites, InstallingRunsTheInstallerWithUrlAndIndex) {
    // The "?" and "&" mean something to a shell, so the URL arrives whole only if it is passed as
    // an argument of its own.
    const char *url = "http://192.0.2.30/games/chess.jad?lang=en&x=1";
    EXPECT_EQ(installMidletService(2, url), 0);
    // Set after the first run, so only the second one exits with 3.
    installer_.set_status("-i", 3);
    int status = installMidletService(11, url);
    // WEXITSTATUS means something only for a process that exited normally, so this is checked
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the wait status comes back";

    auto runs = installer_.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-i", url, "2"}));
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"-i", url, "11"}));
    // The installer is a direct child of the test process, with no shell in between.
    EXPECT_EQ(runs[1].parent, getpid());
    // The log holds the raw wait status, not the exit status: on Linux an exit with 3 is logged as
    // 768.
    auto done = logged(std::string("/sbin/automidletinstall.sh -i ") + url +
                       " 11 return val=" + std::to_string(status));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].level(), LOG_DEBUG);

    EXPECT_EQ(installMidletService(1, nullptr), -1);
    EXPECT_EQ(installer_.runs().size(), 2u);
}

TEST_F(MidletSuites, AnIdReachesTheUninstallerUnchangedAsOneArgument) {
    // Quotes, blanks, semicolons and command substitutions would split the line or run touch if a
    // shell parsed it.
    const std::string ids[] = {"5", "5\"; touch /tmp/pwned; echo \"", "$(touch /tmp/pwned)",
                               "a b;c", "`touch /tmp/pwned`"};
    installer_.set_status("-u", 2);
    for (const auto &id : ids) {
        int status = UninstallMidletService(id.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << id;
    }
    auto runs = installer_.runs();
    ASSERT_EQ(runs.size(), std::size(ids));
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].args, (std::vector<std::string>{"-u", ids[i]}));
    EXPECT_FALSE(testbed::file_exists("/tmp/pwned")) << "no shell ever saw an id";
    // The second id also begins with 5, so its line starts with the same text; only an exact match
    // counts the first id alone.
    EXPECT_EQ(logged_exactly("Uninstalling Midlet suite 5"), 1u);

    EXPECT_EQ(UninstallMidletService(""), 0);
    EXPECT_EQ(UninstallMidletService(nullptr), 0);
    EXPECT_EQ(installer_.runs().size(), std::size(ids)) << "nothing to uninstall, nothing run";
}

TEST_F(MidletSuites, WithoutTheInstallerNothingRunsAndTheResultIsMinusOne) {
    // With the path gone the installer cannot be started. The -1 is returned and also logged as
    // the return value.
    unlink(MidletInstaller::kPath);
    EXPECT_EQ(installMidletService(0, "http://192.0.2.30/a.jad"), -1);
    EXPECT_EQ(UninstallMidletService("5"), -1);
    EXPECT_EQ(logged("/sbin/automidletinstall.sh -u 5 return val=-1").size(), 1u);
}

TEST_F(MidletSuites, RemovingEverySuiteUninstallsEachIdInOrderAndClearsOnlyThose) {
    // Of the four entries in use, 1 has another category and 2 has no id, which leaves suites 5
    // and 9. Entry 4 lies beyond the count.
    services({{1, "weather", "5"},
              {0, "directory", "7"},
              {1, "chess", ""},
              {1, "clock", "9"},
              {1, "beyond", "11"}},
             4);
    installer_.set_status("-u", 1);  // a failing uninstaller stops nothing
    EXPECT_EQ(UnInstallAllMidletSuites(), 0);

    auto runs = installer_.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-u", "5"}));
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"-u", "9"}));
    EXPECT_EQ(stored_id(0), "");
    EXPECT_EQ(stored_id(1), "7") << "not a MIDlet suite";
    EXPECT_EQ(stored_id(3), "");
    EXPECT_EQ(stored_id(4), "11") << "not in use";
    EXPECT_EQ(services_notices(), 2u) << "one write per cleared id";

    EXPECT_EQ(logged_exactly("Uninstalling  Midle suitet weather, suite ID=5"), 1u);
    EXPECT_EQ(logged_exactly("Uninstalling  Midle suitet weather, suite ID=5 done"), 1u);
    EXPECT_EQ(logged_exactly("Uninstalling  Midle suitet clock, suite ID=9"), 1u);
    EXPECT_EQ(logged_exactly("Unsubscribed Midlet suite removal done"), 1u);
}

TEST_F(MidletSuites, FactoryDefaultsRemoveTheSuitesBeforeTheResetIsAsked) {
    services({{1, "weather", "5"}}, 1);
    // The result here is 1, where UnInstallAllMidletSuites returns 0.
    EXPECT_EQ(setFactoryDefaults(), 1);
    auto runs = installer_.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-u", "5"}));
    EXPECT_EQ(stored_id(0), "");
    // The frames are in the order they were sent, so their positions prove that the id was cleared
    // before the reset was requested.
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 1) << "the cleared id's notice first";
    EXPECT_EQ(frames[0].word(0), 39);
    EXPECT_EQ(frames[1].type, 5);
    EXPECT_EQ(frames[1].word(0), 0) << "then the factory reset";
}

}  // namespace
