#include "tftp/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tftp {

namespace {

constexpr mode_t kFileMode = 0644;

void write_failed(const char *prog, int err) {
    errno = err;
    syslog(LOG_ERR, "write(): failed: %m");
    fprintf(stderr, "%s: write failed : %s \n", prog, strerror(err));
}

void incomplete(unsigned block, size_t expected, ssize_t returned) {
    syslog(LOG_INFO, "Error --> incomplete write - block num %d, expected %d, returned %d\n",
           static_cast<int>(block), static_cast<int>(expected), static_cast<int>(returned));
    fprintf(stderr, "Error --> incomplete write - block num %d, expected %d, returned %d\n",
            static_cast<int>(block), static_cast<int>(expected), static_cast<int>(returned));
}

}  // namespace

std::string local_path(const char *dstFile, const char *srcFile) {
    struct stat st;
    if (stat(dstFile, &st) != 0 || !S_ISDIR(st.st_mode)) return dstFile;
    std::string dir = dstFile;
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    const char *slash = strrchr(srcFile, '/');
    return dir + "/" + (slash ? slash + 1 : srcFile);
}

int LocalFile::open(const std::string &path) {
    path_ = path;
    // The program runs as root for fetchd, and the path may lie in a folder
    // others can write to: a symbolic link put there is never followed, to
    // a file it would overwrite or one it would create (ELOOP, status 10).
    constexpr int kFlags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    // An exclusive create first tells for certain whether the file is new.
    int fd = ::open(path.c_str(), kFlags | O_EXCL, kFileMode);
    existed_ = fd < 0 && errno == EEXIST;
    if (existed_) fd = ::open(path.c_str(), kFlags, kFileMode);
    if (fd < 0) return errno;
    fd_.reset(fd);
    struct stat st;
    regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return 0;
}

bool LocalFile::write_block(const uint8_t *data, size_t length, unsigned block, const char *prog) {
    if (length == 0) return true;
    if (written_ + length > kMaxFileSize) {
        write_failed(prog, EFBIG);
        return false;
    }
    ssize_t n = ::write(fd_.get(), data, length);
    if (n < 0) {
        write_failed(prog, errno);
        return false;
    }
    written_ += static_cast<size_t>(n);
    if (static_cast<size_t>(n) == length) return true;
    // Whatever the second write does, the block was not written whole.
    incomplete(block, length, n);
    size_t rest = length - static_cast<size_t>(n);
    ssize_t m = ::write(fd_.get(), data + n, rest);
    if (m < 0) {
        syslog(LOG_ERR, "write() failed : %m \n");
        fprintf(stderr, "%s: write failed : %s \n", prog, strerror(errno));
    } else if (static_cast<size_t>(m) < rest) {
        incomplete(block, rest, m);
    }
    return false;
}

void LocalFile::remove(const char *prog, bool log_failure) {
    fd_.reset();
    if (!regular_) return;
    if (unlink(path_.c_str()) == 0) return;
    int err = errno;
    if (log_failure) syslog(LOG_WARNING, "unlink failed : %m \n");
    fprintf(stderr, "%s: unlink failed : %s \n", prog, strerror(err));
}

int LocalFile::set_owner(uid_t owner, gid_t group) {
    return fchown(fd_.get(), owner, group);
}

}  // namespace tftp
