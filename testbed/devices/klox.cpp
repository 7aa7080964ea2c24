// The handset kernel's own entries: the clocks ("/proc/klox_tod"), the
// boot-loader cookies ("/proc/klox_cookie") and the flash lock
// ("/proc/klox_mtd").
//
// Values:
//   klox_tod.tod SEC USEC     the time of day request 0x8002 answers (else
//                             the host's); request 0x8003 sets it
//   klox_tod.clock SEC USEC   the system clock request 0x8001 answers (else
//                             the host's monotonic clock)
//   klox_mtd.result N         what the lock and unlock requests return (0)
#include <time.h>

#include <cerrno>

#include "testbed/devices/node.h"

namespace devices {
namespace {

// Both kernel records are two 32-bit words: {seconds, microseconds} and
// {start offset, length}.
constexpr size_t kRecordWords = 2;

Words host_clock(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return {static_cast<uint32_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec / 1000)};
}

int tod_ioctl(const Node &node, unsigned long request, void *arg, Call &call) {
    switch (request) {
    case 0x8001:
    case 0x8002: {
        bool tod = request == 0x8002;
        Words answer = value(node, tod ? "tod" : "clock")
                           .value_or(host_clock(tod ? CLOCK_REALTIME : CLOCK_MONOTONIC));
        answer.resize(kRecordWords);
        put_words(arg, answer);
        call.words = answer;
        return 0;
    }
    case 0x8003:
        call.words = words_at(arg, kRecordWords);
        set_value(node, "tod", call.words);
        return 0;
    default:
        errno = ENOTTY;
        return -1;
    }
}

int mtd_ioctl(const Node &node, unsigned long request, void *arg, Call &call) {
    if (request != 0x40084d05 && request != 0x40084d06) {
        errno = ENOTTY;
        return -1;
    }
    call.words = words_at(arg, kRecordWords);
    auto result = value(node, "result");
    return result && !result->empty() ? static_cast<int>((*result)[0]) : 0;
}

}  // namespace

extern const Node kKloxTod{"/proc/klox_tod", "klox_tod", tod_ioctl, nullptr, nullptr};
extern const Node kKloxCookie{"/proc/klox_cookie", "klox_cookie", nullptr, nullptr, nullptr};
extern const Node kKloxMtd{"/proc/klox_mtd", "klox_mtd", mtd_ioctl, nullptr, nullptr};

}  // namespace devices
