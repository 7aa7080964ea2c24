/* The known-answer test vector file: TAG=value lines, read whole into memory
 * and split into fipsTestData so that a test program takes its vectors by
 * name. */
#ifndef LIB4619_FIPS_FIPS_TEST_FILE_H
#define LIB4619_FIPS_FIPS_TEST_FILE_H

#include <stddef.h>

#include "lib4619/common/api.h"

/* One field per tag, pointing into the parsed text; NULL when the tag did
 * not occur. A later line with a field's tag replaces an earlier one. */
typedef struct FipsTestData {
    char *library;    /* LIBRARY */
    char *test;       /* TEST */
    char *testType;   /* TEST-TYPE */
    char *key;        /* KEY, SEED, XKey */
    char *key1;       /* KEY1 */
    char *key2;       /* KEY2 */
    char *key3;       /* KEY3 */
    char *iv;         /* IV */
    char *plaintext;  /* PLAINTEXT */
    char *ciphertext; /* CIPHERTEXT */
    char *message;    /* MSG, MESSAGE */
    char *xseed;      /* XSeed */
} FipsTestData;

L4619_BEGIN_DECLS

/* The record of the last parse in this process. */
L4619_API extern FipsTestData fipsTestData;

/* Reads the whole file into a new zero-terminated buffer that the caller
 * frees with free(): the number of bytes read, with *text the buffer; -1
 * (logged) with *text NULL when the file cannot be read or is empty. */
L4619_API int readFIPSTestFile(const char *path, char **text) L4619_NOEXCEPT;
/* Fills fipsTestData from text, which it cuts into pieces in place: the
 * fields stay valid as long as text does. Tags are matched without regard to
 * case; an unknown one is logged and its line skipped. Always 0. */
L4619_API int parseFIPSTestFile(char *text) L4619_NOEXCEPT;
/* Cuts one trailing carriage return, tab or line feed at value[length - 1]. */
L4619_API void stripInput(char *value, int length) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
#if __SIZEOF_POINTER__ == 4
static_assert(sizeof(FipsTestData) == 48);
static_assert(offsetof(FipsTestData, library) == 0);
static_assert(offsetof(FipsTestData, test) == 4);
static_assert(offsetof(FipsTestData, testType) == 8);
static_assert(offsetof(FipsTestData, key) == 12);
static_assert(offsetof(FipsTestData, key1) == 16);
static_assert(offsetof(FipsTestData, key2) == 20);
static_assert(offsetof(FipsTestData, key3) == 24);
static_assert(offsetof(FipsTestData, iv) == 28);
static_assert(offsetof(FipsTestData, plaintext) == 32);
static_assert(offsetof(FipsTestData, ciphertext) == 36);
static_assert(offsetof(FipsTestData, message) == 40);
static_assert(offsetof(FipsTestData, xseed) == 44);
#endif
static_assert(sizeof(FipsTestData) == 12 * sizeof(char *));
#endif

#endif
