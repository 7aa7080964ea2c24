/* The utility block GUtilVar (key 4, 84 bytes). Its creator writes the
 * defaults below; the meaning of its fields belongs to the processes that
 * read and write them by offset. */
#ifndef LIB4619_STORE_UTILVAR_H
#define LIB4619_STORE_UTILVAR_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

#define GUTILVAR_KEY 4
#define GUTILVAR_SIZE 84

typedef struct GUtilVar {
    int32_t value0;     /* 0: 0 after the creator */
    uint8_t reserved_4[6];
    uint8_t byte10;     /* 10: 0xFF after the creator */
    char loadName[73];  /* 11: the default firmware load name, to the block's end */
} GUtilVar;

L4619_BEGIN_DECLS

/* Creates the block (1 created now, 0 not) and, whatever that gave, writes
 * the defaults at offsets 0, 10 and 11 when the block can be locked. */
L4619_API int initGUtilVarStruct(void) L4619_NOEXCEPT;
/* Removes the block; always 1. */
L4619_API int rmGUtilVarStruct(void) L4619_NOEXCEPT;

L4619_API int getGUtilVarPoint(void **address, int *semid) L4619_NOEXCEPT;
L4619_API int releaseGUtilVarPoint(void *address, int *semid) L4619_NOEXCEPT;
L4619_API int getGUtilVarVal(int kind, int offset, void *dst) L4619_NOEXCEPT;
L4619_API int setGUtilVarVal(int kind, int offset, const void *src) L4619_NOEXCEPT;
/* Kind 1 writes the low byte of value, kind 2 its low 16 bits, kind 3 all 32. */
L4619_API int setGUtilVarIntVal(int kind, int offset, int value) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(GUtilVar) == GUTILVAR_SIZE);
static_assert(offsetof(GUtilVar, value0) == 0);
static_assert(offsetof(GUtilVar, byte10) == 10);
static_assert(offsetof(GUtilVar, loadName) == 11);
#endif

#endif
