// Whole plain files into and out of memory, for the in-place encryption and
// decryption. Failures are printed on standard output.
#include "libcertstore/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "lib4619/common/full_io.h"
#include "lib4619/common/unique_fd.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/file_replace.h"
#include "platform/crypto/secret.h"

// Loads a file into one malloc'd buffer that passes to the caller, and writes a buffer out through
// FileReplacement, where commit puts the new content in place. A size of 0 can mean an empty file
// or one that stat could not examine; crptloadFile relies on its own open to catch a missing file.
off_t fileLen(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) < 0) return 0;
    return st.st_size;
}

int crptloadFile(const char *path, unsigned char **data, int *len) noexcept {
    if (!path || !data || !len) return -1;
    off_t size = fileLen(path);
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        printf("fopen %s failed\n", path);
        return -1;
    }
    // The length goes out as an int, so INT_MAX bytes is the largest file accepted.
    if (size > INT_MAX) {
        *len = 0;
        return -2;
    }
    // malloc(0) may give NULL: an empty file still gets a buffer.
    auto *buf = static_cast<unsigned char *>(malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!buf) {
        *len = 0;
        return -2;
    }
    size_t want = static_cast<size_t>(size);
    size_t got = l4619::read_full(fd.get(), buf, want);
    if (got != want) {
        printf("fread %s failed\n", path);
        // A file that shrank after its size was taken ends up here; only the got bytes that were
        // read need clearing.
        crypto::free_secret(buf, got);
        return -3;
    }
    *data = buf;
    *len = static_cast<int>(size);
    return 0;
}

int cryptSaveToFile(const char *path, const void *data, int len) noexcept {
    // Null data is accepted with a length of 0, which writes an empty file.
    if (!path || len < 0 || (!data && len > 0)) return -1;
    certstore::FileReplacement file;
    if (!file.open(path)) {
        printf("fopen %s failed\n", path);
        return -1;
    }
    // Commit runs only after a complete write; a failure of either gives -3.
    if (!file.write(data, static_cast<size_t>(len)) || !file.commit()) {
        printf("fwrite %s failed\n", path);
        return -3;
    }
    return 0;
}
