/* The network-utility block GNetutilVar (shared-struct key 5, 28 bytes). A
 * handset process outside the library creates it and owns its layout; the
 * library offers only the accessor family. */
#ifndef LIB4619_NETUTIL_NETUTIL_BLOCK_H
#define LIB4619_NETUTIL_NETUTIL_BLOCK_H

#include "lib4619/common/api.h"

#define GNETUTILVAR_KEY 5
#define GNETUTILVAR_SIZE 28

L4619_BEGIN_DECLS

/* 0 or -1, as the block primitive gives them. The pointer pair holds the
 * block's semaphore from get to release. Kinds: 1 one byte, 2 two, 3 four,
 * any other a NUL-terminated text. */
L4619_API int getGNetutilVarPoint(void **address, int *semid) L4619_NOEXCEPT;
L4619_API int releaseGNetutilVarPoint(void *address, int *semid) L4619_NOEXCEPT;
L4619_API int getGNetutilVarVal(int kind, int offset, void *dst) L4619_NOEXCEPT;
L4619_API int setGNetutilVarVal(int kind, int offset, const void *src) L4619_NOEXCEPT;
/* Kind 1 writes the low byte of value, kind 2 its low 16 bits, kind 3 all 32. */
L4619_API int setGNetutilVarIntVal(int kind, int offset, int value) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
