/* FIFO message transport: one-way messages between handset processes over
 * named FIFOs, framed as FifoMessage.
 *
 * On the wire a message is its type, its word count and that many 32-bit
 * words (8 + 4 * count bytes, little-endian). A message as read is a buffer
 * of 4 * count + 9 bytes, zero-filled before the read, so a text payload
 * always ends in NUL; free it with evqMsgFree.
 *
 * Senders log to syslog at LOG_ERR; the reader and creator report with perror
 * on standard error. */
#ifndef LIB4619_STORE_FIFO_H
#define LIB4619_STORE_FIFO_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#include "lib4619/common/api.h"

typedef struct FifoMessage {
    int32_t type;    /* chosen by the sender (an event's class) */
    int32_t count;   /* payload words that follow; never negative */
    int32_t words[]; /* count words */
} FifoMessage;

/* The largest frame either side accepts: what a FIFO holds at its largest
 * (1 MiB). A longer count is refused by the sender and by the reader, which
 * never allocates for it. */
#define FIFO_MAX_FRAME_BYTES (1024 * 1024)
#define FIFO_MAX_WORDS ((FIFO_MAX_FRAME_BYTES - 8) / 4)

/* Read modes of fifoTimedRead and fifoRead: 1 blocks; any other waits at most
 * the given time for each piece and then gives -8 (mode 0) or -6 (others). */
#define FIFO_READ_BLOCK 1
#define FIFO_READ_TIMED 0

L4619_BEGIN_DECLS

/* Serialises the sends of this process. */
L4619_API extern pthread_mutex_t fifo_wr_mutex;

/* Opens path non-blocking, sends one message (retrying a message that could
 * not be written at all up to three times, 2500 us apart), closes. 0 sent;
 * -1 cannot open (no reader, no such path), bad count, or close failed; -2
 * not written whole. extra is passed on and ignored. */
L4619_API int fifoNameSend(const char *path, int type, int count, const int *words,
                           int extra) L4619_NOEXCEPT;

/* Writes one message on an open descriptor. 0 written whole; -1 bad count
 * (nothing written); -2 not written whole. A write that got part of the
 * message out finishes the rest rather than leaving a cut frame. */
L4619_API int fifoSend(int fd, int type, int count, const int *words, int extra) L4619_NOEXCEPT;

/* Reads one whole message into a new buffer in *msg (NULL until the header
 * has been read). 0 read; -1 the wait failed; -8 nothing in time (mode 0);
 * -6 nothing in time (other timed modes), end of file or a read error; -5
 * the header's count was negative or too large (*msg NULL). The limit (NULL
 * counts as zero) applies to each wait. Free *msg whatever the result. */
L4619_API int fifoTimedRead(int fd, FifoMessage **msg, int mode,
                            const struct timeval *limit) L4619_NOEXCEPT;
/* fifoTimedRead with a zero limit: mode 1 blocks, other modes only look. */
L4619_API int fifoRead(int fd, FifoMessage **msg, int mode) L4619_NOEXCEPT;
L4619_API void evqMsgFree(FifoMessage *msg) L4619_NOEXCEPT;

/* Replaces whatever is at path by a new FIFO (mode 0777) and opens it
 * read-write and non-blocking: the descriptor, or -1. */
L4619_API int fifoCreate(const char *path) L4619_NOEXCEPT;
L4619_API int fifoClose(int fd) L4619_NOEXCEPT;
L4619_API int fifoDelete(const char *path) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(FifoMessage) == 8);
static_assert(offsetof(FifoMessage, type) == 0);
static_assert(offsetof(FifoMessage, count) == 4);
static_assert(offsetof(FifoMessage, words) == 8);
#endif

#endif
