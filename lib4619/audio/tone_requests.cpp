// Tone files, texts and custom tones: requests with payloads of their own.
#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/audio/text_payloads.h"

namespace {

constexpr int kPlayToneFile = 91;
constexpr int kCallBackAlertStart = 87;
constexpr int kFipsTest = 115;
constexpr int kStartCustomTone = 47;
// The byte the fixed tones are played with.
constexpr int kFixedToneByte = 6;

int play_fixed(const char *file) {
    return AUD_Play_Tone_File(file, kFixedToneByte);
}

}  // namespace

extern "C" {

L4619_API int AUD_Play_Tone_File(const char *file, int byte) noexcept {
    return l4619::audio::send_byte_and_text("AUD_Play_Tone_File", kPlayToneFile, byte, file);
}

L4619_API int AUD_FullBattery_Start(void) noexcept {
    return play_fixed("/audio/FullBattery.raw");
}
L4619_API int AUD_LowBattery_Start(void) noexcept {
    return play_fixed("/audio/LowBattery.raw");
}
L4619_API int AUD_MsgToneStart(void) noexcept {
    return play_fixed("/audio/MsgTone.raw");
}
L4619_API int AUD_Alert_Tone_Start(void) noexcept {
    return play_fixed("/audio/AlertTone.raw");
}

L4619_API int AUD_FIPS_Test(const char *text) noexcept {
    return l4619::audio::send_text(kFipsTest, text);
}

L4619_API int AUD_CallBackAlertStart(const char *text) noexcept {
    return l4619::audio::send_text(kCallBackAlertStart, text);
}

// The same record either way; only the custom tone's start has the tone
// request queue, the Dsp form goes with every other request.
L4619_API int AUD_MT_StartCustomTone(const void *record) noexcept {
    if (!record) return -1;
    return sendAudioEventToneMsgQueue(kStartCustomTone, AUD_CUSTOM_TONE_SIZE, record);
}

L4619_API int AUD_MT_StartCustomToneDsp(const void *record) noexcept {
    if (!record) return -1;
    return sendAudioEventMsgQueue(kStartCustomTone, AUD_CUSTOM_TONE_SIZE, record);
}

}  // extern "C"
