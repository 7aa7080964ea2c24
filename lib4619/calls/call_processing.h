/* The call-processing event bridge: what the GUI and the call-processing
 * process hand the library to pass on.
 *
 *  - GUI events by name, translated through guiEventTable into a numbered
 *    event for call processing; dial strings, DTMF digits, call commands and
 *    TSPEC responses; all as CallProcessingMessage frames on the
 *    call-processing FIFO "/var/tmp/skcpque";
 *  - audio events by name, translated through audEventTable into a frame on
 *    the audio server's FIFO "/var/tmp/audevque";
 *  - the device-capabilities answer for XML applications, and call states
 *    for the Java VM.
 *
 * A frame's type repeats its first word. Every word is 32-bit little-endian;
 * words that carry nothing are 0. A send finds a reader or fails at once
 * without waiting; the functions report what they were asked to send, not
 * whether a reader took it. No state is kept: any thread may call. */
#ifndef LIB4619_CALLS_CALL_PROCESSING_H
#define LIB4619_CALLS_CALL_PROCESSING_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/calls/aud_event_table.h"
#include "lib4619/calls/gui_event_table.h"
#include "lib4619/common/api.h"

/* Message kinds: the low 16 bits of word 0. */
enum {
    CP_MSG_DIAL = 4,          /* word 0: 0x10004 dial, 0x20004 DTMF, 0x30004 call command */
    CP_MSG_GUI_EVENT = 9,     /* word 0: 9 + 65536 x code + 16777216 x parameter */
    CP_MSG_TSPEC = 21,        /* word 0: 21 */
    CP_MSG_LIST_CHANGED = 23, /* word 0: 23 + 65536 x call list */
    CP_MSG_WORDS = 21,        /* words a message carries; a TSPEC response 6 */
    CP_TSPEC_WORDS = 6,
    CP_EVENT_DATA_LEN = 80,
    CP_DIAL_DIGITS_LEN = 64
};

/* A dial, DTMF or call command: words 1 to 20. */
typedef struct CpDialFields {
    uint32_t selector1; /* low 16 bits of the caller's value */
    uint32_t selector2;
    uint32_t flags; /* dial: the caller's flags; call command: the command; DTMF: 0 */
    uint32_t reserved16;
    char digits[CP_DIAL_DIGITS_LEN]; /* NUL-padded; a full field has no NUL */
} CpDialFields;

typedef struct CpTspecFields {
    int32_t value1;
    int32_t value2;
    uint32_t reserved12[3];
} CpTspecFields;

typedef struct CallProcessingMessage {
    uint32_t word0; /* the frame's type too */
    union {
        uint8_t data[CP_EVENT_DATA_LEN]; /* a GUI event's data (text or bytes) */
        CpDialFields dial;
        CpTspecFields tspec;
    } body;
} CallProcessingMessage;

static_assert(sizeof(CallProcessingMessage) == 84, "CallProcessingMessage");
static_assert(offsetof(CallProcessingMessage, body.data) == 4, "CallProcessingMessage.data");
static_assert(offsetof(CallProcessingMessage, body.dial.selector1) == 4, "dial.selector1");
static_assert(offsetof(CallProcessingMessage, body.dial.selector2) == 8, "dial.selector2");
static_assert(offsetof(CallProcessingMessage, body.dial.flags) == 12, "dial.flags");
static_assert(offsetof(CallProcessingMessage, body.dial.digits) == 20, "dial.digits");
static_assert(offsetof(CallProcessingMessage, body.tspec.value1) == 4, "tspec.value1");
static_assert(offsetof(CallProcessingMessage, body.tspec.value2) == 8, "tspec.value2");

/* An audio event on "/var/tmp/audevque": 21 words. */
enum { AUD_EVENT_MSG_KIND = 20, AUD_EVENT_MSG_WORDS = 21 };

