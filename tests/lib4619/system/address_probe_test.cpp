// The duplicate-address probe as it runs "/sbin/arping": the recording
// stand-in shows the exact command line and plays each exit status; the
// real iputils arping shows how a failed probe ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib4619/system/network_services.h"
#include "testbed/lib/placed_program.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

namespace {

using testbed::RecordingProgram;
using testbed::Syslog;

// Runs the duplicate-address probe against a program placed at /sbin/arping and checks the return
// value, the syslog line and, with the recording program, how it was started. A RecordingProgram
// lives for one test; set_status() picks the exit status of later runs and runs() lists the runs
// so far. The log is marked before a call, so that logged_count() sees only what that call wrote.
// The last test places the real arping instead.
constexpr const char kArping[] = "/sbin/arping";

using Args = std::vector<std::string>;

TEST(AddressProbe, RunsArpingInDuplicateDetectionModeWithoutAShell) {
    RecordingProgram arping(kArping);
    size_t mark = Syslog::mark();
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.7"), 0);

    auto runs = arping.runs();
    ASSERT_EQ(runs.size(), 1u);
    // The order matters to the checks further down: the interface sits at index 7 and the address
    // at index 8.
    EXPECT_EQ(runs[0].args, (Args{"-D", "-q", "-c", "4", "-w", "2", "-I", "tiwlan0", "192.0.2.7"}));
    EXPECT_EQ(runs[0].parent, getpid()) << "run directly, no shell between";
    EXPECT_EQ(logged_count(mark,
                           "duplicate ip check.(cmd=/sbin/arping -D -q -c 4 -w 2 -I tiwlan0 "
                           "192.0.2.7)",
                           LOG_DEBUG),
              1u);
    EXPECT_EQ(logged_count(mark, "duplicate ip ? no", LOG_DEBUG), 1u);

    // Texts a shell would act on reach the probe unchanged, as operands.
    arping.set_status(1);
    // With the status now 1, the result 1 shows that the odd operands still led to a real run. The
    // earlier run stays in the record, so this one is runs()[1].
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0;reboot", "192.0.2.7 $(reboot)"), 1);
    ASSERT_EQ(arping.runs().size(), 2u);
    EXPECT_EQ(arping.runs()[1].args[7], "tiwlan0;reboot");
    EXPECT_EQ(arping.runs()[1].args[8], "192.0.2.7 $(reboot)");
}

TEST(AddressProbe, TheProbeStartsWithNoneOfItsCallersDescriptors) {
    RecordingProgram arping(kArping);
    // A descriptor the caller holds open across exec, as a daemon may have
    // been handed one by whoever started it.
    int held = open("/dev/null", O_RDONLY);
    // Below 3 the descriptor would pass for standard input, output or error and prove nothing; a
    // failed open() stops the test here too.
    ASSERT_GE(held, 3);
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.7"), 0);
    close(held);
    auto runs = arping.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].fds, "-");
    // Sixteen hex zeros are an empty mask: no signal is blocked in the probe. Exec keeps the
    // signal mask, so one blocked by the caller would otherwise stay blocked.
    EXPECT_EQ(runs[0].sigblk, "0000000000000000");
}

TEST(AddressProbe, OnlyExitStatusOneIsADuplicate) {
    RecordingProgram arping(kArping);
    struct Case {
        int status;
        int result;
        const char *answer;
    };
    // 1: another host answered; 0: none did; 2: the probe itself failed.
    for (const Case &c :
         {Case{1, 1, "yes"}, Case{0, 0, "no"}, Case{2, 0, "no"}, Case{3, 0, "no"}}) {
        SCOPED_TRACE(c.status);
        arping.set_status(c.status);
        // The mark is renewed for each case: with a single one, the third case would already count
        // two "no" lines.
        size_t mark = Syslog::mark();
        EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.9"), c.result);
        EXPECT_EQ(logged_count(mark, std::string("duplicate ip ? ") + c.answer, LOG_DEBUG), 1u);
    }
}

TEST(AddressProbe, NoAddressRunsNothing) {
    RecordingProgram arping(kArping);
    // With status 1 any run would come back as a duplicate, so the result 0 below can only mean
    // that the program was not asked.
    arping.set_status(1);
    // The cast gives both list elements one type; a bare nullptr beside a string would not deduce.
    for (const char *address : {static_cast<const char *>(nullptr), "0.0.0.0"}) {
        size_t mark = Syslog::mark();
        EXPECT_EQ(isThisAddressDuplicate("tiwlan0", address), 0);
        EXPECT_EQ(logged_count(mark, "duplicate ip ? no", LOG_DEBUG), 1u);
    }
    EXPECT_TRUE(arping.runs().empty());
}

TEST(AddressProbe, AnOperandTheProbeWouldTakeForAnOptionIsRefused) {
    RecordingProgram arping(kArping);
    arping.set_status(1);
    struct Case {
        const char *ifname;
        const char *address;
        const char *logged;
    };
    // A leading dash would make arping read the operand as an option, and a null interface has no
    // text to pass. Each is refused with an error line naming the operand, and the result is 0,
    // the same as for a free address.
    const Case cases[] = {
        {"-h", "192.0.2.7", "isThisAddressDuplicate(): refusing the interface name <-h>"},
        {nullptr, "192.0.2.7", "isThisAddressDuplicate(): refusing the interface name <(null)>"},
        {"tiwlan0", "-b", "isThisAddressDuplicate(): refusing the address <-b>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        size_t mark = Syslog::mark();
        EXPECT_EQ(isThisAddressDuplicate(c.ifname, c.address), 0);
        EXPECT_EQ(logged_count(mark, c.logged, LOG_ERR), 1u);
    }
    EXPECT_TRUE(arping.runs().empty());
}

TEST(AddressProbe, AProbeThatCannotRunIsNoDuplicate) {
    // With nothing at the path the exec fails with ENOENT, whose message is the text expected in
    // the log.
    unlink(kArping);
    size_t mark = Syslog::mark();
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.7"), 0);
    EXPECT_EQ(logged_count(mark, "isThisAddressDuplicate(): No such file or directory", LOG_ERR),
              1u);
}

TEST(AddressProbe, TheRealArpingOnAMissingInterfaceFindsNoDuplicate) {
    testbed::PlacedProgram arping(kArping, testbed::kHostArping);
    size_t mark = Syslog::mark();
    // The real arping fails on an unknown interface with a status other than 1, so the answer is
    // "no", as for statuses 2 and 3 above.
    EXPECT_EQ(isThisAddressDuplicate("nosuch0", "192.0.2.7"), 0);
    EXPECT_EQ(logged_count(mark, "duplicate ip ? no", LOG_DEBUG), 1u);
}

}  // namespace
