// What the Java bridge's tests share: the VM stand-in and event manager
// stand-in for the whole binary, and the commands as the VM received them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/java/jvm_commands.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/jvm_standin.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/config/announcements.h"

namespace jvmtest {

// One stand-in of each for the binary: they outlive every test. A test may
// stop the VM; the next one starts it again.
inline testbed::JvmStandin &vm() {
    static std::unique_ptr<testbed::JvmStandin> v;
    if (!v || !v->running()) {
        v.reset();
        v = std::make_unique<testbed::JvmStandin>();
    }
    return *v;
}
inline testbed::Evmgr &evmgr() {
    static auto e = std::make_unique<testbed::Evmgr>();
    return *e;
}

// A command as the VM receives it: the text, then zero bytes up to 256.
inline std::string padded(const std::string &text) {
    return text + std::string(256 - text.size(), '\0');
}

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vm();
        evmgr();
        commands_ = testbed::JvmJournal::mark();
        events_ = testbed::EvmgrJournal::mark();
        log_ = testbed::Syslog::mark();
    }
    // Every command the VM received since the test began (or the last
    // look), fenced: a last command of our own ("config", which the tests
    // of this fixture send no other way) shows that everything sent before
    // it has arrived, and is left out.
    std::vector<std::string> all_commands();
    // The GUI notices and other events published since the last look.
    std::vector<announcements::Event> events() { return announcements::until_fence(events_); }

    size_t commands_ = 0, events_ = 0, log_ = 0;
};

inline std::vector<std::string> BridgeTest::all_commands() {
    if (JwcNotifyConfigChange() != 0) return {"the fence was not sent"};
    const std::string fence = padded("config|");
    std::vector<std::string> got;
    bool fenced = testbed::wait_until([&] {
        got = testbed::JvmJournal::commands(commands_);
        return std::find(got.begin(), got.end(), fence) != got.end();
    });
    if (!fenced) return {"the fence did not arrive"};
    size_t at = static_cast<size_t>(std::find(got.begin(), got.end(), fence) - got.begin());
    got.resize(at);
    commands_ = testbed::JvmJournal::mark();
    return got;
}

inline announcements::Event gui_notice(int value) {
    return {1024, {value, 0}};
}

}  // namespace jvmtest
