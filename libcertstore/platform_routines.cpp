// The crypto kit's memory, string and time routines, and its (empty) list
// of dynamically loaded providers.
#include "libcertstore/platform_routines.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

POINTER T_malloc(unsigned int n) noexcept {
    // malloc(0) may give NULL, which the kit would take for no memory.
    return malloc(n ? n : 1);
}

POINTER T_realloc(POINTER p, unsigned int n) noexcept {
    if (!p) return T_malloc(n);
    POINTER q = realloc(p, n ? n : 1);
    if (!q) free(p);  // the kit's callers drop the old block either way
    return q;
}

void T_free(POINTER p) noexcept {
    free(p);
}

void T_memset(POINTER p, int c, unsigned int n) noexcept {
    if (n) memset(p, c, n);
}

void T_memcpy(POINTER d, const void *s, unsigned int n) noexcept {
    if (n) memcpy(d, s, n);
}

void T_memmove(POINTER d, const void *s, unsigned int n) noexcept {
    if (n) memmove(d, s, n);
}

int T_memcmp(const void *a, const void *b, unsigned int n) noexcept {
    return n ? memcmp(a, b, n) : 0;
}

char *T_strcpy(char *d, const char *s) noexcept {
    return strcpy(d, s);
}

int T_strcmp(const char *a, const char *b) noexcept {
    return strcmp(a, b);
}

unsigned int T_strlen(const char *s) noexcept {
    return static_cast<unsigned int>(strlen(s));
}

void T_time(uint32_t *out) noexcept {
    if (out) *out = static_cast<uint32_t>(time(nullptr));
}

int T_GetDynamicList(POINTER *list) noexcept {
    if (list) *list = nullptr;
    return 0;
}
