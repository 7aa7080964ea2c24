// The power-off cookie, left for the boot loader before init is asked to
// shut the handset down.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "lib4619/common/unique_fd.h"
#include "lib4619/initclient/init_client.h"

extern "C" L4619_API int SetPowerOffCookie(void) noexcept {
    char text[64];
    int len = snprintf(text, sizeof text, "bl_action %d", 2);
    l4619::UniqueFd fd(open("/proc/klox_cookie", O_RDWR | O_CLOEXEC));
    if (!fd) return -1;
    return write(fd.get(), text, static_cast<size_t>(len)) == len ? 0 : -1;
}
