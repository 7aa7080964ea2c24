// Frames to call processing and to the audio server: the message's words as
// the frame's payload, its first word as the frame's type.
#include <cstring>

#include "lib4619/calls/cp_internal.h"
#include "lib4619/store/fifo.h"

namespace l4619::calls {

namespace {

template <typename Message>
int send_words(const char *fifo, const Message &message, int words) {
    static_assert(sizeof(Message) % 4 == 0);
    int32_t payload[sizeof(Message) / 4];
    memcpy(payload, &message, sizeof payload);
    if (words < 0 || static_cast<size_t>(words) > sizeof payload / 4) return -1;
    return fifoNameSend(fifo, payload[0], words, payload, 0);
}

}  // namespace

int send_to_call_processing(const CallProcessingMessage &message, int words) {
    return send_words(kCallProcessingFifo, message, words);
}

int send_audio_event(const AudioEventMessage &message) {
    return send_words(kAudioEventFifo, message, AUD_EVENT_MSG_WORDS);
}

}  // namespace l4619::calls
