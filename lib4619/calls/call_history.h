/* The call history: four lists (missed, placed, received and intercom calls)
 * of up to 99 entries each, kept in the call-state block so that the
 * call-processing process can add calls and the GUI can show them, and
 * mirrored in "/etc/" files so that they survive a restart.
 *
 * A list is a CidListHeader followed by 99 CidEntry slots. The entries in use
 * form a chain from head through each entry's next field, newest first; the
 * free slots form a second chain from freeHead through the same field. A slot
 * index above 98 (written -1) means "no entry".
 *
 * Every operation that takes a list number holds the call-state block's
 * semaphore for its whole work, file writes included. The functions that
 * take a CidListHeader work on a list whose block the caller already holds
 * through getGZELPVarPointer; the header is the start of the list in the
 * block. Texts in an entry are NUL-terminated within their fields. */
#ifndef LIB4619_CALLS_CALL_HISTORY_H
#define LIB4619_CALLS_CALL_HISTORY_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

enum {
    CID_LIST_MISSED = 0,
    CID_LIST_PLACED = 1,
    CID_LIST_RECEIVED = 2,
    CID_LIST_INTERCOM = 3,
    CID_LIST_COUNT = 4,
    CID_MAX_ENTRIES = 99,
    CID_MAX_INDEX = 98,
    CID_NO_ENTRY = -1,
    CID_MAJOR_VERSION = 6,
    CID_MINOR_VERSION = 1
};

/* The index that stands for the newest entry while a list is not empty. */
#define CID_NEWEST_INDEX 0x70000000u

/* Iteration filter: the low 4 bits, when not 0, pass only the entries of
 * that line; this bit passes only the newest entry of each transaction id. */
#define CID_FILTER_LINE_MASK 0xFu
#define CID_FILTER_FIRST_OF_TRANSACTION 0x1000000u

typedef struct CidListHeader {
    int32_t majorVersion; /* 6 */
    int32_t minorVersion; /* 1 */
    int32_t head;         /* slot of the newest entry, -1 when the list is empty */
    int32_t freeHead;     /* first free slot, -1 when none is free */
    uint8_t maxIndex;     /* 98 */
    uint8_t count;        /* the entries in use */
    uint8_t flush;        /* non-zero: SIG3GUI_updateCidListToFlash writes the file */
    uint8_t reserved19;
} CidListHeader;

/* One call. The call-processing process fills what it adds; the library sets
 * only slotIndex, next, inUse, the transaction fields (transValue, transId,
 * blfStale) and, on a duration update, duration. */
typedef struct CidEntry {
    int32_t line;           /* the line of the call; a free slot holds -1 or 0 */
    char lineDirNumber[33]; /* the line's directory number */
    char phone[33];         /* the other party's number */
    char name[40];          /* the other party's name */
    uint8_t callValues[4];  /* part of the duration update's key */
    uint8_t cpData[10];     /* the call-processing process's, not stored in the file */
    char cpText[73];        /* likewise; part of the duration update's key */
    char l_phone[33];
    char l_name[40];
    char a_phone[33]; /* part of the duration update's key */
    char a_name[40];
    char s_phone[33];
    int32_t duration;   /* of the call */
    int32_t transValue; /* shared by the entries of one transaction id */
    int32_t transId;    /* not stored in the file */
    int32_t blfStale;   /* shared like transValue; not stored in the file */
    int32_t slotIndex;  /* the entry's own slot */
    int32_t next;       /* the next slot in the entry's chain */
    int32_t cpValue400; /* the call-processing process's; -1 in a new free slot */
    int32_t cpValue404; /* likewise */
    uint16_t inUse;     /* 1: an entry of the list; 0: a free slot */
    uint8_t reserved410[10];
} CidEntry;

typedef struct CidList {
    CidListHeader header;
    CidEntry entries[CID_MAX_ENTRIES];
} CidList;

static_assert(sizeof(CidListHeader) == 20, "CidListHeader");
static_assert(offsetof(CidListHeader, majorVersion) == 0, "CidListHeader.majorVersion");
static_assert(offsetof(CidListHeader, minorVersion) == 4, "CidListHeader.minorVersion");
static_assert(offsetof(CidListHeader, head) == 8, "CidListHeader.head");
static_assert(offsetof(CidListHeader, freeHead) == 12, "CidListHeader.freeHead");
static_assert(offsetof(CidListHeader, maxIndex) == 16, "CidListHeader.maxIndex");
static_assert(offsetof(CidListHeader, count) == 17, "CidListHeader.count");
static_assert(offsetof(CidListHeader, flush) == 18, "CidListHeader.flush");

static_assert(sizeof(CidEntry) == 420, "CidEntry");
static_assert(offsetof(CidEntry, line) == 0, "CidEntry.line");
static_assert(offsetof(CidEntry, lineDirNumber) == 4, "CidEntry.lineDirNumber");
static_assert(offsetof(CidEntry, phone) == 37, "CidEntry.phone");
static_assert(offsetof(CidEntry, name) == 70, "CidEntry.name");
static_assert(offsetof(CidEntry, callValues) == 110, "CidEntry.callValues");
static_assert(offsetof(CidEntry, cpData) == 114, "CidEntry.cpData");
static_assert(offsetof(CidEntry, cpText) == 124, "CidEntry.cpText");
static_assert(offsetof(CidEntry, l_phone) == 197, "CidEntry.l_phone");
static_assert(offsetof(CidEntry, l_name) == 230, "CidEntry.l_name");
static_assert(offsetof(CidEntry, a_phone) == 270, "CidEntry.a_phone");
static_assert(offsetof(CidEntry, a_name) == 303, "CidEntry.a_name");
static_assert(offsetof(CidEntry, s_phone) == 343, "CidEntry.s_phone");
static_assert(offsetof(CidEntry, duration) == 376, "CidEntry.duration");
static_assert(offsetof(CidEntry, transValue) == 380, "CidEntry.transValue");
static_assert(offsetof(CidEntry, transId) == 384, "CidEntry.transId");
static_assert(offsetof(CidEntry, blfStale) == 388, "CidEntry.blfStale");
static_assert(offsetof(CidEntry, slotIndex) == 392, "CidEntry.slotIndex");
static_assert(offsetof(CidEntry, next) == 396, "CidEntry.next");
static_assert(offsetof(CidEntry, cpValue400) == 400, "CidEntry.cpValue400");
static_assert(offsetof(CidEntry, cpValue404) == 404, "CidEntry.cpValue404");
static_assert(offsetof(CidEntry, inUse) == 408, "CidEntry.inUse");

