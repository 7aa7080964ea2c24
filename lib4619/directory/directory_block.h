/* The personal directory block DirectoryBlock (shared-struct key 6): up to 200
 * contacts in 256 slots, their hash and sorted indexes, the speed-dial table,
 * the search cache and the keypad chart, shared by every handset process.
 *
 * Integers are unsigned, in the processor's (little-endian) byte order. Index
 * values are 16-bit contact-slot numbers; 0xFFFF ends a chain or means none.
 * Texts are NUL-terminated within their field: a field of n bytes holds at
 * most n - 1 characters. The same PerdirRecord layout is the caller's buffer
 * of every operation that copies a contact in or out. */
#ifndef LIB4619_DIRECTORY_DIRECTORY_BLOCK_H
#define LIB4619_DIRECTORY_DIRECTORY_BLOCK_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

enum {
    GDIR_KEY = 6,
    GDIR_SIZE = 212472,
    PERDIR_SLOTS = 256, /* contact slots 0 to 255 */
    PERDIR_MAX_CONTACTS = 200,
    PERDIR_PHONES = 4, /* 0 work, 1 home, 2 cell, 3 other */
    PERDIR_HASH_BUCKETS = 1024,
    SPDDIAL_SLOTS = 128, /* speed dials 1 to 127; entry 0 is never used */
    PERDIR_CACHED_QUERIES = 10,
    PERDIR_CACHED_HITS = 1024,
    PERDIR_QUERY_LEN = 63 /* characters of a cached query */
};

/* Contact flags. */
enum { PERDIR_FLAG_MODIFIED = 1, PERDIR_FLAG_DELETED = 4, PERDIR_FLAG_MARKED = 8 };

/* Sync states of the record file task. */
enum {
    GDIR_SYNC_NONE = 0,    /* the block's indexes are not set up */
    GDIR_SYNC_INDEXED = 1, /* indexes set up, the record file not read yet */
    GDIR_SYNC_LOADING = 2,
    GDIR_SYNC_IN_STEP = 4,
    GDIR_SYNC_WRITING = 5
};

typedef struct PerdirRecord {
    char uid[32];
    char firstName[64];
    char lastName[64];
    char nickname[64];
    char jobTitle[32];
    char company[64];
    char street[64];
    char city[32];
    char state[32];
    char postalCode[16];
    char country[32];
    char email[32];
    char im[32];
    char phone[PERDIR_PHONES][32];  /* by phone index */
    uint32_t itemId;                /* 0: none */
    uint32_t freeLink;              /* free slot: the next free slot (0xFFFF ends); else carried */
    uint8_t spddial[PERDIR_PHONES]; /* speed-dial number of each phone, 0 none */
    uint16_t flags;                 /* PERDIR_FLAG_* */
    uint16_t defaultPhone;
    uint16_t displayPhone; /* not stored in the record file */
    uint8_t reserved706[2];
    uint32_t modTime;     /* seconds since 1970 */
    uint32_t reserved712; /* 0 for a contact made by an operation, else kept from the file */
} PerdirRecord;

typedef struct SpeedDialSlot {
    uint32_t itemId; /* the bound contact; 0 for the reserved binding of speed dial 1 */
    uint16_t phone;  /* 0 to 3 */
    uint16_t slot;   /* the entry's own number while bound, 0 while free */
} SpeedDialSlot;

typedef struct CachedQuery {
    uint16_t order;    /* 0 first-name order, 1 last-name order */
    uint16_t mode;     /* 0 text, other values keypad */
    uint16_t firstHit; /* index of its first hit in the hit array */
    uint16_t hitCount;
    char text[PERDIR_QUERY_LEN + 1];
} CachedQuery;

typedef struct SearchHit {
    uint32_t slot;
    uint8_t matched[4]; /* matched lengths: first name, last name, nickname, company */
} SearchHit;

typedef struct SearchCache {
    uint16_t validQueries; /* 0 to 10; 0 invalidates the whole cache */
    uint8_t reserved2[6];
    CachedQuery queries[PERDIR_CACHED_QUERIES];
    SearchHit hits[PERDIR_CACHED_HITS]; /* shared by the cached queries */
} SearchCache;

/* For each byte value, the key character ('0'..'9', '*', '#') it is typed
 * with, or 0 for a character on no key. */
typedef struct KeypadChart {
    char key[256];
} KeypadChart;

