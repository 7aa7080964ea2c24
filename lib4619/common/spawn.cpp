#include "lib4619/common/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char **environ;

namespace l4619 {

namespace {

struct SpawnAttributes {
    posix_spawnattr_t attr;
    bool ok;
    SpawnAttributes() {
        ok = posix_spawnattr_init(&attr) == 0;
        if (!ok) return;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ok = posix_spawnattr_setsigmask(&attr, &none) == 0 &&
             posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
             posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
};

// Every descriptor from 3 up is closed in the child: the caller's own are
// close-on-exec, but a process may hold some it was handed when it started.
struct SpawnFiles {
    posix_spawn_file_actions_t actions;
    bool ok;
    SpawnFiles() {
        ok = posix_spawn_file_actions_init(&actions) == 0;
        if (ok) ok = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    }
    ~SpawnFiles() { posix_spawn_file_actions_destroy(&actions); }
    SpawnFiles(const SpawnFiles &) = delete;
    SpawnFiles &operator=(const SpawnFiles &) = delete;
};

}  // namespace

int spawn_and_wait(const char *path, char *const argv[]) noexcept {
    SpawnAttributes spawn;
    SpawnFiles files;
    if (!spawn.ok || !files.ok) {
        errno = ENOMEM;
        return -1;
    }
    pid_t pid;
    int rc = posix_spawn(&pid, path, &files.actions, &spawn.attr, argv, environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    // Only our own child: a process that reaps others elsewhere is not
    // disturbed, and a child it reaped for us shows as ECHILD.
    int status;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? status : -1;
}

}  // namespace l4619
