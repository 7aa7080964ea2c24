/* The fetch daemon's request protocol: the FetchRequest record that a
 * requester sends to "/var/tmp/fetchdSock" and gets back, changed in place,
 * as the reply; the statuses of a reply with their texts; and the requester
 * routine that programs asking for a file compile in. */
#ifndef FETCHD_REQUESTER_FETCH_REQUEST_H
#define FETCHD_REQUESTER_FETCH_REQUEST_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

#define FETCHD_SOCK_PATH "/var/tmp/fetchdSock"
/* A requester's own socket: this folder and its pid. */
#define FETCHD_REQUESTER_DIR "/usr/tmp"

enum FetchRequestType {
    TC_REQUEST = 1, /* fetch a file */
    TC_SERVER = 2   /* report the address of one slot of the server list */
};

enum {
    MAX_TFTP_SERVERS = 2,
    FETCH_SERVER_ADDR_LEN = 16,
    FETCH_SRC_FILE_LEN = 255,
    FETCH_DST_FILE_LEN = 257
};

/* Request and reply, 552 bytes, little-endian on the handset, no padding. */
typedef struct FetchRequest {
    int32_t type;      /* FetchRequestType; any other value is ignored */
    int32_t wantReply; /* nonzero: send the record back with the status */
    int32_t status;    /* FetchStatus of the reply; 0 in a request */
    union {
        int32_t useLoadServer; /* TC_REQUEST: nonzero tries the load server first */
        int32_t serverIndex;   /* TC_SERVER: the slot asked for, 0 or 1 */
    };
    int32_t secure;   /* 0 plain, 1 signed (".sgn"), 2 signed and encrypted (".enc.sgn") */
    int32_t priority; /* nice increment of the transfer */
    char serverAddr[FETCH_SERVER_ADDR_LEN]; /* TC_SERVER reply: dotted address */
    char srcFile[FETCH_SRC_FILE_LEN];       /* remote name; the reply has the suffix */
    char dstFile[FETCH_DST_FILE_LEN];       /* local path */
} FetchRequest;

/* The status of a reply. 1 to 17 are otherwise the exit status of the
 * transfer program (1 to 8: the server's TFTP error code plus 1). */
enum FetchStatus {
    FETCH_OK = 0,
    FETCH_SEE_TEXT = 1,
    FETCH_FILE_NOT_FOUND = 2,
    FETCH_ACCESS_VIOLATION = 3,
    FETCH_DISK_FULL = 4,  /* also the interim reply while the server's disk is full */
    FETCH_ILLEGAL_OP = 5, /* also: no listed server could be tried */
    FETCH_UNKNOWN_TID = 6,
    FETCH_FILE_EXISTS = 7,
    FETCH_NO_SUCH_USER = 8, /* also: "/sbin/tftp" could not be executed */
    FETCH_BAD_ARGS = 9,     /* also: a request whose names do not fit their fields */
    FETCH_KERNEL_ERR = 10,
    FETCH_RETRIES = 11,
    FETCH_KILLED = 12,
    FETCH_FORK_FAILED = 13,
    FETCH_SHORT_DATA = 14,
    FETCH_WRITE_FAILED = 15,
    FETCH_LONG_DATA = 16,
    FETCH_NO_SERVER = 17, /* also: a TC_SERVER for a slot the list does not have */
    FETCH_NOT_IN_CTL = 18,
    FETCH_AUTH_FAILED = 19, /* never produced */
    FETCH_PLAIN_FOR_SECURE = 20,
    FETCH_NETWORK_DOWN = 21, /* never produced */
    FETCH_DNS_UNKNOWN = 22,
    FETCH_DNS_FAILED = 23,
    FETCH_STATUS_TEXTS = 24,
    FETCH_EXITING = 100,
    FETCH_VERIFY_BASE = 256 /* + the security daemon's verify result */
};

/* Texts of the statuses 0 to 23, indexed by the status. */
extern const char *const fetchStatusText[FETCH_STATUS_TEXTS];

/* Asks the fetch daemon for srcFile, to be stored at dstFile. With wait
 * nonzero it waits (without a time-out) for one reply and stores its status
 * in *status; without, *status stays -1. 0 when the request was sent (and,
 * waiting, a reply other than 100 came); -1 when the socket could not be
 * made, bound or connected, the send or the receive failed, or the daemon
 * answered that it is exiting, and for a srcFile of 255 characters or more or
 * a dstFile of 257 or more, which are refused rather than cut. Calls from several threads of one process
 * take turns: they share the process's one socket path. */
int GetFileUsingTFTPWithPriority(const char *srcFile, const char *dstFile, int wait, int secure,
                                 int useLoadServer, int priority, int *status) L4619_NOEXCEPT;
/* The same with the calling process's own scheduling priority. */
int GetFileUsingTFTP(const char *srcFile, const char *dstFile, int wait, int secure,
                     int useLoadServer, int *status) L4619_NOEXCEPT;

L4619_END_DECLS

static_assert(sizeof(FetchRequest) == 552, "FetchRequest layout");
static_assert(offsetof(FetchRequest, wantReply) == 4, "FetchRequest layout");
static_assert(offsetof(FetchRequest, status) == 8, "FetchRequest layout");
static_assert(offsetof(FetchRequest, useLoadServer) == 12, "FetchRequest layout");
static_assert(offsetof(FetchRequest, serverIndex) == 12, "FetchRequest layout");
static_assert(offsetof(FetchRequest, secure) == 16, "FetchRequest layout");
static_assert(offsetof(FetchRequest, priority) == 20, "FetchRequest layout");
static_assert(offsetof(FetchRequest, serverAddr) == 24, "FetchRequest layout");
static_assert(offsetof(FetchRequest, srcFile) == 40, "FetchRequest layout");
static_assert(offsetof(FetchRequest, dstFile) == 295, "FetchRequest layout");

#endif
