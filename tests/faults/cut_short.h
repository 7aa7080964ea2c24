// Writes cut short, for the fault scenarios: by a file-size limit that ends
// a write part-way, and by a kill at any moment of a process that rewrites
// files over and over.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "testbed/lib/testbed.h"

namespace faults {

// Runs fn in a child whose writes stop at limit bytes of any file: its
// status.
inline int with_file_size_limit(rlim_t limit, const std::function<int()> &fn) {
    testbed::Child child = testbed::Child::fork([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 99;
        return fn();
    });
    return child.wait();
}

// Kills a process that runs work over and over at rounds moments, each up
// to longest after its start; check runs after each kill.
inline void kill_while_rewriting(
    const std::function<void(int)> &work, const std::function<void()> &check, int rounds = 30,
    std::chrono::microseconds longest = std::chrono::microseconds(6300)) {
    std::mt19937 moments(46);
    const auto span = static_cast<unsigned>(longest.count() > 300 ? longest.count() - 300 : 1);
    for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testbed::Child writer = testbed::Child::fork([&] {
            for (int turn = 0;; ++turn) work(turn);
            return 0;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(300 + moments() % span));
        writer.signal(SIGKILL);
        ASSERT_EQ(writer.wait(), 128 + SIGKILL);
        check();
    }
}

}  // namespace faults
