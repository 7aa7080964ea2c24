#include "libcertstore/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lib4619/common/full_io.h"

namespace certstore {

namespace {

std::atomic<unsigned> temp_counter{0};

std::string folder_of(const std::string &target) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

// The file the new content replaces: path, or the file a symbolic link at
// path leads to (whether or not it exists yet), so a link stays a link as it
// would for a plain open.
std::string resolve(const char *path) {
    std::string p = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(p.c_str(), &st) < 0 || !S_ISLNK(st.st_mode)) return p;
        char link[PATH_MAX];
        ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0) return p;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : folder_of(p) + "/" + link;
    }
    return p;
}

// ".NAME.PID-N.tmp" in NAME's folder: hidden, so that nothing listing the
// folder for its stored files takes it for one of them.
std::string temp_name(const std::string &target) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(getpid()) + "-" +
           std::to_string(temp_counter.fetch_add(1)) + ".tmp";
}

// Removes the temporary files of target that writers killed before their
// rename left behind: named as temp_name makes them, by a process that is
// gone. Another process's file is left alone while that process lives: it
// may be writing the same target right now.
void sweep_stale_temps(const std::string &target) {
    size_t slash = target.rfind('/');
    std::string prefix =
        "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR *folder = opendir(folder_of(target).c_str());
    if (!folder) return;
    while (dirent *e = readdir(folder)) {
        const char *name = e->d_name;
        if (strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const char *p = name + prefix.size();
        char *end = nullptr;
        long pid = strtol(p, &end, 10);
        if (end == p || *end != '-' || pid <= 0) continue;
        p = end + 1;
        strtoul(p, &end, 10);
        if (end == p || strcmp(end, ".tmp") != 0) continue;
        if (pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(folder), name, 0);
    }
    closedir(folder);
}

}  // namespace

FileReplacement::~FileReplacement() {
    if (temp_.empty()) return;
    int why = errno;  // the failure the caller is about to report
    fd_.reset();
    unlink(temp_.c_str());
    errno = why;
}

bool FileReplacement::open(const char *path) {
    target_ = resolve(path);
    struct stat old;
    bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return false;
    sweep_stale_temps(target_);

    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = temp_name(target_);
        if (name.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        fd_.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd_) {
            temp_ = name;
            break;
        }
        if (errno != EEXIST) return false;  // a stale one of a dead process: take the next
    }
    if (!fd_) return false;
    if (exists) {
        // As the old file was; an owner we may not give it stays ours.
        if (fchmod(fd_.get(), old.st_mode & 07777) < 0) return false;
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(fd_.get(), old.st_uid, old.st_gid) < 0 && errno != EPERM)
            return false;
    }
    return true;
}

bool FileReplacement::write(const void *data, size_t n) {
    return fd_ && l4619::write_full(fd_.get(), data, n);
}

bool FileReplacement::flush() {
    if (!fd_) return false;
    if (fsync(fd_.get()) < 0) return false;
    if (close(fd_.release()) < 0) return false;
    flushed_ = true;
    return true;
}

bool FileReplacement::commit() {
    if (!flushed_ && !flush()) return false;
    if (rename(temp_.c_str(), target_.c_str()) < 0) return false;
    temp_.clear();
    // The rename itself reaches the flash with the folder; a folder that
    // cannot be flushed leaves the new file in place all the same.
    l4619::UniqueFd dir(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) fsync(dir.get());
    return true;
}

bool make_writable(const char *path) {
    if (faccessat(AT_FDCWD, path, F_OK, 0) != 0) return true;  // a new file
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0) return true;
    return chmod(path, 0644) == 0;
}

}  // namespace certstore
