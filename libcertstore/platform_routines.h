/* The platform routines through which the crypto kit allocates memory,
 * copies and compares bytes and strings and reads the time, and its list of
 * dynamically loaded providers. Exported for the kit; the library's own code
 * allocates the items it hands out with T_malloc, and callers release them
 * with T_free. */
#ifndef LIBCERTSTORE_PLATFORM_ROUTINES_H
#define LIBCERTSTORE_PLATFORM_ROUTINES_H

#include <stdint.h>

#include "libcertstore/kit_types.h"

CERTSTORE_BEGIN_DECLS

/* malloc(n); a zero-size request still gets a pointer. */
CERTSTORE_API POINTER T_malloc(unsigned int n) CERTSTORE_NOEXCEPT;
/* T_malloc(n) for a NULL p; else realloc (1 byte for n = 0). When realloc
 * fails, p is freed and NULL returned. */
CERTSTORE_API POINTER T_realloc(POINTER p, unsigned int n) CERTSTORE_NOEXCEPT;
CERTSTORE_API void T_free(POINTER p) CERTSTORE_NOEXCEPT;
/* The C routines; nothing happens (and nothing is looked at) for n = 0. */
CERTSTORE_API void T_memset(POINTER p, int c, unsigned int n) CERTSTORE_NOEXCEPT;
CERTSTORE_API void T_memcpy(POINTER d, const void *s, unsigned int n) CERTSTORE_NOEXCEPT;
CERTSTORE_API void T_memmove(POINTER d, const void *s, unsigned int n) CERTSTORE_NOEXCEPT;
CERTSTORE_API int T_memcmp(const void *a, const void *b, unsigned int n) CERTSTORE_NOEXCEPT;
CERTSTORE_API char *T_strcpy(char *d, const char *s) CERTSTORE_NOEXCEPT;
CERTSTORE_API int T_strcmp(const char *a, const char *b) CERTSTORE_NOEXCEPT;
CERTSTORE_API unsigned int T_strlen(const char *s) CERTSTORE_NOEXCEPT;
/* The current time in seconds since 1970, as a 32-bit count. */
CERTSTORE_API void T_time(uint32_t *out) CERTSTORE_NOEXCEPT;
/* The dynamically loaded providers: none. *list = NULL, 0. */
CERTSTORE_API int T_GetDynamicList(POINTER *list) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