typedef struct DirectoryBlock {
    PerdirRecord slots[PERDIR_SLOTS];
    uint32_t lastItemId;
    uint32_t reserved183300;
    uint16_t syncState; /* GDIR_SYNC_* */
    uint16_t firstFree; /* head of the free-slot list */
    uint16_t markedCount;
    uint16_t lowestMarked; /* 256 when none */
    uint16_t rewriteFile;  /* 1: the next write replaces the whole record file */
    uint16_t uidBuckets[PERDIR_HASH_BUCKETS];
    uint16_t uidChains[PERDIR_SLOTS];
    uint16_t idBuckets[PERDIR_HASH_BUCKETS];
    uint16_t idChains[PERDIR_SLOTS];
    uint16_t phoneBuckets[PERDIR_PHONES][PERDIR_HASH_BUCKETS];
    uint16_t phoneChains[PERDIR_PHONES][PERDIR_SLOTS];
    uint16_t sorted[2][PERDIR_SLOTS]; /* 0 first-name order, 1 last-name order */
    uint16_t sortedCount[2];
    uint16_t reserved199702;
    SpeedDialSlot spddial[SPDDIAL_SLOTS];
    uint16_t spddialCount; /* 1 after initialisation, +1 per bind, -1 per unbind */
    uint16_t spddialReady; /* 0 while the speed-dial area is being set up */
    uint16_t spddialBuckets[PERDIR_HASH_BUCKETS]; /* by item id + 128 x phone */
    uint16_t spddialChains[SPDDIAL_SLOTS];
    uint16_t spddialOrder[SPDDIAL_SLOTS]; /* bound numbers, ascending */
    uint16_t spddialOrderCount;
    uint16_t reserved203294;
    SearchCache cache;
    KeypadChart keypad;
} DirectoryBlock;

static_assert(sizeof(PerdirRecord) == 716, "PerdirRecord");
static_assert(offsetof(PerdirRecord, uid) == 0, "PerdirRecord.uid");
static_assert(offsetof(PerdirRecord, firstName) == 32, "PerdirRecord.firstName");
static_assert(offsetof(PerdirRecord, lastName) == 96, "PerdirRecord.lastName");
static_assert(offsetof(PerdirRecord, nickname) == 160, "PerdirRecord.nickname");
static_assert(offsetof(PerdirRecord, jobTitle) == 224, "PerdirRecord.jobTitle");
static_assert(offsetof(PerdirRecord, company) == 256, "PerdirRecord.company");
static_assert(offsetof(PerdirRecord, street) == 320, "PerdirRecord.street");
static_assert(offsetof(PerdirRecord, city) == 384, "PerdirRecord.city");
static_assert(offsetof(PerdirRecord, state) == 416, "PerdirRecord.state");
static_assert(offsetof(PerdirRecord, postalCode) == 448, "PerdirRecord.postalCode");
static_assert(offsetof(PerdirRecord, country) == 464, "PerdirRecord.country");
static_assert(offsetof(PerdirRecord, email) == 496, "PerdirRecord.email");
static_assert(offsetof(PerdirRecord, im) == 528, "PerdirRecord.im");
static_assert(offsetof(PerdirRecord, phone) == 560, "PerdirRecord.phone");
static_assert(offsetof(PerdirRecord, itemId) == 688, "PerdirRecord.itemId");
static_assert(offsetof(PerdirRecord, freeLink) == 692, "PerdirRecord.freeLink");
static_assert(offsetof(PerdirRecord, spddial) == 696, "PerdirRecord.spddial");
static_assert(offsetof(PerdirRecord, flags) == 700, "PerdirRecord.flags");
static_assert(offsetof(PerdirRecord, defaultPhone) == 702, "PerdirRecord.defaultPhone");
static_assert(offsetof(PerdirRecord, displayPhone) == 704, "PerdirRecord.displayPhone");
static_assert(offsetof(PerdirRecord, modTime) == 708, "PerdirRecord.modTime");
static_assert(offsetof(PerdirRecord, reserved712) == 712, "PerdirRecord.reserved712");

static_assert(sizeof(SpeedDialSlot) == 8, "SpeedDialSlot");
static_assert(offsetof(SpeedDialSlot, itemId) == 0, "SpeedDialSlot.itemId");
static_assert(offsetof(SpeedDialSlot, phone) == 4, "SpeedDialSlot.phone");
static_assert(offsetof(SpeedDialSlot, slot) == 6, "SpeedDialSlot.slot");

