/* The Java VM's MIDlet state table, read to find out which suite is open or
 * paused, and the launching of a suite that builds on it.
 *
 * The table is System V shared memory (key: ftok of "/var/log" with 'N'),
 * created by whichever process attaches it first and written by the VM
 * without a lock: every row is read as it stands, and a name is never read
 * past its 140 bytes. Each process attaches it once, on first use, and stays
 * attached. A table that cannot be attached reads as empty. */
#ifndef LIB4619_JAVA_MIDLET_STATE_H
#define LIB4619_JAVA_MIDLET_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

enum {
    MIDLET_TABLE_ROWS = 4,
    MIDLET_NAME_LEN = 140,
    MIDLET_RESOURCE_PAIRS = 3,
    MIDLET_TABLE_SIZE = 692
};

/* Row states; any other value means the row holds no MIDlet. */
enum {
    MIDLET_STATE_RESET = 0,  /* what a reset leaves */
    MIDLET_STATE_ACTIVE = 2, /* open */
    MIDLET_STATE_PAUSED = 3
};

/* A resource pair; unused while second is -1. */
typedef struct MidletResource {
    int32_t first;
    int32_t second;
} MidletResource;

typedef struct MidletStateRow {
    int32_t state;
    char name[MIDLET_NAME_LEN]; /* NUL-terminated, as the VM writes it */
    int32_t suiteId;
    MidletResource resources[MIDLET_RESOURCE_PAIRS];
} MidletStateRow;

typedef struct MidletStateTable {
    MidletStateRow rows[MIDLET_TABLE_ROWS];
    uint8_t reserved688[4];
} MidletStateTable;

#ifdef __cplusplus
static_assert(sizeof(MidletResource) == 8, "MidletResource");
static_assert(sizeof(MidletStateRow) == 172, "MidletStateRow");
static_assert(offsetof(MidletStateRow, state) == 0, "MidletStateRow.state");
static_assert(offsetof(MidletStateRow, name) == 4, "MidletStateRow.name");
static_assert(offsetof(MidletStateRow, suiteId) == 144, "MidletStateRow.suiteId");
static_assert(offsetof(MidletStateRow, resources) == 148, "MidletStateRow.resources");
static_assert(sizeof(MidletStateTable) == MIDLET_TABLE_SIZE, "MidletStateTable");
static_assert(offsetof(MidletStateTable, reserved688) == 688, "MidletStateTable.reserved");
#endif

/* The suite id of the last row anyMIDletOpen found open; -1 until then. */
L4619_API extern int openedMidletSuiteID;

/* Attaches the table once per process: 0, or -1 (logged at debug level on
 * every failed attempt). */
L4619_API int JwcGuiInitializeShmem(void) L4619_NOEXCEPT;
/* The table's segment id, the segment created (0666) when missing; -1. */
L4619_API int JwcGuiMdltMgrShmGet(void) L4619_NOEXCEPT;

/* The state of the first row holding suite id, -1 when no row does. */
L4619_API int NtvMdltMgr_GetMdltStateBySuiteID(int id) L4619_NOEXCEPT;
/* The GUI card for the suite's keys: "javakeysactive" while it is open,
 * "javakeyspaused" while paused, else "javakeys". */
L4619_API const char *getJWCCardFromSuiteID(const char *id) L4619_NOEXCEPT;
/* 1 when a row other than the system suite ("System Application Suite") is
 * open or paused (openedMidletSuiteID then names it), else 0. */
L4619_API int anyMIDletOpen(void) L4619_NOEXCEPT;
/* Sends "pauseWID" for every open suite once per resource pair in use: the
 * last send's result, else that of JwcGuiInitializeShmem. */
L4619_API int pauseMinimizedMidletsWithRes(void) L4619_NOEXCEPT;
/* Sets every row's state to MIDLET_STATE_RESET, names and ids kept. */
L4619_API void resetMidletStateTable(void) L4619_NOEXCEPT;
/* The reset, then the GUI notice 3: the notice's publish result. */
L4619_API int jwcReset(void) L4619_NOEXCEPT;

/* Brings suite id (its text) to the screen. A suite already open or paused
 * is resumed ("resumeWID": that send's result). While another MIDlet is open
 * the user is told to close it first ("Launch Error") and the result is -2.
 * Else each configured MIDlet suite entry with that id is installed and
 * launched ("installAndLaunch") when it has no version yet, or launched
 * ("launch": that send's result) when it has one. -1 when the services
 * settings cannot be read (or id is NULL); 0 when nothing was launched. */
L4619_API int JwcGuiRequestDisplayMidlet(const char *id) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
