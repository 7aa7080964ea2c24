// Adding a call and flushing its list, as the call-processing process does
// at the end of a call: SIG3GUI_addToCidList (the entry's line and the
// version line rewritten in place and synced, the list-changed notice sent),
// then the flush flag and SIG3GUI_updateCidListToFlash (the whole file
// through a temporary file, synced and renamed). Against it, a raw loop that
// writes the same bytes to a file in the same folder with pwrite and fsync:
// the entry line and the version line, fsync, the whole file, fsync; and a
// second one that replaces the whole file as the library does. The ratios
// are printed after the run.
//
// Inside the sandbox /etc lies on the overlay's tmpfs, where a sync costs
// little: the ratio shows what the library adds in work and system calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/common/full_io.h"
#include "lib4619/store/fifo.h"

namespace {

constexpr char kNoticeFifo[] = "/var/tmp/skcpque";
constexpr char kRawPath[] = "/etc/bench-raw-calls.log";
constexpr size_t kVersionLen = 26, kLineLen = 335, kFileSize = 33191;

void remove_block() {
    int shm = shmget(GZELPVAR_KEY, 0, 0);
    if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
    int sem = semget(GZELPVAR_KEY, 0, 0);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
}

CidEntry a_call(int n) {
    CidEntry e;
    memset(&e, 0, sizeof e);
    e.line = 1;
    snprintf(e.lineDirNumber, sizeof e.lineDirNumber, "5001");
    snprintf(e.phone, sizeof e.phone, "55501%02d", n % 50);
    snprintf(e.name, sizeof e.name, "Caller, number %d", n % 50);
    snprintf(e.a_phone, sizeof e.a_phone, "5002");
    e.duration = n % 600;
    return e;
}

void ask_flush() {
    void *address = nullptr;
    int semid = -1;
    if (getGZELPVarPointer(&address, &semid) != 0) return;
    static_cast<GZELPVar *>(address)->cidLists[CID_LIST_MISSED].header.flush = 1;
    releaseGZELPVarPointer(address, &semid);
}

void BM_AddAndFlush(benchmark::State &state) {
    remove_block();
    unlink("/etc/missedcalls.log");
    if (initGZELPVarStruct() != 1) return state.SkipWithError("no call-state block");
    int reader = fifoCreate(kNoticeFifo);
    int n = 0;
    for (auto _ : state) {
        CidEntry e = a_call(n++);
        if (SIG3GUI_addToCidList(CID_LIST_MISSED, &e) < 0) {
            state.SkipWithError("the add failed");
            break;
        }
        ask_flush();
        SIG3GUI_updateCidListToFlash();
        char notice[8 + 4 * 21];
        if (read(reader, notice, sizeof notice) != static_cast<ssize_t>(sizeof notice)) {
            state.SkipWithError("no notice");
            break;
        }
    }
    fifoClose(reader);
    fifoDelete(kNoticeFifo);
    remove_block();
}

// The bytes an add and a flush write: one entry line and the version line,
// then the whole file.
struct RawBytes {
    std::string whole = std::string(kFileSize, ' ');
    std::string line = std::string(kLineLen - 1, 'x') + "\n";
    std::string version = std::string(kVersionLen - 1, 'v') + "\n";
    int slot = 0;

    // A new file of the whole size at kRawPath, open read-write; -1 on failure.
    int create() const {
        int fd = open(kRawPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && !l4619::pwrite_full(fd, whole.data(), whole.size(), 0)) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // The add's two lines, in place, at the next slot.
    bool add(int fd) {
        off_t at = static_cast<off_t>(kVersionLen + kLineLen * static_cast<size_t>(slot));
        slot = (slot + 1) % 99;
        return l4619::pwrite_full(fd, line.data(), line.size(), at) &&
               l4619::pwrite_full(fd, version.data(), version.size(), 0);
    }
};

void BM_RawWriteAndSync(benchmark::State &state) {
    RawBytes raw;
    int fd = raw.create();
    if (fd < 0) return state.SkipWithError("no raw file");
    for (auto _ : state) {
        bool ok = raw.add(fd) && fsync(fd) == 0 &&
                  l4619::pwrite_full(fd, raw.whole.data(), raw.whole.size(), 0) && fsync(fd) == 0;
        if (!ok) {
            state.SkipWithError("a raw write failed");
            break;
        }
    }
    close(fd);
    unlink(kRawPath);
}

// The same bytes again, with the whole file written the way the library
// writes it: a temporary file, synced, renamed over the old one, and the
// folder synced. What the library costs beyond that pattern.
void BM_RawWriteAndReplace(benchmark::State &state) {
    std::string temp = std::string(kRawPath) + ".new";
    RawBytes raw;
    int fd = raw.create();
    if (fd < 0) return state.SkipWithError("no raw file");
    for (auto _ : state) {
        bool ok = raw.add(fd) && fdatasync(fd) == 0;
        close(fd);
        int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = ok && out >= 0 && l4619::write_full(out, raw.whole.data(), raw.whole.size()) &&
             fsync(out) == 0 && close(out) == 0 && rename(temp.c_str(), kRawPath) == 0;
        int dir = open("/etc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && fsync(dir) == 0;
        if (dir >= 0) close(dir);
        fd = open(kRawPath, O_RDWR | O_CLOEXEC);
        if (!ok || fd < 0) {
            state.SkipWithError("a raw write failed");
            break;
        }
    }
    if (fd >= 0) close(fd);
    unlink(kRawPath);
}

BENCHMARK(BM_AddAndFlush)->MinTime(2.0);
BENCHMARK(BM_RawWriteAndSync)->MinTime(2.0);
BENCHMARK(BM_RawWriteAndReplace)->MinTime(2.0);

// Keeps each benchmark's time per operation so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) {
            std::string name = run.benchmark_name();
            double ns = run.GetAdjustedRealTime();
            if (name.rfind("BM_AddAndFlush", 0) == 0) library = ns;
            if (name.rfind("BM_RawWriteAndSync", 0) == 0) raw = ns;
            if (name.rfind("BM_RawWriteAndReplace", 0) == 0) raw_replace = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double library = 0, raw = 0, raw_replace = 0;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.library > 0 && reporter.raw > 0)
        printf(
            "add a call and flush its list vs raw pwrite+fsync of the same bytes: "
            "%.1f vs %.1f us = %.2fx\n",
            reporter.library / 1000, reporter.raw / 1000, reporter.library / reporter.raw);
    if (reporter.library > 0 && reporter.raw_replace > 0)
        printf(
            "add a call and flush its list vs the same bytes raw, the whole file replaced through "
            "a temporary file: %.1f vs %.1f us = %.2fx\n",
            reporter.library / 1000, reporter.raw_replace / 1000,
            reporter.library / reporter.raw_replace);
    benchmark::Shutdown();
    return 0;
}
