/* One call per audio-server request, so no caller deals with request codes
 * or payloads; the ring state a process keeps; and the entry points of the
 * older audio interface, which now only log.
 *
 * The calls named after a request of audEventTable return 0 whether or not
 * the request went out (a full queue, no queue or no row cannot be seen by
 * the caller); the others return the send result, 0 or -1. Calls that wait
 * for an answer wait without a time limit, under the process's reply lock
 * (see audio_client.h). */
#ifndef LIB4619_AUDIO_AUDIO_REQUESTS_H
#define LIB4619_AUDIO_AUDIO_REQUESTS_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* 0 no ring, 1 ringing, 2 a ring file or audio stream is playing. Per
 * process; read it through LD_getRingState. */
enum { AUD_RING_NONE = 0, AUD_RING_RINGING = 1, AUD_RING_PLAYING = 2 };
L4619_API extern int ringState;
L4619_API extern int ringType;

/* The longest file name of AUD_Ring_Start and AUD_Play_Tone_File: the audio
 * server takes those requests in 40 bytes. A longer name is refused (-1). */
enum { AUD_TONE_NAME_MAX = 37 };

/* The longest file name AUD_StreamAudio sends. */
enum { AUD_STREAM_NAME_MAX = 64 };

/* The custom tone record the audio server takes. */
enum { AUD_CUSTOM_TONE_SIZE = 36 };

