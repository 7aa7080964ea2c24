// GUI events to call processing, measured side by side in one run:
//
//  - SK_handleEvent (find the row, translate, send the 21-word frame through
//    fifoNameSend) with its "GUI Event" log line masked out, as on a handset
//    whose trace level is below LOG_INFO, and with it going to syslog;
//  - against a raw open/write/close of the very frames it sends, prepared
//    before the timed loop;
//  - and the look-up alone: the index (a trie of the row names, one step per
//    character of the event) against the plain scan that tries each row in
//    turn with a case-blind prefix compare.
//
// The events rotate over every row's name with the suffixes events carry,
// so no one row's place in the table sets the figure. A child process
// drains the FIFO so the reader never sets the pace. Ratios are printed
// after the run from each benchmark's median with --benchmark_repetitions,
// else from its only run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/event_index.h"
#include "lib4619/store/fifo.h"

namespace {

constexpr char kFifo[] = "/var/tmp/skcpque";

// Every row's name, with a suffix for the rows that read one.
std::vector<std::string> events() {
    std::vector<std::string> out;
    for (int i = 0; i < GUI_EVENT_ROWS; ++i) {
        std::string name = guiEventTable[i].name;
        out.push_back(name == "ZQSK_" ? "ZQSK_Tutor03" : name + (i % 3 ? "2" : ""));
    }
    return out;
}

const std::vector<std::string> &rotation() {
    static const std::vector<std::string> all = events();
    return all;
}

// The frames SK_handleEvent sends for the rotation, as call processing reads
// them: made once by the library itself into a FIFO read here.
std::vector<std::string> frames_of_rotation() {
    std::vector<std::string> out;
    int fd = fifoCreate(kFifo);
    setlogmask(LOG_UPTO(LOG_NOTICE));
    for (const std::string &e : rotation()) {
        std::vector<char> text(e.begin(), e.end());
        text.push_back('\0');
        SK_handleEvent(text.data(), nullptr);
        FifoMessage *msg = nullptr;
        if (fifoRead(fd, &msg, FIFO_READ_TIMED) == 0)
            out.emplace_back(reinterpret_cast<const char *>(msg), 8 + 4 * msg->count);
        evqMsgFree(msg);
    }
    fifoClose(fd);
    fifoDelete(kFifo);
    return out;
}

class Drained {
  public:
    Drained() {
        fd_ = fifoCreate(kFifo);
        fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
        child_ = fork();
        if (child_ == 0) {
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            static char buf[1 << 16];
            while (read(fd_, buf, sizeof buf) > 0) {
            }
            _exit(0);
        }
    }
    ~Drained() {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        fifoClose(fd_);
        fifoDelete(kFifo);
    }

  private:
    int fd_ = -1;
    pid_t child_ = -1;
};

void count_rate(benchmark::State &state) {
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void handle_loop(benchmark::State &state, int mask) {
    Drained fifo;
    setlogmask(mask);
    const auto &all = rotation();
    char text[64];
    size_t n = 0;
    for (auto _ : state) {
        // The softkey event is cut in place: each call gets a fresh copy.
        const std::string &e = all[n++ % all.size()];
        memcpy(text, e.c_str(), e.size() + 1);
        if (SK_handleEvent(text, nullptr) != 1) {
            state.SkipWithError("an event found no row");
            break;
        }
    }
    setlogmask(LOG_UPTO(LOG_DEBUG));
    count_rate(state);
}

void BM_HandleEvent(benchmark::State &state) {
    handle_loop(state, LOG_UPTO(LOG_NOTICE));
}
void BM_HandleEventLogged(benchmark::State &state) {
    handle_loop(state, LOG_UPTO(LOG_DEBUG));
}

void BM_RawFifoWrite(benchmark::State &state) {
    static const std::vector<std::string> frames = frames_of_rotation();
    if (frames.size() != rotation().size()) {
        state.SkipWithError("the library's frames could not be read back");
        return;
    }
    Drained fifo;
    size_t n = 0;
    for (auto _ : state) {
        const std::string &f = frames[n++ % frames.size()];
        int fd = open(kFifo, O_WRONLY | O_NONBLOCK);
        if (fd < 0 || write(fd, f.data(), f.size()) != static_cast<ssize_t>(f.size())) {
            state.SkipWithError("a raw write failed");
            if (fd >= 0) close(fd);
            break;
        }
        close(fd);
    }
    count_rate(state);
}

// The rule the index stands for, written out.
int scan(const char *event) {
    for (int i = 0; i < GUI_EVENT_ROWS; ++i)
        if (strncasecmp(event, guiEventTable[i].name, strlen(guiEventTable[i].name)) == 0) return i;
    return -1;
}

template <typename LookUp>
void look_up_loop(benchmark::State &state, LookUp look_up) {
    const auto &all = rotation();
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(look_up(all[n++ % all.size()].c_str()));
    count_rate(state);
}

void BM_LookUpIndex(benchmark::State &state) {
    look_up_loop(state, [](const char *e) {
        return l4619::calls::first_prefix_row(l4619::calls::kGuiEventIndex, e).row;
    });
}
void BM_LookUpScan(benchmark::State &state) {
    look_up_loop(state, scan);
}

BENCHMARK(BM_HandleEvent)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HandleEventLogged)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawFifoWrite)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LookUpIndex)->MinTime(1.0);
BENCHMARK(BM_LookUpScan)->MinTime(1.0);

// Each benchmark's time per event: its median aggregate with repetitions,
// else the median of its runs.
class TimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) {
            if (run.error_occurred) continue;
            auto &t = times_[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration)
                t.runs.push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                t.median = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void ratio(const char *what, const std::string &library, const std::string &reference) const {
        double l = time(library), r = time(reference);
        if (l <= 0 || r <= 0) return;
        printf("%s: %.0f vs %.0f ns an event = %.2fx the time\n", what, l, r, l / r);
    }

  private:
    struct Times {
        std::vector<double> runs;
        double median = 0;
    };
    std::map<std::string, Times> times_;

    double time(const std::string &name) const {
        auto it = times_.find(name);
        if (it == times_.end()) return 0;
        if (it->second.median > 0) return it->second.median;
        std::vector<double> v = it->second.runs;
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("SK_handleEvent, log line masked, vs raw open/write/close of its frames",
                   "BM_HandleEvent", "BM_RawFifoWrite");
    reporter.ratio("SK_handleEvent, log line to syslog, vs raw open/write/close of its frames",
                   "BM_HandleEventLogged", "BM_RawFifoWrite");
    reporter.ratio("look-up, the index vs the plain scan over the rows", "BM_LookUpIndex",
                   "BM_LookUpScan");
    benchmark::Shutdown();
    return 0;
}
