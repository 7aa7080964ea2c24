/* Declaration helpers for the library's C interface. */
#ifndef LIB4619_COMMON_API_H
#define LIB4619_COMMON_API_H

/* Marks a function or variable as part of the library's interface. The library
 * is built with hidden visibility; lib4619.map then decides which of these the
 * dynamic symbol table really carries. */
#define L4619_API __attribute__((visibility("default")))

/* Exported functions never throw: the definitions are noexcept and the C++
 * view of the declarations must say the same. */
#ifdef __cplusplus
#define L4619_NOEXCEPT noexcept
#define L4619_BEGIN_DECLS extern "C" {
#define L4619_END_DECLS }
#else
#define L4619_NOEXCEPT
#define L4619_BEGIN_DECLS
#define L4619_END_DECLS
#endif

#endif
