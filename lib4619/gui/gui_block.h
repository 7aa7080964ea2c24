/* The GUI block (shared-struct key 1): the GUI state bytes other processes
 * read and set, the dynamic card buffers, the HTTP POST texts and the phrase
 * dictionary, with its accessors, dictionary maintenance and look-ups. The GUI
 * process creates the block; the library only reads and changes these fields. */
#ifndef LIB4619_GUI_GUI_BLOCK_H
#define LIB4619_GUI_GUI_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

enum {
    GGUIVAR_KEY = 1,
    GGUIVAR_SIZE = 271292,
    GUI_DICT_SLOTS = 1500,
    GUI_ID_BUCKETS = 8192,
    GUI_TEXT_BUCKETS = 4096,
    GUI_ENGLISH_LEN = 48,
    GUI_LOCALIZED_LEN = 96,
    GUI_CARD_LEN = 16384,
    GUI_KEYCARD_LEN = 4096,
    GUI_POST_TEXT_LEN = 32
};

/* One dictionary entry. Either text may fill its field without a NUL. */
typedef struct PhraseSlot {
    char english[GUI_ENGLISH_LEN];     /* empty: the slot has no text key */
    int32_t id;                        /* 0: a free slot */
    char localized[GUI_LOCALIZED_LEN]; /* empty: no translation */
} PhraseSlot;

/* 16-bit and 32-bit values are in the processor's (little-endian) order. */
typedef struct GGuiVar {
    uint8_t reserved0[2];
    uint8_t language; /* 0..7, selects the character set */
    uint8_t muteStatus;
    uint8_t keypadLock;
    uint8_t defaultAudioPath; /* written by the GUI process only */
    uint8_t reserved6[2];
    uint8_t outOfRange;
    uint8_t useZQX; /* non-zero: the call-control server is the express edition */
    uint8_t reserved10[1159];
    char dynamicCard[GUI_CARD_LEN];
    char dynamicKeyCard[GUI_KEYCARD_LEN];
    uint8_t reserved21649[3];
    PhraseSlot slots[GUI_DICT_SLOTS];
    char postText1[GUI_POST_TEXT_LEN];
    char postText2[GUI_POST_TEXT_LEN];
    uint16_t idIndex[GUI_ID_BUCKETS];       /* slot of bucket (id AND 8191), or 0xFFFF */
    uint16_t textBuckets[GUI_TEXT_BUCKETS]; /* first slot of bucket (hash AND 4095) */
    uint16_t textChains[GUI_DICT_SLOTS];    /* slot after slot n in its chain */
} GGuiVar;

#ifdef __cplusplus
static_assert(sizeof(PhraseSlot) == 148, "PhraseSlot");
static_assert(offsetof(PhraseSlot, english) == 0, "PhraseSlot.english");
static_assert(offsetof(PhraseSlot, id) == 48, "PhraseSlot.id");
static_assert(offsetof(PhraseSlot, localized) == 52, "PhraseSlot.localized");

static_assert(sizeof(GGuiVar) == GGUIVAR_SIZE, "GGuiVar");
static_assert(offsetof(GGuiVar, language) == 2, "GGuiVar.language");
static_assert(offsetof(GGuiVar, muteStatus) == 3, "GGuiVar.muteStatus");
static_assert(offsetof(GGuiVar, keypadLock) == 4, "GGuiVar.keypadLock");
static_assert(offsetof(GGuiVar, defaultAudioPath) == 5, "GGuiVar.defaultAudioPath");
static_assert(offsetof(GGuiVar, outOfRange) == 8, "GGuiVar.outOfRange");
static_assert(offsetof(GGuiVar, useZQX) == 9, "GGuiVar.useZQX");
static_assert(offsetof(GGuiVar, dynamicCard) == 1169, "GGuiVar.dynamicCard");
static_assert(offsetof(GGuiVar, dynamicKeyCard) == 17553, "GGuiVar.dynamicKeyCard");
static_assert(offsetof(GGuiVar, slots) == 21652, "GGuiVar.slots");
static_assert(offsetof(GGuiVar, postText1) == 243652, "GGuiVar.postText1");
static_assert(offsetof(GGuiVar, postText2) == 243684, "GGuiVar.postText2");
static_assert(offsetof(GGuiVar, idIndex) == 243716, "GGuiVar.idIndex");
static_assert(offsetof(GGuiVar, textBuckets) == 260100, "GGuiVar.textBuckets");
static_assert(offsetof(GGuiVar, textChains) == 268292, "GGuiVar.textChains");
static_assert(offsetof(GGuiVar, textChains) + sizeof(GGuiVar::textChains) == GGUIVAR_SIZE,
              "the chains end the block");
