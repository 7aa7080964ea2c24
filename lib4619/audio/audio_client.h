/* The audio client: how a handset process reaches the audio server.
 *
 * Requests are System V messages (AudioRequest) on two request queues that
 * the audio server reads; a request that wants an answer names this process's
 * reply queue and waits there. The values both sides share (the current audio
 * path and the volumes) live in the audio block GAudioVar (shared-struct key
 * 3), which the audio server creates.
 *
 * Queues are keyed by ftok(key file, 0) and created, with their key files, by
 * whichever process uses them first; the library never removes either. The
 * reply queue's key file is "/var/tmp/audrspq-" and the process name: the last
 * path component of the first 19 bytes of the process's command line, so
 * processes with the same name share one reply queue. Their exchanges on it
 * take turns (a lock on the key file), so each still gets its own answer, but
 * one that waits holds up the others of that name as it holds up the other
 * threads of its own process. */
#ifndef LIB4619_AUDIO_AUDIO_CLIENT_H
#define LIB4619_AUDIO_AUDIO_CLIENT_H

#include <assert.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* --- Requests ------------------------------------------------------------ */

enum {
    AUD_MSG_MAX_TEXT = 1996,   /* bytes after the type word: the event word and the payload */
    AUD_MSG_MAX_PAYLOAD = 1992 /* longer payloads are cut to this */
};

#define AUD_EVENT_QUEUE_KEY_FILE "/var/tmp/audioEventQ"
#define AUD_TONE_QUEUE_KEY_FILE "/var/tmp/audioToneEventQ"
#define AUD_REPLY_QUEUE_KEY_PREFIX "/var/tmp/audrspq-"

/* One request as it sits on a queue. The type word is a C long, so the text
 * starts at offset 4 on the handset and at 8 on a 64-bit host. */
typedef struct AudioRequest {
    long mtype;    /* the sender's client id (audioClientList); never 0 on a queue */
    int32_t event; /* request code 1..255 */
    uint8_t payload[AUD_MSG_MAX_PAYLOAD];
} AudioRequest;

static_assert(offsetof(AudioRequest, mtype) == 0, "AudioRequest.mtype");
static_assert(offsetof(AudioRequest, event) == sizeof(long), "AudioRequest.event");
static_assert(offsetof(AudioRequest, payload) == sizeof(long) + 4, "AudioRequest.payload");
static_assert(offsetof(AudioRequest, payload) + AUD_MSG_MAX_PAYLOAD -
                      offsetof(AudioRequest, event) ==
                  AUD_MSG_MAX_TEXT,
              "AudioRequest text");
#if defined(__SIZEOF_LONG__) && __SIZEOF_LONG__ == 4
static_assert(sizeof(AudioRequest) == 2000, "AudioRequest on the handset");
#endif

/* The client ids: the type word of every request a process sends. */
enum {
    AUD_CLIENT_NONE = 0,
    AUD_CLIENT_ZELP = 1,
    AUD_CLIENT_GUI = 2,
    AUD_CLIENT_JAVA = 3,
    AUD_CLIENT_AUDIOSVR = 4,
    AUD_CLIENT_DSPX = 5,
    AUD_CLIENT_NOT_REGISTERED = 6,
    AUD_CLIENT_ROWS = 7
};

typedef struct AudioClient {
    const char *name;
    int32_t id;
} AudioClient;

/* Rows 0..5 are matched by process name; row 6 ("not_registered") is what
 * every other name gets. */
L4619_API extern const AudioClient audioClientList[AUD_CLIENT_ROWS];

/* Held by the thread whose request waits for its answer, from before the
 * send to after the receive. */
L4619_API extern pthread_mutex_t mutexAudRsp;

/* Sends one request from this process on the queue of keyFile, making the
 * queue first when *queueId is -1 (and leaving it -1 when that fails). The
 * payload is length bytes (cut to AUD_MSG_MAX_PAYLOAD); the send never waits.
 * 0 sent, -1 not: queue full or gone, no queue, no process name, a negative
 * length or no payload. */
L4619_API int msg_send_audio(int *queueId, const char *keyFile, int event, int length,
                             const void *payload) L4619_NOEXCEPT;
/* msg_send_audio with the event's low byte, on the request queue and on the
 * tone request queue. */
L4619_API int sendAudioEventMsgQueue(int event, int length, const void *payload) L4619_NOEXCEPT;
L4619_API int sendAudioEventToneMsgQueue(int event, int length, const void *payload) L4619_NOEXCEPT;
/* Sends count + 2 words from words on the request queue. With a reply buffer
 * and a replyLength above 0 it first sets words[0] = replyLength and words[1]
 * = this process's reply queue id, then waits, without a time limit, for one
 * answer and copies replyLength bytes of it to reply (zeros past what came, a
 * longer answer cut). Answers still on the reply queue from before are
 * dropped first. Result: the reply bytes received, the send result when no
 * answer is awaited, or -1. */
