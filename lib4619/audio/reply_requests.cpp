// The requests that wait for the audio server's answer, and the way out of a
// wait that does not end.
#include <syslog.h>

#include <cstdint>
#include <cstring>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_internal.h"
#include "lib4619/audio/audio_requests.h"

namespace {

constexpr int kVersionBytes = 12;
constexpr int kStreamStatsBytes = 320;

// The first four words of an answer of length bytes (zeros past its end),
// for the log line; the answer need not be aligned.
struct FirstWords {
    int32_t w[4] = {};
    FirstWords(const void *answer, int length) {
        size_t n = length < static_cast<int>(sizeof w) ? (length > 0 ? length : 0) : sizeof w;
        memcpy(w, answer, n);
    }
};

}  // namespace

extern "C" {

L4619_API int AUD_MT_RTPGetPortNumber(void) noexcept {
    // No port is -1: an answer that did not come leaves it so.
    int32_t port = -1;
    AUD_handleEventWithRsp("AUD_RTPGetPortNumber", 0, 0, 0, sizeof port, &port);
    return port;
}

L4619_API int AUD_MT_GetVersion(void) noexcept {
    unsigned char version[kVersionBytes];
    AUD_handleEventWithRsp("AUD_GetVersion", 0, 0, 0, sizeof version, version);
    return 0;
}

L4619_API void AUD_MT_GetStreamStats(int channel, void *out) noexcept {
    if (!out) {
        syslog(LOG_ERR, "AUD_MT_GetStreamStats: no buffer for channel %d\n", channel);
        return;
    }
    AUD_handleEventWithRsp("AUD_GetStreamStats", channel, 0, 0, kStreamStatsBytes, out);
    FirstWords f(out, kStreamStatsBytes);
    syslog(LOG_NOTICE, "AUD_MT_GetStreamStats = %d %d %d %d\n", f.w[0], f.w[1], f.w[2], f.w[3]);
}

L4619_API void AUD_MT_GetJitterPegs(int channel, int length, void *out) noexcept {
    if (!out || length < 0) {
        syslog(LOG_ERR, "AUD_MT_GetJitterPegs: no buffer of %d bytes for channel %d\n", length,
               channel);
        return;
    }
    AUD_handleEventWithRsp("AUD_GetJitterPegs", channel, 0, 0, length, out);
    FirstWords f(out, length);
    syslog(LOG_NOTICE, "AUD_GetJitterPegs = %d %d %d %d\n", f.w[0], f.w[1], f.w[2], f.w[3]);
}

// The reply lock belongs to the thread that waits; this ends its wait
// instead of taking the lock from it, and that thread releases it.
L4619_API void AUD_MT_ResetStreamStat(void) noexcept {
    l4619::audio::abandon_exchange();
}

}  // extern "C"
