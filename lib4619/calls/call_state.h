/* The call-state block GZELPVar (shared-struct key 2): the state of calls and
 * lines that the call-processing process and the GUI share. The
 * call-processing process creates it at start and owns most writes; the GUI
 * and other processes read.
 *
 * Integers are 32-bit signed and 16-bit values unsigned, in the processor's
 * (little-endian) byte order. The server records and the connection table
 * keep addresses and ports in whatever byte order the call-processing
 * process stores them: the library only compares them and passes them on. */
#ifndef LIB4619_CALLS_CALL_STATE_H
#define LIB4619_CALLS_CALL_STATE_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/calls/call_history.h"
#include "lib4619/common/api.h"

enum {
    GZELPVAR_KEY = 2,
    GZELPVAR_SIZE = 167136,
    CALL_STATE_IDLE = 2,
    CALL_TEMPLATE_LEN = 16, /* characters of a date or time template */
    CALL_LINE_COUNT = 6,    /* lines 0 to 5 */
    CALL_LINE_NUMBER_LEN = 24,
    CALL_LINE_TEXT_LEN = 40,
    CALL_MAX_CALL_INDEX = 23,
    CALL_SERVER_NAME_LEN = 128,
    CALL_TVN_ENTRIES = 5, /* connection table entries 0 to 4 */
    CALL_TVN_CLASSIFIER_BASE = 11
};

/* The three call-control server records, in the block's order. */
enum { CALL_SERVER_PRIMARY = 0, CALL_SERVER_STANDBY = 1, CALL_SERVER_FALLBACK = 2 };

typedef struct GZELPVar {
    int32_t callState;    /* 2 idle; 0 reads as 2; others the call-processing process's */
    int32_t securityMode; /* of the current call */
    char dateTemplate[CALL_TEMPLATE_LEN + 1];
    char timeTemplate[CALL_TEMPLATE_LEN + 1];
    uint8_t reserved42[2];
    CidList cidLists[CID_LIST_COUNT]; /* missed, placed, received, intercom */
    int32_t registerOk;               /* non-zero once registered with the server */
    char primaryLineNumber[CALL_LINE_NUMBER_LEN];
    char primaryLineText[CALL_LINE_TEXT_LEN]; /* the primary line's second text */
    int32_t basicView;
    int32_t serverAddress[3]; /* primary, standby, fallback */
    uint16_t serverPort[3];
    char serverName[3][CALL_SERVER_NAME_LEN];
    uint8_t reserved166918[2];
    int32_t messageWaiting;
    int32_t cfwdAll; /* call-forward-all indication */
    char lineNumbers[CALL_LINE_COUNT][CALL_LINE_NUMBER_LEN];
    int32_t buttonDefs[CALL_LINE_COUNT];
    int32_t unicodeZQ; /* the call-control server's Unicode flag */
    /* Server connection table: entry n is one connection to a call-control
     * server, classified by the wireless driver's classifier n + 11. */
    int32_t tvnAddress[CALL_TVN_ENTRIES];
    uint16_t tvnPort[CALL_TVN_ENTRIES];
    uint16_t currLineIndex; /* 0 to 5 */
    uint16_t currCallIndex; /* 0 to 23 */
    uint8_t reserved167134[2];
} GZELPVar;

