/* Declaration helpers for the certificate store library's C interface. */
#ifndef LIBCERTSTORE_API_H
#define LIBCERTSTORE_API_H

/* Marks a function as part of the library's interface. The library is built
 * with hidden visibility; libcertstore.map decides what the dynamic symbol
 * table really carries. */
#define CERTSTORE_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define CERTSTORE_NOEXCEPT noexcept
#define CERTSTORE_BEGIN_DECLS extern "C" {
#define CERTSTORE_END_DECLS }
#define CERTSTORE_STATIC_ASSERT(cond, what) static_assert(cond, what)
#else
#define CERTSTORE_NOEXCEPT
#define CERTSTORE_BEGIN_DECLS
#define CERTSTORE_END_DECLS
#define CERTSTORE_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#endif