/* --- Requests without arguments ---------------------------------------------- */
L4619_API int AUD_Ring_PlayTemp(void) L4619_NOEXCEPT;
L4619_API int AUD_Ring_PlaySaved(void) L4619_NOEXCEPT;
L4619_API int AUD_Ring_Select(void) L4619_NOEXCEPT;
L4619_API int AUD_Play_CallWaiting_Tone(void) L4619_NOEXCEPT;
L4619_API int AUD_KeyPadTone_Stop(void) L4619_NOEXCEPT;
L4619_API int AUD_LowBattery_Stop(void) L4619_NOEXCEPT;
L4619_API int AUD_MsgToneStop(void) L4619_NOEXCEPT;
L4619_API int AUD_CallBackAlertStop(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_doorextSignon(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_Start(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_Stop(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_CheckHeadset(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_CheckBTHeadset(void) L4619_NOEXCEPT; /* no request exists: sends nothing */
L4619_API int AUD_MT_GetLastError(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetNumMediaCapabilities(void) L4619_NOEXCEPT;
L4619_API int AUD_StopRing(void) L4619_NOEXCEPT; /* leaves ringState alone */
L4619_API int AUD_MT_StopTone(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_StopCustomTone(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_PauseCustomTone(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_ResumeCustomTone(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_UpdateToneTable(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_DtmfOff(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetVolume(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetVolumeDefault(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetVolumeDefault(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_TraceDsp(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetVideoCapabilities(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetAudioCapabilities(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_DeepSleep(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_ReStart(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_Sleep(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_Wakeup(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetBatteryLevel(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_PrintBatteryLevel(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_CalibrateBatteryLevel(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_StartDsp(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_StopDsp(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_DiscBTVoice(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_Init(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_RTPSyslogReport(void) L4619_NOEXCEPT;

/* --- Ring state -------------------------------------------------------------- */
/* Ringing (1), then "AUD_StartRinger". */
L4619_API int AUD_MT_StartRinger(void) L4619_NOEXCEPT;
/* No ring (0), the LED back (0, 0, 2, 0), then "AUD_RING_STOP". */
L4619_API int AUD_Ring_Stop(void) L4619_NOEXCEPT;
L4619_API int AUD_MT_StopRinger(void) L4619_NOEXCEPT;
L4619_API int LD_getRingState(void) L4619_NOEXCEPT;
L4619_API int LD_getRingType(void) L4619_NOEXCEPT;
L4619_API int LD_setRingType(int type) L4619_NOEXCEPT; /* type */

/* --- Requests with arguments ------------------------------------------------- */
L4619_API int AUD_MT_Mute(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_SleepTimer(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetLocalIPAddr(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetNumberOfEgressChannels(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetNumberOfIngressChannels(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_UseLowBandwidthCodecOnly(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetRingPath(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetState(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_DtmfConfiguration(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetVolumeSteps(int x) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetSideTone(int x) L4619_NOEXCEPT;

L4619_API int AUD_MT_SetLocalIPPorts(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_CloseHootNHollerEgressChannel(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_CloseHootNHollerIngressChannel(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_GetMediaCapabilities(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_SetCallback(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_StartTone(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_DtmfOn(int x, int y) L4619_NOEXCEPT;
L4619_API int AUD_MT_StopRFC2833Packet(int x, int y) L4619_NOEXCEPT;

L4619_API int AUD_MT_PlayPcm(int x, int y, int z) L4619_NOEXCEPT;
L4619_API int AUD_MT_CloseEgressChannel(int x, int y, int z) L4619_NOEXCEPT;
L4619_API int AUD_MT_CloseIngressChannel(int x, int y, int z) L4619_NOEXCEPT;
L4619_API int AUD_MT_DtmfBurst(int x, int y, int z) L4619_NOEXCEPT;
L4619_API int AUD_MT_ChannelMixOn(int x, int y, int z) L4619_NOEXCEPT;
L4619_API int AUD_MT_ChannelMixOff(int x, int y, int z) L4619_NOEXCEPT;
L4619_API int AUD_MT_StartRFC2833Packet(int x, int y, int z) L4619_NOEXCEPT;

/* Key pad tone: {0, digit's low byte, duration}; DTMF tone: {1, digit's low
 * byte, 150}. */
L4619_API int AUD_KeyPadTone_Start(int digit, int duration) L4619_NOEXCEPT;
L4619_API int AUD_DTMFTone_Start(int digit) L4619_NOEXCEPT;
/* The third word carries the event in bits 24..31 and duration x 8 in bits
 * 0..15. */
L4619_API int AUD_MT_SendRFC2833Packet(int a, int b, unsigned event,
                                       unsigned duration) L4619_NOEXCEPT;

/* --- Requests that wait for their answer ------------------------------------- */
/* The 4-byte answer as a number; -1 when none came. */
L4619_API int AUD_MT_RTPGetPortNumber(void) L4619_NOEXCEPT;
/* Waits for the 12-byte answer and drops it; 0. */
L4619_API int AUD_MT_GetVersion(void) L4619_NOEXCEPT;
/* 320 bytes of statistics into out. */
L4619_API void AUD_MT_GetStreamStats(int channel, void *out) L4619_NOEXCEPT;
/* length bytes of jitter counters into out. */
L4619_API void AUD_MT_GetJitterPegs(int channel, int length, void *out) L4619_NOEXCEPT;
/* Ends this process's wait for an answer, if one is waiting: the waiting
 * call gives up (as if no answer had come) and the next may go. Sends
 * nothing. */
L4619_API void AUD_MT_ResetStreamStat(void) L4619_NOEXCEPT;

/* --- Requests with payloads of their own ------------------------------------- */
/* Plays a ring file (ringState 2). */
L4619_API int AUD_Ring_Play(const char *file) L4619_NOEXCEPT;
/* Rings (ringState 1) with the LED (0, 5, 0, 0) first. */
L4619_API int AUD_Ring_Start(int byte, const char *file) L4619_NOEXCEPT;
L4619_API int AUD_Play_Tone_File(const char *file, int byte) L4619_NOEXCEPT;
L4619_API int AUD_FIPS_Test(const char *text) L4619_NOEXCEPT;
L4619_API int AUD_CallBackAlertStart(const char *text) L4619_NOEXCEPT;
/* record: AUD_CUSTOM_TONE_SIZE bytes; on the tone request queue, and (Dsp)
 * on the request queue. */
L4619_API int AUD_MT_StartCustomTone(const void *record) L4619_NOEXCEPT;
L4619_API int AUD_MT_StartCustomToneDsp(const void *record) L4619_NOEXCEPT;
L4619_API int AUD_FullBattery_Start(void) L4619_NOEXCEPT;
L4619_API int AUD_LowBattery_Start(void) L4619_NOEXCEPT;
L4619_API int AUD_MsgToneStart(void) L4619_NOEXCEPT;
L4619_API int AUD_Alert_Tone_Start(void) L4619_NOEXCEPT;
/* Streams a file (ringState 2). Modes 3 and 4 control a stream (0); mode 0
 * ends the ring unless a call is in state 4 (0); others start one: codec
 * types 16, 17 and 176 and names of 1 to 64 characters, else -1. Mode 2 waits
 * for the server's 4-byte answer and returns it (0 when none came); the other
 * modes return 0. */
L4619_API int AUD_StreamAudio(unsigned mode, int codec, unsigned parameter,
                              const char *file) L4619_NOEXCEPT;

/* --- The older interface: each logs its call and does nothing else ---------- */
L4619_API int AUD_getTime(void) L4619_NOEXCEPT; /* 0 */
L4619_API void RTP_reInitRx(int arg) L4619_NOEXCEPT;
L4619_API int OpenRtpRxPortEX(int channel, int address, int port) L4619_NOEXCEPT; /* -1 */
L4619_API void AUD_setEncoderPacketType(int channel, int packetType) L4619_NOEXCEPT;
L4619_API void RTP_setG711SizeTxPacket(int channel, int frames) L4619_NOEXCEPT;
L4619_API void SetG723Mode(int a, int b, int c, int d, int e) L4619_NOEXCEPT;
L4619_API void RTP_initTx(int channel, int startTx) L4619_NOEXCEPT;
L4619_API void RTP_setRemoteAddr(int channel, int address, int port) L4619_NOEXCEPT;
L4619_API void OpenRtpTxPort(int channel, int address, int port) L4619_NOEXCEPT;
L4619_API void AUD_enableLecAdaptation(int channel, int arg) L4619_NOEXCEPT;
L4619_API void AUD_enableSSuppr(int channel, int arg) L4619_NOEXCEPT;
L4619_API void RTP_initSourceInfo(int channel, int arg) L4619_NOEXCEPT;
L4619_API void AUD_stopCallProgressSignal(int channel) L4619_NOEXCEPT;
L4619_API void AUD_enableRtpTx(int channel, int arg) L4619_NOEXCEPT;
L4619_API void AUD_enableRtpRx(int channel, int arg) L4619_NOEXCEPT;
L4619_API void AUD_enableEncoding(int channel, int arg) L4619_NOEXCEPT;
/* Also sets ringState: 1 when on, 0 from a ring or a stream when off. */
L4619_API void LD_ring(int on) L4619_NOEXCEPT;
L4619_API int AUD_getObject(int channel, int arg) L4619_NOEXCEPT; /* 0 */
L4619_API void CP_setCadence(void) L4619_NOEXCEPT;
L4619_API void AUD_playCallProgressSignal(int channel, int arg) L4619_NOEXCEPT;
L4619_API int RtpOpenSocket(int arg) L4619_NOEXCEPT; /* 0 */
L4619_API void LD_setMuteEnable(int arg) L4619_NOEXCEPT;
L4619_API int LDK_getHookState(void) L4619_NOEXCEPT; /* 0 */
L4619_API void LD_setDtmfEchoEnable(int arg) L4619_NOEXCEPT;
L4619_API void AUD_dtmfEchoOn(int arg) L4619_NOEXCEPT;
L4619_API void AUD_dtmfEchoOff(void) L4619_NOEXCEPT;
L4619_API void useHandset(void) L4619_NOEXCEPT;
L4619_API void useSpeaker(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