static_assert(sizeof(CidList) == 41600, "CidList");
static_assert(offsetof(CidList, entries) == 20, "CidList.entries");

L4619_BEGIN_DECLS

/* List operations; list is 0 to 3, rec a whole CidEntry. */

/* Adds rec as the newest entry (recycling the oldest when the list is full),
 * writes it to the list's file and, unless the entry's blfStale is non-zero,
 * tells call processing that the list changed. The slot used; -1 when no slot
 * could be had; 0 for a bad list, a NULL rec or a missing block. */
L4619_API int SIG3GUI_addToCidList(unsigned list, const CidEntry *rec) L4619_NOEXCEPT;
/* Removes the entry at index (CID_NEWEST_INDEX: the newest); removed, when
 * not NULL, gets its record (zeros when nothing was removed). The freed slot;
 * -1 for a bad list, an index with no entry or an entry not in use; 0 when
 * the block is missing. */
L4619_API int SIG3GUI_removeFromCidList(unsigned list, CidEntry *removed,
                                        unsigned index) L4619_NOEXCEPT;
/* Overwrites the newest entry with rec, keeping its chain link and its slot
 * (adds rec to an empty list). The slot; -1 for a bad list, a NULL rec or a
 * missing block. */
L4619_API int SIG3GUI_replaceLastInCidList(unsigned list, const CidEntry *rec,
                                           int ignored) L4619_NOEXCEPT;
/* Empties the list and rewrites its file: 0; -1 for a bad list. */
L4619_API int SIG3GUI_clearCidList(unsigned list) L4619_NOEXCEPT;
/* Removes the entries of one line (every entry when line is 0) and rewrites
 * the file: 1; 0 for a bad list or a missing block. */
L4619_API int SIG3GUI_clearCidLineList(unsigned list, int line) L4619_NOEXCEPT;
/* Copies slot index (CID_NEWEST_INDEX: the newest entry), in use or not, into
 * dst, which is zero-filled first: 1 when copied, else 0. */
L4619_API int SIG3GUI_getCidFromCidList(unsigned list, CidEntry *dst,
                                        unsigned index) L4619_NOEXCEPT;
/* The number of entries in the list; 0 for a bad list or a missing block. */
L4619_API int SIG3GUI_getCountFromCidList(unsigned list) L4619_NOEXCEPT;
/* Calls callback for the list's entries, newest first, that pass filter (see
 * CID_FILTER_*). It runs with the block held and must not call the block's
 * accessors; returning 0 stops the walk. The number of calls that returned
 * non-zero. */
L4619_API int SIG3GUI_iterateCidList(int (*callback)(int arg, int list, const CidEntry *entry,
                                                     int slot),
                                     int arg, unsigned list, int filter) L4619_NOEXCEPT;
/* Stores rec's duration in the newest entry of the same call (same
 * callValues, phone, cpText and a_phone), in memory only; always 0. */
L4619_API int SIG3GUI_updateDurationCidList(unsigned list, const CidEntry *rec) L4619_NOEXCEPT;
/* Sets blfStale of every entry of the list: 0; -1 for a bad list. */
L4619_API int SIG3GUI_resetBlfStale(unsigned list, int value) L4619_NOEXCEPT;
/* Rewrites the file of every list whose flush flag is set. The result of
 * giving the block back, or -1 when it could not be taken. */
L4619_API int SIG3GUI_updateCidListToFlash(void) L4619_NOEXCEPT;

/* On a list the caller holds. */

/* Adds rec as the newest entry; the slot or -1. */
L4619_API int SIG3GUI_addCidEntry(int list, CidListHeader *header,
                                  const CidEntry *rec) L4619_NOEXCEPT;
/* Removes the entry in slot (its follower moves into the slot); the freed
 * slot or -1. removed, when not NULL, gets the removed record. */
L4619_API int SIG3GUI_removeCidEntry(int list, CidListHeader *header, CidEntry *removed,
                                     unsigned slot) L4619_NOEXCEPT;
/* Detaches the oldest entry and returns its slot, for a new entry (a list of
 * one entry keeps it linked); -1 for an empty list. */
L4619_API int SIG3GUI_getCidLastEntry(int list, CidListHeader *header) L4619_NOEXCEPT;
/* Takes a slot for a new entry: the first free slot, else the oldest entry;
 * -1 for a NULL header. */
L4619_API int SIG3GUI_getFreeCidIndex(int list, CidListHeader *header) L4619_NOEXCEPT;

/* 1 when index is at most 98, else 0. */
L4619_API int SIG3GUI_isValidCidIndex(unsigned index) L4619_NOEXCEPT;
/* 1 when major is not 6, else 0. */
L4619_API int SIG3GUI_majorVersionDiff(int major) L4619_NOEXCEPT;
/* 1 when major is not 6 or minor is not 1, else 0. */
L4619_API int SIG3GUI_minorVersionDiff(int major, int minor) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