typedef struct AudioEventMessage {
    uint32_t word0; /* 20 + 65536 x the audio event code; the frame's type too */
    int32_t value1;
    uint32_t value2and3; /* low 16 bits of value2 + 65536 x value3 */
    uint32_t reserved12[18];
} AudioEventMessage;

static_assert(sizeof(AudioEventMessage) == 84, "AudioEventMessage");
static_assert(offsetof(AudioEventMessage, value1) == 4, "AudioEventMessage.value1");
static_assert(offsetof(AudioEventMessage, value2and3) == 8, "AudioEventMessage.value2and3");

/* The device-capabilities answer: at most 510 characters and the NUL. */
enum { SIG3GUI_DEVICE_CAPS_LEN = 511 };

/* The application modules of SK_Notify_Call_State. */
enum { SK_MODULE_JAVA = 1, SK_MODULE_XML = 2 };

L4619_BEGIN_DECLS

/* Sends a GUI event to call processing: 1 when a row of guiEventTable
 * matched (whatever the send gave), 0 when none did (logged, nothing sent).
 * An event that begins with "ZQSK_" ends in a two-digit softkey instance,
 * which is cut off the caller's text. data: the event data of the codes
 * that carry it (a text of up to 80 bytes for "DIAL_EDITDIAL",
 * "DIAL_PREDDIAL" and "AUTODIAL", 80 bytes for "SK_SENDUSERDATA" and
 * "SK_USERDATA_RESP"), else ignored; NULL for none. */
L4619_API int SK_handleEvent(char *event, const void *data) L4619_NOEXCEPT;

/* Dials: 1 when sent; 0 without sending for NULL or empty digits, digits
 * longer than the message's 64 bytes, or a handset not registered with its
 * call-control server. Unless bit 0 of flags is set, the dial is announced
 * first as the class-1024 event {3}. */
L4619_API int SK_sendDial(const char *digits, unsigned selector1, unsigned selector2,
                          unsigned flags) L4619_NOEXCEPT;
/* DTMF digits, under the same conditions, without the announcement. */
L4619_API int SK_sendDtmf(const char *digits, unsigned selector1,
                          unsigned selector2) L4619_NOEXCEPT;
/* Call command 1, 2 or 3: 1 when sent; 0 for another command or while not
 * registered. */
L4619_API int SK_sendCallCmd(int command, unsigned selector1, unsigned selector2) L4619_NOEXCEPT;
/* The TSPEC response {21, value1, value2, 0, 0, 0}; always 1. */
L4619_API int PostTspecResponse(int value1, int value2) L4619_NOEXCEPT;

/* An audio event by its exact name in audEventTable: 1 sent, 0 for a name
 * that has no row (nothing sent). Prints the event on standard output. */
L4619_API int AUD_handleEvent_old(const char *name, int value1, int value2,
                                  int value3) L4619_NOEXCEPT;

/* The GUI event "LCD_STATE" with the state: SK_handleEvent's result. */
L4619_API int SK_Notify_LCD_State_Change(int state) L4619_NOEXCEPT;

/* Prints the device-capabilities answer, with the UI settings' language and
 * character set ("en" and "iso-8859-1" when they cannot be read), into buf
 * of SIG3GUI_DEVICE_CAPS_LEN bytes: the length of the whole answer, or -1
 * for a NULL buf. */
L4619_API int SIG3GUI_GetDeviceCaps(char *buf) L4619_NOEXCEPT;
/* 1 when text, after leading white space, begins with "<getDeviceCaps/>". */
L4619_API int SIG3GUI_IsGetDeviceCaps(const char *text) L4619_NOEXCEPT;

/* Passes a call state to the application module named by the low 16 bits of
 * module: the Java VM gets it (JwcUpdateCallStateInfo with the low 16 bits
 * of applId as call reference); for XML applications it is only logged. */
L4619_API void SK_Notify_Call_State(unsigned module, unsigned applId, int arg, int state,
                                    int errId) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
