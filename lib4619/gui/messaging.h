/* GUI messaging: the status log, status prompts, messages on the GUI's FIFO,
 * dynamic cards and XML object files, the HTTP POST bridge, and the small
 * helpers GUI-side code shares. */
#ifndef LIB4619_GUI_MESSAGING_H
#define LIB4619_GUI_MESSAGING_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* FIFO message types on "/var/tmp/XMLMSG". */
enum {
    GUI_MSG_CARD = 52,          /* text "card=idle" or "card=init&amp;hlogin=1" */
    GUI_MSG_DYNAMIC_CARD = 53,  /* no payload: the card stands in the GUI block */
    GUI_MSG_NETWORK = 59,       /* text "Network up" or "Usb Network up" */
    GUI_MSG_STATUS_PROMPT = 63, /* a StatusPromptMessage */
    GUI_MSG_AUDIO_PATH = 65,    /* no payload: the audio path was switched */
    GUI_MSG_XML_OBJECT = 66     /* text: the path of an XML object file */
};

/* The payload of a type-63 message: 28 words. */
typedef struct StatusPromptMessage {
    uint8_t kind;
    uint8_t level;
    uint16_t duration; /* at most 255 */
    uint32_t param;
    uint32_t flags; /* 0xFFFFFFFF when the caller's flag is set, else 0xFFFF0000 */
    char text[96];  /* NUL-padded; 96 characters fill it without a NUL */
    uint8_t reserved108[4];
} StatusPromptMessage;

#ifdef __cplusplus
static_assert(sizeof(StatusPromptMessage) == 112, "StatusPromptMessage");
static_assert(offsetof(StatusPromptMessage, kind) == 0, "StatusPromptMessage.kind");
static_assert(offsetof(StatusPromptMessage, level) == 1, "StatusPromptMessage.level");
static_assert(offsetof(StatusPromptMessage, duration) == 2, "StatusPromptMessage.duration");
static_assert(offsetof(StatusPromptMessage, param) == 4, "StatusPromptMessage.param");
static_assert(offsetof(StatusPromptMessage, flags) == 8, "StatusPromptMessage.flags");
static_assert(offsetof(StatusPromptMessage, text) == 12, "StatusPromptMessage.text");
static_assert(offsetof(StatusPromptMessage, reserved108) == 108, "StatusPromptMessage.reserved");
#endif

/* The status log "/var/tmp/StatusMsg": at most 30 records of 105 bytes,
 * newest first. */
enum { GUI_STATUS_RECORD_LEN = 105, GUI_STATUS_RECORDS = 30 };

/* The reply buffer of GUI_Handle_HTTP_Post. */
enum { GUI_HTTP_REPLY_LEN = 116214 };

/* Adds one record to the status log: the text of phraseId when it is not 0,
 * else text. 0 when both are 0 and NULL; the open's negative result; else
 * the result of closing the file. */
L4619_API int GUI_AddStatusMessage(int phraseId, char *text) L4619_NOEXCEPT;

/* Status prompts; the result of fifoNameSend when a prompt was sent. The Id
 * forms send nothing, and give -1, when the phrase (or, for the second form,
 * the printed text) is empty: a phrase not in the dictionary sends nothing. */
L4619_API int SendStatusPromptMsgToGui(unsigned char kind, unsigned param, unsigned char flag,
                                       unsigned duration, unsigned char level,
                                       const char *text) L4619_NOEXCEPT;
L4619_API int SendStatusPromptIdToGui(unsigned char kind, unsigned param, unsigned char flag,
                                      int duration, unsigned char level,
                                      int phraseId) L4619_NOEXCEPT;
/* The phrase is the print format of the further arguments; a phrase whose
 * conversions are not those of its built-in English text prints with that
 * English text instead. */
L4619_API int SendStatusPromptIdToGui2(unsigned char kind, unsigned param, unsigned char flag,
                                       int duration, unsigned char level, int phraseId,
                                       ...) L4619_NOEXCEPT;

/* One message with the low 16 bits of type and the text (NULL: no words) as
 * its payload; 0 sent, -1 not. */
L4619_API int SendMsgToGuiNamedQ(const char *fifoPath, int type, const char *text) L4619_NOEXCEPT;
L4619_API int doIdle(void) L4619_NOEXCEPT;
L4619_API int doInitCard(void) L4619_NOEXCEPT;

/* Stores a card in the GUI block (type 53: the dynamic card, any other type:
 * the dynamic key card) and announces it with an empty message of that type. */
L4619_API void postDynamicCard(char *cardText, int type) L4619_NOEXCEPT;
/* Write the next XML object file and send its path as type 66: 0 sent, or
 * the file could not be opened or written whole (then nothing is sent and no
 * file is left); -1 the send failed. */
L4619_API int GUI_doExtPostCard(const char *xmlText) L4619_NOEXCEPT;
L4619_API int GUI_DisplayMessage(const char *title, const char *text) L4619_NOEXCEPT;
/* p points at an '&' in XML text: 0 when an entity reference begins there,
 * 1 when not. */
L4619_API int IsInvalidEscapeSeq(const char *p) L4619_NOEXCEPT;

/* Relays one HTTP POST body to the GUI process and waits for its reply; reply
 * holds GUI_HTTP_REPLY_LEN bytes. 6 the body is of no known kind (reply
 * untouched); 7 no reply; else the reply's result word (0 success).
 * A "Screenshot" or "Change?" reply comes in a file that the GUI names: its
 * bytes fill reply (no terminator added) and the file is removed. When that
 * file cannot be opened or is refused (not a regular file under "/var/tmp/",
 * or named with ".." or through a symbolic link), the result is 7, reply is
 * untouched and the file is left alone; when reading it fails, the result is
 * 7 too and reply may hold its start. */
L4619_API int GUI_Handle_HTTP_Post(const char *body, char *text1, char *text2,
                                   char *reply) L4619_NOEXCEPT;

/* Sets the volume of the current audio path from a percentage: the handset,
 * headset and speaker take 0..6, the dock speaker 0..10 (truncated toward
 * zero). 0. */
L4619_API int GUI_AdjustVolume(int percent) L4619_NOEXCEPT;

/* Zero-filling allocation, serialised within the process. GUI_realloc keeps
 * none of the former contents. */
L4619_API void *GUI_malloc(int size) L4619_NOEXCEPT;
L4619_API void GUI_free(void *block) L4619_NOEXCEPT;
L4619_API void *GUI_realloc(void *block, int size) L4619_NOEXCEPT;

/* Entry points kept for GUI-side callers; they do nothing. */
L4619_API void doZQDownKeys(void) L4619_NOEXCEPT;
L4619_API void doBootStatus(void) L4619_NOEXCEPT;
L4619_API void doDuplicatedIp(void) L4619_NOEXCEPT;
L4619_API void doDuplicatedIpKeys(void) L4619_NOEXCEPT;
L4619_API void ErrFileNotFound(void) L4619_NOEXCEPT;
L4619_API void doSoftKeySelect(void) L4619_NOEXCEPT;
L4619_API void doOnDial(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
