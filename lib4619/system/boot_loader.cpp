// The boot loader's name, kept in the flash at a fixed offset.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib4619/common/unique_fd.h"
#include "lib4619/system/bounded_print.h"
#include "lib4619/system/device_info.h"

namespace {

constexpr const char kFlash[] = "/dev/mtdblock/0";
constexpr off_t kNameAt = 992;
constexpr size_t kNameSize = 32;  // a text of at most 31 characters
constexpr const char kDefault[] = "BL-R385-00060501.SBN";

// The name field as the flash holds it, NUL-terminated; empty when the
// flash cannot be read.
void read_name(char (&name)[kNameSize]) {
    memset(name, 0, sizeof name);
    l4619::UniqueFd flash(open(kFlash, O_RDONLY | O_CLOEXEC));
    if (!flash) return;
    size_t got = 0;
    while (got < sizeof name) {
        ssize_t n =
            pread(flash.get(), name + got, sizeof name - got, kNameAt + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    name[sizeof name - 1] = '\0';
}

}  // namespace

int getBootLoaderInfo(char *buf, int size) noexcept {
    if (!buf || size < 1) return -1;
    char name[kNameSize];
    read_name(name);
    if (strncmp(name, "BL", 2) == 0) {
        l4619::system::my_snprintf(buf, size, "%s", name);
        return 0;
    }
    l4619::system::my_snprintf(buf, size, "%s", kDefault);
    return -1;
}
