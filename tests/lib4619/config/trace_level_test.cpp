// Trace levels end to end: a process's syslog mask, seen through what the
// syslog sink receives from it, set from its module's level in the store
// and following every change of the syslog settings, which the
// configuration manager stand-in republishes as the class-64 event {7}. And
// the daemons' compiled-in variant in both of its orders.
#include "lib4619/config/trace_level.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/store.h"
#include "lib4619/config/trace_mask.h"
#include "testbed/lib/evmgr_peer.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;
using testbed::Child;
using testbed::Syslog;

constexpr int kModule = 9;  // "gui" in the process-name table
const std::set<int> kEverything{0, 1, 2, 3, 4, 5, 6, 7};
const std::set<int> kUpToErr{0, 1, 2, 3};
const std::string kApplied = "Setting my trace level to ";

// A process that runs setup and then, for every SIGUSR1, logs one probe
// line at each priority, LOG_DEBUG first and LOG_EMERG (always admitted)
// last, so the round's end is always seen.
class TracedProcess {
  public:
    explicit TracedProcess(const std::function<int()> &setup) {
        size_t mark = Syslog::mark();
        child_ = Child::fork([setup] {
            sigset_t wanted;
            sigemptyset(&wanted);
            sigaddset(&wanted, SIGUSR1);
            sigprocmask(SIG_BLOCK, &wanted, nullptr);  // threads started by setup inherit it
            int rc = setup();
            syslog(LOG_EMERG, "probe ready %d", rc);
            for (int round = 1;; ++round) {
                int sig;
                if (sigwait(&wanted, &sig) != 0) return 1;
                for (int level = LOG_DEBUG; level >= LOG_EMERG; --level)
                    syslog(level, "probe %d level %d", round, level);
            }
        });
        auto ready = [&] { return !lines_since(mark, "probe ready ").empty(); };
        if (!testbed::wait_until(ready)) throw std::runtime_error("the traced process did not start");
        setup_result_ = std::stoi(lines_since(mark, "probe ready ")[0].text.substr(12));
    }

    pid_t pid() const { return child_.pid(); }
    int setup_result() const { return setup_result_; }

    // The priorities that got through in one round.
    std::set<int> probe() {
        size_t mark = Syslog::mark();
        std::string round = "probe " + std::to_string(++rounds_) + " level ";
        kill(pid(), SIGUSR1);
        if (!testbed::wait_until([&] { return !lines_since(mark, round + "0").empty(); })) return {};
        std::set<int> out;
        for (const auto &e : lines_since(mark, round)) out.insert(e.level());
        return out;
    }

    // This process's lines since mark whose text starts with prefix.
    std::vector<testbed::LogEntry> lines_since(size_t mark, const std::string &prefix) const {
        std::vector<testbed::LogEntry> out;
        for (auto &e : Syslog::since(mark))
            if (e.pid == pid() && e.text.rfind(prefix, 0) == 0) out.push_back(std::move(e));
        return out;
    }

  private:
    Child child_;
    int setup_result_ = 0;
    int rounds_ = 0;
};

void set_stored_level(int module, int level) {
    standin().set("syslog " + std::to_string(2 + 2 * module) + " u16 " + std::to_string(level));
}

void publish(int cls, std::vector<int> words) {
    ASSERT_EQ(sendEventToEvMgr(cls, static_cast<int>(words.size()), words.data(), 0), 0);
}

class TraceLevel : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        evmgr_ = std::make_unique<testbed::Evmgr>();
        // The manager broadcasts each change notice as its class-64 event.
        standin().command("republish on");
    }
    void TearDown() override { standin().command("republish off"); }
    // A process of module kModule that called syslog_init.
    std::unique_ptr<TracedProcess> start_traced() {
        auto p = std::make_unique<TracedProcess>([] { return syslog_init(kModule); });
        EXPECT_EQ(p->setup_result(), 0);
        return p;
    }
    // Changes the module's level the way a handset process does; the
    // configuration manager then publishes {7}.
    void change_level(int level) {
        size_t before = standin().journal("republish").size();
        SyslogSettings s{};
        ASSERT_EQ(getSyslogSettings(&s), 1);
        s.traceLevel[kModule] = static_cast<uint16_t>(level);
        ASSERT_EQ(setSyslogSettings(&s), 1);
        auto republished = standin().journal("republish");
        ASSERT_EQ(republished.size(), before + 1);
        EXPECT_EQ(republished.back(), (std::vector<std::string>{std::to_string(getpid()), "64", "7,0", "sent"}));
    }

    std::unique_ptr<testbed::Evmgr> evmgr_;
};

TEST_F(TraceLevel, SyslogInitAppliesTheModulesLevelAndFollowsEveryChange) {
    set_stored_level(kModule, 7);
    size_t mark = Syslog::mark();
    auto p = start_traced();
    EXPECT_EQ(p->probe(), kEverything);
    auto applied = p->lines_since(mark, kApplied);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].text, kApplied + "7\n");
    EXPECT_EQ(applied[0].level(), LOG_DEBUG);

    mark = Syslog::mark();
    change_level(3);
    EXPECT_TRUE(testbed::wait_until([&] { return !p->lines_since(mark, kApplied + "3\n").empty(); }))
        << "logged under the previous level, which admitted it";
    EXPECT_EQ(p->probe(), kUpToErr);

    // Validation only logs: a stored 9 arrives, and admits everything.
    mark = Syslog::mark();
    change_level(9);
    EXPECT_TRUE(testbed::wait_until([&] { return p->probe() == kEverything; }));
    Syslog::sync();
    EXPECT_TRUE(p->lines_since(mark, kApplied).empty()) << "logged while LOG_DEBUG was masked";
}

