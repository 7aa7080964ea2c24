// Requests named in audEventTable: five words, a, b and c placed by whether
// an answer is wanted.
#include <syslog.h>

#include "lib4619/audio/audio_internal.h"
#include "lib4619/calls/event_index.h"

namespace {

// What AUD_handleEventWithRsp gives for a name that has no row.
constexpr int kNoRow = 255;

}  // namespace

extern "C" {

L4619_API int AUD_handleEventWithRsp(const char *eventName, int a, int b, int c, int replyLength,
                                     void *reply) noexcept {
    int code = l4619::calls::aud_event_code(eventName);
    if (code == 0) return kNoRow;
    syslog(LOG_NOTICE, "AUD Event = %s: %d %d %d \n", eventName, a, b, c);
    // With an answer the first two words carry its length and the reply
    // queue (filled in by the exchange; 0 when no answer is awaited).
    int words[5] = {a, b, c, 0, 0};
    if (reply) {
        words[0] = 0;
        words[1] = 0;
        words[2] = a;
        words[3] = b;
        words[4] = c;
    }
    sendAudioEventMsgQueueWithRsp(code, 3, words, replyLength, reply);
    return 0;
}

L4619_API int AUD_handleEvent(const char *eventName, int a, int b, int c) noexcept {
    AUD_handleEventWithRsp(eventName, a, b, c, 0, nullptr);
    return 0;
}

}  // extern "C"
