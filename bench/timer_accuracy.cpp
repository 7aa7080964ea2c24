// How late the application timers expire, as a distribution: many one-shot
// timers at random times (1 to 250 ms) among periodic ones, first on an idle
// machine, then with every core kept busy. Beside them, as the floor, the
// same schedule served by a bare thread that sleeps until each deadline
// (clock_nanosleep on the monotonic clock). Nothing is asserted; run it with
// scripts/bench timer_accuracy.
//
//   timer_accuracy [TIMERS]   (default 2000)
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "lib4619/timers/app_timers.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Plan {
    std::vector<Clock::time_point> due;
    std::vector<double> late_ms;  // filled at expiry
    std::atomic<size_t> done{0};
};

Plan *g_plan;

void expired(uint32_t index) {
    auto now = Clock::now();
    g_plan->late_ms[index] =
        std::chrono::duration<double, std::milli>(now - g_plan->due[index]).count();
    g_plan->done.fetch_add(1);
}

void tick(uint32_t) {}

std::vector<uint32_t> delays(size_t n) {
    std::mt19937 rng(20);
    std::vector<uint32_t> d(n);
    for (auto &v : d) v = 1 + rng() % 250;
    return d;
}

void report(const char *what, std::vector<double> late) {
    std::sort(late.begin(), late.end());
    auto at = [&](double q) { return late[static_cast<size_t>(q * (late.size() - 1))]; };
    printf("%-46s n=%zu  min %.2f  p50 %.2f  p90 %.2f  p99 %.2f  max %.2f ms\n", what, late.size(),
           late.front(), at(0.5), at(0.9), at(0.99), late.back());
}

// The library: the timers started in batches of 20 every 5 ms, so that
// starting and expiring overlap, with 20 periodic 10-ms timers running.
std::vector<double> library_run(const std::vector<uint32_t> &d) {
    Plan plan;
    plan.due.resize(d.size());
    plan.late_ms.assign(d.size(), 0);
    g_plan = &plan;
    std::vector<TimerControlBlock> blocks(d.size()), periodic(20);
    for (auto &p : periodic) TM_Create_Timer(&p, "tick", tick, 0, 10, 10, 1);
    for (size_t i = 0; i < d.size(); ++i) {
        if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        plan.due[i] = Clock::now() + std::chrono::milliseconds(d[i]);
        TM_Create_Timer(&blocks[i], "acc", expired, static_cast<uint32_t>(i), d[i], 0, 1);
    }
    while (plan.done.load() < d.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto &p : periodic) {
        TM_Control_Timer(&p, 0);
        TM_Delete_Timer(&p);
    }
    for (auto &b : blocks) TM_Delete_Timer(&b);
    return plan.late_ms;
}

// The floor: one thread, the deadlines known in advance, sleeping until each.
std::vector<double> bare_run(const std::vector<uint32_t> &d) {
    std::vector<Clock::time_point> due(d.size());
    auto start = Clock::now();
    for (size_t i = 0; i < d.size(); ++i)
        due[i] = start + std::chrono::milliseconds(5 * (i / 20) + d[i]);
    std::vector<size_t> order(d.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return due[a] < due[b]; });
    std::vector<double> late(d.size());
    for (size_t i : order) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due[i].time_since_epoch());
        timespec ts{static_cast<time_t>(ns.count() / 1000000000),
                    static_cast<long>(ns.count() % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
        late[i] = std::chrono::duration<double, std::milli>(Clock::now() - due[i]).count();
    }
    return late;
}

// Keeps every core busy while it lives.
class Load {
  public:
    Load() {
        unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
    }
    ~Load() {
        stop_ = true;
        for (auto &t : threads_) t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char **argv) {
    size_t n = argc > 1 ? strtoul(argv[1], nullptr, 10) : 2000;
    if (n == 0) n = 2000;
    TM_Initialize();
    auto d = delays(n);
    printf("lateness of %zu one-shot timers (1 to 250 ms), from due to routine\n", n);
    report("idle:   TM_ timers", library_run(d));
    report("idle:   bare thread, clock_nanosleep", bare_run(d));
    {
        Load load;
        report("loaded: TM_ timers", library_run(d));
        report("loaded: bare thread, clock_nanosleep", bare_run(d));
    }
    TM_Remove();
    return 0;
}