TEST_F(TraceLevel, OnlyCodeSevenReappliesTheLevel) {
    set_stored_level(kModule, 7);
    auto p = start_traced();
    set_stored_level(kModule, 0);  // in the store, not yet announced
    size_t mark = Syslog::mark();
    publish(EVMGR_CLASS_CONFIG, {CFG_EVT_MISC, 0});
    publish(EVMGR_CLASS_CONFIG, {});  // a class-64 event with no code at all
    EXPECT_EQ(p->probe(), kEverything);
    publish(EVMGR_CLASS_CONFIG, {CFG_EVT_SYSLOG, 0});
    EXPECT_TRUE(testbed::wait_until([&] { return p->probe() == std::set<int>{0}; }));
    EXPECT_EQ(p->lines_since(mark, kApplied).size(), 1u) << "once, for code 7";
}

void other_callback(EvMgrEvent *) {}

TEST_F(TraceLevel, AnEventOfAnotherClassIsLoggedAsUnknown) {
    set_stored_level(kModule, 7);
    // The process's later subscription only widens its mask: class-256
    // events reach the trace level's callback too.
    TracedProcess p([] {
        int rc = syslog_init(kModule);
        return rc != 0 ? rc : subscribeToEventManager(EVMGR_CLASS_NETWORK, other_callback);
    });
    ASSERT_EQ(p.setup_result(), 0);
    size_t mark = Syslog::mark();
    publish(EVMGR_CLASS_NETWORK, {4, 1});
    EXPECT_TRUE(testbed::wait_until([&] { return !p.lines_since(mark, "Unknown event received").empty(); }));
    auto unknown = p.lines_since(mark, "Unknown event received");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].text, "Unknown event received");
    EXPECT_EQ(unknown[0].level(), LOG_ERR);
    EXPECT_EQ(p.probe(), kEverything) << "and the level stays";
}

TEST_F(TraceLevel, WithoutAnEventManagerTheLevelIsAppliedOnce) {
    evmgr_.reset();  // its FIFO and socket stay behind, as a crashed one's would
    set_stored_level(kModule, 3);
    TracedProcess p([] { return syslog_init(kModule); });
    EXPECT_EQ(p.setup_result(), -1);
    EXPECT_EQ(p.probe(), kUpToErr);
}

struct OrderCase {
    const char *name;
    l4619::TraceOrder order;
    int from, to;
    bool line_seen;
};

TEST_F(TraceLevel, TheDaemonsVariantLogsBeforeOrAfterSettingTheMask) {
    const OrderCase cases[] = {
        {"log, then mask: 7 to 3", l4619::TraceOrder::log_then_mask, 7, 3, true},
        {"log, then mask: 3 to 7", l4619::TraceOrder::log_then_mask, 3, 7, false},
        {"mask, then log: 7 to 3", l4619::TraceOrder::mask_then_log, 7, 3, false},
        {"mask, then log: 3 to 7", l4619::TraceOrder::mask_then_log, 3, 7, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_stored_level(l4619::kSyslogModuleTftpd, c.to);
        size_t mark = Syslog::mark();
        TracedProcess p([&] {
            setlogmask(l4619::trace_level_mask(static_cast<unsigned>(c.from)));
            return l4619::apply_trace_level(l4619::kSyslogModuleTftpd, c.order);
        });
        EXPECT_EQ(p.setup_result(), c.to);
        EXPECT_EQ(p.probe(), c.to == 7 ? kEverything : kUpToErr);
        EXPECT_EQ(p.lines_since(mark, kApplied + std::to_string(c.to) + "\n").size(), c.line_seen ? 1u : 0u);
    }
}

TEST_F(TraceLevel, NoModuleBeyondTheTableIsRead) {
    for (int module : {-1, 20, 1000}) {
        size_t mark = Syslog::mark();
        TracedProcess p([&] {
            setlogmask(LOG_UPTO(LOG_ERR));
            return l4619::apply_trace_level(module, l4619::TraceOrder::log_then_mask);
        });
        EXPECT_EQ(p.setup_result(), -1) << module;
        EXPECT_EQ(p.probe(), kUpToErr) << "the mask stays";
        EXPECT_EQ(p.lines_since(mark, "No trace level for syslog module " + std::to_string(module)).size(), 1u);
    }
}

TEST(TraceLevelMask, EveryPriorityUpToTheLevelAndNoShiftBeyondSeven) {
    const struct {
        unsigned level;
        int mask;
    } cases[] = {{0, LOG_UPTO(LOG_EMERG)}, {3, LOG_UPTO(LOG_ERR)},    {6, LOG_UPTO(LOG_INFO)},
                 {7, LOG_UPTO(LOG_DEBUG)}, {8, LOG_UPTO(LOG_DEBUG)},  {9, LOG_UPTO(LOG_DEBUG)},
                 {65535, LOG_UPTO(LOG_DEBUG)}};
    for (const auto &c : cases) EXPECT_EQ(l4619::trace_level_mask(c.level), c.mask) << c.level;
}

}  // namespace
