// Messages per second of 21-word frames between two processes: through
// fifoNameSend (which opens and closes the FIFO for every message) and
// fifoRead, against a raw write/read loop of the same 92-byte frames on the
// same FIFO. The ratio of the two is printed after the run, and beside it
// the ratio to a raw loop that, like fifoNameSend, opens and closes the FIFO
// for every frame: what the library costs beyond that open and close.
//
// Both sides give the FIFO the same 1 MiB of room, so neither writer runs it
// dry or full in a way the other does not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib4619/store/fifo.h"

namespace {

constexpr char kPath[] = "/var/tmp/benchfifo";
constexpr int kWords = 21;
constexpr size_t kFrameBytes = 8 + 4 * kWords;
constexpr int kPipeBytes = 1 << 20;

void fill_words(int *words, int64_t n) {
    for (int i = 0; i < kWords; ++i) words[i] = static_cast<int>(n) + i;
}

// Starts the writer process: it sends n frames through send.
template <typename Send>
pid_t start_writer(int64_t n, Send send) {
    pid_t pid = fork();
    if (pid == 0) {
        int words[kWords];
        for (int64_t i = 0; i < n; ++i) {
            fill_words(words, i);
            send(words);
        }
        _exit(0);
    }
    return pid;
}

void finish(benchmark::State &state, pid_t writer) {
    int status;
    waitpid(writer, &status, 0);
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LibraryFifo(benchmark::State &state) {
    int fd = fifoCreate(kPath);
    fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    pid_t writer = start_writer(state.max_iterations, [](const int *words) {
        while (fifoNameSend(kPath, 64, kWords, words, 0) != 0) {
        }
    });
    for (auto _ : state) {
        FifoMessage *msg = nullptr;
        if (fifoRead(fd, &msg, FIFO_READ_BLOCK) != 0 || msg->count != kWords) {
            state.SkipWithError("a frame went wrong");
            evqMsgFree(msg);
            break;
        }
        benchmark::DoNotOptimize(msg->words[kWords - 1]);
        evqMsgFree(msg);
    }
    finish(state, writer);
    fifoClose(fd);
    fifoDelete(kPath);
}

void write_frame(int out, const int *words) {
    unsigned char frame[kFrameBytes];
    int32_t header[2] = {64, kWords};
    memcpy(frame, header, 8);
    memcpy(frame + 8, words, 4 * kWords);
    (void)!write(out, frame, sizeof frame);
}

void raw_loop(benchmark::State &state, bool open_per_frame) {
    int fd = fifoCreate(kPath);
    fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    // The reader blocks in read, as the library's blocking mode does.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    pid_t writer = start_writer(state.max_iterations, [open_per_frame](const int *words) {
        if (open_per_frame) {
            int out = open(kPath, O_WRONLY | O_NONBLOCK);
            write_frame(out, words);
            close(out);
            return;
        }
        static int out = open(kPath, O_WRONLY);
        write_frame(out, words);
    });
    unsigned char frame[kFrameBytes];
    for (auto _ : state) {
        size_t got = 0;
        while (got < kFrameBytes) {
            ssize_t n = read(fd, frame + got, kFrameBytes - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(frame[kFrameBytes - 1]);
    }
    finish(state, writer);
    fifoClose(fd);
    fifoDelete(kPath);
}

void BM_RawFifo(benchmark::State &state) { raw_loop(state, false); }
void BM_RawFifoOpenPerFrame(benchmark::State &state) { raw_loop(state, true); }

BENCHMARK(BM_LibraryFifo)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawFifo)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawFifoOpenPerFrame)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's final rate so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) {
            auto it = run.counters.find("msgs/s");
            if (it == run.counters.end()) continue;
            double rate = it->second.value;
            if (run.benchmark_name().rfind("BM_LibraryFifo", 0) == 0) library = rate;
            std::string name = run.benchmark_name();
            if (name.rfind("BM_RawFifoOpenPerFrame", 0) == 0) raw_open = rate;
            else if (name.rfind("BM_RawFifo", 0) == 0) raw = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double library = 0, raw = 0, raw_open = 0;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.library > 0 && reporter.raw > 0)
        printf("fifoNameSend/fifoRead vs raw write/read, 21-word frames: %.0f vs %.0f msgs/s = %.2fx\n",
               reporter.library, reporter.raw, reporter.library / reporter.raw);
    if (reporter.library > 0 && reporter.raw_open > 0)
        printf("fifoNameSend/fifoRead vs raw open/write/close per frame: %.0f vs %.0f msgs/s = %.2fx\n",
               reporter.library, reporter.raw_open, reporter.library / reporter.raw_open);
    benchmark::Shutdown();
    return 0;
}
