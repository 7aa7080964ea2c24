/* One-shot MD5 (RFC 1321) and SHA-1 (FIPS 180-1) digests. */
#ifndef LIB4619_FIPS_DIGESTS_H
#define LIB4619_FIPS_DIGESTS_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* The digest of length bytes at data into out: 1. 0 with out untouched when
 * out or data is NULL, length is 0 or negative, or the digest fails. */
L4619_API int PK_compute_md5_hash(unsigned char out[16], const void *data,
                                  int length) L4619_NOEXCEPT;
L4619_API int PK_compute_sha1_hash(unsigned char out[20], const void *data,
                                   int length) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
