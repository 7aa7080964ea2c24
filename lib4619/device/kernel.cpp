// Boot-loader cookies, the flash lock and the operating mode. Each call
// opens and closes its entry: none of them is frequent.
#include "lib4619/device/kernel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/common/unique_fd.h"

namespace {

// Passes requests to the kernel and works out the operating mode. The cookie and flash calls check
// their arguments, open a /proc entry and make a single write or ioctl on it; the mode query opens
// nothing and reads a link, then the environment. The calls share no state, so their order does
// not matter.
constexpr char kCookieEntry[] = "/proc/klox_cookie";
constexpr char kMtdEntry[] = "/proc/klox_mtd";
constexpr char kRootLink[] = "/dev/root";

bool cookie_name_accepted(const char *name) {
    return name && (strcmp(name, "bl_action") == 0 || strcmp(name, "klox_retry_count") == 0);
}

}  // namespace

extern "C" {

int SetCookie(const char *name, int value) noexcept {
    if (!cookie_name_accepted(name)) {
        syslog(LOG_ERR, "SetCookie(): cookie name not accepted\n");
        return -1;
    }
    char text[64];
    // The longest text is "klox_retry_count -2147483648", 28 characters, so it is never cut and
    // length is exactly what write must send.
    int length = snprintf(text, sizeof text, "%s %d", name, value);
    l4619::UniqueFd fd(open(kCookieEntry, O_RDWR));
    if (!fd) return -1;
    ssize_t written = write(fd.get(), text, static_cast<size_t>(length));
    return written == length ? 0 : -1;
}

int ProtectMtd(const void *region, int lock) noexcept {
    if (!region) return -1;
    MtdRegion request;
    memcpy(&request, region, sizeof request);
    l4619::UniqueFd fd(open(kMtdEntry, O_RDWR));
    if (!fd) return -1;
    return ioctl(fd.get(), lock ? KLOX_MTD_MEMLOCK : KLOX_MTD_MEMUNLOCK, &request);
}

int GetCurrentOsMode(void) noexcept {
    char target[32];
    // readlink adds no NUL, so one byte is kept back for it. A longer target is cut to 31
    // characters and matches neither name.
    ssize_t n = readlink(kRootLink, target, sizeof target - 1);
    if (n < 0) return -1;
    target[n] = '\0';
    if (strcmp(target, "mtdblock/6") == 0) return 0;
    if (strcmp(target, "mtdblock/4") == 0) return 1;
    const char *sim = getenv("OS_SIM");
    if (sim && strcmp(sim, "KLOX") == 0) return 2;
    if (sim && strcmp(sim, "KLOXR") == 0) return 3;
    return -1;
}

}  // extern "C"
