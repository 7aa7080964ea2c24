// One configuration manager stand-in per test binary (the store lives as
// long as the sandbox, and this process attaches it once), reset to the
// handset's fixture image before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/testbed.h"

namespace cfgtest {

inline std::string handset_fixture() {
    return testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture");
}

inline testbed::CfgMgrStandin &standin() {
    static std::unique_ptr<testbed::CfgMgrStandin> s;
    if (!s) {
        testbed::CfgMgrStandin::Options o;
        o.fixtures.push_back(handset_fixture());
        s = std::make_unique<testbed::CfgMgrStandin>(o);
    }
    return *s;
}

// A test against a freshly loaded store.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin().clear();
        standin().load(handset_fixture());
        standin().reply_with(0);
        frames_before_ = standin().frames().size();
        log_mark_ = testbed::Syslog::mark();
    }
    // Frames the stand-in received since the test began.
    std::vector<testbed::CfgFrame> new_frames() {
        auto all = standin().frames();
        return {all.begin() + static_cast<long>(frames_before_), all.end()};
    }
    // What was logged since the test began (or since restart_log()), the
    // journal's own sync markers left out.
    std::vector<testbed::LogEntry> new_log() {
        testbed::Syslog::sync();
        std::vector<testbed::LogEntry> out;
        for (auto &e : testbed::Syslog::since(log_mark_))
            if (e.text.rfind("testbed-sync ", 0) != 0) out.push_back(std::move(e));
        return out;
    }
    void restart_log() { log_mark_ = testbed::Syslog::mark(); }
    // Lines since the test began whose text contains needle.
    std::vector<testbed::LogEntry> logged(const std::string &needle) {
        testbed::Syslog::sync();
        return testbed::Syslog::matching(log_mark_, needle);
    }

    size_t frames_before_ = 0;
    size_t log_mark_ = 0;
};

}  // namespace cfgtest
