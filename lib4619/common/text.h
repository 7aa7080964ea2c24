// Bounded text copies for the fixed-size, NUL-terminated fields of shared records.
#pragma once

#include <cstddef>
#include <cstring>

namespace l4619 {

// Length of a text field that may lack its NUL: never reads past the field.
inline size_t field_len(const char *field, size_t size) { return strnlen(field, size); }

// Copies src into a field of dst_size bytes, cut to dst_size - 1 characters,
// always NUL-terminated, the rest of the field zeroed. src need not be
// terminated within src_size bytes.
inline void copy_field(char *dst, size_t dst_size, const char *src, size_t src_size) {
    if (dst_size == 0) return;
    size_t n = strnlen(src, src_size);
    if (n > dst_size - 1) n = dst_size - 1;
    memcpy(dst, src, n);
    memset(dst + n, 0, dst_size - n);
}

template <size_t N, size_t M>
inline void copy_field(char (&dst)[N], const char (&src)[M]) {
    copy_field(dst, N, src, M);
}

}  // namespace l4619
