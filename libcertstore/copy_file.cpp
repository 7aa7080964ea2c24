// Copying a file into the store: the copy replaces the old file whole, so a
// failure leaves it as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib4619/common/unique_fd.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/file_replace.h"

namespace {

// src opened for reading when it is a regular file: a FIFO or a device
// would block or never end.
l4619::UniqueFd open_source(const char *src) {
    l4619::UniqueFd fd(open(src, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return l4619::UniqueFd();
    return fd;
}

int copy(const char *src, const char *dst) {
    if (!src || !dst) return 1;
    l4619::UniqueFd in = open_source(src);
    if (!in) {
        syslog(LOG_ERR, "CopyFile: cannot read %s", src);
        return 1;
    }
    // A write-protected file is replaced all the same.
    certstore::FileReplacement out;
    if (!certstore::make_writable(dst) || !out.open(dst)) {
        syslog(LOG_ERR, "CopyFile: cannot write %s", dst);
        return 1;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            syslog(LOG_ERR, "CopyFile: cannot read %s", src);
            return 1;
        }
        if (n == 0) break;
        if (!out.write(buf, static_cast<size_t>(n))) {
            syslog(LOG_ERR, "CopyFile: cannot write %s", dst);
            return 1;
        }
    }
    if (!out.commit()) {
        syslog(LOG_ERR, "CopyFile: cannot write %s", dst);
        return 1;
    }
    return 0;
}

}  // namespace

int CopyFile(const char *src, const char *dst) noexcept {
    int r = copy(src, dst);
    printf("ret=%d\n", r);
    return r;
}
