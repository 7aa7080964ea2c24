// The call-processing stack's reboot code: one 32-bit integer in the
// processor's byte order at the start of a small flash file. Its one writer
// is the call-processing process, so the file takes no lock.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "lib4619/calls/call_state.h"
#include "lib4619/common/unique_fd.h"

namespace {

constexpr char kRebootCodePath[] = "/etc/zelprebootcode";
// Only the call-processing process writes it. Named outright rather than
// left to the creation mask, which a process that made a FIFO has cleared.
constexpr mode_t kRebootCodeMode = 0644;

template <typename Io>
ssize_t without_eintr(Io io) {
    ssize_t rc;
    do {
        rc = io();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

extern "C" int SIG3_LastError(int read, int code) noexcept {
    l4619::UniqueFd fd(open(kRebootCodePath, O_RDWR | O_CREAT | O_CLOEXEC, kRebootCodeMode));
    if (!fd) return -1;
    int32_t value = code;
    int result = 0;
    ssize_t bytes;
    if (read) {
        int32_t stored = 0;
        bytes = without_eintr([&] { return pread(fd.get(), &stored, sizeof stored, 0); });
        result = bytes == static_cast<ssize_t>(sizeof stored) ? stored : 0;
    } else {
        bytes = without_eintr([&] { return pwrite(fd.get(), &value, sizeof value, 0); });
    }
    syslog(LOG_DEBUG, "ZELPrebootcode[%d:%d:%d:%d]\n", read, code, static_cast<int>(bytes), result);
    return result;
}