L4619_API int sendAudioEventMsgQueueWithRsp(int event, int count, int *words, int replyLength,
                                            void *reply) L4619_NOEXCEPT;
/* A request named in audEventTable, with the words {a, b, c, 0, 0}, or, with
 * a reply buffer, {replyLength, reply queue id, a, b, c} and a wait for the
 * answer. 255 when the name has no row (nothing sent), else 0 whatever the
 * send and the answer gave. */
L4619_API int AUD_handleEventWithRsp(const char *eventName, int a, int b, int c, int replyLength,
                                     void *reply) L4619_NOEXCEPT;
/* AUD_handleEventWithRsp without an answer; always 0. */
L4619_API int AUD_handleEvent(const char *eventName, int a, int b, int c) L4619_NOEXCEPT;
/* Takes one answer off this process's reply queue, waiting at most 100 ms;
 * words holds AUD_MSG_MAX_TEXT bytes and receives the answer padded with
 * zeros to whole words. 0 read, -8 nothing came, -1 no reply queue or a
 * failed receive. */
L4619_API int rcvAudioEventRspQueue(int *words) L4619_NOEXCEPT;

/* --- The audio block --------------------------------------------------------- */

enum { GAUDIOVAR_KEY = 3, GAUDIOVAR_SIZE = 2112 };

/* The fields the library touches; every other byte is the audio server's.
 * Values are 32-bit, in the processor's (little-endian) order. */
typedef struct GAudioVar {
    uint8_t reserved0[4];
    int32_t audioPath; /* AUD_PATH_* */
    int32_t speakerVolume;
    int32_t handsetVolume;
    int32_t ringerVolume;
    int32_t headsetVolume;
    int32_t headsetRingerVolume;
    int32_t btHeadsetVolume;
    int32_t dockSpeakerVolume;
    int32_t dockRingVolume;
    uint8_t reserved40[1940];
    int32_t egressValue; /* what argument 6 of AUD_MT_OpenEgressChannel points to */
    uint8_t reserved1984[128];
} GAudioVar;

static_assert(sizeof(GAudioVar) == GAUDIOVAR_SIZE, "GAudioVar");
static_assert(offsetof(GAudioVar, audioPath) == 4, "GAudioVar.audioPath");
static_assert(offsetof(GAudioVar, speakerVolume) == 8, "GAudioVar.speakerVolume");
static_assert(offsetof(GAudioVar, handsetVolume) == 12, "GAudioVar.handsetVolume");
static_assert(offsetof(GAudioVar, ringerVolume) == 16, "GAudioVar.ringerVolume");
static_assert(offsetof(GAudioVar, headsetVolume) == 20, "GAudioVar.headsetVolume");
static_assert(offsetof(GAudioVar, headsetRingerVolume) == 24, "GAudioVar.headsetRingerVolume");
static_assert(offsetof(GAudioVar, btHeadsetVolume) == 28, "GAudioVar.btHeadsetVolume");
static_assert(offsetof(GAudioVar, dockSpeakerVolume) == 32, "GAudioVar.dockSpeakerVolume");
static_assert(offsetof(GAudioVar, dockRingVolume) == 36, "GAudioVar.dockRingVolume");
static_assert(offsetof(GAudioVar, egressValue) == 1980, "GAudioVar.egressValue");

/* The accessor family of the block, each call logged. Kinds: 1 one byte, 2
 * two, 3 four, others a text with its NUL. 0 or -1. */
L4619_API int getGAudioVarPoint(void **address, int *semid) L4619_NOEXCEPT;
L4619_API int releaseGAudioVarPoint(void *address, int *semid) L4619_NOEXCEPT;
L4619_API int getGAudioVarVal(int kind, int offset, void *dst) L4619_NOEXCEPT;
L4619_API int setGAudioVarVal(int kind, int offset, const void *src) L4619_NOEXCEPT;
L4619_API int setGAudioVarIntVal(int kind, int offset, int value) L4619_NOEXCEPT;

/* The value keys of AUD_setValue and AUD_getValue. */
enum {
    AUD_KEY_AUDIO_PATH = 10,
    AUD_KEY_SPEAKER_VOLUME = 19,
    AUD_KEY_HANDSET_VOLUME = 20,
    AUD_KEY_RINGER_VOLUME = 21,
    AUD_KEY_HEADSET_RINGER_VOLUME = 22,
    AUD_KEY_HEADSET_VOLUME = 23,
    AUD_KEY_DOCK_SPEAKER_VOLUME = 24,
    AUD_KEY_DOCK_RING_VOLUME = 25,
    AUD_KEY_BTHEADSET_VOLUME = 26
};

