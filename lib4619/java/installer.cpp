#include "lib4619/java/installer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>

extern char **environ;

namespace l4619::java {

namespace {

// The child starts with no signal blocked and every signal at its default:
// what the caller ignores or blocks is none of the script's business.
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

int spawn_and_wait(char *const argv[]) {
    SpawnAttributes spawn;
    if (!spawn.ok) return -1;
    pid_t pid;
    int rc = posix_spawn(&pid, kInstaller, nullptr, &spawn.attr, argv, environ);
    if (rc != 0) {
        errno = rc;
        syslog(LOG_ERR, "Unable to run %s: %m\n", kInstaller);
        return -1;
    }
    int status;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? status : -1;
}

}  // namespace

int run_installer(const char *option, const char *first, const char *second) noexcept {
    // posix_spawn takes the vector as char *const[]; it changes none of it.
    char *argv[] = {const_cast<char *>(kInstaller), const_cast<char *>(option),
                    const_cast<char *>(first), const_cast<char *>(second), nullptr};
    int status = spawn_and_wait(argv);
    char line[1024];
    if (second)
        snprintf(line, sizeof line, "%s %s %s %s", kInstaller, option, first, second);
    else
        snprintf(line, sizeof line, "%s %s %s", kInstaller, option, first);
    syslog(LOG_DEBUG, "%s return val=%d", line, status);
    return status;
}

}  // namespace l4619::java
