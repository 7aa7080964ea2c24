// Reading and writing a whole buffer on a descriptor, across short counts
// and interrupted calls.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace l4619 {

// Reads up to n bytes; fewer only at the end of the file or on an error
// (then errno says which; it is 0 at the end). The count read.
inline size_t read_full(int fd, void *buf, size_t n) {
    auto *p = static_cast<unsigned char *>(buf);
    size_t got = 0;
    errno = 0;
    while (got < n) {
        ssize_t r = read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

// Writes all n bytes: true, or false when the descriptor took fewer.
inline bool write_full(int fd, const void *data, size_t n) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The same at a file offset, leaving the file position alone.
inline bool pwrite_full(int fd, const void *data, size_t n, off_t offset) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        offset += w;
    }
    return true;
}

}  // namespace l4619
