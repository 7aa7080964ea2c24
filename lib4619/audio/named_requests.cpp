// The requests named in audEventTable, one call each: the name and the
// words a, b and c it sends.
#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"

namespace {

// Words a caller leaves out go as 0, so the wrappers below pass just the ones their request uses.
// No reply buffer is involved, which puts a, b and c in the first three words of the message.
int request(const char *name, int a = 0, int b = 0, int c = 0) {
    // AUD_handleEvent drops the result of the lookup and of the send and returns 0. Every wrapper
    // in this group therefore returns 0, even for a name without a row, and the value must not be
    // read as success or as an answer.
    return AUD_handleEvent(name, a, b, c);
}

}  // namespace

extern "C" {

// The ring state and LED are not touched here, whereas AUD_Ring_Play marks the state as playing
// before it sends.
L4619_API int AUD_Ring_PlayTemp(void) noexcept {
    return request("AUD_RING_PLAY_TEMP");
}
L4619_API int AUD_Ring_PlaySaved(void) noexcept {
    return request("AUD_RING_PLAY_SAVED");
}
L4619_API int AUD_Ring_Select(void) noexcept {
    return request("AUD_RING_SELECT");
}
L4619_API int AUD_Play_CallWaiting_Tone(void) noexcept {
    return request("AUD_CALLWAITING_TONE");
}
L4619_API int AUD_KeyPadTone_Stop(void) noexcept {
    return request("AUD_KEYPADTONE_STOP");
}
L4619_API int AUD_LowBattery_Stop(void) noexcept {
    return request("AUD_LOWBATTERY_STOP");
}
L4619_API int AUD_MsgToneStop(void) noexcept {
    return request("AUD_MSGTONE_STOP");
}
L4619_API int AUD_CallBackAlertStop(void) noexcept {
    return request("AUD_CALLBACKALERT_STOP");
}
L4619_API int AUD_MT_doorextSignon(void) noexcept {
    return request("AUD_doorextSignon");
}
// The request name lacks the MT_ of the function name, as in many wrappers below. The string is
// the lookup key, so it must match the table's spelling and not the function's.
L4619_API int AUD_MT_Start(void) noexcept {
    return request("AUD_Start");
}
L4619_API int AUD_MT_Stop(void) noexcept {
    return request("AUD_Stop");
}
L4619_API int AUD_MT_CheckHeadset(void) noexcept {
    return request("AUD_CheckHeadset");
}
// The audio server's table has no such request: nothing goes out.
L4619_API int AUD_MT_CheckBTHeadset(void) noexcept {
    // The lookup gives 255 for a name with no row, but AUD_handleEvent discards it, so the caller
    // sees the same 0 as for a request that was sent.
    return request("AUD_CheckBTHeadset");
}
// The return value is not the error asked about: no reply buffer is passed, so the caller gets the
// constant 0. The same holds for the other Get requests in this group; those that wait for an
// answer use AUD_handleEventWithRsp.
L4619_API int AUD_MT_GetLastError(void) noexcept {
    return request("AUD_GetLastError");
}
L4619_API int AUD_MT_GetNumMediaCapabilities(void) noexcept {
    return request("AUD_GetNumMediaCapabilities");
}
// This sends AUD_StopRinger and nothing more. AUD_MT_StopRinger, despite its name, sends
// AUD_RING_STOP and also resets the ring state and LED, so the two are not interchangeable.
L4619_API int AUD_StopRing(void) noexcept {
    return request("AUD_StopRinger");
}
L4619_API int AUD_MT_StopTone(void) noexcept {
    return request("AUD_StopTone");
}
L4619_API int AUD_MT_StopCustomTone(void) noexcept {
    return request("AUD_StopCustomTone");
}
L4619_API int AUD_MT_PauseCustomTone(void) noexcept {
    return request("AUD_PauseCustomTone");
}
L4619_API int AUD_MT_ResumeCustomTone(void) noexcept {
    return request("AUD_ResumeCustomTone");
}
L4619_API int AUD_MT_UpdateToneTable(void) noexcept {
    return request("AUD_UpdateToneTable");
}
L4619_API int AUD_MT_DtmfOff(void) noexcept {
    return request("AUD_DtmfOff");
}
// No level is passed and all three words are 0. To store a level and send it, use AUD_setVolume.
L4619_API int AUD_MT_SetVolume(void) noexcept {
    return request("AUD_SetVolume");
}
L4619_API int AUD_MT_SetVolumeDefault(void) noexcept {
    return request("AUD_SetVolumeDefault");
}
L4619_API int AUD_MT_GetVolumeDefault(void) noexcept {
    return request("AUD_GetVolumeDefault");
}
L4619_API int AUD_MT_TraceDsp(void) noexcept {
    return request("AUD_TraceDsp");
}
L4619_API int AUD_MT_GetVideoCapabilities(void) noexcept {
    return request("AUD_GetVideoCapabilities");
}
L4619_API int AUD_MT_GetAudioCapabilities(void) noexcept {
    return request("AUD_GetAudioCapabilities");
}
L4619_API int AUD_MT_DeepSleep(void) noexcept {
    return request("AUD_DeepSleep");
}
L4619_API int AUD_MT_ReStart(void) noexcept {
    return request("AUD_ReStart");
}
// The call does not wait for an answer, so its return does not show that the server has acted on
// the request.
L4619_API int AUD_MT_Sleep(void) noexcept {
    return request("AUD_Sleep");
}
L4619_API int AUD_MT_Wakeup(void) noexcept {
    return request("AUD_Wakeup");
}
// The level does not come back through this call; the 0 returned is no reading.
L4619_API int AUD_MT_GetBatteryLevel(void) noexcept {
    return request("AUD_GetBatteryLevel");
}
L4619_API int AUD_MT_PrintBatteryLevel(void) noexcept {
    return request("AUD_PrintBatteryLevel");
}
L4619_API int AUD_MT_CalibrateBatteryLevel(void) noexcept {
    return request("AUD_CalibrateBatteryLevel");
}
L4619_API int AUD_MT_StartDsp(void) noexcept {
    return request("AUD_StartDsp");
}
L4619_API int AUD_MT_StopDsp(void) noexcept {
    return request("AUD_StopDsp");
}
L4619_API int AUD_MT_DiscBTVoice(void) noexcept {
    return request("AUD_DiscBTVoice");
}
L4619_API int AUD_MT_Init(void) noexcept {
    return request("AUD_Init");
}
L4619_API int AUD_MT_RTPSyslogReport(void) noexcept {
    return request("AUD_RTPSyslogReport");
}

// The value travels unchecked in the first word, with 0 in the other two; this goes for all the
// one-argument wrappers here.
L4619_API int AUD_MT_Mute(int x) noexcept {
    return request("AUD_MUTE", x);
}
L4619_API int AUD_MT_SleepTimer(int x) noexcept {
    return request("AUD_SleepTimer", x);
}
// The 32 bits of the address pass through unchanged, but the request log prints them as a signed
// number.
L4619_API int AUD_MT_SetLocalIPAddr(int x) noexcept {
    return request("AUD_SetLocalIPAddr", x);
}
L4619_API int AUD_MT_GetNumberOfEgressChannels(int x) noexcept {
    return request("AUD_GetNumberOfEgressChannels", x);
}
L4619_API int AUD_MT_GetNumberOfIngressChannels(int x) noexcept {
    return request("AUD_GetNumberOfIngressChannels", x);
}
L4619_API int AUD_MT_UseLowBandwidthCodecOnly(int x) noexcept {
    return request("AUD_UseLowBandwidthCodecOnly", x);
}
// Nothing is stored in the audio block, in contrast to AUD_setAudioPath, which records the path
// before it sends the request.
L4619_API int AUD_MT_SetRingPath(int x) noexcept {
    return request("AUD_SetRingPath", x);
}
L4619_API int AUD_MT_SetState(int x) noexcept {
    return request("AUD_SetState", x);
}
L4619_API int AUD_MT_DtmfConfiguration(int x) noexcept {
    return request("AUD_DtmfConfiguration", x);
}
L4619_API int AUD_MT_GetVolumeSteps(int x) noexcept {
    return request("AUD_GetVolumeSteps", x);
}
L4619_API int AUD_MT_SetSideTone(int x) noexcept {
    return request("AUD_SetSideTone", x);
}

// Order matters: x becomes the first word and y the second, while the third stays 0.
L4619_API int AUD_MT_SetLocalIPPorts(int x, int y) noexcept {
    return request("AUD_SetLocalIPPorts", x, y);
}
L4619_API int AUD_MT_CloseHootNHollerEgressChannel(int x, int y) noexcept {
    return request("AUD_CloseHootNHollerEgressChannel", x, y);
}
L4619_API int AUD_MT_CloseHootNHollerIngressChannel(int x, int y) noexcept {
    return request("AUD_CloseHootNHollerIngressChannel", x, y);
}
L4619_API int AUD_MT_GetMediaCapabilities(int x, int y) noexcept {
    return request("AUD_GetMediaCapabilities", x, y);
}
// Both arguments are plain ints copied into the message, so a pointer wider than an int cannot be
// passed through here.
L4619_API int AUD_MT_SetCallback(int x, int y) noexcept {
    return request("AUD_SetCallback", x, y);
}
L4619_API int AUD_MT_StartTone(int x, int y) noexcept {
    return request("AUD_StartTone", x, y);
}
L4619_API int AUD_MT_DtmfOn(int x, int y) noexcept {
    return request("AUD_DtmfOn", x, y);
}
L4619_API int AUD_MT_StopRFC2833Packet(int x, int y) noexcept {
    return request("AUD_StopRFC2833Packet", x, y);
}

// All three words are used, and as in the other three-argument wrappers they keep the order of the
// parameters.
L4619_API int AUD_MT_PlayPcm(int x, int y, int z) noexcept {
    return request("AUD_PLAY_PCMFILE", x, y, z);
}
L4619_API int AUD_MT_CloseEgressChannel(int x, int y, int z) noexcept {
    return request("AUD_CloseEgressChannel", x, y, z);
}
L4619_API int AUD_MT_CloseIngressChannel(int x, int y, int z) noexcept {
    return request("AUD_CloseIngressChannel", x, y, z);
}
L4619_API int AUD_MT_DtmfBurst(int x, int y, int z) noexcept {
    return request("AUD_DtmfBurst", x, y, z);
}
L4619_API int AUD_MT_ChannelMixOn(int x, int y, int z) noexcept {
    return request("AUD_ChannelMixOn", x, y, z);
}
L4619_API int AUD_MT_ChannelMixOff(int x, int y, int z) noexcept {
    return request("AUD_ChannelMixOff", x, y, z);
}
L4619_API int AUD_MT_StartRFC2833Packet(int x, int y, int z) noexcept {
    return request("AUD_StartRFC2833Packet", x, y, z);
}

// The first word, 0 here and 1 in AUD_DTMFTone_Start, is what tells the two kinds of tone apart,
// since both send the same request.
L4619_API int AUD_KeyPadTone_Start(int digit, int duration) noexcept {
    // The mask keeps the low byte, so a digit from a sign-extended char stays within 0 to 255: -1
    // goes out as 255, and '5' as 53. The duration is sent as given.
    return request("AUD_KEYPADTONE_START", 0, digit & 0xFF, duration);
}

// A DTMF digit is a key pad tone of the first kind, 150 long.
L4619_API int AUD_DTMFTone_Start(int digit) noexcept {
    // The caller has no say in the length; AUD_KeyPadTone_Start is the one that takes a duration.
    return request("AUD_KEYPADTONE_START", 1, digit & 0xFF, 150);
}

// Event 5 for 100 ms gives 5 << 24 plus 800, that is 0x05000320. The duration field holds up to
// 8191 ms (65528 units); 8192 ms makes 65536 and is cut to 0. Event bits above the low eight are
// shifted out, and bits 16 to 23 stay 0, so the addition never carries into the event.
L4619_API int AUD_MT_SendRFC2833Packet(int a, int b, unsigned event, unsigned duration) noexcept {
    // Milliseconds become 8 kHz timestamp units, cut to 16 bits; the event
    // sits in the top byte.
    unsigned word = (event << 24) + ((duration * 8u) & 0xFFFFu);
    // The cast keeps the bit pattern, so events from 128 up give a negative int in the log while
    // the word sent is the same.
    return request("AUD_SendRFC2833Packet", a, b, static_cast<int>(word));
}

}  // extern "C"
