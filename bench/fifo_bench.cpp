// Messages per second of 21-word frames on a FIFO, the library against the
// raw system calls, measured side by side in one run.
//
// Sending: fifoNameSend opens and closes the FIFO for every frame, so its
// reference is a raw open/write/close loop; beside it the same loop with
// SIGPIPE held back around the write, as the library must. The timed loop
// sends; a child process drains the FIFO in large reads, so the reader never
// sets the pace.
//
// Sending and reading: fifoNameSend in one process, fifoRead in the other,
// against raw open/write/close and a raw read of the same 92-byte frames;
// and, for scale, against a raw writer that keeps the FIFO open.
//
// Every FIFO gets the same 1 MiB of room, and a raw writer that finds it
// full waits for room as the library does, rather than dropping a frame.
//
// After the run the ratios are printed from each benchmark's median, or its
// only run without --benchmark_repetitions; for sending, beside the rates,
// the sender's CPU time per frame. On a busy machine, run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so
// that a burst of load falls on every variant alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib4619/store/fifo.h"

namespace {

constexpr char kPath[] = "/var/tmp/benchfifo";
constexpr int kWords = 21;
constexpr int kType = 64;
constexpr size_t kFrameBytes = 8 + 4 * kWords;
constexpr int kPipeBytes = 1 << 20;

void fill_words(int *words, int64_t n) {
    for (int i = 0; i < kWords; ++i) words[i] = static_cast<int>(n) + i;
}

void count_rate(benchmark::State &state) {
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

int make_fifo() {
    int fd = fifoCreate(kPath);
    fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    return fd;
}

void remove_fifo(int fd) {
    fifoClose(fd);
    fifoDelete(kPath);
}

// One frame with one write, waiting for room while the FIFO is full. False
// when the write failed otherwise.
bool write_frame(int out, const int *words) {
    unsigned char frame[kFrameBytes];
    int32_t header[2] = {kType, kWords};
    memcpy(frame, header, 8);
    memcpy(frame + 8, words, 4 * kWords);
    for (;;) {
        ssize_t n = write(out, frame, sizeof frame);
        if (n == static_cast<ssize_t>(sizeof frame)) return true;
        if (n >= 0 || errno != EAGAIN) return false;
        pollfd p{out, POLLOUT, 0};
        poll(&p, 1, -1);
    }
}

bool raw_open_write_close(const int *words) {
    int out = open(kPath, O_WRONLY | O_NONBLOCK);
    if (out < 0) return false;
    bool sent = write_frame(out, words);
    close(out);
    return sent;
}

// The same with SIGPIPE held back around the write, as the library holds it
// so that a reader going away between the open and the write cannot end the
// sending process: the least a safe sender costs.
bool raw_open_write_close_quiet(const int *words) {
    sigset_t pipe, saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    int out = open(kPath, O_WRONLY | O_NONBLOCK);
    if (out < 0) return false;
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    bool sent = write_frame(out, words);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    close(out);
    return sent;
}

bool library_send(const int *words) {
    return fifoNameSend(kPath, kType, kWords, words, 0) == 0;
}

// --- sending ------------------------------------------------------------------

template <typename Send>
void send_loop(benchmark::State &state, Send send) {
    int fd = make_fifo();
    pid_t drainer = fork();
    if (drainer == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        static char buf[1 << 16];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        _exit(0);
    }
    int words[kWords];
    int64_t n = 0;
    for (auto _ : state) {
        fill_words(words, n++);
        if (!send(words)) {
            state.SkipWithError("a send failed");
            break;
        }
    }
    count_rate(state);
    kill(drainer, SIGKILL);
    waitpid(drainer, nullptr, 0);
    remove_fifo(fd);
}

void BM_SendLibrary(benchmark::State &state) {
    send_loop(state, library_send);
}
void BM_SendOpenWriteClose(benchmark::State &state) {
    send_loop(state, raw_open_write_close);
}
void BM_SendOpenWriteCloseQuiet(benchmark::State &state) {
    send_loop(state, raw_open_write_close_quiet);
}

// --- sending and reading ------------------------------------------------------

// Starts the writer process: it sends n frames through send.
template <typename Send>
pid_t start_writer(int64_t n, Send send) {
    pid_t pid = fork();
    if (pid == 0) {
        int words[kWords];
        for (int64_t i = 0; i < n; ++i) {
            fill_words(words, i);
            while (!send(words)) {
            }
        }
        _exit(0);
    }
    return pid;
}

void finish(benchmark::State &state, pid_t writer) {
    waitpid(writer, nullptr, 0);
    count_rate(state);
}

void BM_LibraryFifo(benchmark::State &state) {
    int fd = make_fifo();
    pid_t writer = start_writer(state.max_iterations, library_send);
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
    remove_fifo(fd);
}

template <typename Send>
void raw_loop(benchmark::State &state, Send send) {
    int fd = make_fifo();
    // The reader blocks in read, as the library's blocking mode does.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    pid_t writer = start_writer(state.max_iterations, send);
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
    remove_fifo(fd);
}

void BM_RawFifoOpenPerFrame(benchmark::State &state) {
    raw_loop(state, raw_open_write_close);
}

void BM_RawFifo(benchmark::State &state) {
    raw_loop(state, [](const int *words) {
        static int out = open(kPath, O_WRONLY);
        return write_frame(out, words);
    });
}

BENCHMARK(BM_SendLibrary)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SendOpenWriteClose)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SendOpenWriteCloseQuiet)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibraryFifo)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawFifoOpenPerFrame)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawFifo)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's rate and CPU time per frame for the ratios: its
// median aggregate when the run has repetitions, else the median of its runs
// (the only one, when there are no repetitions). For the sending benchmarks
// the CPU time is the sender's own, which a busy machine stretches far less
// than the rate.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) {
            auto it = run.counters.find("msgs/s");
            if (it == run.counters.end() || run.error_occurred) continue;
            auto &f = figures_[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration) {
                f.rates.push_back(it->second.value);
                f.cpus.push_back(run.GetAdjustedCPUTime());
            } else if (run.aggregate_name == "median") {
                f.rate = it->second.value;
                f.cpu = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The library against a reference, by rate; with_cpu adds the CPU time
    // per frame.
    void ratio(const char *what, const std::string &library, const std::string &reference,
               bool with_cpu) const {
        Figure l = figure(library), r = figure(reference);
        if (l.rate <= 0 || r.rate <= 0) return;
        printf("%s: %.0f vs %.0f msgs/s = %.2fx", what, l.rate, r.rate, l.rate / r.rate);
        if (with_cpu && l.cpu > 0)
            printf("; CPU per frame %.0f vs %.0f ns = %.2fx", l.cpu, r.cpu, r.cpu / l.cpu);
        printf("\n");
    }

  private:
    struct Figure {
        double rate = 0, cpu = 0;
    };
    struct Figures {
        std::vector<double> rates, cpus;
        double rate = 0, cpu = 0;
    };
    std::map<std::string, Figures> figures_;

    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        size_t mid = v.size() / 2;
        return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    }

    Figure figure(const std::string &name) const {
        auto it = figures_.find(name);
        if (it == figures_.end()) return {};
        const Figures &f = it->second;
        if (f.rate > 0) return {f.rate, f.cpu};
        return {median(f.rates), median(f.cpus)};
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("send, fifoNameSend vs raw open/write/close", "BM_SendLibrary",
                   "BM_SendOpenWriteClose", true);
    reporter.ratio("send, fifoNameSend vs raw open/write/close with SIGPIPE held back",
                   "BM_SendLibrary", "BM_SendOpenWriteCloseQuiet", true);
    reporter.ratio("send and read, fifoNameSend/fifoRead vs raw open/write/close and read",
                   "BM_LibraryFifo", "BM_RawFifoOpenPerFrame", false);
    reporter.ratio("send and read, fifoNameSend/fifoRead vs raw write/read, FIFO held open",
                   "BM_LibraryFifo", "BM_RawFifo", false);
    benchmark::Shutdown();
    return 0;
}
