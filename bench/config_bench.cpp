// Section getters and setters against the least they can cost: one semop to
// lock, one memcpy of the same bytes, one semop to unlock. Runs inside the
// sandbox (scripts/bench), with the configuration manager stand-in started
// here to create the store.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/cfgmgr_standin.h"
#include "lib4619/config/store.h"

namespace {

// Store offsets and sizes as the configuration manager lays them out.
constexpr size_t kSyslogOffset = 7004, kSyslogSize = 216, kSyslogSection = 6;
constexpr size_t kZelpOffset = 7220, kZelpSize = 3304, kZelpSection = 3;

struct World {
    CfgMgrStandin standin{"config_bench", {}};
    int semid = standin.semid;
    const unsigned char *store =
        static_cast<const unsigned char *>(shmat(standin.shmid, nullptr, SHM_RDONLY));
};

World &world() {
    static World w;
    return w;
}

void step(int semid, size_t section, short delta) {
    sembuf op{static_cast<unsigned short>(section), delta, SEM_UNDO};
    semop(semid, &op, 1);
}

void raw_copy(unsigned char *out, size_t offset, size_t size, size_t section) {
    World &w = world();
    step(w.semid, section, -1);
    memcpy(out, w.store + offset, size);
    step(w.semid, section, 1);
}

void BM_RawSyslogCopy(benchmark::State &state) {
    unsigned char out[kSyslogSize];
    for (auto _ : state) {
        raw_copy(out, kSyslogOffset, kSyslogSize, kSyslogSection);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RawSyslogCopy);

void BM_GetSyslogSettings(benchmark::State &state) {
    world();
    SyslogSettings s;
    for (auto _ : state) {
        getSyslogSettings(&s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GetSyslogSettings);

void BM_RawZelpCopy(benchmark::State &state) {
    static unsigned char out[kZelpSize];
    for (auto _ : state) {
        raw_copy(out, kZelpOffset, kZelpSize, kZelpSection);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RawZelpCopy);

void BM_GetZELPSettings(benchmark::State &state) {
    world();
    static ZelpSettings z;
    for (auto _ : state) {
        getZELPSettings(&z);
        benchmark::DoNotOptimize(z);
    }
}
BENCHMARK(BM_GetZELPSettings);

// Read then write back the same record: the setter's compare finds no change,
// so nothing is validated, stored or sent. The baseline does the same work
// by hand: lock, copy out, unlock, lock, compare, unlock.
void BM_RawSyslogRoundTrip(benchmark::State &state) {
    World &w = world();
    unsigned char out[kSyslogSize];
    for (auto _ : state) {
        raw_copy(out, kSyslogOffset, kSyslogSize, kSyslogSection);
        step(w.semid, kSyslogSection, -1);
        int same = memcmp(out, w.store + kSyslogOffset, kSyslogSize);
        step(w.semid, kSyslogSection, 1);
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_RawSyslogRoundTrip);

void BM_SyslogGetSetRoundTrip(benchmark::State &state) {
    world();
    SyslogSettings s;
    for (auto _ : state) {
        getSyslogSettings(&s);
        benchmark::DoNotOptimize(setSyslogSettings(&s));
    }
}
BENCHMARK(BM_SyslogGetSetRoundTrip);

}  // namespace

BENCHMARK_MAIN();