/* One 32-bit value by key; an unknown key or a missing block is logged.
 * AUD_getValue gives -1 when nothing could be read. */
L4619_API void AUD_setValue(int key, int value) L4619_NOEXCEPT;
L4619_API int AUD_getValue(int key) L4619_NOEXCEPT;
/* Writes the volumes of the global mode settings into the block (nothing
 * when the settings cannot be read); sends nothing. */
L4619_API void AUD_setInitValues(void) L4619_NOEXCEPT;

/* --- Paths and volumes --------------------------------------------------------- */

enum {
    AUD_PATH_HANDSET = 0,
    AUD_PATH_HEADSET = 1,
    AUD_PATH_SPEAKER = 2,
    AUD_PATH_DOCK_SPEAKER = 6,
    AUD_PATH_BLUETOOTH = 7
};

/* Stores the path and asks the audio server to switch to it. Paths 4 and 5
 * are only stored; 3 and above 7 are refused (logged, nothing stored). */
L4619_API void AUD_setAudioPath(unsigned path) L4619_NOEXCEPT;
L4619_API int AUD_getAudioPath(void) L4619_NOEXCEPT;
/* "Handset", "Headset", "Speaker", "Dock Speaker", "Bluetooth" or "Unknown". */
L4619_API const char *AUD_getAudioPathStr(int path) L4619_NOEXCEPT;

/* Volume types; most volumes also answer to an older number (in brackets). */
enum {
    AUD_VOLUME_HANDSET = 11,        /* (0) */
    AUD_VOLUME_HEADSET = 12,        /* (1) */
    AUD_VOLUME_RINGER = 13,         /* (3); also sets the headset ringer to 2 */
    AUD_VOLUME_HEADSET_RINGER = 14, /* stored only: the server has no request for it */
    AUD_VOLUME_SPEAKER = 15,        /* (2) */
    AUD_VOLUME_DOCK_RING = 16,      /* (5) */
    AUD_VOLUME_DOCK_SPEAKER = 17,   /* (6) */
    AUD_VOLUME_BTHEADSET = 18       /* (7); stored only */
};

/* Stores the volume of a type and asks the audio server to apply it; a wrong
 * type is logged and does nothing. */
L4619_API void AUD_setVolume(int type, int volume) L4619_NOEXCEPT;
/* The stored volume of a type; -1 for a wrong type. */
L4619_API int AUD_getVolume(int type) L4619_NOEXCEPT;

/* Switches to the speaker when the handset is in use and no voice stream is
 * coming in, and tells the GUI (1); any other path is asked for again (0). */
L4619_API int AUD_autoEnableSpeaker(void) L4619_NOEXCEPT;
/* Back from the speaker to the handset, unless a voice stream is coming in or
 * the GUI's default path is not the handset: 1 when switched, else 0. */
L4619_API int AUD_resetAudioPath(void) L4619_NOEXCEPT;

/* --- Channels, LED, formatting ------------------------------------------------- */

/* The channel-open requests, built from the arguments as the audio server
 * lays them out. Byte strings copy their length (at most 16) of bytes.
 * Results: the send result. */
L4619_API int AUD_MT_OpenEgressChannel(int arg1, int arg2, int arg3, int arg4, int arg5,
                                       const int *arg6, int arg7, int arg8, int length1,
                                       int length2, const void *bytes1, const void *bytes2,
                                       int arg13, int arg14, int arg15) L4619_NOEXCEPT;
L4619_API int AUD_MT_OpenIngressChannel(int arg1, int arg2, int arg3, int arg4, int arg5, int arg6,
                                        int arg7, int arg8, int arg9, int arg10, int length1,
                                        int length2, const void *bytes1, const void *bytes2,
                                        int arg15, int arg16, int arg17) L4619_NOEXCEPT;
L4619_API int AUD_MT_OpenHootNHollerEgressChannel(int arg1, int arg2, int arg3, int arg4, int arg5,
                                                  int arg6, int arg7) L4619_NOEXCEPT;
L4619_API int AUD_MT_OpenHootNHollerIngressChannel(int arg1, int arg2, int arg3, int arg4, int arg5,
                                                   int arg6, int arg7) L4619_NOEXCEPT;

/* The status LED request; the send result. */
L4619_API int LED_Set_Status_Color(int a, int b, int c, int d) L4619_NOEXCEPT;

/* Writes value / divisor with four decimals ("%d.%04d") into buffer, at most
 * size bytes; a divisor of 0 is logged and leaves an empty text. buffer. */
L4619_API char *formatFloatValue(char *buffer, int size, unsigned value,
                                 unsigned divisor) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