#endif

/* Block access; 0 or -1. The pointer pair holds the block's semaphore from
 * get to release. Kinds: 1 one byte, 2 two, 3 four, others a text with NUL. */
L4619_API int getGGuiVarPoint(void **address, int *semid) L4619_NOEXCEPT;
L4619_API int releaseGGuiVarPoint(void *address, int *semid) L4619_NOEXCEPT;
L4619_API int getGGuiVarVal(int kind, int offset, void *dst) L4619_NOEXCEPT;
L4619_API int setGGuiVarVal(int kind, int offset, const void *src) L4619_NOEXCEPT;

/* Dictionary maintenance, for the GUI process. The reset takes the block
 * itself (its result: the failure of getGGuiVarPoint, else that of the
 * release); insert and remove work on a block the caller holds through
 * getGGuiVarPoint and take no lock (their result carries no information). */
L4619_API int GUI_initGGuiVarStruct(void) L4619_NOEXCEPT;
L4619_API int GUI_resetDictLookup(void) L4619_NOEXCEPT;
L4619_API int GUI_insertDictLookup(GGuiVar *block, int slot) L4619_NOEXCEPT;
L4619_API int GUI_removeDictLookup(GGuiVar *block, int slot) L4619_NOEXCEPT;

/* Look-ups, each returning dst; "" when the block cannot be taken. */
/* The localized text of a phrase id, else its English text, else "";
 * dst holds 96 bytes. */
L4619_API char *GUI_lookupPhraseByIndex(int phraseId, char *dst) L4619_NOEXCEPT;
/* The English text of a phrase id, or ""; dst holds 48 bytes. */
L4619_API char *GUI_lookupEngPhraseByIndex(int phraseId, char *dst) L4619_NOEXCEPT;
/* The text to show for an English text, or a copy of the argument when no
 * slot has it; dst holds 96 bytes and the argument with its NUL. */
L4619_API char *GUI_lookupPhrase(const char *english, char *dst) L4619_NOEXCEPT;
/* The missed-call notice for count new missed calls, at most 95 characters
 * (buf holds 96 bytes); the number of characters written. */
L4619_API int GUI_getMissedCallDisplay(char *buf, int count) L4619_NOEXCEPT;

/* GUI state bytes: getters give the byte (0..255) or their failure value,
 * setters store the low 8 bits and give 0 or -1. */
L4619_API unsigned GUI_getLanguage(void) L4619_NOEXCEPT; /* failure: 0 */
L4619_API int GUI_setLanguage(int language) L4619_NOEXCEPT;
L4619_API int GUI_getMuteStatus(void) L4619_NOEXCEPT; /* failure: -1 */
L4619_API int GUI_setMuteStatus(int muteStatus) L4619_NOEXCEPT;
L4619_API int GUI_getKeypadLockStatus(void) L4619_NOEXCEPT; /* failure: -1 */
L4619_API int GUI_setKeypadLock(int keypadLock) L4619_NOEXCEPT;
L4619_API int GUI_getDefaultAudioPath(void) L4619_NOEXCEPT; /* failure: -1 */
L4619_API int GUI_setOutOfRangeFlag(int flag) L4619_NOEXCEPT;
L4619_API int GUI_getOutOfRangeFlag(void) L4619_NOEXCEPT; /* failure: 0 */
L4619_API int GUI_setUseZQX(int useExpressServer) L4619_NOEXCEPT;
L4619_API int GUI_getUseZQX(void) L4619_NOEXCEPT; /* failure: 0 */

L4619_END_DECLS

#endif
