// What the timer tests' routines record: each expiry's argument, in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace timertest {

class Recorder {
  public:
    static Recorder &instance() {
        static Recorder r;
        return r;
    }
    static void routine(uint32_t argument) { instance().add(argument); }

    void add(uint32_t argument) {
        std::lock_guard lock(mutex_);
        fired_.push_back(argument);
        changed_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        fired_.clear();
    }
    std::vector<uint32_t> fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }
    // Waits until at least n expiries are recorded; false after the time-out.
    bool wait_for(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return fired_.size() >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> fired_;
};

}  // namespace timertest
