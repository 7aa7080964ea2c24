#include "fuzz/support/world.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

// Everything but the working directory (where libFuzzer keeps its corpus
// and findings) and the folders the target covers is read-only for the
// target: a slip that writes elsewhere fails instead of touching the machine.
void read_only_root() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) give_up("getcwd");
    if (mount(cwd, cwd, nullptr, MS_BIND | MS_REC, nullptr) != 0)
        give_up("bind the working directory");
    if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        give_up("read-only root");
    // The bind mount is entered only by a fresh look-up of the path.
    if (chdir(cwd) != 0) give_up("chdir");
}

void enter_world(std::initializer_list<const char *> folders) {
    unshare_all();
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) give_up("mount private");
    read_only_root();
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