static_assert(sizeof(CachedQuery) == 72, "CachedQuery");
static_assert(offsetof(CachedQuery, order) == 0, "CachedQuery.order");
static_assert(offsetof(CachedQuery, mode) == 2, "CachedQuery.mode");
static_assert(offsetof(CachedQuery, firstHit) == 4, "CachedQuery.firstHit");
static_assert(offsetof(CachedQuery, hitCount) == 6, "CachedQuery.hitCount");
static_assert(offsetof(CachedQuery, text) == 8, "CachedQuery.text");

static_assert(sizeof(SearchHit) == 8, "SearchHit");
static_assert(offsetof(SearchHit, slot) == 0, "SearchHit.slot");
static_assert(offsetof(SearchHit, matched) == 4, "SearchHit.matched");

static_assert(sizeof(SearchCache) == 8920, "SearchCache");
static_assert(offsetof(SearchCache, validQueries) == 0, "SearchCache.validQueries");
static_assert(offsetof(SearchCache, queries) == 8, "SearchCache.queries");
static_assert(offsetof(SearchCache, hits) == 728, "SearchCache.hits");

static_assert(sizeof(KeypadChart) == 256, "KeypadChart");

static_assert(sizeof(DirectoryBlock) == GDIR_SIZE, "DirectoryBlock");
static_assert(offsetof(DirectoryBlock, slots) == 0, "DirectoryBlock.slots");
static_assert(offsetof(DirectoryBlock, lastItemId) == 183296, "DirectoryBlock.lastItemId");
static_assert(offsetof(DirectoryBlock, reserved183300) == 183300, "DirectoryBlock.reserved");
static_assert(offsetof(DirectoryBlock, syncState) == 183304, "DirectoryBlock.syncState");
static_assert(offsetof(DirectoryBlock, firstFree) == 183306, "DirectoryBlock.firstFree");
static_assert(offsetof(DirectoryBlock, markedCount) == 183308, "DirectoryBlock.markedCount");
static_assert(offsetof(DirectoryBlock, lowestMarked) == 183310, "DirectoryBlock.lowestMarked");
static_assert(offsetof(DirectoryBlock, rewriteFile) == 183312, "DirectoryBlock.rewriteFile");
static_assert(offsetof(DirectoryBlock, uidBuckets) == 183314, "DirectoryBlock.uidBuckets");
static_assert(offsetof(DirectoryBlock, uidChains) == 185362, "DirectoryBlock.uidChains");
static_assert(offsetof(DirectoryBlock, idBuckets) == 185874, "DirectoryBlock.idBuckets");
static_assert(offsetof(DirectoryBlock, idChains) == 187922, "DirectoryBlock.idChains");
static_assert(offsetof(DirectoryBlock, phoneBuckets) == 188434, "DirectoryBlock.phoneBuckets");
static_assert(offsetof(DirectoryBlock, phoneChains) == 196626, "DirectoryBlock.phoneChains");
static_assert(offsetof(DirectoryBlock, sorted) == 198674, "DirectoryBlock.sorted");
static_assert(offsetof(DirectoryBlock, sorted[1]) == 199186, "DirectoryBlock.sorted[1]");
static_assert(offsetof(DirectoryBlock, sortedCount) == 199698, "DirectoryBlock.sortedCount");
static_assert(offsetof(DirectoryBlock, sortedCount[1]) == 199700, "DirectoryBlock.sortedCount[1]");
static_assert(offsetof(DirectoryBlock, spddial) == 199704, "DirectoryBlock.spddial");
static_assert(offsetof(DirectoryBlock, spddialCount) == 200728, "DirectoryBlock.spddialCount");
static_assert(offsetof(DirectoryBlock, spddialReady) == 200730, "DirectoryBlock.spddialReady");
static_assert(offsetof(DirectoryBlock, spddialBuckets) == 200732, "DirectoryBlock.spddialBuckets");
static_assert(offsetof(DirectoryBlock, spddialChains) == 202780, "DirectoryBlock.spddialChains");
static_assert(offsetof(DirectoryBlock, spddialOrder) == 203036, "DirectoryBlock.spddialOrder");
static_assert(offsetof(DirectoryBlock, spddialOrderCount) == 203292,
              "DirectoryBlock.spddialOrderCount");
static_assert(offsetof(DirectoryBlock, cache) == 203296, "DirectoryBlock.cache");
static_assert(offsetof(DirectoryBlock, keypad) == 212216, "DirectoryBlock.keypad");

#endif
