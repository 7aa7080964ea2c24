// The entry points of the older audio interface. Callers still link them;
// each says in the log that it was called, with its arguments, and does
// nothing else.
#include <syslog.h>

#include "lib4619/audio/audio_requests.h"
#include "lib4619/audio/ring_state.h"

extern "C" {

// The result is a constant 0; no clock is read, so a caller cannot measure anything with it.
L4619_API int AUD_getTime(void) noexcept {
    syslog(LOG_ERR, "*** AUD_getTime()\n");
    return 0;
}

L4619_API void RTP_reInitRx(int arg) noexcept {
    syslog(LOG_ERR, "*** RTP_reInitRx(%d)\n", arg);
}

// The -1 tells the caller that no port was opened. It is the odd one out here: the other entry
// points in this group that return an int give 0.
L4619_API int OpenRtpRxPortEX(int channel, int address, int port) noexcept {
    // The address is logged as a signed decimal, so one with its top bit set shows as negative:
    // 0xC0A80001 appears as -1062731775.
    syslog(LOG_ERR, "*** OpenRtpRxPortEX(ch=%d, addr=%d, port=%d)\n", channel, address, port);
    return -1;
}

L4619_API void AUD_setEncoderPacketType(int channel, int packetType) noexcept {
    syslog(LOG_ERR, "*** AUD_setEncoderPacketType(ch=%d, packetType=%d)\n", channel, packetType);
}

L4619_API void RTP_setG711SizeTxPacket(int channel, int frames) noexcept {
    syslog(LOG_ERR, "*** RTP_setG711SizeTxPacket(ch=%d, nFrm=%d)\n", channel, frames);
}

L4619_API void SetG723Mode(int a, int b, int c, int d, int e) noexcept {
    syslog(LOG_ERR, "*** SetG723Mode(%d, %d, %d, %d, %d)\n", a, b, c, d, e);
}

L4619_API void RTP_initTx(int channel, int startTx) noexcept {
    syslog(LOG_ERR, "*** RTP_initTx(ch=%d, startTx=%d)\n", channel, startTx);
}

// Neither address nor port is kept, so a later call cannot depend on this one having been made
// first.
L4619_API void RTP_setRemoteAddr(int channel, int address, int port) noexcept {
    syslog(LOG_ERR, "*** RTP_setRemoteAddr(ch=%d, addr=%d, port=%d)\n", channel, address, port);
}

L4619_API void OpenRtpTxPort(int channel, int address, int port) noexcept {
    syslog(LOG_ERR, "*** OpenRtpTxPort(ch=%d, addr=%d, port=%d)\n", channel, address, port);
}

// The second argument is logged as it came and is not reduced to on or off: 5 is printed as 5.
L4619_API void AUD_enableLecAdaptation(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_enableLecAdaptation(ch=%d, %d)\n", channel, arg);
}

L4619_API void AUD_enableSSuppr(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_enableSSuppr(ch=%d, %d)\n", channel, arg);
}

L4619_API void RTP_initSourceInfo(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** RTP_initSourceInfo(ch=%d, %d)\n", channel, arg);
}

L4619_API void AUD_stopCallProgressSignal(int channel) noexcept {
    syslog(LOG_ERR, "*** AUD_stopCallProgressSignal(ch=%d)\n", channel);
}

L4619_API void AUD_enableRtpTx(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_enableRtpTx(ch=%d, %d)\n", channel, arg);
}

L4619_API void AUD_enableRtpRx(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_enableRtpRx(ch=%d, %d)\n", channel, arg);
}

L4619_API void AUD_enableEncoding(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_enableEncoding(ch=%d, %d)\n", channel, arg);
}

// Unlike its neighbours this one has an effect, since it changes the ring state that
// LD_getRingState reports. It sends the audio server no request and leaves the LED alone;
// AUD_Ring_Start and AUD_Ring_Stop do all three.
L4619_API void LD_ring(int on) noexcept {
    syslog(LOG_ERR, "*** LD_ring(%d) <== should be removed\n", on);
    using namespace l4619::audio;
    // Any non-zero value counts as on. Off writes only when the state is above AUD_RING_NONE,
    // which clears ringing and playing alike if both lie above it, and leaves a lower value as it
    // is.
    if (on)
        set_ring_state(AUD_RING_RINGING);
    else if (ring_state() > AUD_RING_NONE)
        set_ring_state(AUD_RING_NONE);
}

// The 0 is the same for every channel and argument, so it carries no information about either.
L4619_API int AUD_getObject(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_getObject(ch=%d, %d)\n", channel, arg);
    return 0;
}

L4619_API void CP_setCadence(void) noexcept {
    syslog(LOG_ERR, "*** CP_setCadence()\n");
}

L4619_API void AUD_playCallProgressSignal(int channel, int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_playCallProgressSignal(ch=%d, %d)\n", channel, arg);
}

// No socket is created: the 0 is a constant, not a descriptor that this call obtained, and the
// caller owns nothing to close.
L4619_API int RtpOpenSocket(int arg) noexcept {
    syslog(LOG_ERR, "*** RtpOpenSocket(%d)\n", arg);
    return 0;
}

L4619_API void LD_setMuteEnable(int arg) noexcept {
    syslog(LOG_ERR, "*** LD_setMuteEnable(%d)\n", arg);
}

// The 0 does not follow the hook; it is the same on every call.
L4619_API int LDK_getHookState(void) noexcept {
    syslog(LOG_ERR, "*** LDK_getHookState()\n");
    return 0;
}

L4619_API void LD_setDtmfEchoEnable(int arg) noexcept {
    syslog(LOG_ERR, "*** LD_setDtmfEchoEnable(%d)\n", arg);
}

L4619_API void AUD_dtmfEchoOn(int arg) noexcept {
    syslog(LOG_ERR, "*** AUD_dtmfEchoOn(%d)\n", arg);
}

L4619_API void AUD_dtmfEchoOff(void) noexcept {
    syslog(LOG_ERR, "*** AUD_dtmfEchoOff()\n");
}

// The audio path stays as it was. AUD_setAudioPath is the call that stores a path and asks the
// server for it.
L4619_API void useHandset(void) noexcept {
    syslog(LOG_ERR, "*** useHandset()\n");
}

// As with useHandset, AUD_getAudioPath gives the same answer before and after this call.
L4619_API void useSpeaker(void) noexcept {
    syslog(LOG_ERR, "*** useSpeaker()\n");
}

}  // extern "C"
