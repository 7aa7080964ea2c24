/*
 * Starts the installer script directly with an argument vector, waits for it, and logs the command
 * with the status it got.
 */
#include "lib4619/java/installer.h"

#include <syslog.h>

#include <cstdio>

#include "lib4619/common/spawn.h"

namespace l4619::java {

int run_installer(const char *option, const char *first, const char *second) noexcept {
    // posix_spawn takes the vector as char *const[]; it changes none of it.
    char *argv[] = {const_cast<char *>(kInstaller), const_cast<char *>(option),
                    const_cast<char *>(first), const_cast<char *>(second), nullptr};
    int status = l4619::spawn_and_wait(kInstaller, argv);
    if (status == -1) syslog(LOG_ERR, "Unable to run %s: %m\n", kInstaller);
    char line[1024];
    // Printing a null second with %s would be undefined, hence two formats.
    if (second)
        snprintf(line, sizeof line, "%s %s %s %s", kInstaller, option, first, second);
    else
        snprintf(line, sizeof line, "%s %s %s", kInstaller, option, first);
    syslog(LOG_DEBUG, "%s return val=%d", line, status);
    return status;
}

}  // namespace l4619::java
