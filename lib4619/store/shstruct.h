/* Shared-struct blocks: System V shared-memory segments, each guarded by a
 * set of one semaphore, that the handset's processes share state through.
 *
 * A block's key is both its shared-memory key and its semaphore key. Values
 * are read and written at byte offsets under the block's lock; the kinds are
 * 1 (one byte), 2 (two bytes), 3 (four bytes) and any other value for a
 * NUL-terminated text copied with its NUL. Multi-byte values are in the
 * processor's (little-endian) byte order; offsets need no alignment.
 *
 * Failures are printed on the calling process's standard output.
 * Results: init_shstruct 1 created / 0 not; rm_shstruct always 1; the others
 * 0 or -1. A read that fails leaves the caller's buffer untouched. */
#ifndef LIB4619_STORE_SHSTRUCT_H
#define LIB4619_STORE_SHSTRUCT_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Creates a block: exclusive create (0666), zero fill, its semaphore set
 * (0666) with semaphore semNum set to 1 (free). The creator stays attached. */
L4619_API int init_shstruct(int shmKey, int size, int semKey, int nsems, int semNum) L4619_NOEXCEPT;

/* Removes a block and its semaphore set, after waiting out a current holder. */
L4619_API int rm_shstruct(int shmKey, int size, int semKey, int nsems, int semNum) L4619_NOEXCEPT;

/* Copies one value of the given kind between the block at offset and dst/src.
 * A value that would not fit between offset and the block's end is refused
 * (-1); a text read is cut so that it and its NUL fit there, a text written
 * likewise, so neither ever runs past the block. */
L4619_API int getStructVal(int shmKey, int size, int semKey, int nsems, int semNum, int kind,
                           int offset, void *dst) L4619_NOEXCEPT;
L4619_API int setStructVal(int shmKey, int size, int semKey, int nsems, int semNum, int kind,
                           int offset, const void *src) L4619_NOEXCEPT;

/* Attaches the block and takes its lock; on 0 the caller works through
 * *address until releaseStructPointer. The lock is not re-entrant. */
L4619_API int getStructPointer(int shmKey, int size, int semKey, int nsems, int semNum,
                               void **address, int *semid) L4619_NOEXCEPT;
L4619_API int releaseStructPointer(int semNum, void *address, int *semid) L4619_NOEXCEPT;

/* Take (-1) and give (+1) semaphore semNum of set semid, with SEM_UNDO. */
L4619_API int sem_p(int semid, int semNum) L4619_NOEXCEPT;
L4619_API int sem_v(int semid, int semNum) L4619_NOEXCEPT;

/* Entry points kept for old callers; they do nothing. */
L4619_API void feRead(void) L4619_NOEXCEPT;
L4619_API void feWrite(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
