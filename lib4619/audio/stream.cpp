// Streaming an audio file, and controlling a stream that plays.
#include <syslog.h>

#include <cstring>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/audio/ring_state.h"
#include "lib4619/calls/call_state.h"

namespace {

constexpr int kStreamAudio = 111;
constexpr unsigned kModeStop = 0;
constexpr unsigned kModeWithAnswer = 2;
constexpr int kCallStateKeepsRing = 4;

bool supported_codec(int codec) {
    return codec == 16 || codec == 17 || codec == 176;
}

// The mode sits in the third word, as in the message that starts a stream, because the first two
// are reserved for an answer's length and queue. The size is in bytes here, and the result of the
// send is not passed on.
int control_stream(unsigned mode) {
    int words[4] = {0, 0, static_cast<int>(mode), 0};
    sendAudioEventMsgQueue(kStreamAudio, sizeof words, words);
    return 0;
}

}  // namespace

extern "C" {

L4619_API int AUD_StreamAudio(unsigned mode, int codec, unsigned parameter,
                              const char *file) noexcept {
    // This comes before the mode is looked at, so every path below starts from the playing state;
    // a stop goes back to none through AUD_Ring_Stop.
    l4619::audio::set_ring_state(AUD_RING_PLAYING);
    if (mode == 3 || mode == 4) return control_stream(mode);
    if (mode == kModeStop) {
        // In call state 4 the stop sends nothing and leaves both state and LED alone; in the
        // others it is a full ring stop.
        if (getCurrentCallState() != kCallStateKeepsRing) AUD_Ring_Stop();
        return 0;
    }
    if (!supported_codec(codec)) {
        syslog(LOG_WARNING, "AUD_PlayStreamAudio CODEC type not supported %d\n", codec);
        return -1;
    }
    syslog(LOG_NOTICE, "AUD_PlayStreamAudio CODEC type %d\n", codec);
    // Scanning one character past the limit is enough to tell a name that just fits from one too
    // long. A null file counts as length 0 and is refused with the empty name.
    size_t length = file ? strnlen(file, AUD_STREAM_NAME_MAX + 1) : 0;
    if (length == 0 || length > AUD_STREAM_NAME_MAX) {
        syslog(LOG_WARNING, "AUD_PlayStreamAudio no file or invalid file name %d\n",
               static_cast<int>(file ? strlen(file) : 0));
        return -1;
    }
    // Two words for the answer's length and queue, mode, codec and parameter,
    // then the name in whole words (no NUL when it fills them).
    int words[4 + AUD_STREAM_NAME_MAX / 4] = {};
    words[2] = static_cast<int>(mode);
    // Codec in the low half, parameter in the high half: codec 17 with parameter 2 gives 131089.
    // Parameter bits above the low 16 are lost.
    words[3] = static_cast<int>(static_cast<unsigned>(codec) | (parameter << 16));
    memcpy(&words[4], file, length);
    // The count is in words, rounds the name up and leaves out the two answer words: 5 characters
    // take 2 words, plus mode and codec, making 4.
    int count = static_cast<int>((length + 3) / 4) + 2;
    int result = 0;
    // Only mode 2 waits for an answer; for the other modes result keeps its initial 0, and that is
    // returned.
    if (mode == kModeWithAnswer)
        sendAudioEventMsgQueueWithRsp(kStreamAudio, count, words, sizeof result, &result);
    else
        sendAudioEventMsgQueueWithRsp(kStreamAudio, count, words, 0, nullptr);
    syslog(LOG_NOTICE, "AUD Event = AUD_PlayStreamAudio %d\n", result);
    return result;
}

}  // extern "C"