static_assert(sizeof(GZELPVar) == GZELPVAR_SIZE, "GZELPVar");
static_assert(offsetof(GZELPVar, callState) == 0, "GZELPVar.callState");
static_assert(offsetof(GZELPVar, securityMode) == 4, "GZELPVar.securityMode");
static_assert(offsetof(GZELPVar, dateTemplate) == 8, "GZELPVar.dateTemplate");
static_assert(offsetof(GZELPVar, timeTemplate) == 25, "GZELPVar.timeTemplate");
static_assert(offsetof(GZELPVar, cidLists) == 44, "GZELPVar.cidLists");
static_assert(offsetof(GZELPVar, cidLists[1]) == 44 + 41600, "GZELPVar.cidLists[1]");
static_assert(offsetof(GZELPVar, cidLists[3]) == 44 + 3 * 41600, "GZELPVar.cidLists[3]");
static_assert(offsetof(GZELPVar, registerOk) == 166444, "GZELPVar.registerOk");
static_assert(offsetof(GZELPVar, primaryLineNumber) == 166448, "GZELPVar.primaryLineNumber");
static_assert(offsetof(GZELPVar, primaryLineText) == 166472, "GZELPVar.primaryLineText");
static_assert(offsetof(GZELPVar, basicView) == 166512, "GZELPVar.basicView");
static_assert(offsetof(GZELPVar, serverAddress[0]) == 166516, "GZELPVar.serverAddress[0]");
static_assert(offsetof(GZELPVar, serverAddress[1]) == 166520, "GZELPVar.serverAddress[1]");
static_assert(offsetof(GZELPVar, serverAddress[2]) == 166524, "GZELPVar.serverAddress[2]");
static_assert(offsetof(GZELPVar, serverPort[0]) == 166528, "GZELPVar.serverPort[0]");
static_assert(offsetof(GZELPVar, serverPort[1]) == 166530, "GZELPVar.serverPort[1]");
static_assert(offsetof(GZELPVar, serverPort[2]) == 166532, "GZELPVar.serverPort[2]");
static_assert(offsetof(GZELPVar, serverName[0]) == 166534, "GZELPVar.serverName[0]");
static_assert(offsetof(GZELPVar, serverName[1]) == 166662, "GZELPVar.serverName[1]");
static_assert(offsetof(GZELPVar, serverName[2]) == 166790, "GZELPVar.serverName[2]");
static_assert(offsetof(GZELPVar, messageWaiting) == 166920, "GZELPVar.messageWaiting");
static_assert(offsetof(GZELPVar, cfwdAll) == 166924, "GZELPVar.cfwdAll");
static_assert(offsetof(GZELPVar, lineNumbers) == 166928, "GZELPVar.lineNumbers");
static_assert(offsetof(GZELPVar, lineNumbers[5]) == 166928 + 5 * 24, "GZELPVar.lineNumbers[5]");
static_assert(offsetof(GZELPVar, buttonDefs) == 167072, "GZELPVar.buttonDefs");
static_assert(offsetof(GZELPVar, unicodeZQ) == 167096, "GZELPVar.unicodeZQ");
static_assert(offsetof(GZELPVar, tvnAddress) == 167100, "GZELPVar.tvnAddress");
static_assert(offsetof(GZELPVar, tvnPort) == 167120, "GZELPVar.tvnPort");
static_assert(offsetof(GZELPVar, currLineIndex) == 167130, "GZELPVar.currLineIndex");
static_assert(offsetof(GZELPVar, currCallIndex) == 167132, "GZELPVar.currCallIndex");

L4619_BEGIN_DECLS

/* Per process, 0 when the library is loaded; the library never touches it. */
L4619_API extern int gSig3RegSeq;

/* The block. */

/* Creates the block unless it exists (replacing the remains of a failed
 * creation once) and loads the call history from "/etc/" into a new block.
 * 1 when the block existed or was created, 0 when creating it failed. */
L4619_API int initGZELPVarStruct(void) L4619_NOEXCEPT;
/* Returns the call state fields to idle (see the definition); always 0. */
L4619_API int resetGZELPVarStruct(void) L4619_NOEXCEPT;
/* The pointer pair: 0 with the block attached and its semaphore held until
 * releaseGZELPVarPointer; -1 when it cannot be taken. Not re-entrant. */
L4619_API int getGZELPVarPointer(void **address, int *semid) L4619_NOEXCEPT;
L4619_API int releaseGZELPVarPointer(void *address, int *semid) L4619_NOEXCEPT;

/* Single values. Getters return the stored value or their failure value when
 * the block cannot be read; setters 0 or -1. */
L4619_API int getCurrentCallState(void) L4619_NOEXCEPT; /* failure and a stored 0: 2 */
L4619_API int setCurrentCallState(int state) L4619_NOEXCEPT;
L4619_API int getCurrentCallSecurityMode(void) L4619_NOEXCEPT; /* failure: 0 */
L4619_API int setCurrentCallSecurityMode(int mode) L4619_NOEXCEPT;
L4619_API int SIG3_getRegisterOk(void) L4619_NOEXCEPT; /* failure: 0 */
L4619_API int SIG3_setRegisterOk(int ok) L4619_NOEXCEPT;
L4619_API int getBasicView(void) L4619_NOEXCEPT; /* failure: 0 */
L4619_API int setBasicView(int view) L4619_NOEXCEPT;
L4619_API int getMessageWaiting(void) L4619_NOEXCEPT; /* failure: -1 */
L4619_API int setMessageWaiting(int on) L4619_NOEXCEPT;
L4619_API int getCFwdAll(void) L4619_NOEXCEPT; /* failure: 0 */
L4619_API int setCFwdAll(int on) L4619_NOEXCEPT;
L4619_API int getUnicodeZQ(void) L4619_NOEXCEPT; /* failure: -1 */
L4619_API int setUnicodeZQ(int flag) L4619_NOEXCEPT;

/* Date and time display templates. The getters copy 16 bytes into dst,
 * NUL-padded (no NUL after 16 characters): 1, or 0 for a NULL dst or a
 * missing block (dst then holds 16 zero bytes). The setters store the first
 * 16 characters: 0, or -1 when the block cannot be written or the template
 * is NULL (nothing stored). */
