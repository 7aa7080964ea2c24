// What the directory's benchmarks share: removing the handset's directory
// block, and the times of the runs kept by name so that the ratios between
// them can be printed once the run is over.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lib4619/directory/directory_block.h"

namespace directory_bench {

inline void remove_block() {
    int shm = shmget(GDIR_KEY, 0, 0);
    if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
    int sem = semget(GDIR_KEY, 0, 0);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time per iteration of the run named name ("BM_Load", "BM_Export/1"),
    // its "/min_time:..." left aside; 0 when there was none.
    double of(const std::string &name) const {
        for (const auto &[run, t] : ns_)
            if (run.substr(0, run.find("/min_time")) == name) return t;
        return 0;
    }

  private:
    std::map<std::string, double> ns_;
};

inline void ratio(const std::string &what, double a, double b) {
    if (a > 0 && b > 0)
        printf("%s: %.2f vs %.2f us = %.2fx\n", what.c_str(), a / 1000, b / 1000, a / b);
}

}  // namespace directory_bench
