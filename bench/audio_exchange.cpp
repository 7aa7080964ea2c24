// A request that waits for its answer, through the library and the audio
// server stand-in (AUD_MT_RTPGetPortNumber: name look-up, log lines, reply
// lock, leftover check, send, receive), against a raw System V ping-pong of
// the same request bytes between the same two processes (this one and the
// stand-in, which answers both the same way). The two are sampled
// alternately in one run, so both see the same machine.
//
// Run inside the sandbox: scripts/bench audio_exchange
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/latency.h"
#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "testbed/lib/audio_standin.h"
#include "testbed/lib/testbed.h"

namespace {

constexpr int kPortRequest = 97;  // "AUD_RTPGetPortNumber"

using bench::now_ns;

// Argument 1: every level logged (the exchange's notices go out); 0: the
// process's trace level keeps warnings and worse, as on a quiet handset.
void BM_AnswerVersusRawPingPong(benchmark::State &state) {
    setlogmask(state.range(0) ? LOG_UPTO(LOG_DEBUG) : LOG_UPTO(LOG_WARNING));
    if (!testbed::in_sandbox()) {
        state.SkipWithError("run inside testbed/sandbox (scripts/bench)");
        return;
    }
    testbed::AudioStandin audio;
    audio.control("journal off");
    audio.answer(kPortRequest, "bytes=d2040000");
    if (AUD_MT_RTPGetPortNumber() != 1234) {
        state.SkipWithError("no answer through the library");
        return;
    }
    // The raw side: a private answer queue and the same request the library
    // sends, {4, queue, 0, 0, 0} with code 97.
    int answers = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    struct {
        long type;
        int32_t words[6];
    } request{AUD_CLIENT_GUI, {kPortRequest, 4, answers, 0, 0, 0}};
    struct {
        long type;
        char text[4];
    } answer{};
    std::vector<int64_t> library_ns, raw_ns;

    for (auto _ : state) {
        int64_t start = now_ns();
        int port = AUD_MT_RTPGetPortNumber();
        library_ns.push_back(now_ns() - start);
        if (port != 1234) {
            state.SkipWithError("a wrong answer through the library");
            break;
        }

        start = now_ns();
        if (msgsnd(audio.request_queue(), &request, sizeof request.words, 0) != 0 ||
            msgrcv(answers, &answer, sizeof answer.text, 0, 0) != 4) {
            state.SkipWithError("the raw ping-pong failed");
            break;
        }
        raw_ns.push_back(now_ns() - start);
    }
    msgctl(answers, IPC_RMID, nullptr);
    bench::report_against_raw(state, "library", library_ns, raw_ns);
}

BENCHMARK(BM_AnswerVersusRawPingPong)
    ->ArgName("notices")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The library names its client from the command line; this process asks as
// the GUI process would, a registered client, so no warning is logged per
// request. Overwriting argv[0] in place changes what /proc/self/cmdline reads.
int main(int argc, char **argv) {
    static const char kName[] = "gui";
    if (argc > 0 && strlen(argv[0]) >= sizeof kName) {
        size_t length = strlen(argv[0]);
        memset(argv[0], 0, length);
        memcpy(argv[0], kName, sizeof kName);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