L4619_API int SIG3GUI_getDateTemplate(char *dst) L4619_NOEXCEPT;
L4619_API int SIG3GUI_getTimeTemplate(char *dst) L4619_NOEXCEPT;
L4619_API int SIG3GUI_setDateTemplate(const char *tmpl) L4619_NOEXCEPT;
L4619_API int SIG3GUI_setTimeTemplate(const char *tmpl) L4619_NOEXCEPT;

/* Lines. Numbers (24 bytes) and the second text (40 bytes) are copied as
 * fixed fields, NUL-padded, without a NUL when full; a NULL source stores an
 * empty field, a NULL destination is skipped. 0, or -1 when the block cannot
 * be taken or line is outside 0 to 5. */
L4619_API int getPrimaryLineNumber(char *number, char *text) L4619_NOEXCEPT;
L4619_API int setPrimaryLineNumber(const char *number, const char *text) L4619_NOEXCEPT;
L4619_API int getMultiLineNumber(int line, char *dst) L4619_NOEXCEPT;
L4619_API int setMultiLineNumber(int line, const char *number) L4619_NOEXCEPT;
/* The line's button definition, or -1. */
L4619_API int getMultiLineButtonDef(int line) L4619_NOEXCEPT;
L4619_API int setMultiLineButtonDef(int line, int def) L4619_NOEXCEPT;
/* Empties the six line numbers and zeroes their button definitions. */
L4619_API int cleanAllLineNumber(void) L4619_NOEXCEPT;
/* Current call (0 to 23) and line (0 to 5) index: 0 or -1. A setter given an
 * index whose low 16 bits are above the range stores nothing and still
 * returns 0. */
L4619_API int SIG3GUI_getCurrCallIndex(short *index) L4619_NOEXCEPT;
L4619_API int SIG3GUI_getCurrLineIndex(short *index) L4619_NOEXCEPT;
L4619_API int SIG3GUI_setCurrCallIndex(unsigned index) L4619_NOEXCEPT;
L4619_API int SIG3GUI_setCurrLineIndex(unsigned index) L4619_NOEXCEPT;

/* Server records (primary, standby, fallback). Setters store the name (up to
 * 128 bytes; NULL: empty), the address and the low 16 bits of the port: 0,
 * or -1 when the block cannot be taken. Getters copy the 128-byte name when
 * name is not NULL and store the address and port where the pointers are not
 * NULL (all zero when the block cannot be taken): 1 when both the address and
 * the port are non-zero, else 0. */
L4619_API int SIG3GUI_setPrimaryTVN(const char *name, int address, unsigned port) L4619_NOEXCEPT;
L4619_API int SIG3GUI_setStandbyTVN(const char *name, int address, unsigned port) L4619_NOEXCEPT;
L4619_API int SIG3GUI_setRMTF(const char *name, int address, unsigned port) L4619_NOEXCEPT;
L4619_API int SIG3GUI_getPrimaryTVN(char *name, int *address, unsigned short *port) L4619_NOEXCEPT;
L4619_API int SIG3GUI_getStandbyTVN(char *name, int *address, unsigned short *port) L4619_NOEXCEPT;
L4619_API int SIG3GUI_getRMTF(char *name, int *address, unsigned short *port) L4619_NOEXCEPT;

/* Server connection table and the wireless driver's packet classifiers. */

/* Stores the address and the low 16 bits of the port as entry 0 to 4; any
 * other entry number stores nothing. */
L4619_API void SIG3GUI_storeTVNEntry(int entry, int address, unsigned port) L4619_NOEXCEPT;
/* The first entry whose address and port (low 16 bits) match; -1 when none
 * does or the block cannot be taken. */
L4619_API int SIG3GUI_FindTVNEntry(int address, unsigned port) L4619_NOEXCEPT;
/* Installs the receive and transmit classifiers for the TCP connection of
 * socket to the server (address, port) when the server has an entry and the
 * socket is bound to an IPv4 address. */
L4619_API void SIG3GUI_setZelpCosInfo(int socket, int address, unsigned port) L4619_NOEXCEPT;
/* Removes both classifiers of the server's entry: the result of
 * wlanAPI_remove_tx_classifier; -1 (nothing removed) when no entry matches. */
L4619_API int SIG3GUI_removeZelpCosInfo(int address, unsigned port) L4619_NOEXCEPT;

/* The call-processing stack's reboot code in "/etc/zelprebootcode": with
 * read non-zero the stored code (0 when the file holds none), with read zero
 * stores code and returns 0; -1 when the file cannot be opened. */
L4619_API int SIG3_LastError(int read, int code) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
