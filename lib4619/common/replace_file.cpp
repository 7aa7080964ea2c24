#include "lib4619/common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// Fills the open temporary file and renames it over path; on failure the
// temporary file goes and path stays as it was.
int write_and_rename(UniqueFd fd, const char *temp, const char *path, const void *data, size_t size,
                     mode_t mode, ReplaceStep &step) {
    // The temporary file may be one an earlier failure left, with its old
    // mode, or a fresh one of 0600: the new content gets the mode asked for.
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

// PATH and suffix in temp; false (errno set) when it does not fit.
bool temp_name(char (&temp)[PATH_MAX], const char *path, const char *suffix) {
    int n = snprintf(temp, sizeof temp, "%s%s", path, suffix);
    if (n >= 0 && static_cast<size_t>(n) < sizeof temp) return true;
    errno = ENAMETOOLONG;
    return false;
}

bool arguments_ok(const char *path, const void *data, size_t size) {
    if (path && (data || size == 0)) return true;
    errno = EINVAL;
    return false;
}

}  // namespace

int replace_file(const char *path, const void *data, size_t size, mode_t mode,
                 ReplaceStep *failed) noexcept {
    ReplaceStep ignored;
    ReplaceStep &step = failed ? *failed : ignored;
    step = ReplaceStep::open;
    char temp[PATH_MAX];
    if (!arguments_ok(path, data, size) || !temp_name(temp, path, ".new")) return -1;
    UniqueFd fd(open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) return -1;
    return write_and_rename(std::move(fd), temp, path, data, size, mode, step);
}

int replace_file_unique(const char *path, const void *data, size_t size, mode_t mode) noexcept {
    char temp[PATH_MAX];
    if (!arguments_ok(path, data, size) || !temp_name(temp, path, ".XXXXXX")) return -1;
    UniqueFd fd(mkostemp(temp, O_CLOEXEC));
    if (!fd) return -1;
    ReplaceStep step;
    return write_and_rename(std::move(fd), temp, path, data, size, mode, step);
}

}  // namespace l4619
