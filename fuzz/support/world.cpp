#include "fuzz/support/world.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

namespace {

[[noreturn]] void give_up(const char *what) {
    fprintf(stderr, "fuzz world: %s: %s\n", what, strerror(errno));
    exit(1);
}

bool write_text(const char *path, const char *text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text, strlen(text)) == static_cast<ssize_t>(strlen(text));
    close(fd);
    return ok;
}

// As root the namespaces come directly; anyone else gets them inside a user
// namespace where they are root.
void unshare_all() {
    const int kinds = CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWNET;
    if (geteuid() == 0) {
        if (unshare(kinds) != 0) give_up("unshare");
        return;
    }
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | kinds) != 0) give_up("unshare (user namespace)");
    char map[64];
    snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(uid));
    if (!write_text("/proc/self/uid_map", map)) give_up("uid_map");
    write_text("/proc/self/setgroups", "deny\n");
    snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(gid));
    if (!write_text("/proc/self/gid_map", map)) give_up("gid_map");
}

void loopback_up() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) give_up("socket");
    ifreq ifr{};
    strncpy(ifr.ifr_name, "lo", sizeof ifr.ifr_name - 1);
    if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) give_up("SIOCGIFFLAGS lo");
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) give_up("SIOCSIFFLAGS lo");
    close(s);
}

// The world's root is a tmpfs of its own holding the machine's top folders,
// each bound in whole, so a handset folder the machine lacks (/flash0) can
// be made there. It is staged over /mnt, as the test bed's sandbox stages
// its own: seen only in this mount namespace.
constexpr char kStage[] = "/mnt";

// The flags a file system is mounted with that a read-only remount of a
// bind of it must keep (in a user namespace they are locked).
unsigned long kept_flags(const char *path) {
    struct statvfs vfs;
    if (statvfs(path, &vfs) != 0) return 0;
    unsigned long flags = 0;
    if (vfs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
    if (vfs.f_flag & ST_NODEV) flags |= MS_NODEV;
    if (vfs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (vfs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (vfs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (vfs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    return flags;
}

void read_only(const char *path) {
    if (mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept_flags(path),
              nullptr) != 0)
        give_up(path);
}

// Puts the machine's top entry name into the staged root: a folder or file
// bound in whole (with what is mounted under it), a symbolic link copied.
// What lies on the machine's root file system itself is read-only there;
// the other file systems (/proc, /dev, /run) stay as the machine has them.
void stage_entry(const char *name, dev_t root_dev) {
    std::string from = std::string("/") + name;
    std::string to = std::string(kStage) + from;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return;  // gone meanwhile
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
        if (n < 0) give_up(from.c_str());
        target[n] = '\0';
        if (symlink(target, to.c_str()) != 0) give_up(to.c_str());
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (mkdir(to.c_str(), 0755) != 0) give_up(to.c_str());
    } else {
        int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) give_up(to.c_str());
        close(fd);
    }
    if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        give_up(from.c_str());
    if (st.st_dev == root_dev) read_only(to.c_str());
}

// Moves into a root of the world's own, where everything but the working
// directory (where libFuzzer keeps its corpus and findings) is read-only
// for the target: a slip that writes elsewhere fails instead of touching
// the machine. Each of folders the machine lacks is made at the top of it.
void private_root(std::initializer_list<const char *> folders) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) give_up("getcwd");
    // A mount of its own, which the binds of the top folders carry along
    // and their read-only remounts leave writable.
    if (mount(cwd, cwd, nullptr, MS_BIND | MS_REC, nullptr) != 0)
        give_up("bind the working directory");
    struct stat root;
    if (stat("/", &root) != 0) give_up("/");

    if (mount("tmpfs", kStage, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=1m") != 0)
        give_up(kStage);
    DIR *top = opendir("/");
    if (!top) give_up("opendir /");
    while (const dirent *e = readdir(top)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // The stage itself: the world's /mnt stays empty.
        if (strcmp(e->d_name, kStage + 1) == 0) {
            if (mkdir((std::string(kStage) + kStage).c_str(), 0755) != 0) give_up(kStage);
            continue;
        }
        stage_entry(e->d_name, root.st_dev);
    }
    closedir(top);
    for (const char *folder : folders) {
        struct stat st;
        if (stat(folder, &st) == 0) continue;
        // Only a top folder is made: one deeper would have to be made in a
        // folder of the machine's.
        if (folder[0] != '/' || strchr(folder + 1, '/')) give_up(folder);
        if (mkdir((std::string(kStage) + folder).c_str(), 0755) != 0) give_up(folder);
    }
    if (mount(nullptr, kStage, nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) !=
        0)
        give_up("read-only root");
    if (chroot(kStage) != 0) give_up("chroot");
    // The bind mount is entered only by a fresh look-up of the path.
    if (chdir(cwd) != 0) give_up("chdir");
}

}  // namespace

void enter_world(std::initializer_list<const char *> folders) {
    unshare_all();
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) give_up("mount private");
    private_root(folders);
    for (const char *folder : folders)
        if (mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=64m") != 0)
            give_up(folder);
    // The machine's syslog daemon must not get a target's millions of lines.
    struct stat st;
    if (lstat("/dev/log", &st) == 0 &&
        mount("/dev/null", "/dev/log", nullptr, MS_BIND, nullptr) != 0)
        give_up("/dev/log");
    loopback_up();
}

bool empty_folder(const std::string &folder) {
    DIR *d = opendir(folder.c_str());
    if (!d) return false;
    bool ok = true;
    while (const dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ok = empty_folder(path) && rmdir(path.c_str()) == 0 && ok;
        } else if (unlink(path.c_str()) != 0) {
            ok = false;
        }
    }
    closedir(d);
    return ok;
}

bool make_folders(const std::string &path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool put_file(const std::string &path, const void *data, size_t size, unsigned mode) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash)))
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) {
            close(fd);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    fchmod(fd, mode);
    return close(fd) == 0;
}

std::string read_file(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(none)";
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

}  // namespace fuzz
