#include "lib4619/common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "lib4619/common/full_io.h"
#include "lib4619/common/unique_fd.h"

namespace l4619 {

namespace {

// The rename itself is made durable by syncing the folder that holds it.
void sync_folder(const char *path) {
    char folder[PATH_MAX];
    const char *slash = strrchr(path, '/');
    if (!slash) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
        if (n >= sizeof folder) return;
        memcpy(folder, path, n);
        folder[n] = '\0';
    }
    UniqueFd fd(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) fsync(fd.get());
}

}  // namespace

int replace_file(const char *path, const void *data, size_t size, mode_t mode,
                 ReplaceStep *failed) noexcept {
    ReplaceStep ignored;
    ReplaceStep &step = failed ? *failed : ignored;
    step = ReplaceStep::open;
    if (!path || (!data && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    char temp[PATH_MAX];
    int n = snprintf(temp, sizeof temp, "%s.new", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temp) {
        errno = ENAMETOOLONG;
        return -1;
    }
    UniqueFd fd(open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) return -1;
    // A temporary file left by an earlier failure keeps its old mode; the
    // new content gets the one asked for.
    step = ReplaceStep::write;
    bool ok =
        fchmod(fd.get(), mode) == 0 && write_full(fd.get(), data, size) && fsync(fd.get()) == 0;
    int saved = errno;
    if (ok) {
        step = ReplaceStep::commit;
        ok = close(fd.release()) == 0 && rename(temp, path) == 0;
        saved = errno;
    }
    if (!ok) {
        unlink(temp);
        errno = saved;
        return -1;
    }
    sync_folder(path);
    step = ReplaceStep::done;
    return 0;
}

}  // namespace l4619
